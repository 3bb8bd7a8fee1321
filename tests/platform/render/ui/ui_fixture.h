#pragma once
// A test world with the screen UI installed on an 800 x 600 screen, scripted input for the next
// frame, and a behaviour whose operations record what the controls ran.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/input/bindings.h"
#include "platform/render/ui/screen_control.h"
#include "platform/render/ui/text_element.h"
#include "platform/render/ui/ui_module.h"
#include "platform/render/ui/ui_system.h"
#include "tests/support/test_world.h"

namespace dh::test {

/// Records the operations run on it; `downer`/`upder` hold a forward flag like a walk control.
struct ControlTarget : Behaviour {
    std::vector<std::string> calls;
    int follow = 0;
    Ref<SceneObject> hide_object;
    Ref<SceneObject> missing;

    void downer() {
        follow = 1;
        calls.push_back("downer");
    }
    void upder() {
        follow = 0;
        calls.push_back("upder");
    }
    void ping() { calls.push_back("ping"); }
    void pong() { calls.push_back("pong"); }
    /// Switches `hide_object` off, as a menu panel switch does.
    void hide() {
        calls.push_back("hide");
        hide_object->set_active(false);
    }
    void broken() {
        calls.push_back("broken");
        missing->set_active(false);
    }

    static constexpr auto fields = std::tuple{field("hide_object", &ControlTarget::hide_object),
                                              field("missing", &ControlTarget::missing)};
    static constexpr auto operations =
        std::tuple{operation("downer", &ControlTarget::downer), operation("upder", &ControlTarget::upder),
                   operation("ping", &ControlTarget::ping),     operation("pong", &ControlTarget::pong),
                   operation("hide", &ControlTarget::hide),     operation("broken", &ControlTarget::broken)};
};

class UiTest : public ::testing::Test {
protected:
    static constexpr float kWidth = 800, kHeight = 600;

    UiTest() {
        register_ui_components();
        ComponentRegistry::instance().add<ControlTarget>("ControlTarget");
        install_ui(tw.world());
        tw->app().set_screen_size(static_cast<int>(kWidth), static_cast<int>(kHeight));
        // Layouts here are given in pixels of this screen: the reference is the screen itself.
        ui().set_reference_resolution({kWidth, kHeight});
        tw->set_input_feed([this](World& w) {
            if (next_) {
                auto f = std::move(next_);
                next_ = nullptr;
                f(w.input());
            }
        });
    }

    /// Runs one frame with `script` writing the input first.
    void frame(std::function<void(Input&)> script) {
        next_ = std::move(script);
        tw.step();
    }
    /// Input positions are pixels from the bottom left; these helpers take screen pixels.
    static Vec2 at(float x, float y) { return {x, kHeight - y}; }
    void press_at(float x, float y) {
        frame([=](Input& in) {
            in.set_pointer_position(at(x, y));
            in.set_pointer_button(0, true);
        });
    }
    void release_at(float x, float y) {
        frame([=](Input& in) {
            in.set_pointer_position(at(x, y));
            in.set_pointer_button(0, false);
        });
    }

    UiSystem& ui() { return UiSystem::of(tw.world()); }
    ControlTarget& target(const std::string& path = "Target") { return tw.get<ControlTarget>(path); }

    TestWorld tw;
    std::function<void(Input&)> next_;
};

}  // namespace dh::test
