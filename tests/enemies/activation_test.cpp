#include "core/preference_keys.h"
#include "enemies/EnemyScript.h"
#include "enemies/StaticScreen.h"
#include "enemies/deactivte_slender.h"
#include "platform/physics/rigid_body.h"
#include "tests/enemies/enemies_fixture.h"

namespace dh::test {
namespace {

using enemies::deactivte_slender;
using enemies::EnemyScript;

namespace scene {
using namespace dh::test::scene;

/// A trigger volume at `position` (2 x 2 x 2) carrying one behaviour.
inline json volume(const std::string& name, std::vector<float> position, json behaviour) {
    return {{"name", name},
            {"position", position},
            {"components", {{{"type", "BoxCollider"}, {"is_trigger", true}, {"size", {2, 2, 2}}}, behaviour}}};
}

/// A ball that falls from `position` under gravity (no tag).
inline json ball(std::vector<float> position) {
    return {{"name", "Ball"},
            {"position", position},
            {"components", {{{"type", "RigidBody"}}, {{"type", "SphereCollider"}, {"radius", 0.25}}}}};
}

/// The stalker (seen by the player, draining) and its overlay on the camera.
inline std::vector<json> stalker_and_overlay(bool active) {
    json enemy = stalker({0, 0, 20}, 180);
    enemy["active"] = active;
    json overlay = {{"name", "Static"},
                    {"active", active},
                    {"components",
                     {{{"type", "MeshFilter"}},
                      {{"type", "MeshRenderer"}, {"material", {{"kind", "transparent"}}}},
                      {{"type", "static screen"}}}}};
    json camera = {{"name", "MainCamera"},
                   {"tag", "MainCamera"},
                   {"components", {{{"type", "Camera"}}}},
                   {"children", {overlay}}};
    return {player(), camera, enemy};
}

inline json deactivator(json fields = json::object()) {
    json d = {{"type", "deactivte_slender"},
              {"slender", "Enemy"},
              {"static_screen", "MainCamera/Static"},
              {"sound", sting()},
              {"source", "Off"},
              {"me", "Off"}};
    d.update(fields);
    json v = volume("Off", {0, 5, -10}, d);
    v["components"].push_back({{"type", "AudioSource"}});
    return v;
}

}  // namespace scene

class Activation : public EnemyTest {
protected:
    void start(std::vector<json> list) {
        load(scene::objects(std::move(list)));
        tw.step();
    }
    bool on(const std::string& path) { return tw.object(path).active_in_scene(); }
    /// Drops the ball into a volume at `x` and runs until it has passed through.
    void drop_ball_at(float x) {
        tw.object("Ball").placement().set_position({x, 8, -10});
        tw.get<RigidBody>("Ball").set_velocity(Vec3(0));
        tw.step(60);
    }
};

TEST_F(Activation, AnyBodyFiresEachTriggerARollingBallIncluded) {
    std::vector<json> list = scene::stalker_and_overlay(false);
    list.push_back(scene::volume("On", {-20, 5, -10},
                                 {{"type", "slender_activer"}, {"slender", "Enemy"}, {"static_screen", "MainCamera/Static"}}));
    list.push_back(scene::deactivator());
    list.push_back(scene::volume("House", {20, 5, -10}, {{"type", "monster_house1_initializer"}, {"monster", "Monster"}}));
    list.push_back({{"name", "Monster"}, {"active", false}});
    list.push_back(scene::ball({0, 100, -100}));
    start(list);

    drop_ball_at(-20);
    EXPECT_TRUE(on("Enemy"));
    EXPECT_TRUE(on("MainCamera/Static"));
    drop_ball_at(0);
    EXPECT_FALSE(on("Enemy"));
    EXPECT_FALSE(on("MainCamera/Static"));
    ASSERT_EQ(sounds.size(), 2u);  // the sighting sting while it was on, then the switch-off sound
    EXPECT_EQ(sounds[1].source, "Off");
    EXPECT_EQ(sounds[1].volume, 1);
    drop_ball_at(20);
    EXPECT_TRUE(on("Monster"));
    // The activator fires on every entry; the deactivator only once.
    drop_ball_at(-20);
    EXPECT_TRUE(on("Enemy"));
    drop_ball_at(0);
    EXPECT_TRUE(on("Enemy"));
    EXPECT_EQ(sounds.size(), 2u);  // no second switch-off sound, and the stalker kept its sighting
}

TEST_F(Activation, TheDeactivatorSwitchesItselfOffFifteenGameSecondsLaterFrozenWhilePaused) {
    std::vector<json> list = scene::stalker_and_overlay(true);
    list.push_back(scene::deactivator());
    list.push_back(scene::ball({0, 100, -100}));
    start(list);
    tw.object("Ball").placement().set_position({0, 8, -10});
    std::uint64_t fired = 0;
    for (int i = 0; i < 100 && !fired; ++i) {
        tw.step();
        if (!on("Enemy")) fired = frame();
    }
    ASSERT_NE(fired, 0u);
    EXPECT_TRUE(tw.get<deactivte_slender>("Off").played);
    tw.step(100);
    tw->time().set_scale(0);
    tw.step(200);  // paused: the delayed call stands still
    EXPECT_TRUE(on("Off"));
    tw->time().set_scale(1);
    const int left = static_cast<int>(fired + 750 + 200 - frame());
    tw.step(left - 1);
    EXPECT_TRUE(on("Off"));
    tw.step();
    EXPECT_FALSE(on("Off"));
}

TEST_F(Activation, AMissingReferenceLeavesTheDeactivatorArmedForTheNextEntry) {
    // An empty audio source or an empty clip ends the sequence at the sound.
    for (const char* missing : {"source", "sound"}) {
        SCOPED_TRACE(missing);
        std::vector<json> list = scene::stalker_and_overlay(true);
        list.push_back(scene::deactivator({{missing, nullptr}}));
        list.push_back(scene::ball({0, 100, -100}));
        start(list);
        drop_ball_at(0);
        EXPECT_FALSE(on("Enemy"));  // the steps before the sound happened
        EXPECT_FALSE(on("MainCamera/Static"));
        EXPECT_FALSE(tw.get<deactivte_slender>("Off").played);
        tw.object("Enemy").set_active(true);
        drop_ball_at(0);
        EXPECT_FALSE(on("Enemy"));  // and run again
        tw.step(800);
        EXPECT_TRUE(on("Off"));  // nothing was scheduled
    }
}

TEST_F(Activation, HealthHoldsWhileTheStalkerIsOffAndResumesWhenItComesBack) {
    std::vector<json> list = scene::stalker_and_overlay(true);
    list.push_back(scene::volume("On", {-20, 5, -10},
                                 {{"type", "slender_activer"}, {"slender", "Enemy"}, {"static_screen", "MainCamera/Static"}}));
    list.push_back(scene::deactivator());
    list.push_back(scene::ball({0, 100, -100}));
    start(list);
    tw.step(49);
    drop_ball_at(0);  // the ball falls about 10 frames before it enters
    auto& script = tw.get<EnemyScript>("Enemy");
    const float held = script.health;
    EXPECT_LT(held, 80);
    EXPECT_GT(held, 50);
    tw.step(100);
    EXPECT_EQ(script.health, held);
    drop_ball_at(-20);
    EXPECT_LT(script.health, held);
    auto& overlay = tw.get<enemies::StaticScreen>("MainCamera/Static");
    EXPECT_NEAR(overlay.theAlpha, (100 - script.health) * 0.01f, 0.02f * 20 * 0.01f + 1e-6f);
}

TEST_F(Activation, TheInitializerResetsTheBreathingVolumeAndTheKeyOnEveryLoad) {
    const json list = scene::objects({scene::volume("House", {0, 0, 0}, {{"type", "monster_house1_initializer"}})});
    core::set(tw->prefs(), core::keys::llave, 1);
    core::set(tw->prefs(), core::keys::breather_sound, 0.6f);
    load(list);
    EXPECT_EQ(core::get(tw->prefs(), core::keys::llave), 1);  // not before its first frame
    tw.step();
    EXPECT_EQ(core::get(tw->prefs(), core::keys::llave), 0);
    EXPECT_FLOAT_EQ(core::get(tw->prefs(), core::keys::breather_sound), 0.3f);
    core::set(tw->prefs(), core::keys::llave, 1);
    tw.step(10);
    EXPECT_EQ(core::get(tw->prefs(), core::keys::llave), 1);
    load(list);
    tw.step();
    EXPECT_EQ(core::get(tw->prefs(), core::keys::llave), 0);  // a key found earlier is lost
}

}  // namespace
}  // namespace dh::test
