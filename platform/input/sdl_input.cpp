/*
 * Feeds SDL's keyboard, mouse, touch and controller events into a world's Input. poll_input() is
 * the entry for a frame: it applies the pointer flags, drains the event queue through handle(),
 * then has update_named() combine key ramps, sticks and the movement gathered from the events into
 * the named axes. Keys and controller buttons also go into a KeyBinder, which derives the named
 * buttons after each event. input_devices() creates the devices for a world on first use and
 * returns the same ones afterwards.
 */
#include "platform/input/sdl_input.h"

#include <algorithm>
#include <cmath>

#include "platform/scene/world.h"

namespace dh {

// SDL's button numbers serve as PadButton values and as bit positions without a table in between,
// so both orders must agree. The last assert makes sure every button fits a 32-bit mask.
static_assert(SDL_CONTROLLER_BUTTON_A == static_cast<int>(PadButton::South));
static_assert(SDL_CONTROLLER_BUTTON_B == static_cast<int>(PadButton::East));
static_assert(SDL_CONTROLLER_BUTTON_DPAD_RIGHT == static_cast<int>(PadButton::DpadRight));
static_assert(SDL_CONTROLLER_BUTTON_MISC1 == static_cast<int>(PadButton::Misc));
static_assert(SDL_CONTROLLER_BUTTON_MAX <= 32);

namespace {

Key key_from_sdl(SDL_Keycode k) {
    // Relies on letters being consecutive both in SDL's key codes and in Key: SDLK_c is SDLK_a + 2
    // and lands on Key::C. The digit and function key ranges work the same way.
    if (k >= SDLK_a && k <= SDLK_z) return static_cast<Key>(static_cast<int>(Key::A) + (k - SDLK_a));
    if (k >= SDLK_0 && k <= SDLK_9) return static_cast<Key>(static_cast<int>(Key::Digit0) + (k - SDLK_0));
    if (k >= SDLK_F1 && k <= SDLK_F12) return static_cast<Key>(static_cast<int>(Key::F1) + (k - SDLK_F1));
    switch (k) {
        case SDLK_SPACE: return Key::Space;
        case SDLK_ESCAPE: return Key::Escape;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return Key::Return;
        case SDLK_TAB: return Key::Tab;
        case SDLK_BACKSPACE: return Key::Backspace;
        case SDLK_LEFT: return Key::Left;
        case SDLK_RIGHT: return Key::Right;
        case SDLK_UP: return Key::Up;
        case SDLK_DOWN: return Key::Down;
        case SDLK_LSHIFT: return Key::LeftShift;
        case SDLK_RSHIFT: return Key::RightShift;
        case SDLK_LCTRL: return Key::LeftCtrl;
        case SDLK_RCTRL: return Key::RightCtrl;
        case SDLK_LALT: return Key::LeftAlt;
        case SDLK_RALT: return Key::RightAlt;
        // Android's back button arrives as AC Back: the game treats it as Escape.
        case SDLK_AC_BACK: return Key::Escape;
        default: return Key::None;
    }
}

/// SDL's pointer buttons in the game's order: primary, secondary, middle.
int pointer_from_sdl(Uint8 button) {
    switch (button) {
        case SDL_BUTTON_LEFT: return 0;
        case SDL_BUTTON_RIGHT: return 1;
        case SDL_BUTTON_MIDDLE: return 2;
        default: return -1;
    }
}

float motion_component(Vec2 delta, MotionAxis axis) {
    switch (axis) {
        case MotionAxis::X: return delta.x;
        case MotionAxis::Y: return delta.y;
        case MotionAxis::None: break;
    }
    return 0;
}

// The negative end reaches -32768, and -32768 / 32767 lies just below -1, so the clamp keeps the
// range symmetric.
float normalise(Sint16 v) { return std::clamp(static_cast<float>(v) / 32767.0f, -1.0f, 1.0f); }

}  // namespace

InputDevices::InputDevices(World& world, InputBindings bindings) : keys_(std::move(bindings)) {
    // Each subsystem starts on its own, so a failure of the controllers leaves the other events
    // working. Only the flags that succeeded are kept, for the destructor to release.
    for (std::uint32_t flag : {SDL_INIT_EVENTS, SDL_INIT_GAMECONTROLLER}) {
        if (SDL_InitSubSystem(flag) == 0)
            sdl_flags_ |= flag;
        else
            world.log().warning(std::string("input: ") + (flag == SDL_INIT_EVENTS ? "events" : "game controllers") +
                                " unavailable: " + SDL_GetError());
    }
    if (sdl_flags_ & SDL_INIT_GAMECONTROLLER)
        for (int i = 0; i < SDL_NumJoysticks(); ++i) open_pad(i);
}

InputDevices::~InputDevices() {
    // SDL may already have been shut down by now, in which case the controller handles are no
    // longer ours to close. The subsystems are released last because the calls before need them.
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER))
        for (Pad& p : pads_) SDL_GameControllerClose(p.controller);
    if (applied_locked_.value_or(false) && SDL_WasInit(SDL_INIT_VIDEO)) SDL_SetRelativeMouseMode(SDL_FALSE);
    if (sdl_flags_) SDL_QuitSubSystem(sdl_flags_);
}

int InputDevices::add_event_listener(EventListener listener) {
    // Ids count up independently of positions, so removing one listener leaves the ids of the
    // others valid.
    listeners_.push_back({next_listener_, std::move(listener)});
    return next_listener_++;
}

void InputDevices::remove_event_listener(int id) {
    std::erase_if(listeners_, [id](const Listener& l) { return l.id == id; });
}

void InputDevices::open_pad(int device_index) {
    if (!SDL_IsGameController(device_index)) return;
    // A device index shifts as controllers come and go, while the instance id stays with the
    // connection. Button and removal events carry that id.
    SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(device_index);
    // SDL also reports controllers present at start with an added event, so the same one can
    // arrive here twice.
    if (std::any_of(pads_.begin(), pads_.end(), [id](const Pad& p) { return p.id == id; })) return;
    if (SDL_GameController* c = SDL_GameControllerOpen(device_index)) pads_.push_back({c, id, 0});
}

// Erasing the entry also drops its button mask, so sync_pad_buttons() must follow to release what
// the controller still held.
void InputDevices::close_pad(SDL_JoystickID id) {
    auto it = std::find_if(pads_.begin(), pads_.end(), [id](const Pad& p) { return p.id == id; });
    if (it == pads_.end()) return;
    SDL_GameControllerClose(it->controller);
    pads_.erase(it);
}

// Changes only this controller's own mask; the change reaches Input with the next
// sync_pad_buttons().
void InputDevices::pad_button(SDL_JoystickID id, int button, bool down) {
    if (button < 0 || button >= SDL_CONTROLLER_BUTTON_MAX) return;
    for (Pad& p : pads_) {
        if (p.id != id) continue;
        std::uint32_t bit = 1u << button;
        p.buttons = down ? (p.buttons | bit) : (p.buttons & ~bit);
    }
}

// Merges the controllers into one mask, so a button held on two of them is released only when both
// let go. With masks 0b01 and 0b11 the result is 0b11; XOR with a last mask of 0b01 leaves 0b10,
// so only button 1 is written.
void InputDevices::sync_pad_buttons(World& world) {
    std::uint32_t held = 0;
    for (const Pad& p : pads_) held |= p.buttons;
    keys_.set_pad_buttons(held);
    std::uint32_t changed = held ^ last_pads_;
    for (int i = 0; i < SDL_CONTROLLER_BUTTON_MAX; ++i) {
        std::uint32_t bit = 1u << i;
        if (!(changed & bit)) continue;
        bool down = (held & bit) != 0;
        // Buttons past the range Input tracks have no state of their own there, so only their
        // press is reported.
        if (i < Input::kPadButtons)
            world.input().set_pad_button(i, down);
        else if (down)
            world.input().mark_any_down();
    }
    last_pads_ = held;
}

void InputDevices::sync_pointer_button(World& world, int i) {
    // Button 0 has two sources, the mouse and touch. Comparing the combined state means that
    // lifting one of two fingers gives no release.
    bool held = mouse_buttons_[i] || (i == 0 && !fingers_.empty());
    if (held == last_pointer_[i]) return;
    last_pointer_[i] = held;
    world.input().set_pointer_button(i, held);
}

// Scales window coordinates to screen pixels and turns y upwards. For an 800×600 window on a
// 1600×1200 screen, (200, 150) becomes x = 200 × 1600 / 800 = 400 and y = (600 - 150) × 1200 / 600
// = 900. Without a known window or a usable size, the screen size stands in and the scale is 1.
Vec2 InputDevices::to_screen(World& world, std::uint32_t window_id, float x, float y, bool normalised) const {
    const float sw = static_cast<float>(world.app().screen_width());
    const float sh = static_cast<float>(world.app().screen_height());
    float ww = sw, wh = sh;
    if (SDL_Window* w = window_id ? SDL_GetWindowFromID(window_id) : nullptr) {
        int iw = 0, ih = 0;
        SDL_GetWindowSize(w, &iw, &ih);
        if (iw > 0 && ih > 0) ww = static_cast<float>(iw), wh = static_cast<float>(ih);
    }
    if (normalised) x *= ww, y *= wh;
    // Window coordinates run from the top-left; the game's from the bottom-left, in screen pixels.
    return {x * sw / ww, (wh - y) * sh / wh};
}

void InputDevices::handle(World& world, const SDL_Event& e) {
    Input& in = world.input();
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            // A repeat reports a key that is already held, so it carries no new edge.
            if (e.key.repeat) break;
            const bool down = e.type == SDL_KEYDOWN;
            Key k = key_from_sdl(e.key.keysym.sym);
            if (k == Key::None) {
                if (down) in.mark_any_down();
                break;
            }
            keys_.set_key(k, down);
            in.set_key(k, down);
            break;
        }
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID) break;  // touches arrive as finger events
            // SDL's y grows downwards, hence the minus. Several movements can arrive in one frame,
            // so they add up until update_named() uses them.
            mouse_delta_ += Vec2(static_cast<float>(e.motion.xrel), -static_cast<float>(e.motion.yrel));
            // While the lock is in effect the pointer keeps the place apply_pointer_flags() gave
            // it and only movement counts. If SDL refused the lock, the position goes on following
            // the mouse.
            if (!applied_locked_.value_or(false) || !lock_ok_)
                in.set_pointer_position(to_screen(world, e.motion.windowID, static_cast<float>(e.motion.x),
                                                  static_cast<float>(e.motion.y), false));
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (e.button.which == SDL_TOUCH_MOUSEID) break;
            const bool down = e.type == SDL_MOUSEBUTTONDOWN;
            int i = pointer_from_sdl(e.button.button);
            if (i < 0) {
                if (down) in.mark_any_down();
                break;
            }
            if (!applied_locked_.value_or(false) || !lock_ok_)
                in.set_pointer_position(to_screen(world, e.button.windowID, static_cast<float>(e.button.x),
                                                  static_cast<float>(e.button.y), false));
            mouse_buttons_[i] = down;
            sync_pointer_button(world, i);
            break;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            const bool down = e.type != SDL_FINGERUP;
            const SDL_FingerID id = e.tfinger.fingerId;
            Vec2 pos = to_screen(world, e.tfinger.windowID, e.tfinger.x, e.tfinger.y, true);
            if (e.type == SDL_FINGERMOTION) {
                // The drag is the difference of two converted points, because to_screen() measures
                // y from the bottom and would otherwise add the full height. On a screen 1000
                // pixels high, dy = 0.1 gives 900 - 1000 = -100.
                Vec2 origin = to_screen(world, e.tfinger.windowID, 0, 0, true);
                touch_delta_ += to_screen(world, e.tfinger.windowID, e.tfinger.dx, e.tfinger.dy, true) - origin;
            }
            auto it = std::find(fingers_.begin(), fingers_.end(), id);
            if (down && it == fingers_.end()) fingers_.push_back(id);
            // The first finger still down steers the pointer; on-screen controls read it as button 0.
            if (!fingers_.empty() && fingers_.front() == id) in.set_pointer_position(pos);
            // The finger leaves the list only after it has set its final position, but before
            // sync_pointer_button(), which releases button 0 once the list is empty.
            if (!down && it != fingers_.end()) fingers_.erase(it);
            in.set_touch(static_cast<std::int64_t>(id), pos, down);
            sync_pointer_button(world, 0);
            break;
        }
        case SDL_CONTROLLERDEVICEADDED: open_pad(e.cdevice.which); break;
        case SDL_CONTROLLERDEVICEREMOVED:
            close_pad(e.cdevice.which);
            sync_pad_buttons(world);
            break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            pad_button(e.cbutton.which, e.cbutton.button, e.type == SDL_CONTROLLERBUTTONDOWN);
            sync_pad_buttons(world);
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                // Nothing stays held while another window has the keyboard and mouse.
                for (int i = 0; i < static_cast<int>(Key::Count); ++i)
                    if (keys_.key(static_cast<Key>(i))) {
                        keys_.set_key(static_cast<Key>(i), false);
                        in.set_key(static_cast<Key>(i), false);
                    }
                for (int i = 0; i < Input::kPointerButtons; ++i) {
                    // Fingers are not cleared here, so button 0 stays held while a touch is still
                    // down.
                    mouse_buttons_[i] = false;
                    sync_pointer_button(world, i);
                }
            }
            break;
        case SDL_QUIT: world.app().quit(); break;
        default: break;
    }
    // Named buttons follow at once, so a press and release within one frame still shows its edges.
    keys_.update_buttons(in);
}

// Returns the deflection of largest magnitude among the controllers, so an idle one does not mask
// one in use: -0.8 on one beats 0.5 on another.
float InputDevices::stick_value(StickAxis axis, float dead_zone) const {
    float best = 0;
    for (const Pad& p : pads_) {
        float v = 0;
        auto get = [&](SDL_GameControllerAxis a) { return normalise(SDL_GameControllerGetAxis(p.controller, a)); };
        switch (axis) {
            case StickAxis::None: return 0;
            case StickAxis::LeftX:
            case StickAxis::LeftY:
            case StickAxis::RightX:
            case StickAxis::RightY: {
                bool left = axis == StickAxis::LeftX || axis == StickAxis::LeftY;
                // Both components are read even though one is returned, since a radial dead zone
                // depends on the length of the whole stick vector. SDL's stick y is positive
                // downwards, hence the minus.
                Vec2 s{get(left ? SDL_CONTROLLER_AXIS_LEFTX : SDL_CONTROLLER_AXIS_RIGHTX),
                       -get(left ? SDL_CONTROLLER_AXIS_LEFTY : SDL_CONTROLLER_AXIS_RIGHTY)};
                s = stick_dead_zone(s, dead_zone);
                v = (axis == StickAxis::LeftX || axis == StickAxis::RightX) ? s.x : s.y;
                break;
            }
            case StickAxis::LeftTrigger:
            case StickAxis::RightTrigger: {
                float t = std::max(0.0f, get(axis == StickAxis::LeftTrigger ? SDL_CONTROLLER_AXIS_TRIGGERLEFT
                                                                            : SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
                // The travel past the dead zone is rescaled to start at 0: with a dead zone of
                // 0.2, t = 0.6 gives 0.4 / 0.8 = 0.5. A dead zone of 1 takes the first branch, as
                // t is at most 1, so there is no division by 0.
                v = t <= dead_zone ? 0 : (t - dead_zone) / (1 - dead_zone);
                break;
            }
        }
        if (std::abs(v) > std::abs(best)) best = v;
    }
    return best;
}

void InputDevices::update_named(World& world, float dt) {
    Input& in = world.input();
    for (int i = 0; i < static_cast<int>(Axis::Count); ++i) {
        const Axis axis = static_cast<Axis>(i);
        const AxisBinding& b = keys_.bindings().axes[i];
        auto [value, raw] = keys_.step_axis(axis, dt);
        float delta = 0;
        const float stick = stick_value(b.stick, b.dead_zone);
        // A look stick gives a step for this frame: deflection 0.5 at speed 120 over 1/60 s adds
        // 1. A movement stick competes with the key ramp instead, and the larger magnitude wins
        // rather than the sum.
        if (b.stick_speed > 0) {
            delta += stick * b.stick_speed * dt;
        } else {
            if (std::abs(stick) > std::abs(value)) value = stick;
            if (std::abs(stick) > std::abs(raw)) raw = stick;
        }
        // Mouse and touch movement is already the distance covered since the last update, so it is
        // not multiplied by dt: 20 pixels at 0.1 add 2.
        delta += motion_component(mouse_delta_, b.mouse) * b.mouse_sensitivity;
        delta += motion_component(touch_delta_, b.touch) * b.touch_sensitivity;
        value += delta;
        raw += delta;
        if (b.invert) value = -value, raw = -raw;
        // The devices write only when their value changes, so a value set by the timeline stands
        // until a device moves.
        keys_.write_axis(in, axis, value, raw);
    }
    // Cleared only after the loop, because more than one axis may be bound to the same movement.
    mouse_delta_ = Vec2(0);
    touch_delta_ = Vec2(0);
}

void InputDevices::apply_pointer_flags(World& world) {
    Input& in = world.input();
    if (applied_visible_ != in.pointer_visible()) {
        applied_visible_ = in.pointer_visible();
        SDL_ShowCursor(in.pointer_visible() ? SDL_ENABLE : SDL_DISABLE);
    }
    // Compares with what was last requested from SDL, so the mode is set only on a change. An
    // empty applied_locked_ differs from both true and false, which forces the first call.
    if (applied_locked_ != in.pointer_locked()) {
        const bool lock = in.pointer_locked();
        // Recorded even if SDL then refuses, so a failed lock is not tried again every frame;
        // lock_ok_ holds the outcome.
        applied_locked_ = lock;
        lock_ok_ = SDL_SetRelativeMouseMode(lock ? SDL_TRUE : SDL_FALSE) == 0;
        if (!lock_ok_ && !lock_warned_) {
            lock_warned_ = true;
            world.log().warning(std::string("input: the pointer cannot be locked here (") + SDL_GetError() +
                                "); it stays free");
        }
        // Relative mode delivers movement rather than a position, so the pointer is given a fixed
        // place at the centre.
        if (lock && lock_ok_)
            in.set_pointer_position({world.app().screen_width() * 0.5f, world.app().screen_height() * 0.5f});
    }
}

float InputDevices::frame_seconds(World& world) {
    auto now = std::chrono::steady_clock::now();
    float measured = last_poll_ ? std::chrono::duration<float>(now - *last_poll_).count() : 0.0f;
    // Stored even when a forced frame time is returned, so the first measured frame after a forced
    // stretch does not cover all of it. The very first poll measures 0.
    last_poll_ = now;
    if (const auto& forced = world.time().forced_frame_time()) return static_cast<float>(*forced);
    // The upper limit keeps a long stall from moving ramps and look sticks too far in one step.
    return std::clamp(measured, 0.0f, world.time().max_delta());
}

void InputDevices::poll_input(World& world) {
    // Done before the events are read, so that mouse positions are handled under the lock state
    // the game asked for.
    apply_pointer_flags(world);
    if (sdl_flags_ & SDL_INIT_EVENTS) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            // Runs ahead of the listeners, so they find Input already updated for the event they
            // receive.
            handle(world, e);
            // By index and by copy: a listener may add or remove listeners.
            for (std::size_t i = 0; i < listeners_.size(); ++i) {
                EventListener fn = listeners_[i].fn;
                fn(e);
            }
        }
    }
    // Must follow the event loop, which gathers the keys and movement used here.
    update_named(world, frame_seconds(world));
}

// Applies pointer changes made during the frame without waiting for the next poll.
void InputDevices::end_frame(World& world) { apply_pointer_flags(world); }

InputDevices& input_devices(World& world) {
    if (InputDevices* d = world.subsystem<InputDevices>()) return *d;
    InputBindings bindings = KeyBinder::load_bindings(world);
    auto devices = std::make_unique<InputDevices>(world, std::move(bindings));
    // Taken before the move empties the pointer. Handing over ownership does not relocate the
    // object, so the reference still refers to it.
    InputDevices& ref = *devices;
    world.add_subsystem(std::move(devices));
    return ref;
}

}  // namespace dh
