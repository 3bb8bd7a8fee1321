// The brightness setting scales the scene's own brightness in the live render settings, and
// leaves the fog that game code moved alone.

#include "frontend/settings_panel.h"
#include "platform/render/environment.h"
#include "tests/frontend/frontend_fixture.h"

namespace dh::test {
namespace {

using nlohmann::json;
using SettingsBrightness = FrontendTest;

TEST_F(SettingsBrightness, TheBrightnessSettingReachesWhatIsDrawn) {
    load(json::parse(R"({"objects": [
        {"name": "Menu", "components": [
            {"type": "settings_panel", "panel": "Panel", "values": []},
            {"type": "settings_applier", "environments": ["Look"]}]},
        {"name": "Panel", "active": false},
        {"name": "Look", "components": [{"type": "Environment", "brightness": 0.8, "fog": true}]}]})"));
    tw.step();
    RenderSettings& live = RenderSettings::of(tw.world());
    EXPECT_FLOAT_EQ(live.brightness, 0.8f);
    live.fog_density = 0.2f;  // as an event thickens the fog
    call("Menu", "settings_panel", "brightness_up");
    call("Menu", "settings_panel", "brightness_up");
    tw.step();
    EXPECT_FLOAT_EQ(live.brightness, 0.8f * 1.2f);
    EXPECT_FLOAT_EQ(live.fog_density, 0.2f);
}

}  // namespace
}  // namespace dh::test
