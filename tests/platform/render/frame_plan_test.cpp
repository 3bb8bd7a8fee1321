// Frame planning without a GPU: what each view draws, in which order, with which lights and
// shader variants, and what it leaves out.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/render/camera.h"
#include "platform/render/frame_plan.h"
#include "platform/render/light.h"
#include "platform/render/mesh.h"
#include "platform/render/mesh_filter.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/module.h"
#include "platform/render/renderer.h"
#include "platform/render/vertex_layout.h"
#include "tests/platform/render/plan_fixture.h"

namespace dh::test {
namespace {

using nlohmann::json;

// Builds scenes as JSON, has the renderer plan a view of them without drawing, and checks the
// resulting ViewPlan: its queues, lights, shader variants, shadow casters and counts. The helpers
// return scene objects; load places them in the test world and plan() works from their current
// state, so tests move or edit objects in between. A planned draw carries no name, only a pointer
// to its object's world matrix, and tests match that address to find the object. Two tests also
// ask a FramePlanner for the variants to compile at load and check that planned draws stay within
// them. The last tests check vertex layouts and mesh errors on bare meshes.
json camera(json children = json::array()) {
    return {{"name", "MainCamera"},
            {"tag", "MainCamera"},
            {"components", {{{"type", "Camera"}, {"fov", 60}, {"clear", "color"}}}},
            {"children", std::move(children)}};
}

json shape(const std::string& name, Vec3 at, json material, const std::string& mesh = "box") {
    // nlohmann::json reads a braced list of pairs that start with a string as an object and other
    // lists as arrays, so the braces around the components matter. The renderer must stay second:
    // tests edit it as components[1].
    return {{"name", name},
            {"position", {at.x, at.y, at.z}},
            {"components", {{{"type", "MeshFilter"}, {"mesh", mesh}}, {{"type", "MeshRenderer"}, {"material", material}}}}};
}

json light(const std::string& name, const std::string& kind, Vec3 at, float intensity, json extra = json::object()) {
    json l = {{"type", "Light"}, {"kind", kind}, {"intensity", intensity}};
    // `extra` is merged last, so it can add keys such as range and shadows or replace the kind and
    // intensity given here.
    l.update(extra);
    return {{"name", name}, {"position", {at.x, at.y, at.z}}, {"components", {l}}};
}

/// A quad in front of the camera at `z`, drawn on top: a fade or flash overlay.
json overlay(const std::string& name, float z, json material, json placement = json::object()) {
    json o = {{"name", name},
              {"position", {0, 0, z}},
              {"scale", {2, 2, 1}},
              {"components", {{{"type", "MeshFilter"}, {"mesh", "quad"}}, {{"type", "MeshRenderer"}, {"material", material}}}}};
    // update replaces whole top-level entries: a new scale takes the place of (2, 2, 1), and
    // passing components would drop the mesh and material.
    o.update(placement);
    return o;
}

json transparent(float alpha, int order = 10, json more = json::object()) {
    // A black tint whose alpha is the opacity. Entries in `more` replace these, so passing
    // "colors" there would lose the alpha.
    json m = {{"kind", "transparent"}, {"depth_test", false}, {"order", order}, {"colors", {{"_TintColor", {0, 0, 0, alpha}}}}};
    m.update(more);
    return m;
}

const json kLit = {{"kind", "lit"}};
const json kUnlit = {{"kind", "unlit"}};

class FramePlan : public PlanTest {
protected:
    /// The names of the lights a draw uses, in the shader's order.
    std::vector<std::string> light_names(const ViewPlan& p, const PlannedDraw& d) {
        std::vector<std::string> out;
        // Used slots come first and hold indices into the view's light list; the first kNoLight
        // ends them.
        for (std::uint8_t i : d.lights) {
            if (i == kNoLight) break;
            const PlannedLight& l = p.lights[i];
            for (const Light* c : renderer->lights())
                if (c->object().placement().position() == l.position) out.push_back(c->object().name());
        }
        return out;
    }
    const PlannedDraw& draw_of(const ViewPlan& p, const std::string& name) {
        // Throws if the object was culled, hidden or misnamed, which fails the test with the name.
        // Object names must be unique, since the first match is returned.
        for (const auto* list : {&p.opaque, &p.transparent})
            for (const PlannedDraw& d : *list)
                for (const MeshRenderer* r : renderer->renderers())
                    if (r->object().name() == name && d.model == &r->object().placement().world_matrix()) return d;
        throw std::runtime_error("no draw of " + name);
    }
};

TEST(ShaderVariant, EveryVariantHasItsOwnKeyAndDefinesThatNameItsFeatures) {
    std::set<std::uint32_t> keys;
    std::set<std::string> defines;
    int count = 0;
    // The loop bounds hold the rules for valid variants: emission, normal maps and lights need
    // `lit`, an emission map needs emission, and the lights, the shadowing spot included, total at
    // most four. That makes 6 unlit variants and 36 * 55 = 1980 lit ones. `specular` and
    // `gloss_map` keep their defaults here.
    for (int lit = 0; lit < 2; ++lit)
        for (int tex = 0; tex < 2; ++tex)
            for (int em = 0; em <= lit; ++em)
                for (int em_map = 0; em_map <= em; ++em_map)
                    for (int bump = 0; bump <= lit; ++bump)
                        for (int fog = 0; fog < 3; ++fog)
                            for (int d = 0; d <= 4 * lit; ++d)
                                for (int p = 0; p + d <= 4 * lit; ++p)
                                    for (int s = 0; s + p + d <= 4 * lit; ++s)
                                        for (int sh = 0; sh + s + p + d <= 4 * lit && sh < 2; ++sh) {
                                            ShaderVariant v;
                                            v.lit = lit, v.textured = tex, v.emission = em;
                                            v.emission_map = em_map, v.normal_map = bump;
                                            v.fog = static_cast<std::uint8_t>(fog);
                                            v.directional = static_cast<std::uint8_t>(d);
                                            v.point = static_cast<std::uint8_t>(p);
                                            v.spot = static_cast<std::uint8_t>(s);
                                            v.shadowed_spot = sh;
                                            keys.insert(v.key());
                                            const std::string text = v.defines();
                                            defines.insert(text);
                                            ++count;
                                            EXPECT_NE(text.find("#define FOG " + std::to_string(fog) + "\n"),
                                                      std::string::npos);
                                            EXPECT_EQ(text.find("TEXTURED") != std::string::npos, tex == 1) << text;
                                            // This search also finds EMISSION_MAP, which is
                                            // harmless because an emission map never occurs
                                            // without emission in these loops.
                                            EXPECT_EQ(text.find("EMISSION") != std::string::npos, em == 1) << text;
                                            EXPECT_EQ(text.find("EMISSION_MAP") != std::string::npos, em_map == 1)
                                                << text;
                                            EXPECT_EQ(text.find("NORMAL_MAP") != std::string::npos, bump == 1) << text;
                                            if (lit) {
                                                EXPECT_NE(text.find("#define N_POINT " + std::to_string(p) + "\n"),
                                                          std::string::npos);
                                                EXPECT_NE(text.find("#define SHADOW_SPOT " + std::to_string(sh) + "\n"),
                                                          std::string::npos);
                                            } else {
                                                // Matches the letters anywhere in the text, so no
                                                // define of an unlit variant may contain LIT even as
                                                // part of a longer word.
                                                EXPECT_EQ(text.find("LIT"), std::string::npos);
                                            }
                                        }
    // Sets drop duplicates, so two variants that shared a key or a text would make the size
    // smaller than the count of 1986.
    EXPECT_EQ(static_cast<int>(keys.size()), count);
    EXPECT_EQ(static_cast<int>(defines.size()), count);
}

TEST_F(FramePlan, OffScreenRenderersAreCulledAndTheRestQueuedNearToFarWithinOneState) {
    // The far box is listed before the near one, so the order checked below cannot come from load
    // order. One box is behind the camera and one far to its left, which makes two culled.
    load({camera(), shape("Far", {0, 0, 20}, kUnlit), shape("Near", {0, 0, 5}, kUnlit),
          shape("Behind", {0, 0, -10}, kUnlit), shape("Left", {-40, 0, 5}, kUnlit)});
    const ViewPlan& p = plan();
    EXPECT_EQ(p.culled, 2);
    ASSERT_EQ(p.opaque.size(), 2u);
    EXPECT_TRUE(p.opaque[0].same_call(p.opaque[1]));  // one instanced call
    EXPECT_LT(p.opaque[0].distance, p.opaque[1].distance);
    EXPECT_EQ(p.width, 1280);
    EXPECT_EQ(p.height, 720);
}

TEST_F(FramePlan, DepthPassTakesTheDrawsLargeOnScreenNearestFirst) {
    // Unit boxes: near ones cover much of the screen for their 24 vertices, far ones little.
    const json red = {{"kind", "unlit"}, {"colors", {{"_Color", {1, 0, 0, 1}}}}};
    load({camera(), shape("Lit far", {0, 0, 30}, kLit), shape("Lit near", {1, 0, 3}, kLit), shape("Red mid", {0, 0, 8}, red),
          shape("Red far", {1, 0, 40}, red), shape("White", {-1, 0, 12}, kUnlit), shape("Lit mid", {-1, 0, 6}, kLit)});
    const ViewPlan& p = plan();
    // Turns a list of draws into object names, keeping the list's order.
    auto names = [&](const std::vector<PlannedDraw>& list) {
        std::vector<std::string> out;
        for (const PlannedDraw& d : list)
            for (const MeshRenderer* r : renderer->renderers())
                if (d.model == &r->object().placement().world_matrix()) out.push_back(r->object().name());
        return out;
    };
    // Each instanced draw by its nearest instance; the lit boxes stay one draw.
    EXPECT_EQ(names(p.depth_order), (std::vector<std::string>{"Lit near", "Lit mid", "Red mid", "White"}));
    EXPECT_EQ(p.opaque.size(), 6u);  // and every draw's colour
    EXPECT_TRUE(p.depth_order[0].same_call(p.depth_order[1]));
}

TEST_F(FramePlan, TransparentDrawsGoByOrderThenFarToNear) {
    // B has order -1 and comes first although it is nearer than "A far". The two at order 0 go
    // from 30 to 4, so the nearer one blends over the farther, and C with order 5 comes last.
    load({camera(), shape("A far", {0, 0, 30}, transparent(0.5f, 0)), shape("A near", {0, 0, 4}, transparent(0.5f, 0)),
          shape("B", {0, 0, 10}, transparent(0.5f, -1)), shape("C", {0, 0, 2}, transparent(0.5f, 5))});
    const ViewPlan& p = plan();
    std::vector<std::string> names;
    for (const PlannedDraw& d : p.transparent)
        for (const MeshRenderer* r : renderer->renderers())
            if (d.model == &r->object().placement().world_matrix()) names.push_back(r->object().name());
    EXPECT_EQ(names, (std::vector<std::string>{"B", "A far", "A near", "C"}));
}

TEST_F(FramePlan, EachObjectTakesItsStrongestLightsInTheShadersOrder) {
    // Five lights reach the box: Sun, Moon, Lamp, Candle and Torch. With four slots the candle
    // loses, being weaker and slightly farther away than the lamp. The far lamp is 25 units away
    // with a range of 3, and "Off" has no intensity.
    load({camera(), light("Moon", "directional", {0, 10, 0}, 0.2f), light("Sun", "directional", {0, 20, 0}, 1.0f),
          light("Lamp", "point", {0, 0, 6}, 1.0f, {{"range", 4}}),
          light("Candle", "point", {1, 0, 6}, 0.3f, {{"range", 4}}),
          light("Far lamp", "point", {0, 0, 30}, 5.0f, {{"range", 3}}),
          light("Torch", "spot", {0, 0, 1}, 1.0f, {{"range", 20}, {"shadows", true}}),
          light("Off", "point", {0, 0, 5}, 0.0f), shape("Box", {0, 0, 5}, kLit), shape("Far box", {0, 0, 30}, kLit),
          shape("Plain", {2, 0, 5}, kUnlit)});
    const ViewPlan& p = plan();
    // Directional lights always, brightest first; then by kind (point, spot, the shadowing
    // spot); lights without light and lights that do not reach are left out; at most four.
    const PlannedDraw& box = draw_of(p, "Box");
    EXPECT_EQ(light_names(p, box), (std::vector<std::string>{"Sun", "Moon", "Lamp", "Torch"}));
    EXPECT_EQ(box.variant.directional, 2);
    EXPECT_EQ(box.variant.point, 1);
    // The torch is counted by `shadowed_spot` and not here; `spot` holds spots that cast no shadow
    // in this view.
    EXPECT_EQ(box.variant.spot, 0);
    EXPECT_TRUE(box.variant.shadowed_spot);
    const PlannedDraw& far = draw_of(p, "Far box");
    // The far box is 29 units from the torch, whose range is 20.
    EXPECT_EQ(light_names(p, far), (std::vector<std::string>{"Sun", "Moon", "Far lamp"}));  // past the torch's range
    // Unlit draws take no lights.
    const PlannedDraw& plain = draw_of(p, "Plain");
    EXPECT_FALSE(plain.variant.lit);
    EXPECT_EQ(plain.lights[0], kNoLight);
    // A negative index means that no light shadows, and it would become a huge number in the cast
    // below, so the test stops here in that case.
    ASSERT_GE(p.shadow.light, 0);
    EXPECT_EQ(p.lights[static_cast<std::size_t>(p.shadow.light)].position, Vec3(0, 0, 1));
}

TEST_F(FramePlan, VariantsCarryOnlyTheFeaturesTheMaterialUses) {
    const json wood = {{"procedural", "wood"}, {"size", 16}};
    // Each shape shows one way a feature is switched on or stays off. They must all be in view,
    // because draw_of throws for a culled object.
    load(
        {camera(),
         shape("Plain", {-1, 0, 5}, kLit),
         shape("Glow", {0, 0, 5}, {{"kind", "lit"}, {"colors", {{"_EmissionColor", {0.5, 0, 0, 1}}}}}),
         shape("Dark glow", {1, 0, 5}, {{"kind", "lit"}, {"colors", {{"_EmissionColor", {0, 0, 0, 1}}}}}),
         shape(
             "Wood", {2, 0, 5},
             {{"kind", "unlit"}, {"fog", false}, {"textures", {{"_MainTex", {{"procedural", "wood"}, {"size", 16}}}}}}),
         shape("Patterned glow", {3, 0, 5},
               {{"kind", "lit"},
                {"colors", {{"_EmissionColor", {0.5, 0, 0, 1}}}},
                {"textures", {{"_EmissionMap", wood}}}}),
         shape("Dark pattern", {4, 0, 5}, {{"kind", "lit"}, {"textures", {{"_EmissionMap", wood}}}}),
         // The box has tangents made from its uvs; the grid's are taken away below.
         shape("Bumpy box", {5, 0, 5}, {{"kind", "lit"}, {"textures", {{"_BumpMap", wood}}}}),
         shape("Bumpy grid", {6, 0, 5}, {{"kind", "lit"}, {"textures", {{"_BumpMap", wood}}}}, "plane"),
         shape("Varnish", {-1, 1.5, 5}, {{"kind", "lit"}, {"colors", {{"_MetallicRoughness", {0, 0.3, 0, 1}}}}}),
         shape("Rough", {0, 1.5, 5}, {{"kind", "lit"}, {"colors", {{"_MetallicRoughness", {0, 1, 0, 1}}}}}),
         shape("Rough with a map", {1, 1.5, 5},
               {{"kind", "lit"}, {"colors", {{"_MetallicRoughness", {0, 1, 0, 1}}}}, {"textures", {{"_MetallicGlossMap", wood}}}}),
         shape("Map alone", {2, 1.5, 5}, {{"kind", "lit"}, {"textures", {{"_MetallicGlossMap", wood}}}}),
         {{"name", "Env"}, {"components", {{{"type", "Environment"}, {"fog", true}, {"fog_mode", "linear"}}}}}});
    // The grid is the only shape here with the "plane" mesh, so taking its tangents away leaves
    // the bumpy box alone. This must come before plan(), which picks the variants.
    tw.object("Bumpy grid").get<MeshFilter>()->mesh->set_tangents({});
    const ViewPlan& p = plan();
    struct Case {
        // `fog` holds the mode number: 1 for the linear fog of this scene and 0 for none, as on
        // "Wood", whose material turns fog off.
        const char* name;
        bool textured, emission, emission_map, normal_map, specular, gloss_map;
        int fog;
    };
    // A feature counts only if it would change the picture: black emission drops out, and so does
    // an emission map without an emission colour. A roughness of 1 alone gives no specular, but
    // with a gloss map it does, as the map can vary it. The map alone, with no _MetallicRoughness
    // colour, adds nothing.
    for (const Case& c :
         {Case{"Plain", false, false, false, false, false, false, 1}, Case{"Glow", false, true, false, false, false, false, 1},
          Case{"Dark glow", false, false, false, false, false, false, 1}, Case{"Wood", true, false, false, false, false, false, 0},
          Case{"Patterned glow", false, true, true, false, false, false, 1},
          Case{"Dark pattern", false, false, false, false, false, false, 1},
          Case{"Bumpy box", false, false, false, true, false, false, 1}, Case{"Bumpy grid", false, false, false, false, false, false, 1},
          Case{"Varnish", false, false, false, false, true, false, 1}, Case{"Rough", false, false, false, false, false, false, 1},
          Case{"Rough with a map", false, false, false, false, true, true, 1},
          Case{"Map alone", false, false, false, false, false, false, 1}}) {
        const ShaderVariant& v = draw_of(p, c.name).variant;
        EXPECT_EQ(v.textured, c.textured) << c.name;
        EXPECT_EQ(v.emission, c.emission) << c.name;
        EXPECT_EQ(v.emission_map, c.emission_map) << c.name;
        EXPECT_EQ(v.normal_map, c.normal_map) << c.name;
        EXPECT_EQ(v.specular, c.specular) << c.name;
        EXPECT_EQ(v.gloss_map, c.gloss_map) << c.name;
        EXPECT_EQ(v.fog, c.fog) << c.name;
    }
}

TEST_F(FramePlan, TheVariantsCompiledAtLoadCoverEveryPlaceAnObjectCanStand) {
    load({camera(), light("Moon", "directional", {0, 10, 0}, 0.3f), light("Lamp", "point", {-3, 0, 8}, 1, {{"range", 4}}),
          light("Lamp 2", "point", {3, 0, 8}, 1, {{"range", 4}}),
          light("Torch", "spot", {0, 0, 0}, 1, {{"range", 30}, {"shadows", true}, {"spot_angle", 40}}),
          light("Spot", "spot", {0, 2, 8}, 1, {{"range", 5}}), shape("Box", {0, 0, 5}, kLit),
          shape("Bumpy", {1, 0, 5}, {{"kind", "lit"}, {"textures", {{"_BumpMap", {{"procedural", "wood"}, {"size", 16}}}}}}),
          shape("Glass", {0, 0, 6}, transparent(0.5f))});
    FramePlanner planner;
    planner.gather(renderer->renderers(), renderer->lights());
    // The list is made while the box stands at its starting place, so it has to allow for the
    // lights the box could meet anywhere, not just those near it now.
    const auto compiled = planner.variants(renderer->settings());
    SceneObject& box = tw.object("Box");
    int seen = 0;
    // Nine x positions and thirteen z positions, 117 in all, take the box in and out of the ranges
    // of both lamps and the spots and through the torch's cone.
    for (float x = -6; x <= 6; x += 1.5f)
        for (float z = 2; z <= 40; z += 3) {
            box.placement().set_position({x, 0, z});
            const ViewPlan& p = plan();
            for (const auto* list : {&p.opaque, &p.transparent})
                for (const PlannedDraw& d : *list) {
                    ++seen;
                    // A draw whose variant is not in the list would need a shader that was not
                    // compiled at load.
                    EXPECT_NE(std::find(compiled.begin(), compiled.end(), d.variant), compiled.end())
                        << d.variant.defines() << " at " << x << ", " << z;
                }
        }
    // Makes sure the loops really compared draws; with none planned, the checks inside would pass
    // without testing anything.
    EXPECT_GT(seen, 100);
}

TEST_F(FramePlan, TheVariantsCompiledAtLoadCountAsPlainSpotsOnlyTheShadowingSpotsAViewDoesNotShadowWith) {
    // A view shadows with its nearest shadowing spot; any other it has draws as a plain spot.
    struct Case {
        int shadowing, plain;
        /// The most plain spots a draw can take, so the most a compiled variant has.
        int most_plain;
    };
    // The most plain spots is the number of plain ones plus the shadowing ones less one: three
    // shadowing and none plain gives 2. With the lamp that case uses 1 + 2 + 1 = 4 lights, exactly
    // the limit, so no spot is pushed out of a draw.
    for (const Case& c : {Case{1, 0, 0}, Case{2, 0, 1}, Case{1, 1, 1}, Case{0, 2, 2}, Case{3, 0, 2}}) {
        SCOPED_TRACE(std::to_string(c.shadowing) + " shadowing, " + std::to_string(c.plain) + " plain");
        json objects = {camera(), light("Lamp", "point", {-1, 0, 6}, 1, {{"range", 30}}), shape("Box", {0, 0, 5}, kLit)};
        for (int i = 0; i < c.shadowing; ++i)
            objects.push_back(light("Torch " + std::to_string(i), "spot", {0.5f * i, 1, 0}, 1,
                                    {{"range", 40}, {"shadows", true}, {"spot_angle", 60}}));
        for (int i = 0; i < c.plain; ++i)
            objects.push_back(light("Spot " + std::to_string(i), "spot", {1, 2, 4.0f + i}, 1, {{"range", 40}}));
        load(objects);
        FramePlanner planner;
        planner.gather(renderer->renderers(), renderer->lights());
        const auto compiled = planner.variants(renderer->settings());
        int most = 0;
        for (const ShaderVariant& v : compiled) most = std::max<int>(most, v.spot);
        EXPECT_EQ(most, c.most_plain);
        // Each shadowing spot the nearest in turn, the box near and far: every draw compiled.
        int seen_most = 0;
        // Without a shadowing spot the loop still runs once, so the box is tried at its three
        // depths in that case too.
        for (int near = 0; near < std::max(c.shadowing, 1); ++near)
            for (float z : {3.0f, 8.0f, 20.0f}) {
                // Here the torch is about 0.71 from the camera at the origin, while the others are
                // at least 1 away, so it becomes the one that shadows and the rest count as plain.
                if (c.shadowing > 0) tw.object("Torch " + std::to_string(near)).placement().set_position({0, 0.5f, -0.5f});
                tw.object("Box").placement().set_position({0, 0, z});
                const ViewPlan& p = plan();
                for (const PlannedDraw& d : p.opaque) {
                    seen_most = std::max<int>(seen_most, d.variant.spot);
                    EXPECT_NE(std::find(compiled.begin(), compiled.end(), d.variant), compiled.end())
                        << d.variant.defines() << " at " << z;
                }
                // Put back before another torch has its turn; otherwise two would stand at the
                // same near place.
                if (c.shadowing > 0) tw.object("Torch " + std::to_string(near)).placement().set_position({0.5f * near, 1, 0});
            }
        // The loops must reach the limit, so the compiled list is shown to be no larger in plain
        // spots than these scenes need.
        EXPECT_EQ(seen_most, c.most_plain) << "the most plain spots is met in play";
    }
}

TEST_F(FramePlan, OverlaysThatCannotShowAreLeftOut) {
    struct Case {
        const char* what;
        json overlay;
        bool hides_scene;
        /// Of the fade and the flash over it.
        std::size_t overlays_drawn;
    };
    // Only an overlay that surely covers the whole view may hide what is behind it. A depth test,
    // a texture or additive blending can let the scene through, a small quad leaves a border, and
    // a quad turned away is culled unless drawn from both sides. Tilted by 80 degrees, the quad
    // reaches about 0.98 along z from its centre at 0.5, so part of it is behind the eye.
    const Case cases[] = {
        {"fully transparent fade", overlay("Fade", 0.5f, transparent(0)), false, 1},
        {"opaque fade over the view", overlay("Fade", 0.5f, transparent(1)), true, 2},
        {"half-transparent fade", overlay("Fade", 0.5f, transparent(0.5f)), false, 2},
        {"opaque but depth-tested", overlay("Fade", 0.5f, transparent(1, 10, {{"depth_test", true}})), false, 2},
        {"opaque but textured", overlay("Fade", 0.5f, transparent(1, 10, {{"textures", {{"_MainTex", {{"procedural", "noise"}, {"size", 8}}}}}})),
         false, 2},
        {"opaque and additive", overlay("Fade", 0.5f, transparent(1, 10, {{"blend", "additive"}})), false, 2},
        {"opaque but too small", overlay("Fade", 0.5f, transparent(1), {{"scale", {0.2, 0.2, 1}}}), false, 2},
        {"opaque but turned away", overlay("Fade", 0.5f, transparent(1), {{"rotation", {0, 180, 0}}}), false, 2},
        {"turned away, drawn both sides", overlay("Fade", 0.5f, transparent(1, 10, {{"cull", "off"}}), {{"rotation", {0, 180, 0}}}),
         true, 2},
        {"opaque but partly behind the eye", overlay("Fade", 0.5f, transparent(1), {{"rotation", {80, 0, 0}}}), false, 2},
    };
    for (const Case& c : cases) {
        // The scene: a box, a half-transparent pane at order 10 and the overlay at order 20;
        // a flash at order 30 stays on top of any fade.
        json fade = c.overlay;
        // Overrides the order of 10 set by transparent(), which puts the fade above the pane at 10
        // and below the flash at 30.
        fade["components"][1]["material"]["order"] = 20;
        load({camera({fade, overlay("Flash", 0.45f, transparent(0.5f, 30))}), shape("Box", {0, 0, 5}, kLit),
              shape("Pane", {0, 0, 3}, transparent(0.5f, 10)), light("Moon", "directional", {0, 10, 0}, 1),
              light("Torch", "spot", {0, 0, 0}, 1, {{"range", 30}, {"shadows", true}}),
              {{"name", "Env"}, {"components", {{{"type", "Environment"}, {"sky", {{"kind", "sky"}}}}}}}});
        // camera() clears to a colour, which would leave the sky out in each case, so the camera
        // is switched to the sky before planning.
        renderer->main_camera()->clear = CameraClear::Sky;
        const ViewPlan& p = plan();
        EXPECT_EQ(p.opaque.empty(), c.hides_scene) << c.what;
        EXPECT_EQ(p.sky, !c.hides_scene) << c.what;
        EXPECT_EQ(p.shadow.light < 0, c.hides_scene) << c.what;  // nothing lit left to shadow
        // A hiding fade leaves itself and the flash, so 2. Otherwise the pane is drawn as well,
        // which makes 3, or 2 when the fade is fully transparent and skipped.
        EXPECT_EQ(p.transparent.size(), c.overlays_drawn + (c.hides_scene ? 0 : 1)) << c.what;  // and the pane
        // A hiding fade hides the box and the pane, so 2. A fully transparent fade is itself the
        // one thing hidden, and in the other cases nothing is.
        EXPECT_EQ(p.hidden, c.hides_scene ? 2 : 2 - static_cast<int>(c.overlays_drawn)) << c.what;
    }
}

TEST_F(FramePlan, ShadowCastersAreTheCastingRenderersInsideTheLightsCone) {
    json no_cast = shape("Ghost", {0, 0, 6}, kLit);
    // Index 1 is the MeshRenderer, second in the list that shape() builds.
    no_cast["components"][1]["cast_shadows"] = false;
    load({camera(), light("Torch", "spot", {0, 0, 0}, 1, {{"range", 12}, {"spot_angle", 30}, {"shadows", true}}),
          shape("Box", {0, 0, 5}, kLit), shape("Glass", {0, 1, 5}, transparent(0.5f)), no_cast,
          shape("Aside", {8, 0, 5}, kLit), shape("Beyond", {0, 0, 25}, kLit)});
    const ViewPlan& p = plan();
    ASSERT_GE(p.shadow.light, 0);
    std::set<std::string> casters;
    for (const ShadowCaster& c : p.shadow.casters)
        for (const MeshRenderer* r : renderer->renderers())
            if (c.model == &r->object().placement().world_matrix()) casters.insert(r->object().name());
    // Transparent glass casts too. The ghost has casting switched off, "Aside" lies about 58
    // degrees off the axis of a 30-degree cone, and "Beyond" at 25 is past the range of 12.
    EXPECT_EQ(casters, (std::set<std::string>{"Box", "Glass"}));
    // A point in the cone lands inside the shadow map.
    Vec4 q = p.shadow.matrix * Vec4(0, 0, 5, 1);
    // The light's projection is a perspective one, so the coordinates count only after the
    // division by w.
    q /= q.w;
    // The matrix maps straight to texture coordinates from 0 to 1, so a point on the light's axis
    // lands at 0.5 and not at 0.
    EXPECT_NEAR(q.x, 0.5f, 1e-3f);
    EXPECT_NEAR(q.y, 0.5f, 1e-3f);
    EXPECT_GT(q.z, 0);
    EXPECT_LT(q.z, 1);
}

TEST(VertexLayout, AttributesFollowOneAnotherAndMissingOnesGetDefaults) {
    Mesh m;
    const Vec3 v[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    m.set_vertices(v);
    const Vec2 uv[] = {{0.25f, 0.5f}, {1, 0}, {0, 1}};
    m.set_uvs(uv);
    VertexLayout l = VertexLayout::of(m);
    // Position, normal and uv are always in the layout: this mesh has no normals, yet three
    // attributes are counted, 12 + 12 + 8 = 32 bytes a vertex.
    ASSERT_EQ(l.count, 3);
    EXPECT_EQ(l.stride, 32);
    EXPECT_EQ(l.find(VertexAttribute::Uv)->offset, 24);
    EXPECT_EQ(l.find(VertexAttribute::Tangent), nullptr);
    std::vector<float> data;
    l.interleave(m, data);
    ASSERT_EQ(data.size(), 24u);
    // Floats 8 to 15 are the second vertex: position (1, 0, 0), the default normal (0, 1, 0) for
    // the missing one, and uv (1, 0).
    EXPECT_EQ((std::vector<float>(data.begin() + 8, data.begin() + 16)), (std::vector<float>{1, 0, 0, 0, 1, 0, 1, 0}));
    // Tangents and colours take locations past the instance matrix and grow the stride.
    l.add(VertexAttribute::Tangent);
    l.add(VertexAttribute::Color);
    // Two attributes of four floats add 32 bytes: the tangent starts at byte 32 and the colour at
    // 48.
    EXPECT_EQ(l.stride, 64);
    EXPECT_EQ(l.find(VertexAttribute::Tangent)->location, 7);
    EXPECT_EQ(l.find(VertexAttribute::Color)->offset, 48);
    // The second call fills `data` from the start instead of adding to it. A vertex now takes 16
    // floats, so the second one begins at 16, with (1, 0, 0, 1) as the default tangent and white
    // as the default colour.
    l.interleave(m, data);
    EXPECT_EQ((std::vector<float>(data.begin() + 16, data.begin() + 32)),
              (std::vector<float>{1, 0, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 1, 1, 1}));
}

TEST(VertexLayout, AMeshWithTangentsAndColoursUploadsThem) {
    Mesh m;
    const Vec3 v[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    m.set_vertices(v);
    const Vec4 t[] = {{0, 0, 1, -1}, {0, 0, 1, -1}, {0, 0, 1, -1}};
    m.set_tangents(t);
    const Vec4 c[] = {{0.5f, 0.25f, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}};
    m.set_colors(c);
    VertexLayout l = VertexLayout::of(m);
    ASSERT_EQ(l.count, 5);
    EXPECT_EQ(l.stride, 64);
    std::vector<float> data;
    l.interleave(m, data);
    // The first vertex: its position and the default normal and uv take floats 0 to 7, then come
    // the tangent and colour given above, unchanged.
    EXPECT_EQ((std::vector<float>(data.begin() + 8, data.begin() + 16)), (std::vector<float>{0, 0, 1, -1, 0.5f, 0.25f, 1, 1}));
    const Vec4 short_colours[] = {{1, 1, 1, 1}};
    m.set_colors(short_colours);
    // The message gives both counts although only the colours are short.
    EXPECT_EQ(mesh_vertex_problem(m), "3 tangents and 1 colours for 3 vertices");
}

TEST(VertexLayout, MeshProblemsNameWhatDoesNotFit) {
    Mesh m;
    EXPECT_EQ(mesh_vertex_problem(m), "no vertices");
    const Vec3 v[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    m.set_vertices(v);
    const std::int32_t tris[] = {0, 1, 2};
    m.set_triangles(tris);
    // An empty text means the mesh can be used. Normals and texture coordinates may be missing
    // altogether; it is a count that is neither zero nor the number of vertices that is reported.
    EXPECT_EQ(mesh_vertex_problem(m), "");
    const Vec3 n[] = {{0, 0, 1}};
    m.set_normals(n);
    EXPECT_EQ(mesh_vertex_problem(m), "1 normals and 0 texture coordinates for 3 vertices");
    // The normals are cleared so that the triangle index is the one problem left once the vertices
    // are cut.
    m.set_normals({});
    // Keeps the first two vertices, which makes 1 the highest valid index, while the triangle
    // still uses 2.
    m.set_vertices(std::span<const Vec3>(v, 2));
    EXPECT_EQ(mesh_vertex_problem(m), "triangle index 2 is out of range (2 vertices)");
}

}  // namespace
}  // namespace dh::test
