#pragma once
// Input from real devices through SDL: keyboard, mouse, touch and game controllers. This
// subsystem owns the SDL event pump; window code registers listeners for the events it needs.
// Platform code only: this header includes SDL.

#include <SDL.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/input/bindings.h"
#include "platform/input/key_binder.h"
#include "platform/scene/subsystem.h"

namespace dh {

class World;

/// Turns SDL events into the world's input state once a frame, at the input step.
class InputDevices : public Subsystem {
public:
    using EventListener = std::function<void(const SDL_Event&)>;

    /// Starts SDL's event and game-controller subsystems and opens the controllers present.
    InputDevices(World& world, InputBindings bindings);
    ~InputDevices() override;
    InputDevices(const InputDevices&) = delete;
    InputDevices& operator=(const InputDevices&) = delete;

    /// Every polled event goes to each listener, after the input state has read it; returns an
    /// id for remove_event_listener.
    int add_event_listener(EventListener listener);
    void remove_event_listener(int id);

    const InputBindings& bindings() const { return keys_.bindings(); }
    void set_bindings(InputBindings b) { keys_.set_bindings(std::move(b)); }
    /// Controllers open now.
    int controller_count() const { return static_cast<int>(pads_.size()); }
    /// Whether SDL accepted the last pointer lock asked for.
    bool pointer_lock_applied() const { return lock_ok_; }

    /// Pumps SDL's events into the input state, then shapes the named axes and buttons.
    void poll_input(World& world) override;
    /// Applies pointer visibility and lock set during the frame.
    void end_frame(World& world) override;

    /// Reads one event into the input state (what poll_input does for each event).
    void handle(World& world, const SDL_Event& event);

private:
    struct Pad {
        SDL_GameController* controller = nullptr;
        SDL_JoystickID id = -1;
        std::uint32_t buttons = 0;  // held, by SDL_GameControllerButton
    };
    struct Listener {
        int id;
        EventListener fn;
    };

    void open_pad(int device_index);
    void close_pad(SDL_JoystickID id);
    void pad_button(SDL_JoystickID id, int button, bool down);
    void sync_pad_buttons(World& world);
    void sync_pointer_button(World& world, int i);
    void update_named(World& world, float dt);
    void apply_pointer_flags(World& world);
    float stick_value(StickAxis axis, float dead_zone) const;
    Vec2 to_screen(World& world, std::uint32_t window_id, float x, float y, bool normalised) const;
    float frame_seconds(World& world);

    std::uint32_t sdl_flags_ = 0;
    std::vector<Pad> pads_;
    std::vector<Listener> listeners_;
    int next_listener_ = 1;

    // What the devices hold, apart from what the timeline may have written; the binder turns
    // held keys and controller buttons into the named buttons and key ramps.
    KeyBinder keys_;
    std::array<bool, Input::kPointerButtons> mouse_buttons_{};
    std::vector<SDL_FingerID> fingers_;
    Vec2 mouse_delta_{0}, touch_delta_{0};

    // The device values written last, so that a value scripted meanwhile stands until the devices change.
    std::array<bool, Input::kPointerButtons> last_pointer_{};
    std::uint32_t last_pads_ = 0;

    std::optional<bool> applied_visible_, applied_locked_;
    bool lock_ok_ = false;
    bool lock_warned_ = false;
    std::optional<std::chrono::steady_clock::time_point> last_poll_;
};

/// The world's device input: the installed one, or one installed now with the player's bindings.
InputDevices& input_devices(World& world);

}  // namespace dh
