/*
 * Checks a battery-driven lamp that flickers, sways and tilts, then the components that switch
 * lights on and off or click. The lamp tests step up to 1500 frames and compare intensity,
 * position and angle with fixed bounds or with the same waves computed alongside. The switch tests
 * press one key or button through tap(), then look at which lights are lit and which sources were
 * heard. Heard sounds add up over a scene, so the expected counts include earlier taps unless
 * clear_heard() came between.
 */
#include <cmath>

#include "player/SwitchLight.h"
#include "player/flicker/Flashlight.h"
#include "platform/audio/audio_system.h"
#include "player/lightswitch.h"
#include "tests/player/player_fixture.h"

namespace dh::test {
namespace {

// ---- flickering hand light ----

std::string lamp_scene(float battery) {
    // The position and yaw are non-zero on purpose: the tests can then see that the component
    // replaces them and does not add to them. Intensity 2 is the base value repeated in the tests.
    return scene::with({R"({"name": "Hand", "children": [{"name": "Lamp", "position": [1, 2, 3], "rotation": [0, 45, 0],
        "components": [{"type": "Light", "kind": "spot", "intensity": 2},
                       {"type": "flicker/Flashlight", "batteryPower": )" +
                        std::to_string(battery) + "}]}]}"});
}

struct BatteryCase {
    float battery;
    float scale;      // of the light, 1 = none
    // It is 0.45 times the battery, not times the scale. At 0.5 that is 0.225, so the smallest
    // visible deviation after scaling is 0.225 × 0.5 = 0.1125.
    float threshold;  // smallest deviation from the base that shows, before scaling
    bool flickers;    // whether any frame of the run strays from the scaled base
};

class FlickerLight : public PlayerTest {
protected:
    PlayerWorld w;
};

// The flicker is the mean of three waves of height 0.4 and so never strays further than 0.4. At
// battery 1 the threshold of 0.45 is out of reach and the light is steady; a weaker battery lowers
// the threshold and lets more of the wave through. Battery 0.05 shows that threshold and scale
// part ways: the threshold follows the battery down to 0.0225 while the scale stops at 0.2.
TEST_F(FlickerLight, BatteryPowerScalesTheLightAndSetsHowEasilyItFlickers) {
    const float base = 2;
    const BatteryCase cases[] = {
        {1, 1, 0.45f, false},      // waves never stray 0.45: exactly the base intensity
        {1.5f, 1, 0, false},       // above 1: no flicker, no scaling
        {0.5f, 0.5f, 0.225f, true},
        {0.2f, 0.2f, 0.09f, true},
        {0.05f, 0.2f, 0.0225f, true},  // the scale stays at 0.2
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.battery);
        w.load(lamp_scene(c.battery));
        auto& light = w.get<Light>("Hand/Lamp");
        int steady = 0, flicker = 0;
        for (int i = 0; i < 1000; ++i) {
            w.step();
            const float steady_value = base * c.scale;
            // An exact comparison works because a deviation under the threshold is replaced by the
            // base itself before scaling.
            if (light.intensity == steady_value) {
                ++steady;
                continue;
            }
            ++flicker;
            const float deviation = std::abs(light.intensity - steady_value);
            EXPECT_GE(deviation, c.threshold * c.scale - 1e-5f) << "frame " << i;
            EXPECT_LE(deviation, 0.4f * c.scale + 1e-5f) << "frame " << i;
        }
        // The waves keep passing close to the base, so even the weakest battery has steady frames.
        EXPECT_GT(steady, 0);
        if (c.flickers) {
            EXPECT_GT(flicker, 0);
        } else {
            EXPECT_EQ(flicker, 0);
        }
    }
}

TEST_F(FlickerLight, SwayStaysWithinItsBoundsInTheParentsPlane) {
    w.load(lamp_scene(1));
    Placement& lamp = w.object("Hand/Lamp").placement();
    float widest = 0;
    for (int i = 0; i < 1500; ++i) {
        w.step();
        const Vec3 p = lamp.local_position();
        // The scene put the lamp at z = 3, so the sway sets the whole local position and not just
        // x and y.
        EXPECT_EQ(p.z, 0) << "frame " << i;
        // 0.5 × (2.4 + 2.4) × 0.05 × 0.6 sideways, 0.5 × (1.8 + 1.8) × 0.05 × 0.6 up and down.
        EXPECT_LE(std::abs(p.x), 2.4f * 0.6f * 0.05f + 1e-6f) << "frame " << i;
        EXPECT_LE(std::abs(p.y), 1.8f * 0.6f * 0.05f + 1e-6f) << "frame " << i;
        widest = std::max(widest, std::abs(p.x));
    }
    // A lamp that never moved would also stay within the bounds, so the sway must come near its
    // limit of 0.072 at least once.
    EXPECT_GT(widest, 0.05f);
}

TEST_F(FlickerLight, TiltGrowsFromOneAndAHalfToNineDegreesInAboutASecond) {
    w.load(lamp_scene(1));
    auto& flashlight = w.get<player::flicker::Flashlight>("Hand/Lamp");
    Placement& lamp = w.object("Hand/Lamp").placement();
    EXPECT_FLOAT_EQ(flashlight.motionFactor, 0.1f);  // 15 × 0.1 = 1.5 degrees once created
    // Each frame of 0.02 s takes 1.5 × 0.02 off (not below 0.1), then adds 2 × 0.02 (up to 0.6).
    float factor = 0.1f;
    int frames_to_nine = 0;
    for (int i = 1; i <= 100; ++i) {
        w.step();
        // The drop and its floor come before the climb. From 0.1 the first frame gives 0.1, then
        // 0.14; after that each frame gains 0.04 - 0.03 = 0.01. The limit of 0.6 is reached around
        // frame 47 and then holds, because 0.57 + 0.04 is cut back to 0.6.
        factor = std::max(factor - 0.03f, 0.1f);
        if (factor < 0.6f) factor = std::min(factor + 0.04f, 0.6f);
        const Vec3 e = lamp.local_euler_angles();
        EXPECT_NEAR(e.x, 15 * factor, 1e-3f) << "frame " << i;
        EXPECT_NEAR(e.y, 0, 1e-3f);  // the scene's yaw is replaced
        // A roll of zero may also read as 360, which the remainder folds back to 0.
        EXPECT_NEAR(std::fmod(e.z, 360.0f), 0, 1e-3f);
        if (i == 1) {
            EXPECT_NEAR(e.x, 1.5f + 0.6f, 1e-4f);  // the first frame climbs by 2 × 0.02 × 15
        }
        // One frame turns the lamp by about 0.01 × 15 = 0.15 degrees, so this narrow window cannot
        // match a frame too early.
        if (frames_to_nine == 0 && std::abs(e.x - 9) < 1e-3f) frames_to_nine = i;
    }
    EXPECT_NEAR(lamp.local_euler_angles().x, 9, 1e-3f);
    EXPECT_GE(frames_to_nine, 45);
    EXPECT_LE(frames_to_nine, 50);
}

// Keeps its own copy of the phases and the motion factor and advances them in the same order as
// the component. The order matters: intensity uses the phases from before this frame's advance,
// sway uses those from after it.
TEST_F(FlickerLight, IntensityAndSwayFollowTheirWavesFrameByFrame) {
    // The waves as given, in float steps of 0.02 s; 1000 frames take index2 past its wrap at 360.
    w.load(lamp_scene(0.5f));
    auto& light = w.get<Light>("Hand/Lamp");
    Placement& lamp = w.object("Hand/Lamp").placement();
    const float base = 2, battery = 0.5f, dt = 0.02f;
    float i1 = 0, i2 = 0, i3 = 0, x1 = 0, x2 = 0, y1 = 0, y2 = 0, motion = 0.1f;
    bool wrapped = false, flickered = false;
    for (int frame = 1; frame <= 1000; ++frame) {
        w.step();
        float v = base + (0.4f * std::sin(i1) + 0.4f * std::sin(i2) + 0.4f * std::sin(i3)) / 3.0f;
        // The threshold applies before the battery scales the result. A wave value of 2.1 is
        // within 0.225 of the base and shows as 2 × 0.5 = 1; a value of 2.3 passes and shows as
        // 1.15.
        if (std::abs(v - base) < battery * 0.45f) v = base;
        flickered |= v != base;
        ASSERT_NEAR(light.intensity, v * battery, 1e-6f) << "frame " << frame;
        const float before = i2;
        i1 = std::fmod(i1 + dt * 15, 360.0f);
        i2 = std::fmod(i2 + dt * 27, 360.0f);
        // std::fmod keeps the sign of its first argument, so this phase runs from 0 down towards
        // -360 and is never lifted above zero.
        i3 = std::fmod(i3 + dt * -31.8f, 360.0f);
        x1 = std::fmod(x1 + dt * 9, 360.0f);
        x2 = std::fmod(x2 + dt * 7, 360.0f);
        y1 = std::fmod(y1 + dt * 8, 360.0f);
        y2 = std::fmod(y2 + dt * 6, 360.0f);
        // index2 gains 0.54 a frame and passes 360 after about 667 frames; a value smaller than
        // the one before marks the wrap.
        wrapped |= i2 < before;
        // Sway uses the factor from before this frame's update, while the tilt already uses the
        // new one: in the first frame 0.1 against 0.14.
        const float m = motion;
        motion = std::max(motion - 1.5f * dt, 0.1f);
        if (motion < 0.6f) motion = std::min(motion + 2 * dt, 0.6f);
        const Vec3 expected(0.5f * (2.4f * std::sin(x1) + 2.4f * std::sin(x2)) * 0.05f * m,
                            0.5f * (1.8f * std::sin(y1) + 1.8f * std::sin(y2)) * 0.05f * m, 0);
        ASSERT_NEAR(glm::length(lamp.local_position() - expected), 0, 1e-6f) << "frame " << frame;
    }
    // Make sure the run really went through a wrap and a flicker, so that the frame checks covered
    // both.
    EXPECT_TRUE(wrapped);
    EXPECT_TRUE(flickered);
    EXPECT_LT(i3, 0);  // the falling phase stays negative
}

TEST_F(FlickerLight, WithoutALightNothingMoves) {
    w.load(R"({"objects": [{"name": "Lamp", "position": [1, 2, 3], "components": [{"type": "flicker/Flashlight"}]}]})");
    w.step(10);
    EXPECT_EQ(w.object("Lamp").placement().local_position(), Vec3(1, 2, 3));
    EXPECT_EQ(w.get<player::flicker::Flashlight>("Lamp").motionFactor, 0);  // creation ended at the light
}

// ---- switched lights ----

class LightSwitches : public PlayerTest {
protected:
    // Reads whether the component is enabled; brightness plays no part.
    bool lit(const std::string& path) { return w.get<Light>(path).enabled(); }
    PlayerWorld w;
};

/// What goes down in one frame.
enum class Press { Key_F, Pointer0, Pointer1, Pointer2, Pad0, Pad1, Pad2, Key_E };

void press(Input& in, Press p, bool down) {
    switch (p) {
        case Press::Key_F: in.set_key(Key::F, down); break;
        case Press::Key_E: in.set_key(Key::E, down); break;
        case Press::Pointer0: in.set_pointer_button(0, down); break;
        case Press::Pointer1: in.set_pointer_button(1, down); break;
        case Press::Pointer2: in.set_pointer_button(2, down); break;
        case Press::Pad0: in.set_pad_button(0, down); break;
        case Press::Pad1: in.set_pad_button(1, down); break;
        case Press::Pad2: in.set_pad_button(2, down); break;
    }
}

/// Presses in the next frame and releases in the one after.
void tap(PlayerWorld& w, Press p) {
    // Called at frame 10, this puts the press in frame 11 and the release in frame 12. Both frames
    // are stepped here, so the button is up again on return and a following tap counts as a new
    // press.
    const std::uint64_t at = w.frame() + 1;
    w.on_input([p, at](Input& in, std::uint64_t f) {
        if (f == at) press(in, p, true);
        if (f == at + 1) press(in, p, false);
    });
    w.step(2);
}

struct TapCase {
    Press press;
    // Also decides whether the torch's own source is heard, since this switch clicks each time it
    // toggles.
    bool flashlight_toggle;  // toggle Flashlight
    bool flash_light;        // flashLight
    bool switch_buttons;     // lightswitch with lighting false
    bool click;              // Click Sound
};

const TapCase kTaps[] = {
    {Press::Key_F, true, true, false, false},
    {Press::Pointer0, false, false, true, false},
    {Press::Pointer1, true, false, true, true},
    {Press::Pointer2, false, false, false, false},
    {Press::Pad0, false, false, true, false},
    {Press::Pad1, false, false, true, false},
    {Press::Pad2, false, false, false, false},
    {Press::Key_E, false, false, false, false},
};

/// One of each switch, each on its own light, with the sounds on their own objects.
const std::string kSwitches = scene::with({
    R"({"name": "Torch", "components": [{"type": "Light"}, )" + scene::source() +
        R"(, {"type": "toggle/Flashlight", "flight": "Torch"}]})",
    R"({"name": "Lantern", "components": [{"type": "Light"}, {"type": "flashLight"}]})",
    R"({"name": "Lamp", "components": [{"type": "Light"}]})",
    R"({"name": "Switch", "components": [{"type": "lightswitch", "light": "Lamp", "source": "Switch/Speaker", "sound": )" +
        scene::kShortClip + R"(}], "children": [{"name": "Speaker", "components": [{"type": "AudioSource", "volume": 0.8}]}]})",
    R"({"name": "Clicker", "components": [)" + scene::source() + R"(, {"type": "Click Sound"}]})",
});

TEST_F(LightSwitches, EachSwitchAnswersItsOwnKeysAndButtons) {
    for (const auto& c : kTaps) {
        SCOPED_TRACE(static_cast<int>(c.press));
        // A fresh scene for each row, so all three lights start lit and a true entry means that
        // the light goes out.
        w.load(kSwitches);
        w.step();
        // Leaves only the sounds of the tap to be counted.
        w.clear_heard();
        tap(w, c.press);
        EXPECT_EQ(lit("Torch"), !c.flashlight_toggle);
        EXPECT_EQ(w.heard_from("Torch").size(), c.flashlight_toggle ? 1u : 0u);
        EXPECT_EQ(lit("Lantern"), !c.flash_light);
        EXPECT_EQ(lit("Lamp"), !c.switch_buttons);
        const auto switch_sounds = w.heard_from("Switch/Speaker");
        ASSERT_EQ(switch_sounds.size(), c.switch_buttons ? 1u : 0u);
        if (c.switch_buttons) {
            // The source's own volume of 0.8 times a one-shot scale of 0.5 gives 0.4.
            EXPECT_FLOAT_EQ(switch_sounds[0].volume, 0.8f * 0.5f);
        }
        EXPECT_EQ(w.heard_from("Clicker").size(), c.click ? 1u : 0u);
        // A second press switches back.
        tap(w, c.press);
        EXPECT_TRUE(lit("Torch"));
        EXPECT_TRUE(lit("Lantern"));
        EXPECT_TRUE(lit("Lamp"));
    }
}

TEST_F(LightSwitches, WhileLightingIsSetOnlyTheOperationSwitches) {
    w.load(kSwitches);
    auto& sw = w.get<player::lightswitch>("Switch");
    sw.lighting = true;
    w.step();
    for (Press p : {Press::Pointer0, Press::Pointer1, Press::Pad0, Press::Pad1}) tap(w, p);
    EXPECT_TRUE(lit("Lamp"));
    // Four switches would also leave the lamp lit, so it is the silence that shows no press got
    // through.
    EXPECT_TRUE(w.heard_from("Switch/Speaker").empty());

    sw.invoke("lighter", 0);
    // Gives the delayed call a frame to run in; the direct call further down switches the lamp at
    // once.
    w.step();
    EXPECT_FALSE(lit("Lamp"));
    ASSERT_EQ(w.heard_from("Switch/Speaker").size(), 1u);
    EXPECT_TRUE(w.get<AudioSource>("Switch/Speaker").is_playing());
    sw.lighter();
    EXPECT_TRUE(lit("Lamp"));
    w.step();  // a sound asked for between frames is reported in the next one
    EXPECT_EQ(w.heard_from("Switch/Speaker").size(), 2u);  // a one-shot over the first
}

TEST_F(LightSwitches, TheSwitchSoundGoesOverWhatItsSourcePlays) {
    w.load(kSwitches);
    auto& speaker = w.get<AudioSource>("Switch/Speaker");
    speaker.set_clip(w->assets().load<AudioClip>(nlohmann::json::parse(scene::kLongClip)));
    speaker.play();
    w.step();
    tap(w, Press::Pointer0);
    tap(w, Press::Pointer0);
    // One for the long clip and one for each click: a one-shot adds a voice and leaves the
    // source's own clip running.
    EXPECT_EQ(w.heard_from("Switch/Speaker").size(), 3u);
    EXPECT_TRUE(speaker.is_playing());
    // The long clip lasts 2 s and has played for about 65 frames of 0.02 s, or 1.3 s, by the end
    // of this step.
    w.step(60);  // both clicks over, the long clip still on
    EXPECT_TRUE(speaker.is_playing());
}

TEST_F(LightSwitches, ToggleFlashlightAndFlashLightOnOneLightCancelOutOnF) {
    w.load(scene::with({R"({"name": "Torch", "components": [{"type": "Light"}, )" + scene::source() +
                        R"(, {"type": "toggle/Flashlight", "flight": "Torch"}, {"type": "flashLight"}]})"}));
    w.step();
    tap(w, Press::Key_F);
    EXPECT_TRUE(lit("Torch"));  // switched twice in one frame
    EXPECT_EQ(w.heard_from("Torch").size(), 1u);  // the click still sounds
    tap(w, Press::Pointer1);  // only the toggle Flashlight hears the pointer
    EXPECT_FALSE(lit("Torch"));
    tap(w, Press::Key_F);
    EXPECT_FALSE(lit("Torch"));
    // One click for each of the three taps, including the two whose switching cancelled out.
    EXPECT_EQ(w.heard_from("Torch").size(), 3u);
}

TEST_F(LightSwitches, AClickPlaysFromTheStartEvenWhileTheSoundIsOn) {
    w.load(scene::with({R"({"name": "Clicker", "components": [)" + scene::source(scene::kLongClip) +
                        R"(, {"type": "Click Sound"}]})"}));
    tap(w, Press::Pointer1);
    tap(w, Press::Pointer1);
    const auto sounds = w.heard_from("Clicker");
    ASSERT_EQ(sounds.size(), 2u);
    // Each tap takes two frames, so the second press comes two frames after the first, well inside
    // the long clip.
    EXPECT_EQ(sounds[1].frame - sounds[0].frame, 2u);
    EXPECT_EQ(w->subsystem<AudioSystem>()->voice_count(), 1);  // the first play was replaced
}

TEST_F(LightSwitches, FlashLightWithoutALightDoesNothingAndReportsNothing) {
    w.load(scene::with({R"({"name": "Lantern", "components": [{"type": "flashLight"}]})"}));
    tap(w, Press::Key_F);
    // Unlike lightswitch, this component treats its light as optional and stays quiet without one.
    for (const auto& t : w.tw().log_texts()) EXPECT_EQ(t.find("missing reference"), std::string::npos) << t;
}

TEST_F(LightSwitches, SwitchLightTogglesItsLightWhenCalled) {
    w.load(scene::with({R"({"name": "Lamp", "components": [{"type": "Light"}]})",
                        R"({"name": "Button", "components": [{"type": "Switch Light", "Luce": "Lamp"}]})"}));
    auto& sw = w.get<player::SwitchLight>("Button");
    sw.invoke("light", 0);
    w.step();
    EXPECT_FALSE(lit("Lamp"));
    sw.light();
    EXPECT_TRUE(lit("Lamp"));
    tap(w, Press::Key_F);  // no input of its own
    tap(w, Press::Pointer0);
    EXPECT_TRUE(lit("Lamp"));
}

// lightswitch toggles its light first and plays its sound second, so a missing light stops the
// frame's work before anything is heard.
TEST_F(LightSwitches, ASwitchWithoutItsLightEndsBeforeTheSound) {
    w.load(scene::with({R"({"name": "Switch", "components": [)" + scene::source() +
                        R"(, {"type": "lightswitch", "source": "Switch", "sound": )" + scene::kShortClip + "}]}"}));
    tap(w, Press::Pointer0);
    EXPECT_TRUE(w.heard_from("Switch").empty());
    EXPECT_TRUE(w.tw().logged(
        R"(missing reference in lightswitch.on_frame on "Switch": light)"));
}

TEST_F(LightSwitches, ASwitchWithoutItsSoundSwitchesTheLightAndEndsAtTheSound) {
    w.load(scene::with({R"({"name": "Lamp", "components": [{"type": "Light"}]})",
                        R"({"name": "Switch", "components": [)" + scene::source() +
                            R"(, {"type": "lightswitch", "light": "Lamp", "source": "Switch"}]})"}));
    const bool before = lit("Lamp");
    tap(w, Press::Pointer0);
    // The failure at the sound does not undo the toggle, so light and sound can get out of step.
    EXPECT_NE(lit("Lamp"), before);  // the step before the sound stands
    EXPECT_TRUE(w.heard_from("Switch").empty());
    EXPECT_TRUE(w.tw().logged(R"(missing reference in lightswitch.on_frame on "Switch": one-shot clip on "Switch")"));
}

}  // namespace
}  // namespace dh::test
