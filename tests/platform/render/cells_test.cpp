// Room-by-room visibility through the frame plan, headless: what lies only in rooms the view
// cannot see into is not planned; through an opening it sees, it is.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/render/cells.h"
#include "platform/render/frame_plan.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/module.h"
#include "platform/render/renderer.h"
#include "platform/scene/object.h"
#include "tests/platform/render/plan_fixture.h"

namespace dh::test {
namespace {

using nlohmann::json;

json box(const std::string& name, Vec3 at, Vec3 scale = Vec3(1), json material = {{"kind", "lit"}}) {
    return {{"name", name},
            {"position", {at.x, at.y, at.z}},
            {"scale", {scale.x, scale.y, scale.z}},
            {"components", {{{"type", "MeshFilter"}, {"mesh", "box"}}, {{"type", "MeshRenderer"}, {"material", material}}}}};
}

json marker(const std::string& name, const std::string& type, Vec3 center, Vec3 size) {
    return {{"name", name},
            {"components", {{{"type", type}, {"center", {center.x, center.y, center.z}}, {"size", {size.x, size.y, size.z}}}}}};
}

/// Rooms along x, each 6 wide and 6 deep, 3 high: West (-12..-6), A (-6..0), B (0..6), C (6..12).
json rooms(json openings) {
    json cells = json::array();
    const std::pair<const char*, float> at[] = {{"West", -9}, {"A", -3}, {"B", 3}, {"C", 9}};
    for (const auto& [name, x] : at) cells.push_back(marker(name, "VisibilityCell", {x, 1.5f, 0}, {6.3f, 3.4f, 6.3f}));
    return {{"name", "Visibility"}, {"children", {{{"name", "Cells"}, {"children", cells}}, {{"name", "Openings"}, {"children", openings}}}}};
}

/// An opening in the wall at x, from z0 to z1, floor to lintel.
json door(const std::string& name, float x, float z0, float z1) {
    return marker(name, "VisibilityPortal", {x, 1, (z0 + z1) / 2}, {0.5f, 2, z1 - z0});
}

json camera(float yaw, Vec3 at = {-3, 1.5f, 0}, json children = json::array()) {
    return {{"name", "MainCamera"},
            {"tag", "MainCamera"},
            {"position", {at.x, at.y, at.z}},
            {"rotation", {0, yaw, 0}},
            {"components", {{{"type", "Camera"}, {"fov", 60}, {"near", 0.3}, {"clear", "color"}}}},
            {"children", std::move(children)}};
}

/// Props on the floor in the middle of each room, and one outside beyond C.
json props() {
    return json::array({box("West prop", {-9, 0.5f, 0}), box("A prop", {-1, 0.5f, 0.5f}), box("B prop", {3, 0.5f, 0}),
                        box("C prop", {9, 0.5f, 0}), box("Yard prop", {16, 0.5f, 0})});
}

class Cells : public PlanTest {
protected:
    std::string name_of(const Mat4* model) {
        for (const MeshRenderer* r : renderer->renderers())
            if (model == &r->object().placement().world_matrix()) return r->object().name();
        return "?";
    }
    std::set<std::string> planned() {
        std::set<std::string> out;
        const ViewPlan& p = plan();
        for (const auto* list : {&p.opaque, &p.transparent})
            for (const PlannedDraw& d : *list) out.insert(name_of(d.model));
        return out;
    }
    std::set<std::string> casters() {
        std::set<std::string> out;
        for (const ShadowCaster& c : plan().shadow.casters) out.insert(name_of(c.model));
        return out;
    }
    json scene(float yaw, json openings, json more = json::array(), Vec3 eye = {-3, 1.5f, 0}) {
        json objects = props();
        objects.push_back(camera(yaw, eye));
        objects.push_back(rooms(std::move(openings)));
        for (auto& o : more) objects.push_back(o);
        return objects;
    }
};

TEST_F(Cells, ARoomIsPlannedOnlyWhereTheViewSeesIntoItThroughItsOpenings) {
    struct Case {
        const char* what;
        float yaw;  // 90 looks east along +x, -90 west
        json openings;
        std::set<std::string> seen;
    };
    const Case cases[] = {
        {"no openings: only the eye's own room", 90, json::array(), {"A prop"}},
        {"a door into B: B, not C behind B's far wall", 90, {door("AB", 0, -0.5f, 0.5f)}, {"A prop", "B prop"}},
        {"doors in line: through both", 90, {door("AB", 0, -0.5f, 0.5f), door("BC", 6, -0.5f, 0.5f)},
         {"A prop", "B prop", "C prop"}},
        // From the eye, the narrow door into B shows nothing of B's far wall where BC is.
        {"a door out of B the first door does not show", 90, {door("AB", 0, -0.5f, 0.5f), door("BC", 6, 2.4f, 3)},
         {"A prop", "B prop"}},
        {"the door behind the eye: West is not seen", 90, {door("AB", 0, -0.5f, 0.5f), door("WA", -6, -0.5f, 0.5f)},
         {"A prop", "B prop"}},
        {"turned round: West, not B", -90, {door("AB", 0, -0.5f, 0.5f), door("WA", -6, -0.5f, 0.5f)},
         {"West prop"}},
        // C's outer wall has an opening to the yard, which lies in no room.
        {"through C into the yard", 90,
         {door("AB", 0, -0.5f, 0.5f), door("BC", 6, -0.5f, 0.5f), door("Out", 12, -0.5f, 0.5f)},
         {"A prop", "B prop", "C prop", "Yard prop"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        load(scene(c.yaw, c.openings));
        EXPECT_EQ(planned(), c.seen);
        EXPECT_EQ(plan().unseen + static_cast<int>(c.seen.size()) + plan().culled, 5);
    }
}

TEST_F(Cells, WhatSpansRoomsOrDrawsOverEverythingIsPlannedFromEitherSide) {
    // From B without openings: the wall between A and B belongs to both, and a long beam from B
    // into C shows from B. An overlay without a depth test shows through walls: held out past
    // the wall into A, it still draws.
    json overlay = box("Overlay", {0, 0, 1.2f}, {1.2f, 0.7f, 0.01f},
                       {{"kind", "transparent"}, {"depth_test", false}, {"colors", {{"_TintColor", {0, 0, 0, 0.5}}}}});
    json more = {box("Wall AB", {0, 1.5f, 0}, {0.2f, 3, 6}), box("Beam", {6, 2.8f, 0}, {5, 0.2f, 0.2f})};
    json objects = scene(-90, json::array(), more, {0.9f, 1.5f, 0});
    objects[5]["children"] = {overlay};
    load(objects);
    std::set<std::string> seen = planned();
    EXPECT_TRUE(seen.contains("Wall AB") && seen.contains("Overlay"));
    EXPECT_FALSE(seen.contains("A prop") || seen.contains("West prop"));
    objects[5]["rotation"] = {0, 90, 0};
    load(objects);
    seen = planned();
    EXPECT_TRUE(seen.contains("Beam") && seen.contains("Overlay"));
    EXPECT_FALSE(seen.contains("C prop") || seen.contains("Yard prop"));
}

TEST_F(Cells, TheEyeOutsideEveryRoomSeesInOnlyThroughOpeningsToTheOutside) {
    // From the yard looking west at C's outer wall.
    load(scene(-90, {door("BC", 6, -0.5f, 0.5f)}, json::array(), {18, 1.5f, 0}));
    EXPECT_EQ(planned(), (std::set<std::string>{"Yard prop"}));
    load(scene(-90, {door("BC", 6, -0.5f, 0.5f), door("Out", 12, -0.5f, 0.5f)}, json::array(), {18, 1.5f, 0}));
    EXPECT_EQ(planned(), (std::set<std::string>{"Yard prop", "C prop", "B prop"}));
}

TEST_F(Cells, WithoutRoomsEverythingInViewIsPlanned) {
    json objects = props();
    objects.push_back(camera(90));
    objects.push_back(box("Wall", {0, 1.5f, 0}, {0.2f, 3, 6}));
    load(objects);
    EXPECT_EQ(planned(), (std::set<std::string>{"A prop", "B prop", "C prop", "Yard prop", "Wall"}));
    EXPECT_EQ(plan().unseen, 0);
}

TEST_F(Cells, ShadowCastersAreThoseInRoomsTheLightSeesInto) {
    // A shadowing spot beside the eye: A's prop and B's (through the door) cast, C's behind B's
    // far wall does not, though it stands in the cone.
    json torch = {{"name", "Torch"},
                  {"components",
                   {{{"type", "Light"}, {"kind", "spot"}, {"range", 30}, {"spot_angle", 60}, {"shadows", true}}}}};
    json objects = scene(90, {door("AB", 0, -0.5f, 0.5f)});
    objects.push_back({{"name", "Torch holder"}, {"position", {-3, 1.5, 0}}, {"rotation", {0, 90, 0}}, {"children", {torch}}});
    load(objects);
    ASSERT_GE(plan().shadow.light, 0);
    EXPECT_EQ(casters(), (std::set<std::string>{"A prop", "B prop"}));
}

TEST(CellGraph, MembershipNamesTheCellsABoxTouchesAndTheOutsideWhereItLeavesThem) {
    CellGraph g;
    EXPECT_EQ(g.membership({{0, 0, 0}, {1, 1, 1}}), CellGraph::kEverything);
    g.build({{{0, 0, 0}, {4, 3, 4}}, {{4, 0, 0}, {8, 3, 4}}}, {});
    EXPECT_EQ(g.membership({{1, 0.5f, 1}, {2, 1, 2}}), 1u);
    EXPECT_EQ(g.membership({{3.9f, 0.5f, 1}, {4.1f, 1, 2}}), 3u);
    EXPECT_EQ(g.membership({{7, 0.5f, 1}, {9, 1, 2}}), 2u | CellGraph::kOutside);
    EXPECT_EQ(g.membership({{20, 0.5f, 1}, {21, 1, 2}}), CellGraph::kOutside);
    // A slab that ends at the outer edge (a floor under the outer wall) shows from outside.
    EXPECT_EQ(g.membership({{5, 0.5f, 1}, {8, 1, 2}}), 2u | CellGraph::kOutside);
    EXPECT_EQ(g.membership({{5, 0.5f, 1}, {7.8f, 1, 2}}), 2u);
    // Too many cells to track: everything shows.
    std::vector<Box3> many(CellGraph::kMaxCells + 1, Box3{{0, 0, 0}, {1, 1, 1}});
    g.build(many, {});
    EXPECT_TRUE(g.empty());
    EXPECT_EQ(g.visible({0.5f, 0.5f, 0.5f}, 0.1f, Mat4(1)), CellGraph::kEverything);
}

}  // namespace
}  // namespace dh::test
