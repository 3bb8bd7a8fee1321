#pragma once
// The render module drawing real frames offscreen (SDL's offscreen driver, Mesa's llvmpipe), for
// the tests that read pixels back.

#include "platform/app/runner.h"
#include "platform/render/module.h"
#include "platform/render/renderer.h"
#include "tests/support/test_world.h"

namespace dh::test {

/// Registers and installs the render module drawing frames of width x height; its renderer.
inline Renderer* install_drawing(TestWorld& tw, int width, int height) {
    register_render_module();
    RunOptions o;
    o.render = true;
    o.width = width;
    o.height = height;
    install_render_module(tw.world(), o);
    return Renderer::of(tw.world());
}

}  // namespace dh::test
