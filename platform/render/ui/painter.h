#pragma once
// The GL side of the screen-space UI: a small 2D pipeline (textured, tinted quads with glyph
// atlases and images as textures, scissored clips) and coloured lines in 3D. Construct and use
// only with the renderer's GL context current.

#include <memory>
#include <vector>

#include "platform/render/ui/debug_overlay.h"

namespace dh {

class DrawList;
class FontFace;
class Texture;
struct RenderView;

class UiPainter {
public:
    UiPainter();
    ~UiPainter();
    UiPainter(const UiPainter&) = delete;
    UiPainter& operator=(const UiPainter&) = delete;

    /// Draws the list over the bound frame of `width` x `height` pixels.
    void draw(const DrawList& list, int width, int height);
    /// Draws world-space lines as seen from `view` (its viewport, or the whole frame).
    void draw_lines(const std::vector<DebugLine>& lines, const RenderView& view, int width, int height);

    /// Uploads now what draw() would upload when it first shows the image or the face's glyphs,
    /// and keeps it while `owner` says so (until release(owner)), however long it goes unseen.
    void prepare(const std::shared_ptr<Texture>& texture, const void* owner);
    void prepare(const FontFace& face, const void* owner);
    void release(const void* owner);
    /// Images and glyph atlases draw() uploaded on first sight since the last call.
    int take_first_uses();

private:
    struct Gl;
    std::unique_ptr<Gl> gl_;
};

}  // namespace dh
