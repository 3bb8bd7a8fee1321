#pragma once
// A test world with SDL's input devices on a headless video driver, and helpers that push SDL
// events as a keyboard, mouse or touch screen would.

#include <gtest/gtest.h>

#include <SDL.h>

#include <memory>

#include "platform/input/module.h"
#include "platform/input/sdl_input.h"
#include "tests/support/test_world.h"

namespace dh::test {

class DeviceTest : public ::testing::Test {
protected:
    /// "dummy" can switch relative mouse mode; "offscreen" cannot.
    virtual const char* video_driver() const { return "dummy"; }

    void SetUp() override {
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, video_driver(), SDL_HINT_OVERRIDE);
        // No window has focus in a test; controller presses must still arrive.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS), 0) << SDL_GetError();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        make_world();
    }

    void TearDown() override {
        tw_.reset();
        SDL_Quit();
    }

    /// A fresh world with devices installed as a window run would, data from `data_root`.
    void make_world(const std::filesystem::path& data_root = {}) {
        tw_.reset();
        tw_ = std::make_unique<TestWorld>();
        if (!data_root.empty()) world().scenes().set_data_root(data_root);
        install_input_module(world(), InputSettings{.window = true});
        devices_ = world().subsystem<InputDevices>();
        ASSERT_NE(devices_, nullptr);
        tw_->load(R"({"objects": []})");
    }

    World& world() { return tw_->world(); }
    Input& in() { return world().input(); }
    InputDevices& devices() { return *devices_; }
    void step(int n = 1) { tw_->step(n); }
    TestWorld& tw() { return *tw_; }

    static void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }

    static void key(SDL_Keycode k, bool down, bool repeat = false) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.repeat = repeat ? 1 : 0;
        e.key.keysym.sym = k;
        e.key.keysym.scancode = SDL_GetScancodeFromKey(k);
        push(e);
    }

    static void mouse_button(Uint8 button, bool down, int x = 0, int y = 0, Uint32 which = 0) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.which = which;
        e.button.button = button;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = x;
        e.button.y = y;
        push(e);
    }

    static void mouse_motion(int x, int y, int xrel, int yrel, Uint32 which = 0) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.which = which;
        e.motion.x = x;
        e.motion.y = y;
        e.motion.xrel = xrel;
        e.motion.yrel = yrel;
        push(e);
    }

    /// Finger events carry positions and movements as fractions of the window.
    static void finger(Uint32 type, SDL_FingerID id, float x, float y, float dx = 0, float dy = 0) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.touchId = 1;
        e.tfinger.fingerId = id;
        e.tfinger.x = x;
        e.tfinger.y = y;
        e.tfinger.dx = dx;
        e.tfinger.dy = dy;
        e.tfinger.pressure = 1;
        push(e);
    }

private:
    std::unique_ptr<TestWorld> tw_;
    InputDevices* devices_ = nullptr;
};

}  // namespace dh::test
