#pragma once
// A shipped scene in a test world as the game runs it: every game kind, every engine module and
// the scene list, the scene loaded by name, index or file.

#include <stdexcept>
#include <string>

#include "platform/app/register_all.h"
#include "platform/app/runner.h"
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
