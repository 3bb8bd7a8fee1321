#pragma once
// Internal to the render module: the GL side of the renderer (frame target, shadow map,
// programs, mesh and texture caches, the passes).

#include <memory>

#include "platform/render/frame_plan.h"
#include "platform/render/gl_context.h"
#include "platform/render/renderer.h"

namespace dh {

class Log;
class Mesh;
class Texture;

struct Renderer::Gpu {
    static std::unique_ptr<Gpu> create(std::unique_ptr<gl::Context> context);
    virtual ~Gpu() = default;

    virtual gl::Context& context() = 0;
    /// Makes the frame target `width` x `height`, binds it and clears it. Under a `scale` below 1
    /// the views draw into a target that much smaller, scaled up into the frame by end_views.
    virtual void begin_frame(int width, int height, float scale) = 0;
    /// Until the frame's end_views, the views draw into a target of their own (as under a scale),
    /// cleared, at the scaled size.
    virtual void begin_own_views() = 0;
    /// Binds the frame target over the whole frame and gives the views' own target; end_views
    /// then leaves the frame as it is.
    virtual ViewsImage resolve_own_views() = 0;
    /// After the last view of the frame.
    virtual void end_views() = 0;
    /// Draws one planned view: its shadow map (unless the one it holds is still right), the clear
    /// of its viewport, the opaque draws, the sky and the transparent draws.
    virtual void draw_view(const ViewPlan& plan, const RenderSettings& settings, float brightness, Log& log,
                           FrameStats& stats) = 0;
    /// Uploads a mesh or a texture now rather than at first use, and keeps it while it is
    /// prepared at least every few seconds.
    virtual void prepare(const Mesh& mesh, Log& log) = 0;
    virtual void prepare(const Texture& texture) = 0;
    /// Meshes and textures (by uid) kept uploaded however long they go unused.
    virtual void keep(std::vector<std::uint64_t> meshes, std::vector<std::uint64_t> textures) = 0;
    /// Draws a warm-up plan (`FramePlanner::plan_warm_up`) into a frame of `width` x `height`
    /// at `scale`: every program, texture and draw state it names is compiled and uploaded, by
    /// this code and by the driver, and nothing shows.
    virtual void warm_up(ViewPlan& plan, const RenderSettings& settings, int width, int height, float scale,
                         Log& log) = 0;
    /// Programs compiled and meshes or textures uploaded for the first time since the last call.
    virtual int take_first_uses() = 0;
    /// Binds the frame target over the whole frame with neutral state for overlay passes.
    virtual void begin_overlays() = 0;
    virtual Image read_frame() = 0;
    /// Window: draws the frame target to the window and swaps. Offscreen: waits for the frame
    /// when `finish` is set.
    virtual void present(bool finish) = 0;
};

}  // namespace dh
