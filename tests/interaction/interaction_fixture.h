#pragma once
// Shared set-up of the world-interaction tests: a headless world with every module installed,
// scripted keys per frame, and scene pieces (doors, walls, a floor) as JSON values.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/GameGlobals.h"
#include "interaction/hinged_door.h"
#include "platform/app/register_all.h"
#include "platform/app/runner.h"
#include "tests/support/test_world.h"

namespace dh::test {

using nlohmann::json;

inline json vec(Vec3 v) { return json::array({v.x, v.y, v.z}); }

/// A door object of `kind` ("Door" or "Door_close_one") with a box collider and the tag "Door";
/// `fields` are the behaviour's scene values.
inline json door_object(const std::string& name, Vec3 position, Vec3 rotation, Vec3 scale,
                        json fields = json::object(), const std::string& kind = "Door") {
    json behaviour = {{"type", kind}};
    behaviour.update(fields);
    return {{"name", name},
            {"tag", "Door"},
            {"position", vec(position)},
            {"rotation", vec(rotation)},
            {"scale", vec(scale)},
            {"components", json::array({{{"type", "BoxCollider"}}, behaviour})}};
}

/// A static box (wall, prop) of the given size centred at `position`.
inline json box_object(const std::string& name, Vec3 position, Vec3 size, const std::string& tag = "") {
    json o = {{"name", name},
              {"position", vec(position)},
              {"scale", vec(size)},
              {"components", json::array({{{"type", "BoxCollider"}}})}};
    if (!tag.empty()) o["tag"] = tag;
    return o;
}

/// A floor whose top is at y = 0.
inline json floor_object() { return box_object("Floor", {0, -0.5f, 0}, {60, 1, 60}); }

inline json scene_of(json objects) { return {{"objects", std::move(objects)}}; }

/// A headless world for game scenes with scripted input.
class InteractionTest : public ::testing::Test {
protected:
    InteractionTest() {
        register_all();
        install_modules(tw.world(), RunOptions{});
        tw->set_input_feed([this](World& w) {
            if (feed_) feed_(w.input(), w.time().frame());
        });
    }

    void load(const json& doc) { tw.load(doc.dump()); }
    void step(int frames = 1) { tw.step(frames); }
    std::uint64_t frame() { return tw->time().frame(); }
    /// Sets the input of every following frame, with the number of the frame being run.
    void on_input(std::function<void(Input&, std::uint64_t)> feed) { feed_ = std::move(feed); }

    /// The turn in degrees still between a door's hinge and a rotation.
    template <class D>
    static double turn_to(const D& door, Quat target) {
        return interaction::turn_between(door.hinge->placement().rotation(), target);
    }

    /// Runs frames until no swing turns the door (at most 2000); the number of frames run.
    template <class D>
    int run_until_still(const D& door) {
        int frames = 0;
        while (door.Running && frames < 2000) {
            step();
            ++frames;
        }
        return frames;
    }

    TestWorld tw;

private:
    std::function<void(Input&, std::uint64_t)> feed_;
};

}  // namespace dh::test
