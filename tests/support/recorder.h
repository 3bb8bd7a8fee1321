#pragma once
// Test behaviours that record their hooks into one shared journal.

#include <string>
#include <vector>

#include "platform/scene/behaviour.h"
#include "platform/scene/object.h"

namespace dh::test {

/// Lines like "A.create", "B.first", "A.frame" in the order the hooks ran.
std::vector<std::string>& journal();

/// Records every lifecycle hook; optionally switches `target` on or off in a hook.
struct Recorder : Behaviour {
    std::string tag_name;            // journal prefix; defaults to the object name
    Ref<SceneObject> target;
    Ref<SceneObject> second;
    std::string switch_in;           // hook name in which to switch target (and second) on
    bool switch_to = true;
    int frames = 0;

    void on_create() override;
    void on_first_frame() override;
    void on_frame() override;
    void on_late_frame() override;
    void on_enable() override;
    void on_disable() override;
    void on_destroy() override;
    void ping();
    void boom();

    static constexpr auto fields = std::tuple{
        field("name", &Recorder::tag_name), field("target", &Recorder::target), field("second", &Recorder::second),
        field("switch_in", &Recorder::switch_in), field("switch_to", &Recorder::switch_to)};
    static constexpr auto operations = std::tuple{operation("ping", &Recorder::ping), operation("boom", &Recorder::boom)};

private:
    void note(const char* hook);
};

/// Only an every-frame hook: counts frames and frame time.
struct Ticker : Behaviour {
    int frames = 0;
    double seen_time = 0;
    void on_frame() override {
        ++frames;
        seen_time += time().delta();
    }
};

void register_test_kinds();

}  // namespace dh::test
