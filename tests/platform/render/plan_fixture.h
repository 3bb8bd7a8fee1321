#pragma once
// A world with the render module and no GPU, for tests of the frame plan.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/render/frame_plan.h"
#include "platform/render/module.h"
#include "platform/render/renderer.h"
#include "tests/support/test_world.h"

namespace dh::test {

class PlanTest : public ::testing::Test {
protected:
    void SetUp() override {
        register_render_module();
        install_render_module(tw.world());  // no GPU: planning only
        renderer = Renderer::of(tw.world());
        tw->app().set_screen_size(1280, 720);
    }
    void load(nlohmann::json objects) {
        tw.load(nlohmann::json{{"objects", std::move(objects)}}.dump());
        tw.step();
    }
    const ViewPlan& plan() { return renderer->plan_view(renderer->camera_view(*renderer->main_camera())); }

    TestWorld tw;
    Renderer* renderer = nullptr;
};

}  // namespace dh::test
