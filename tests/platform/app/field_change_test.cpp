// A scene-set field written at run time takes effect at its component's next use, whichever way
// it is written: in code (a setter, or a plain member read at every use), by name, or by a
// timeline's "set" event; and one written while its object is switched off applies when it is
// switched on.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/app/timeline.h"
#include "platform/audio/audio_source.h"
#include "platform/audio/audio_system.h"
#include "platform/audio/module.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/character_body.h"
#include "platform/physics/module.h"
#include "platform/physics/physics.h"
#include "platform/physics/rigid_body.h"
#include "platform/physics/sphere_collider.h"
#include "platform/render/anim/animator.h"
#include "platform/render/environment.h"
#include "platform/render/frame_plan.h"
#include "platform/render/light.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/module.h"
#include "platform/render/renderer.h"
#include "platform/render/terrain.h"
#include "tests/support/scene_json.h"
#include "tests/support/test_world.h"

namespace dh::test {
namespace {

using nlohmann::json;

/// A short flat tone, as scene data gives a clip.
const json kTone = {{"layers", {{{"type", "tone"}, {"freq", 600}, {"length", 0.1}}}}, {"peak", 0.5}};
const json kOtherTone = {{"layers", {{{"type", "tone"}, {"freq", 900}, {"length", 0.1}}}}, {"peak", 0.5}};

/// A test world with physics, audio (into memory) and the render kinds, no window.
class ChangeWorld {
public:
    ChangeWorld() {
        register_physics_module();
        register_audio_module();
        register_render_module();
        install_physics_module(tw.world());
        AudioSettings a;
        a.output = AudioSettings::Output::Capture;
        install_audio_module(tw.world(), a);
        install_render_module(tw.world());  // no GPU: the frame plan only
    }
    Physics& physics() { return *tw->subsystem<Physics>(); }
    TestWorld tw;
};

/// Whether a ray straight down at (x, 5, z) meets a solid collider.
double solid_below(ChangeWorld& w, float x, float z) {
    return w.physics().raycast(Vec3(x, 5, z), -kUp, 10, Layers::default_query_mask(), QueryTriggers::Ignore) ? 1 : 0;
}

/// The light as the frame plan hands it to the shaders.
PlannedLight planned(ChangeWorld& w, const std::string& path) {
    FramePlanner planner;
    planner.gather({}, {&w.tw.get<Light>(path)});
    RenderView view;
    ViewPlan out;
    planner.plan(view, 64, 64, RenderSettings{}, out);
    return out.lights.empty() ? PlannedLight{} : out.lights[0];
}

enum class Path { None, Code, ByName, Timeline };

struct Case {
    const char* what;
    json objects;
    std::string object, kind, field;
    json value;                                  // the new value, as scene data gives it
    std::function<void(ChangeWorld&)> in_code;   // the same change written in code
    int settle;                                  // frames run between the write and the look
    std::function<double(ChangeWorld&)> probe;   // what the game sees
    double before, after;
};

void write(ChangeWorld& w, const Case& c, Path path) {
    switch (path) {
        case Path::None: break;
        case Path::Code: c.in_code(w); break;  // cases without a setter are skipped
        case Path::ByName: {
            for (const auto& comp : w.tw.object(c.object).components())
                if (comp->type().name == c.kind) {
                    set_field(*comp, c.field, c.value);
                    return;
                }
            FAIL() << "no " << c.kind << " on " << c.object;
        }
        case Path::Timeline: {
            const json events = json::array(
                {{{"frame", 1}, {"set", c.object + ":" + c.kind + "." + c.field}, {"value", c.value}}});
            Timeline tl = Timeline::parse(events.dump(), "changes.json");
            tl.feed(w.tw.world());
            break;
        }
    }
}

std::vector<Case> cases() {
    auto ball = [](json more) {
        return object("Ball", {component("SphereCollider", {{"radius", 0.25}}), component("RigidBody", std::move(more))},
                      {{"position", vec3({0, 5, 0})}});
    };
    auto source = [](json fields) { return object("Src", {component("AudioSource", std::move(fields))}); };
    auto body = [](ChangeWorld& w) -> RigidBody& { return w.tw.get<RigidBody>("Ball"); };
    // An animator state whose looping clip holds its object at height y.
    auto held = [](const char* name, float y) {
        return json{{"name", name},
                    {"clip", {{"name", name}, {"loop", true},
                              {"tracks", {{{"property", "position"}, {"keys", {{0, 0, y, 0}, {1, 0, y, 0}}}}}}}}};
    };
    return {
        // Colliders: the shape is built again before the next query, so a ray in the same frame sees it.
        {"box size", {object("Box", {component("BoxCollider")})}, "Box", "BoxCollider", "size", vec3({4, 1, 4}),
         [](ChangeWorld& w) { w.tw.get<BoxCollider>("Box").set_size({4, 1, 4}); }, 0,
         [](ChangeWorld& w) { return solid_below(w, 1.5f, 1.5f); }, 0, 1},
        {"box centre", {object("Box", {component("BoxCollider")})}, "Box", "BoxCollider", "center", vec3({3, 0, 0}),
         [](ChangeWorld& w) { w.tw.get<BoxCollider>("Box").set_center({3, 0, 0}); }, 0,
         [](ChangeWorld& w) { return solid_below(w, 3, 0); }, 0, 1},
        {"sphere radius", {object("Ball", {component("SphereCollider")})}, "Ball", "SphereCollider", "radius", 2,
         [](ChangeWorld& w) { w.tw.get<SphereCollider>("Ball").set_radius(2); }, 0,
         [](ChangeWorld& w) { return solid_below(w, 1.5f, 0); }, 0, 1},
        {"trigger", {object("Box", {component("BoxCollider")})}, "Box", "BoxCollider", "is_trigger", true,
         [](ChangeWorld& w) { w.tw.get<BoxCollider>("Box").set_trigger(true); }, 0,
         [](ChangeWorld& w) { return solid_below(w, 0, 0); }, 1, 0},
        // The player body: a ray at head height misses once the body is shorter.
        {"player body height", {object("Walker", {component("CharacterBody")})}, "Walker", "CharacterBody", "height", 1,
         [](ChangeWorld& w) { w.tw.get<CharacterBody>("Walker").set_height(1); }, 0,
         [](ChangeWorld& w) { return w.physics().raycast(Vec3(0, 1.8f, -5), Vec3(0, 0, 1), 10) ? 1.0 : 0.0; }, 1, 0},
        // Rigid bodies: the body is built again before the next step or query.
        {"body mass", {ball({{"use_gravity", false}})}, "Ball", "RigidBody", "mass", 4,
         [body](ChangeWorld& w) { body(w).set_mass(4); }, 0,
         [body](ChangeWorld& w) {
             body(w).add_impulse({4, 0, 0});
             return static_cast<double>(body(w).velocity().x);
         },
         4, 1},
        {"body kinematic", {ball({})}, "Ball", "RigidBody", "is_kinematic", true,
         [body](ChangeWorld& w) { body(w).set_kinematic(true); }, 10,
         [](ChangeWorld& w) { return w.tw.object("Ball").placement().position().y < 4.9f ? 1.0 : 0.0; }, 1, 0},
        {"body gravity", {ball({})}, "Ball", "RigidBody", "use_gravity", false,
         [body](ChangeWorld& w) { body(w).set_use_gravity(false); }, 10,
         [](ChangeWorld& w) { return w.tw.object("Ball").placement().position().y < 4.9f ? 1.0 : 0.0; }, 1, 0},
        // Audio sources: read at every mix; a new clip stops the one play() started.
        {"source volume", {source({{"clip", kTone}, {"loop", true}, {"play_on_awake", true}})}, "Src", "AudioSource",
         "volume", 0.2, [](ChangeWorld& w) { w.tw.get<AudioSource>("Src").set_volume(0.2f); }, 4,
         [](ChangeWorld& w) {
             // The peak of the last frame's worth of the mix, over the tone's at full volume (0.5
             // at OpenAL Soft's centre gain), to a tenth. The mix is captured up to a frame's
             // time less the limiter's lookahead: a change is heard from the next frame's time.
             const auto& s = w.tw->subsystem<AudioSystem>()->captured();
             const std::size_t end = s.size() / 2, start = end - 960;
             double peak = 0;
             for (std::size_t i = start; i < end; ++i) peak = std::max(peak, std::abs(s[2 * i] / 32767.0));
             return std::round(peak / (0.5 * 0.5957) * 10) / 10;
         },
         1, 0.2},
        {"source loop", {source({{"clip", kTone}, {"play_on_awake", true}})}, "Src", "AudioSource", "loop", true,
         [](ChangeWorld& w) { w.tw.get<AudioSource>("Src").set_loop(true); }, 10,
         [](ChangeWorld& w) { return w.tw.get<AudioSource>("Src").is_playing() ? 1.0 : 0.0; }, 0, 1},
        {"source clip", {source({{"clip", kTone}, {"loop", true}, {"play_on_awake", true}})}, "Src", "AudioSource",
         "clip", kOtherTone,
         [](ChangeWorld& w) { w.tw.get<AudioSource>("Src").set_clip(w.tw->assets().load<AudioClip>(kOtherTone)); }, 0,
         [](ChangeWorld& w) { return w.tw.get<AudioSource>("Src").is_playing() ? 1.0 : 0.0; }, 1, 0},
        // Lights: read by every frame's plan.
        {"light range", {object("Lamp", {component("Light", {{"range", 3}})}, {{"position", vec3({0, 0, 5})}})}, "Lamp",
         "Light", "range", 7, [](ChangeWorld& w) { w.tw.get<Light>("Lamp").range = 7; }, 0,
         [](ChangeWorld& w) { return static_cast<double>(planned(w, "Lamp").range); }, 3, 7},
        {"light intensity", {object("Lamp", {component("Light")}, {{"position", vec3({0, 0, 5})}})}, "Lamp", "Light",
         "intensity", 2, [](ChangeWorld& w) { w.tw.get<Light>("Lamp").intensity = 2; }, 0,
         [](ChangeWorld& w) { return static_cast<double>(planned(w, "Lamp").color.g); }, 1, 2},
        {"light colour", {object("Lamp", {component("Light")}, {{"position", vec3({0, 0, 5})}})}, "Lamp", "Light", "color",
         "#ff0000", [](ChangeWorld& w) { w.tw.get<Light>("Lamp").color = {1, 0, 0, 1}; }, 0,
         [](ChangeWorld& w) { return static_cast<double>(planned(w, "Lamp").color.g); }, 1, 0},
        // A renderer's "material" takes the first slot, shared; drawn from the next frame.
        {"renderer material", {object("Cube", {component("MeshRenderer", {{"material", {{"kind", "unlit"}}}})})}, "Cube",
         "MeshRenderer", "material", {{"kind", "lit"}},
         [](ChangeWorld& w) {
             w.tw.get<MeshRenderer>("Cube").set_material(w.tw->assets().load<Material>(json{{"kind", "lit"}}));
         },
         0,
         [](ChangeWorld& w) {
             const MeshRenderer& r = w.tw.get<MeshRenderer>("Cube");
             return r.materials.at(0)->kind() == MaterialKind::Lit && !r.has_instance() ? 1.0 : 0.0;
         },
         0, 1},
        // The environment's fields reach the live render settings at once.
        {"environment brightness", {object("Look", {component("Environment")})}, "Look", "Environment", "brightness", 0.5,
         [](ChangeWorld& w) { w.tw.get<Environment>("Look").set_brightness(0.5f); }, 0,
         [](ChangeWorld& w) { return static_cast<double>(RenderSettings::of(w.tw.world()).brightness); }, 1, 0.5},
        // A terrain builds its mesh again at once: texture coordinates repeat every `tile` units.
        {"terrain tile",
         {object("Ground", {component("Terrain", {{"heightmap", {{"columns", 2}, {"size", {4, 4}}, {"heights", {0, 0, 0, 0}}}},
                                                  {"tile", 4}})})},
         "Ground", "Terrain", "tile", 2, [](ChangeWorld& w) { w.tw.get<Terrain>("Ground").set_tile({2}); }, 0,
         [](ChangeWorld& w) { return static_cast<double>(w.tw.get<Terrain>("Ground").mesh()->uvs().at(1).x); }, 1, 2},
        // An animator binds new states; the state playing goes on under its place in the list.
        {"animator states",
         {object("Spider", {component("Animator", {{"states", json::array({held("Idle", 0)})}})}),
          object("Spare", {component("Animator", {{"states", json::array({held("Crawl", 3)})}})}, {{"active", false}})},
         "Spider", "Animator", "states", json::array({held("Crawl", 3)}),
         [](ChangeWorld& w) { w.tw.get<Animator>("Spider").set_states(w.tw.get<Animator>("Spare").states()); }, 1,
         [](ChangeWorld& w) { return static_cast<double>(w.tw.object("Spider").placement().position().y); }, 0, 3},
        // A grid makes its cells again; the old ones are switched off at once.
        {"grid count", {object("Grid", {component("MeshGrid", {{"count", 6}, {"columns", 3}, {"rows", 2}})})}, "Grid",
         "MeshGrid", "count", 2, nullptr, 0,
         [](ChangeWorld& w) {
             int live = 0;
             for (const auto& cell : w.tw.object("Grid").children()) live += cell->active_in_scene() ? 1 : 0;
             return static_cast<double>(live);
         },
         6, 2},
    };
}

TEST(FieldChange, TakesEffectAtTheNextUseWhateverWritesIt) {
    for (const Case& c : cases())
        for (Path path : {Path::None, Path::Code, Path::ByName, Path::Timeline}) {
            SCOPED_TRACE(std::string(c.what) + " written " +
                         (path == Path::None    ? "not at all"
                          : path == Path::Code  ? "in code"
                          : path == Path::ByName ? "by name"
                                                 : "by the timeline"));
            if (path == Path::Code && !c.in_code) continue;
            ChangeWorld w;
            json objects = c.objects;
            objects.push_back(object("Floor", {component("BoxCollider", {{"size", vec3({40, 1, 40})}})},
                                     {{"position", vec3({0, -30, 0})}}));
            w.tw.load(scene(objects));
            w.tw.step(2);
            write(w, c, path);
            if (c.settle) w.tw.step(c.settle);
            EXPECT_NEAR(c.probe(w), path == Path::None ? c.before : c.after, 1e-4);
        }
}

TEST(FieldChange, AnEnvironmentWriteMovesOnlyTheLiveSettingsItWrites) {
    ChangeWorld w;
    w.tw.load(scene({object("Look", {component("Environment", {{"fog", true}, {"fog_density", 0.02}})})}));
    w.tw.step();
    RenderSettings& live = RenderSettings::of(w.tw.world());
    live.fog_density = 0.3f;  // game code thickens the fog
    set_field(w.tw.get<Environment>("Look"), "brightness", 0.5);
    EXPECT_EQ(live.brightness, 0.5f);
    EXPECT_EQ(live.fog_density, 0.3f);
    set_field(w.tw.get<Environment>("Look"), "fog_density", 0.05);
    EXPECT_EQ(live.fog_density, 0.05f);
    EXPECT_TRUE(live.fog);
}

TEST(FieldChange, AFieldWrittenWhileSwitchedOffAppliesWhenSwitchedOn) {
    for (Path path : {Path::Code, Path::ByName, Path::Timeline}) {
        SCOPED_TRACE(static_cast<int>(path));
        ChangeWorld w;
        w.tw.load(scene({object("Box", {component("BoxCollider")}),
                         object("Ball", {component("SphereCollider", {{"radius", 0.25}}), component("RigidBody")},
                                {{"position", vec3({5, 5, 0})}})}));
        w.tw.step(2);
        w.tw.object("Box").set_active(false);
        w.tw.object("Ball").set_active(false);
        w.tw.step();
        Case size{"box size", {}, "Box", "BoxCollider", "size", vec3({4, 1, 4}),
                  [](ChangeWorld& cw) { cw.tw.get<BoxCollider>("Box").set_size({4, 1, 4}); }, 0, {}, 0, 0};
        Case kinematic{"kinematic", {}, "Ball", "RigidBody", "is_kinematic", true,
                       [](ChangeWorld& cw) { cw.tw.get<RigidBody>("Ball").set_kinematic(true); }, 0, {}, 0, 0};
        const float parked = w.tw.object("Ball").placement().position().y;
        write(w, size, path);
        write(w, kinematic, path);
        w.tw.step(5);
        EXPECT_EQ(solid_below(w, 1.5f, 1.5f), 0) << "switched off: nothing there";
        w.tw.object("Box").set_active(true);
        w.tw.object("Ball").set_active(true);
        EXPECT_EQ(solid_below(w, 1.5f, 1.5f), 1) << "switched on with the new size";
        w.tw.step(10);
        EXPECT_EQ(w.tw.object("Ball").placement().position().y, parked) << "switched on kinematic: it does not fall";
    }
}

TEST(FieldChange, ABadValueByNameIsRefusedAndTheFieldKeepsItsValue) {
    ChangeWorld w;
    w.tw.load(scene({object("Thing", {component("BoxCollider", {{"size", vec3({2, 2, 2})}}),
                                      component("Light", {{"range", 3}})})}));
    const struct {
        const char* kind;
        const char* field;
        json value;
        const char* message;
    } bad[] = {
        {"BoxCollider", "size", vec3({1, 0, 1}), "field \"size\" of BoxCollider: every component must be above 0, got [1.0,0.0,1.0]"},
        {"BoxCollider", "center", "up", "field \"center\" of BoxCollider: expected [x, y, z], got a string"},
        {"Light", "range", -1, "field \"range\" of Light: expected a number above 0, got -1"},
        {"Light", "reach", 4,
         "Light has no field \"reach\" (fields: kind, color, intensity, range, spot_angle, shadows, shadow_strength)"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.field);
        for (const auto& comp : w.tw.object("Thing").components())
            if (comp->type().name == c.kind) {
                try {
                    set_field(*comp, c.field, c.value);
                    ADD_FAILURE() << "accepted";
                } catch (const FieldError& e) {
                    EXPECT_EQ(e.message, c.message);
                }
            }
    }
    EXPECT_EQ(w.tw.get<BoxCollider>("Thing").size(), Vec3(2, 2, 2));
    EXPECT_EQ(w.tw.get<BoxCollider>("Thing").center(), Vec3(0));
    EXPECT_EQ(w.tw.get<Light>("Thing").range.value, 3);
    EXPECT_EQ(solid_below(w, 0.9f, 0.9f), 1) << "the shape is the old one";
}

TEST(FieldChange, ATimelineSetIsCheckedWhenTheTimelineLoadsAndItsValueWhenDue) {
    ChangeWorld w;  // registers the kinds the events name
    auto error = [](const json& events) {
        try {
            Timeline::parse(events.dump(), "t.json");
            return std::string();
        } catch (const TimelineError& e) {
            return std::string(e.what());
        }
    };
    EXPECT_EQ(error({{{"frame", 1}, {"set", "Lamp:Light.reach"}, {"value", 1}}}),
              "t.json: event 0: Light has no field \"reach\" (fields: kind, color, intensity, range, spot_angle, shadows, "
              "shadow_strength)");
    EXPECT_EQ(error({{{"frame", 1}, {"set", "Lamp:Lamp.range"}, {"value", 1}}}),
              "t.json: event 0: unknown component kind \"Lamp\"");
    EXPECT_EQ(error({{{"frame", 1}, {"set", "Lamp.range"}, {"value", 1}}}),
              "t.json: event 0: \"set\" must be \"OBJECT_PATH:Kind.field\"");
    EXPECT_EQ(error({{{"frame", 1}, {"set", "Lamp:Light.range"}}}), "t.json: event 0: a set event needs \"value\"");

    w.tw.load(scene({object("Lamp", {component("Light", {{"range", 3}})})}));
    w.tw.step();
    Timeline tl = Timeline::parse(json::array({{{"frame", 1}, {"set", "Lamp:Light.range"}, {"value", 0}},
                                               {{"frame", 1}, {"set", "Gone:Light.range"}, {"value", 4}}})
                                      .dump(),
                                  "t.json");
    tl.feed(w.tw.world());
    EXPECT_EQ(w.tw.get<Light>("Lamp").range.value, 3);
    EXPECT_TRUE(w.tw.logged("t.json: set Lamp:Light.range: field \"range\" of Light: " +
                            std::string("expected a number above 0, got 0")))
        << ::testing::PrintToString(w.tw.log_texts());
    EXPECT_TRUE(w.tw.logged("t.json: set Gone:Light.range: no object at path \"Gone\""));
}

}  // namespace
}  // namespace dh::test
