/*
 * Loads scenes holding a single spot light through a TestWorld and checks how the numeric light
 * fields are validated. Values outside a field's range must make the load report an error, while
 * values on an allowed limit must load, and a last scene checks that good values reach the Light
 * component unchanged.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/render/light.h"
#include "platform/render/module.h"
#include "tests/support/scene_json.h"
#include "tests/support/test_world.h"

namespace dh::test {
namespace {

using nlohmann::json;

TEST(LightFields, OutOfRangeValuesStopTheLoadInsteadOfBeingClampedWhenDrawn) {
    register_render_module();
    TestWorld tw;
    install_render_module(tw.world());
    auto lamp = [](json fields) { return scene({object("Lamp", {component("Light", std::move(fields))})}); };
    struct Case {
        const char* field;
        json value;
        const char* problem;  // empty: loads
    } cases[] = {
        {"range", 0, "expected a number above 0, got 0"},
        {"range", -3, "expected a number above 0, got -3"},
        {"spot_angle", 180, "expected a number from 0 to 179, got 180"},
        {"spot_angle", 0, ""},
        {"spot_angle", 179, ""},
        {"shadow_strength", 1.5, "expected a number from 0 to 1, got 1.5"},
        {"shadow_strength", -0.1, "expected a number from 0 to 1, got -0.1"},
        {"shadow_strength", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.value.dump());
        const std::string error = tw.load_error(lamp({{"kind", "spot"}, {c.field, c.value}}).dump());
        // The first character decides the case: an empty problem means the load must report no
        // error at all.
        if (*c.problem) {
            // Field name and problem are searched for separately, so the text around them may
            // change freely.
            EXPECT_NE(error.find(c.field), std::string::npos) << error;
            EXPECT_NE(error.find(c.problem), std::string::npos) << error;
        } else {
            EXPECT_EQ(error, "");
        }
    }
    tw.load(lamp({{"kind", "spot"}, {"range", 4}, {"spot_angle", 50}, {"shadow_strength", 0.5}}));
    const Light& light = tw.get<Light>("Lamp");
    // Exact comparison works because 4, 50 and 0.5 have exact float forms.
    EXPECT_EQ(light.range, 4.0f);
    EXPECT_EQ(light.spot_angle, 50.0f);
    EXPECT_EQ(light.shadow_strength, 0.5f);
}

}  // namespace
}  // namespace dh::test
