/*
 * Keeps each UI's regions as fractions of its screen and puts an SDL event filter in front of the
 * one set before it. The filter tests presses against those fractions, remembers the ids it
 * claims, zeroes the relative movement of claimed motion events and then hands the event to the
 * earlier filter. Owners and claims live in one static state and are touched under its mutex.
 */
#include "platform/render/ui/pointer_claims.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <unordered_map>

#include <SDL.h>

namespace dh {

namespace {

constexpr long long kMouse = -1;

struct Owner {
    Vec2 screen{0};
    std::vector<PointerClaims::Region> regions;  // rectangles as fractions of the screen
};

struct State {
    std::mutex lock;
    std::unordered_map<const void*, Owner> owners;
    std::set<long long> claimed;
    SDL_EventFilter previous = nullptr;
    void* previous_data = nullptr;
};

State& state() {
    static State s;
    return s;
}

/// True when the topmost region of any UI under a point (fractions of the screen) is a control.
bool on_control(const State& s, Vec2 p) {
    for (const auto& [owner, o] : s.owners)
        for (const PointerClaims::Region& r : o.regions)
            if (r.rect.contains(p)) {
                if (r.control) return true;
                // The first region holding the point decides for this owner, so a blocking region
                // hides the controls listed after it. Other owners are still asked, and one
                // control among them is enough.
                break;
            }
    return false;
}

/// A mouse event's position as a fraction of its window (or, without one, of the UI's screen).
Vec2 mouse_fraction(const State& s, Uint32 window_id, int x, int y) {
    int w = 0, h = 0;
    if (SDL_Window* win = window_id ? SDL_GetWindowFromID(window_id) : nullptr) SDL_GetWindowSize(win, &w, &h);
    if ((w <= 0 || h <= 0) && !s.owners.empty()) {
        const Vec2 screen = s.owners.begin()->second.screen;
        w = static_cast<int>(screen.x);
        h = static_cast<int>(screen.y);
    }
    if (w <= 0 || h <= 0) return {-1, -1};
    return {static_cast<float>(x) / static_cast<float>(w), static_cast<float>(y) / static_cast<float>(h)};
}

int SDLCALL filter(void*, SDL_Event* e) {
    State& s = state();
    SDL_EventFilter previous = nullptr;
    void* previous_data = nullptr;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        // Copied out here so that the earlier filter can be called at the end, after the lock is
        // released.
        previous = s.previous;
        previous_data = s.previous_data;
        switch (e->type) {
            case SDL_FINGERDOWN:
                if (on_control(s, {e->tfinger.x, e->tfinger.y})) s.claimed.insert(e->tfinger.fingerId);
                break;
            case SDL_FINGERMOTION:
                if (s.claimed.count(e->tfinger.fingerId)) e->tfinger.dx = e->tfinger.dy = 0;
                break;
            case SDL_FINGERUP: s.claimed.erase(e->tfinger.fingerId); break;
            case SDL_MOUSEBUTTONDOWN:
                // SDL marks mouse events it makes from touches with SDL_TOUCH_MOUSEID; they are
                // passed over because the finger cases deal with those presses.
                if (e->button.which != SDL_TOUCH_MOUSEID && e->button.button == SDL_BUTTON_LEFT &&
                    on_control(s, mouse_fraction(s, e->button.windowID, e->button.x, e->button.y)))
                    s.claimed.insert(kMouse);
                break;
            case SDL_MOUSEMOTION:
                if (e->motion.which != SDL_TOUCH_MOUSEID && s.claimed.count(kMouse)) e->motion.xrel = e->motion.yrel = 0;
                break;
            case SDL_MOUSEBUTTONUP:
                if (e->button.which != SDL_TOUCH_MOUSEID && e->button.button == SDL_BUTTON_LEFT) s.claimed.erase(kMouse);
                break;
            default: break;
        }
    }
    // SDL drops an event whose filter returns 0, so 1 keeps it when there is no earlier filter to
    // ask.
    return previous ? previous(previous_data, e) : 1;
}

void install(State& s) {
    SDL_EventFilter current = nullptr;
    void* data = nullptr;
    // Saving our own filter as the previous one would make it call itself without end, so a
    // repeated install changes nothing.
    if (SDL_GetEventFilter(&current, &data) && current == &filter) return;
    s.previous = current;
    s.previous_data = data;
    SDL_SetEventFilter(&filter, nullptr);
}

}  // namespace

void PointerClaims::publish(const void* owner, Vec2 screen, std::vector<Region> regions) {
    State& s = state();
    {
        std::lock_guard<std::mutex> guard(s.lock);
        Owner& o = s.owners[owner];
        o.screen = screen;
        // On a 1280 by 720 screen a rectangle at (320, 180) of 640 by 360 becomes (0.25, 0.25) of
        // 0.5 by 0.5. The lower bound of 1 keeps a zero-sized screen from dividing by zero.
        for (Region& r : regions)
            r.rect = {r.rect.x / std::max(screen.x, 1.0f), r.rect.y / std::max(screen.y, 1.0f),
                      r.rect.width / std::max(screen.x, 1.0f), r.rect.height / std::max(screen.y, 1.0f)};
        o.regions = std::move(regions);
    }
    // SDL takes its own lock here; the filter never holds ours while calling into SDL's.
    if (SDL_WasInit(SDL_INIT_EVENTS)) install(s);
}

void PointerClaims::withdraw(const void* owner) {
    State& s = state();
    bool last = false;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        s.owners.erase(owner);
        last = s.owners.empty();
        if (last) s.claimed.clear();
    }
    if (!last || !SDL_WasInit(SDL_INIT_EVENTS)) return;
    SDL_EventFilter current = nullptr;
    void* data = nullptr;
    if (SDL_GetEventFilter(&current, &data) && current == &filter) SDL_SetEventFilter(s.previous, s.previous_data);
}

}  // namespace dh
