#pragma once
// Internal to the viewer: the GL pass that bends each half of the finished 3D frame by a barrel
// distortion. Use only with the renderer's context current and its frame target bound.

#include <memory>

#include "platform/base/math.h"

namespace dh {

class LensWarp {
public:
    LensWarp();
    ~LensWarp();
    LensWarp(const LensWarp&) = delete;
    LensWarp& operator=(const LensWarp&) = delete;

    /// Distorts the two halves of the bound frame of `width` x `height` pixels in place.
    void apply(int width, int height, Vec2 k);

private:
    struct Gl;
    std::unique_ptr<Gl> gl_;
};

}  // namespace dh
