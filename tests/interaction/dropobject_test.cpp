/*
 * Checks a component that throws a list of objects from a drop point, once in the first frame and
 * again on key presses. The expected results come from replaying its random draws: a test copies
 * the world's generator before the drop and draws the same numbers in the same order with
 * `next_push`. That makes the number and order of draws part of what is tested, including which
 * draws still happen when an object has no body or the drop point is missing. The last test reads
 * the help strip along the top of the screen.
 */
#include <optional>
#include <vector>

#include "interaction/DropObject.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/ui/gui.h"
#include "tests/interaction/interaction_fixture.h"

namespace dh::test {
namespace {

using interaction::DropObject;

const Vec3 kDropPoint{0, 5, 0};

// Without a body the crate is still a box in the scene, but it has no velocity or spin to set. The
// tests use this to make a drop fail part of the way through.
json crate(const std::string& name, Vec3 position, bool body = true) {
    json o = box_object(name, position, {0.4f, 0.4f, 0.4f});
    if (body) o["components"].push_back({{"type", "RigidBody"}});
    return o;
}

/// A dropper of the crates `names` (which stand on the floor, 2 apart along x) from kDropPoint.
json dropper_scene(const std::vector<std::string>& names, float force, const std::string& without_body = "") {
    json objects = json::array({floor_object(), {{"name", "DropPoint"}, {"position", vec(kDropPoint)}}});
    json list = json::array();
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The crates stand at x = 4, 6, 8 and so on, 0.2 above the floor because they are 0.4
        // high. That is well away from the drop point at x = 0, so a dropped crate is easy to tell
        // from one left alone.
        objects.push_back(crate(names[i], {4.0f + 2.0f * static_cast<float>(i), 0.2f, 0}, names[i] != without_body));
        list.push_back(names[i]);
    }
    objects.push_back({{"name", "Dropper"},
                       {"components", json::array({{{"type", "DropObject"},
                                                    {"Objects", list},
                                                    {"DropLocation", "DropPoint"},
                                                    {"RandomForce", force}}})}});
    return scene_of(objects);
}

/// What one drop of an object does, drawn from `r` in the dropper's order.
struct Push {
    Vec3 position, velocity, spin;
};
// The order of draws must match the dropper's: the point, then the x and y speeds, then the spin.
// Swapping two of them, or drawing one more, would shift the numbers for this object and for those
// after it.
Push next_push(Random& r, float force) {
    Push p;
    p.position = kDropPoint + r.inside_unit_sphere() * 1.5f;
    const float x = r.range(-force, force);
    const float y = r.range(-force, force);
    p.velocity = {x, y, 0};
    p.spin = r.inside_unit_sphere() * force;
    return p;
}

void expect_eq(Vec3 a, Vec3 b) {
    EXPECT_FLOAT_EQ(a.x, b.x);
    EXPECT_FLOAT_EQ(a.y, b.y);
    EXPECT_FLOAT_EQ(a.z, b.z);
}

class DropObjectTest : public InteractionTest {
protected:
    RigidBody& body(const std::string& name) { return tw.get<RigidBody>(name); }
    Vec3 where(const std::string& name) { return tw.object(name).placement().position(); }
    /// Runs one frame in which `keys` go down.
    void press(std::vector<Key> keys) {
        // The keys are to go down in the coming frame only. The handler compares frame numbers and
        // so releases them again in later frames.
        const std::uint64_t at = frame() + 1;
        on_input([keys, at](Input& in, std::uint64_t f) {
            for (Key k : keys) in.set_key(k, f == at);
        });
        step();
    }
};

TEST_F(DropObjectTest, FirstFrameLiftsTheSpinLimitAndDropsEveryObject) {
    load(dropper_scene({"A", "B", "C"}, 3));
    // A copy, so replaying the draws does not advance the generator that the dropper is about to
    // use.
    Random r = tw->random();
    step();
    for (const char* name : {"A", "B", "C"}) {
        SCOPED_TRACE(name);
        const Push p = next_push(r, 3);
        EXPECT_EQ(body(name).max_angular_velocity(), 1000);
        // One physics step has run since the drop.
        EXPECT_NEAR(glm::distance(where(name), p.position), 0, 0.15f);
        // The speed along y is left out, because gravity has already acted on it in the physics
        // step.
        EXPECT_NEAR(body(name).velocity().x, p.velocity.x, 1e-3f);
        EXPECT_NEAR(body(name).velocity().z, 0, 1e-5f);
        EXPECT_NEAR(glm::distance(body(name).angular_velocity(), p.spin), 0, 0.05f);
    }
}

TEST_F(DropObjectTest, KeysDropEveryObjectOrOneOfTheFirstFive) {
    struct Case {
        const char* what;
        std::vector<Key> keys;
        // The order matters as well as the members, since it decides which random numbers an
        // object receives.
        std::vector<int> drops;  // indices in the order they are dropped
        std::size_t crates = 3;
    };
    const Case cases[] = {
        {"Q", {Key::Q}, {0, 1, 2}},
        {"1", {Key::Digit1}, {0}},
        {"3", {Key::Digit3}, {2}},
        {"4 beyond the list", {Key::Digit4}, {}},
        {"4 of six", {Key::Digit4}, {3}, 6},
        {"5 of six", {Key::Digit5}, {4}, 6},
        {"Q and 1", {Key::Q, Key::Digit1}, {0, 1, 2, 0}},
        {"2 and 3", {Key::Digit2, Key::Digit3}, {1, 2}},
        {"W", {Key::W}, {}},
    };
    const std::vector<std::string> all{"A", "B", "C", "D", "E", "F"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::string> names(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(c.crates));
        load(dropper_scene(names, 4));
        step(400);  // everything lies on the floor again, and the bodies have gone to sleep
        std::vector<Vec3> resting;
        for (const auto& n : names) {
            resting.push_back(where(n));
            EXPECT_TRUE(body(n).is_sleeping()) << n;
        }
        Random r = tw->random();
        std::vector<std::optional<Push>> last(names.size());
        // An object dropped twice keeps its last push. For Q and 1 the draws go to 0, 1, 2 and 0
        // again, so the first crate is expected to match the fourth push and not the first. A
        // digit beyond the list drops nothing and draws nothing.
        for (int i : c.drops) last[static_cast<std::size_t>(i)] = next_push(r, 4);

        press(c.keys);
        for (std::size_t i = 0; i < names.size(); ++i) {
            SCOPED_TRACE(names[i]);
            if (!last[i]) {
                EXPECT_LT(glm::distance(where(names[i]), resting[i]), 0.05f) << "not dropped";
                continue;
            }
            // Compared to within float rounding, unlike in the first-frame test, because no
            // physics step lies between the drop and this check.
            expect_eq(where(names[i]), last[i]->position);
            expect_eq(body(names[i]).velocity(), last[i]->velocity);
            expect_eq(body(names[i]).angular_velocity(), last[i]->spin);
        }
        // A body that lay asleep on the floor flies from the drop point under gravity.
        step(10);
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (!last[i]) continue;
            SCOPED_TRACE(names[i]);
            EXPECT_GT(glm::distance(where(names[i]), resting[i]), 1.0f);
            // Losing more than 1 of upward speed in ten frames shows that the body is awake and
            // falling. A body still asleep would keep its speed or not move.
            EXPECT_LT(body(names[i]).velocity().y, last[i]->velocity.y - 1.0f);
        }
    }
}

TEST_F(DropObjectTest, ElementWithoutARigidBodyEndsTheHookThereAfterItMoved) {
    load(dropper_scene({"A", "Plain", "C"}, 2, "Plain"));
    const Vec3 a_start = where("A"), c_start = where("C"), plain_start = where("Plain");
    step();
    // The first frame ends at the spin limit of the second object: nothing is dropped.
    EXPECT_EQ(body("A").max_angular_velocity(), 1000);
    // C keeps the limit of 7 because the pass over the list stopped at the object before it.
    EXPECT_EQ(body("C").max_angular_velocity(), 7);
    EXPECT_LT(glm::distance(where("A"), a_start), 0.05f);
    EXPECT_EQ(where("Plain"), plain_start);
    step(50);

    Random r = tw->random();
    const Push a = next_push(r, 2);
    // The object without a body is moved before its missing body is noticed, so it uses up a
    // random point but no speed or spin.
    const Vec3 plain_to = kDropPoint + r.inside_unit_sphere() * 1.5f;
    press({Key::Q});
    expect_eq(where("A"), a.position);
    expect_eq(body("A").velocity(), a.velocity);
    expect_eq(where("Plain"), plain_to);
    EXPECT_LT(glm::distance(where("C"), c_start), 0.05f) << "after the element without a body nothing drops";
}

TEST_F(DropObjectTest, EmptyDropPointEndsTheDropBeforeAnythingIsDrawn) {
    json doc = dropper_scene({"A", "B"}, 2);
    // The dropper is the last object that `dropper_scene` adds, which is why the field is removed
    // from the back of the list.
    doc["objects"].back()["components"][0].erase("DropLocation");
    load(doc);
    const Vec3 a_start = where("A");
    const Random before = tw->random();
    step();
    EXPECT_EQ(body("B").max_angular_velocity(), 1000) << "the spin limits come first and stand";
    EXPECT_LT(glm::distance(where("A"), a_start), 0.05f) << "not moved";
    EXPECT_TRUE(tw.logged("missing reference in DropObject.on_first_frame on \"Dropper\": DropLocation"));
    // The drop ended at the drop point, before its random point: the shared generator is where it was.
    Random after = tw->random();
    Random expected = before;
    // Comparing the next number from both copies shows that nothing was drawn in between, and
    // leaves the world's own generator untouched.
    EXPECT_EQ(after.next_u32(), expected.next_u32());
}

TEST_F(DropObjectTest, WithoutRandomForceObjectsFallStraightDownWithoutSpin) {
    load(dropper_scene({"A", "B"}, 0));
    step();
    // Read after the first frame, when the drop has happened, so the later comparison is with the
    // random drop point and not with the place on the floor.
    const Vec3 a0 = where("A"), b0 = where("B");
    for (const Vec3& p : {a0, b0}) EXPECT_LE(glm::distance(p, kDropPoint), 1.5f + 0.01f);
    step(25);
    for (auto [name, start] : {std::pair{"A", a0}, std::pair{"B", b0}}) {
        SCOPED_TRACE(name);
        const Vec3 now = where(name);
        // With a force of 0 both the speed and the spin come out as 0, so gravity may change y but
        // must leave x and z as they were.
        EXPECT_FLOAT_EQ(now.x, start.x);
        EXPECT_FLOAT_EQ(now.z, start.z);
        EXPECT_LT(now.y, start.y - 0.5f);
        EXPECT_EQ(body(name).angular_velocity(), Vec3(0));
    }
}

TEST_F(DropObjectTest, StripAlongTheTopNamesTheSceneAndTheKeys) {
    tw->app().set_screen_size(1280, 720);
    // Loaded through the world directly, because the scene needs a name that the first box can
    // show.
    tw.load(dropper_scene({"A"}, 1).dump(), "doors");
    step();
    const auto& items = gui(tw.world()).items();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].text, "doors");
    EXPECT_EQ(items[1].text, "Press 'Q' to drop objects.");
    EXPECT_EQ(items[2].text, "Press '1', '2', '3', '4', or '5' to drop specific objects.");
    for (const auto& item : items) {
        EXPECT_EQ(item.kind, Gui::Item::Kind::Box);
        EXPECT_GE(item.rect.y, 10);
        EXPECT_LE(item.rect.bottom(), 60);
    }
    EXPECT_LT(items[0].rect.right(), items[1].rect.x);
    EXPECT_LT(items[1].rect.right(), items[2].rect.x);
    // Centred in the area from x = 10 to 1270.
    EXPECT_NEAR(items[0].rect.x - 10, 1270 - items[2].rect.right(), 1.0f);
}

}  // namespace
}  // namespace dh::test
