#pragma once
// A shipped scene in a test world as the game runs it: every game kind, every engine module and
// the scene list, the scene loaded by name, index or file.

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/app/register_all.h"
#include "platform/app/runner.h"
#include "platform/base/math.h"
#include "tests/support/test_world.h"

namespace dh::test {

/// Loads `spec` of scenes/project.json; with `render` the frames are drawn offscreen at width x height.
inline void load_shipped_scene(TestWorld& tw, const std::string& spec, bool render, int width, int height) {
    register_all();
    tw->scenes().set_data_root(source_dir());
    tw->scenes().load_project();
    RunOptions o;
    o.render = render;
    o.width = width;
    o.height = height;
    install_modules(tw.world(), o);
    auto entry = tw->scenes().resolve(spec);
    if (!entry) throw std::runtime_error("no scene \"" + spec + "\" in the scene list");
    tw->scenes().load_now(*entry);
}

/// A place of the walk through the house (scene 1 and scenes/house.json): where the player
/// stands, which way it looks, and whether that is indoors.
struct HousePlace {
    const char* name;
    Vec3 at;
    float yaw;
    bool indoors;
};

/// From the grounds through every room of the house, looking into rooms, out of the front door
/// and back through the final door.
inline const std::vector<HousePlace>& house_walk() {
    static const std::vector<HousePlace> places = {
        {"grounds, towards the house", {0, 0.1f, -20}, 0, false},
        {"the porch, into the hall", {0, 0.15f, 8}, 0, false},
        {"hall", {0, 0.15f, 11}, 0, true},
        {"hall, out of the front door", {0, 0.15f, 14}, 180, true},
        {"chain room", {4, 0.15f, 13.7f}, 90, true},
        {"stair hall", {-4, 0.15f, 13.7f}, -90, true},
        {"hall, towards the stair hall", {2, 0.15f, 13.7f}, -90, true},
        {"corridor", {0, 0.15f, 19}, 0, true},
        {"corridor, back to the hall", {0, 0.15f, 30}, 180, true},
        {"television room", {-2, 0.15f, 20.5f}, -90, true},
        {"second music-box room", {-2, 0.15f, 29.7f}, -90, true},
        {"baby's room", {2, 0.15f, 21.7f}, 90, true},
        {"key's room", {2, 0.15f, 28.7f}, 90, true},
        {"key's room, back to the corridor", {8, 0.15f, 28.7f}, -90, true},
        {"beyond the final door", {0, 0.15f, 33}, 0, true},
        {"beyond, back through the final door", {0, 0.15f, 40}, 180, true}};
    return places;
}

/// Views of the benchmark house (scenes/bench/house.json): where its camera stands and how it is
/// turned (degrees), from its start into every room and out of the study's opening.
struct BenchHouseView {
    Vec3 at, euler;
};

/// The camera's start (`start`) looking both ways, then places in each room.
inline std::vector<BenchHouseView> bench_house_views(Vec3 start) {
    return {{start, {8, 52, 0}},        {start, {8, -128, 0}},         {{-2.5f, 1.6f, -1}, {0, 0, 0}},
            {{4, 1.6f, 4}, {10, -135, 0}}, {{0.5f, 1.6f, -10}, {0, 0, 0}}, {{0, 1.6f, 0}, {70, 0, 0}},
            {{0, 1.6f, 0}, {-60, 90, 0}}};
}

/// The house (scene 1) drawn offscreen at width x height, after its fade-in, with the flashlight
/// switched on by its key; the frame time is the test world's.
inline void load_house_with_flashlight(TestWorld& tw, int width, int height) {
    load_shipped_scene(tw, "house", true, width, height);
    bool press = false;
    tw->set_input_feed([&press](World& w) { w.input().set_key(Key::F, press); });
    tw.run_for(2.3);
    press = true;
    tw.step();
    press = false;
    tw.step();
    tw->set_input_feed(nullptr);
}

}  // namespace dh::test
