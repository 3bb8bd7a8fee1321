#pragma once
// The render module drawing real frames offscreen (SDL's offscreen driver, Mesa's llvmpipe), for
// the tests that read pixels back.

#include "platform/render/module.h"
#include "platform/render/renderer.h"
#include "tests/support/test_world.h"

namespace dh::test {

/// Registers and installs the render module drawing frames of width x height; its renderer.
inline Renderer* install_drawing(TestWorld& tw, int width, int height) {
    register_render_module();
    RenderConfig config;
    config.draw = true;
    config.width = width;
    config.height = height;
    install_render_module(tw.world(), config);
    return Renderer::of(tw.world());
}

}  // namespace dh::test
