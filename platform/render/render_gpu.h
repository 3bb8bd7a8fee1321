#pragma once
// Internal to the render module: the GL side of the renderer (frame target, shadow map,
// programs, mesh and texture caches, the passes).

#include <memory>

#include "platform/render/gl_context.h"
#include "platform/render/renderer.h"

namespace dh {

struct Renderer::Gpu {
    static std::unique_ptr<Gpu> create(std::unique_ptr<gl::Context> context);
    virtual ~Gpu() = default;

    virtual gl::Context& context() = 0;
    /// Makes the frame target `width` x `height`, binds it and clears it.
    virtual void begin_frame(int width, int height) = 0;
    virtual void draw_view(const Renderer& r, const RenderView& view, const RenderSettings& settings, float brightness,
                           FrameStats& stats) = 0;
    /// Binds the frame target over the whole frame with neutral state for overlay passes.
    virtual void begin_overlays() = 0;
    virtual Image read_frame() = 0;
    /// Window: draws the frame target to the window and swaps. Offscreen: waits for the frame
    /// when `finish` is set.
    virtual void present(bool finish) = 0;
};

}  // namespace dh
