#pragma once
// The plan view for authors and reviewers: `dreadhouse plan --scene SPEC --out plan.png`. The
// scene seen from straight above over its whole extent, +x to the right and +z up: colliders in
// grey, trigger volumes outlined in orange and labelled with their behaviour, lights in yellow
// with their range, the player's start in green with its facing, and a route in cyan.

#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/math.h"
#include "platform/render/renderer.h"

namespace dh {

class Scene;

struct PlanOptions {
    std::string scene = "0";
    std::filesystem::path data;
    std::filesystem::path out;
    int width = 1024;
    int height = 1024;
    /// A route to draw: a JSON list of [x, y, z] points, or an object with one under "points".
    std::filesystem::path route;
};

/// The plan of a built scene as an image.
Image draw_plan(const Scene& scene, int width, int height, const std::vector<Vec3>& route = {});

/// Reads a route file; throws std::runtime_error naming the file and the problem.
std::vector<Vec3> read_route(const std::filesystem::path& file);

/// Loads the scene, draws its plan and writes it; returns the exit status (1: bad input).
int plan(const PlanOptions& options);

}  // namespace dh
