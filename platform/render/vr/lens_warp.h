#pragma once
// Internal to the viewer: the GL pass that bends each half of the 3D frame by a barrel
// distortion. Use only with the renderer's context current and its frame target bound.

#include <memory>
#include <vector>

#include "platform/base/math.h"

namespace dh {

/// Pixels [x, x + width) x [y, y + height) of the frame, from the bottom left.
struct LensRect {
    int x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const LensRect&, const LensRect&) = default;
};

/// Rows of the frame per rectangle of lens_coverage.
constexpr int kLensBandRows = 32;

/// Rectangles of a `width` x `height` frame (bands of rows, one per eye and band) that hold
/// every pixel at which the lens shows its eye's picture; it paints the others opaque black.
/// With a negative coefficient the shape is not worked out: the whole frame.
std::vector<LensRect> lens_coverage(int width, int height, Vec2 k);

class LensWarp {
public:
    LensWarp();
    ~LensWarp();
    LensWarp(const LensWarp&) = delete;
    LensWarp& operator=(const LensWarp&) = delete;

    /// Draws the two eyes' picture, the GL texture `source` (of any size: the views' own target),
    /// bent into the bound frame of `width` x `height` pixels. Only within lens_coverage: the
    /// frame must be opaque black elsewhere.
    void draw(unsigned source, int width, int height, Vec2 k);
    /// Bends the two halves of the bound frame in place: a copy of it drawn back over all of it.
    void apply_in_place(int width, int height, Vec2 k);

private:
    void draw_pass(unsigned source, int width, int height, Vec2 k, const std::vector<LensRect>* within);

    struct Gl;
    std::unique_ptr<Gl> gl_;
};

}  // namespace dh
