// Positional sound: the listener at the main camera, left and right, distance roll-off, and
// clips played once at a point.

#include "tests/platform/audio/audio_fixture.h"

namespace dh::test {
namespace {

/// Level of a 1 kHz tone on each side while a positional source at `pos` plays it.
struct Sides {
    double left, right;
};

Sides heard_from(AudioWorld& w, AudioSource& src, Vec3 pos) {
    src.object().placement().set_position(pos);
    src.set_clip(sine_clip(1000, 0.2, 0.5));
    std::size_t from = w.audio().captured_frames();
    src.play();
    w.step(12);
    std::size_t a = from + 2 * kFrame, b = from + 9 * kFrame;
    return {w.left().tone(1000, a, b), w.right().tone(1000, a, b)};
}

constexpr const char* kPositional =
    R"({"name": "Src", "components": [{"type": "AudioSource", "spatial": "positional"}]})";

TEST(AudioSpatial, PositionalSoundIsLouderOnTheNearSide) {
    AudioWorld w(kPositional);
    AudioSource& src = w.source("Src");
    w.step();
    Sides right = heard_from(w, src, {3, 0, 0});
    Sides left = heard_from(w, src, {-3, 0, 0});
    Sides ahead = heard_from(w, src, {0, 0, 3});
    EXPECT_GT(right.right, 10 * right.left);
    EXPECT_GT(left.left, 10 * left.right);
    EXPECT_NEAR(ahead.left, ahead.right, 1e-4);
    EXPECT_NEAR(right.right, left.left, 1e-4);
}

TEST(AudioSpatial, ListenerTurnsAndMovesWithTheMainCamera) {
    AudioWorld w(kPositional);
    AudioSource& src = w.source("Src");
    Placement& cam = w.object("Camera").placement();
    w.step();
    cam.set_euler_angles({0, 180, 0});  // facing -z: +x is now on the left
    Sides turned = heard_from(w, src, {3, 0, 0});
    EXPECT_GT(turned.left, 10 * turned.right);

    cam.set_euler_angles({0, 0, 0});
    cam.set_position({10, 0, 0});  // the source at x = 3 is now to the camera's left
    Sides moved = heard_from(w, src, {3, 0, 0});
    EXPECT_GT(moved.left, 10 * moved.right);
    EXPECT_EQ(w.audio().listener_position(), Vec3(10, 0, 0));

    // Without an active object tagged "MainCamera" the listener stands at the origin facing +z.
    w.object("Camera").set_active(false);
    Sides fixed = heard_from(w, src, {3, 0, 0});
    EXPECT_GT(fixed.right, 10 * fixed.left);
    EXPECT_EQ(w.audio().listener_position(), Vec3(0));
}

TEST(AudioSpatial, DistanceRollOff) {
    struct Case {
        const char* rolloff;
        float distance;
        double gain;  // relative to the level at min_distance
    };
    const Case cases[] = {
        // logarithmic: min_distance / distance, held at its max_distance value beyond it
        {"logarithmic", 2, 0.5}, {"logarithmic", 4, 0.25}, {"logarithmic", 0.5, 1}, {"logarithmic", 50, 1.0 / 11},
        // linear: from 1 at min_distance to 0 at max_distance
        {"linear", 6, 0.5},      {"linear", 11, 0},        {"linear", 30, 0},       {"linear", 1, 1},
    };
    for (const Case& c : cases) {
        AudioWorld w(std::string(R"({"name": "Src", "components": [{"type": "AudioSource", "spatial": "positional",
            "min_distance": 1, "max_distance": 11, "rolloff": ")") + c.rolloff + R"("}]})");
        AudioSource& src = w.source("Src");
        w.step();
        Sides near = heard_from(w, src, {0, 0, 1});
        Sides far = heard_from(w, src, {0, 0, c.distance});
        EXPECT_NEAR(far.left / near.left, c.gain, 0.01) << c.rolloff << " at " << c.distance;
    }
}

TEST(AudioSpatial, FlatSourceIgnoresWhereItStands) {
    AudioWorld w(R"({"name": "Src", "position": [40, 0, 0], "components": [{"type": "AudioSource"}]})");
    AudioSource& src = w.source("Src");
    w.step();
    Sides s = heard_from(w, src, {40, 0, 0});
    EXPECT_NEAR(s.left, s.right, 1e-4);
    EXPECT_NEAR(s.left, 0.5 * kCentreGain, 0.003);
}

TEST(AudioSpatial, ClipAtAPointPlaysOnceWhereItWasPut) {
    AudioWorld w;
    std::vector<nlohmann::json> events;
    w.world().trace().set_listener([&](const nlohmann::json& e) {
        if (e["event"] == "sound") events.push_back(e);
    });
    auto clip = sine_clip(1000, 0.1, 0.5);
    w.at_frame(3, [&] { play_clip_at_point(w.world(), clip, {0, 0, 2}, 1.0f); });
    w.step(4);
    EXPECT_EQ(w.audio().voice_count(), 1);
    w.step(10);
    EXPECT_EQ(w.audio().voice_count(), 0);
    w.at_frame(20, [&] { play_clip_at_point(w.world(), clip, {4, 0, 0}, 3.0f); });
    w.step(15);
    Channel l = w.left(), r = w.right();
    // Two units ahead: logarithmic roll-off from 1 unit halves it, on both sides alike.
    EXPECT_NEAR(l.tone(1000, 3 * kFrame, 8 * kFrame), 0.5 * 0.5 * kCentreGain, 0.005);
    EXPECT_NEAR(r.tone(1000, 3 * kFrame, 8 * kFrame), 0.5 * 0.5 * kCentreGain, 0.005);
    EXPECT_GT(r.tone(1000, 20 * kFrame, 25 * kFrame), 10 * l.tone(1000, 20 * kFrame, 25 * kFrame));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]["clip"], "test:sine 1000");
    EXPECT_TRUE(events[0]["source"].is_null());
    EXPECT_EQ(events[1]["volume"], 3.0);
    EXPECT_EQ(events[1]["position"], nlohmann::json::array({4.0, 0.0, 0.0}));
}

TEST(AudioSpatial, PointSoundsEndWithTheirScene) {
    AudioWorld w;
    play_clip_at_point(w.world(), sine_clip(1000, 5.0, 0.5), {1, 0, 0}, 1.0f);
    w.step(3);
    EXPECT_EQ(w.audio().voice_count(), 1);
    w.tw().load(R"({"objects": []})", "next");
    EXPECT_EQ(w.audio().voice_count(), 0);
}

}  // namespace
}  // namespace dh::test
