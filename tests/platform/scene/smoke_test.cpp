/*
 * Loads a small scene from JSON and steps it, checking that component fields, a reference by
 * object name, frame hooks and a delayed call all work together.
 */
#include <gtest/gtest.h>

#include "tests/support/test_world.h"

namespace dh::test {
namespace {

struct Counter : Behaviour {
    int frames = 0;
    float speed = 1;
    Ref<SceneObject> target;
    void on_frame() override { ++frames; target->set_name("touched"); }
    void ping() { ++frames; }
    static constexpr auto fields = std::tuple{field("speed", &Counter::speed), field("target", &Counter::target)};
    static constexpr auto operations = std::tuple{operation("ping", &Counter::ping)};
};

TEST(Smoke, LoadsAndRuns) {
    ComponentRegistry::instance().add<Counter>("SmokeCounter");
    TestWorld tw;
    tw.load(R"({"objects":[{"name":"A","components":[{"type":"SmokeCounter","speed":2,"target":"B"}]},{"name":"B"}]})");
    tw.step(3);
    auto& c = tw.get<Counter>("A");
    EXPECT_EQ(c.frames, 3);
    EXPECT_EQ(c.speed, 2);
    EXPECT_EQ(tw.object("touched").name(), "touched");
    c.invoke<&Counter::ping>(0.1);
    tw.step(10);
    // Ten more frames and one ping: 3 + 10 + 1 = 14, so the 0.1 delay must run out within those
    // steps.
    EXPECT_EQ(c.frames, 14);
}

}  // namespace
}  // namespace dh::test
