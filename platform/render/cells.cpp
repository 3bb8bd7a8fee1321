/*
 * Decides which rooms a view can see. build() turns world boxes into cells and the portals joining
 * them; membership() gives the bit mask of cells a box touches, and visible() floods from the
 * eye's cells through portals, yielding a mask to test against it. The cells must be stored before
 * membership() is asked about portals. An empty graph answers everything from both queries, so
 * nothing is hidden.
 */
#include "platform/render/cells.h"

#include <algorithm>

#include "platform/render/renderer.h"
#include "platform/scene/object.h"
#include "platform/scene/world.h"

namespace dh {

void VisibilityCell::on_enable() {
    if (Renderer* r = Renderer::of(world())) r->attach(*this);
}
void VisibilityCell::on_disable() {
    if (Renderer* r = Renderer::of(world())) r->detach(*this);
}
void VisibilityPortal::on_enable() {
    if (Renderer* r = Renderer::of(world())) r->attach(*this);
}
void VisibilityPortal::on_disable() {
    if (Renderer* r = Renderer::of(world())) r->detach(*this);
}

Box3 world_box(const Mat4& model, Vec3 center, Vec3 size) {
    const Vec3 c = Vec3(model * Vec4(center, 1));
    const Vec3 h = size * 0.5f;
    // The extent of the placed box along each world axis.
    Vec3 e(0);
    // Each column of the model matrix is a box axis in world space, scale included. A unit cube
    // turned 45 degrees about y gets 0.707 x 0.5 twice, so it reaches 0.707 along x and z.
    for (int axis = 0; axis < 3; ++axis) e += glm::abs(Vec3(model[axis])) * h[axis];
    return {c - e, c + e};
}

namespace {

// The outside is a node like the cells, which take bits 0 to 62; this must stay the bit of
// kOutside.
constexpr int kOutsideNode = 63;

CellGraph::Mask bit(int node) { return CellGraph::Mask(1) << node; }

template <class F>
void for_each_corner(const Box3& b, F&& f) {
    for (int i = 0; i < 8; ++i)
        f(Vec3(i & 1 ? b.max.x : b.min.x, i & 2 ? b.max.y : b.min.y, i & 4 ? b.max.z : b.min.z));
}

}  // namespace

void CellGraph::build(const std::vector<Box3>& cells, const std::vector<Box3>& portals) {
    cells_.clear();
    portals_.clear();
    // Both lists are already cleared here, so too many cells leave an empty graph rather than a
    // partial one.
    if (cells.size() > static_cast<std::size_t>(kMaxCells)) return;
    cells_ = cells;
    for (const Box3& p : portals) {
        // Clearing the lowest set bit leaves something only when two or more nodes are joined:
        // 0110 becomes 0100, while 0100 becomes 0.
        const Mask nodes = membership(p);
        // A portal inside one cell joins nothing.
        if ((nodes & (nodes - 1)) != 0) portals_.push_back({p, nodes});
    }
}

CellGraph::Mask CellGraph::membership(const Box3& box) const {
    if (cells_.empty()) return kEverything;
    Mask m = 0;
    for (std::size_t i = 0; i < cells_.size(); ++i)
        if (cells_[i].overlaps(box)) m |= bit(static_cast<int>(i));
    bool out = m == 0;
    auto in_some_cell = [&](Vec3 p) {
        return std::any_of(cells_.begin(), cells_.end(), [&](const Box3& c) { return c.contains(p); });
    };
    if (!out) {
        // Corners pushed out by the margin: what ends at a cell's outer edge (a floor under the
        // outer wall) can show from outside.
        const Box3 grown{box.min - Vec3(kEdgeMargin), box.max + Vec3(kEdgeMargin)};
        for_each_corner(grown, [&](Vec3 p) { out = out || !in_some_cell(p); });
        // The centre catches a box that bridges a gap between two cells with all its corners
        // inside them.
        out = out || !in_some_cell((box.min + box.max) * 0.5f);
    }
    return out ? m | kOutside : m;
}

CellGraph::Rect CellGraph::project(const Box3& box, const Mat4& view_proj) const {
    Rect r;
    int behind = 0;
    for_each_corner(box, [&](Vec3 p) {
        const Vec4 c = view_proj * Vec4(p, 1);
        // At or behind the eye the division by w would be meaningless or mirror the corner, so it
        // is only counted.
        if (c.w <= 1e-5f) {
            ++behind;
            return;
        }
        const float x = c.x / c.w, y = c.y / c.w;
        r.x0 = std::min(r.x0, x), r.x1 = std::max(r.x1, x);
        r.y0 = std::min(r.y0, y), r.y1 = std::max(r.y1, y);
    });
    if (behind == 8) return Rect{};              // wholly behind the eye
    if (behind > 0) return Rect{-1, -1, 1, 1};   // reaches past the eye: anywhere on the screen
    // A box off one side comes out empty: x from 1.2 to 1.5 is cut to 1.2 to 1.
    return {std::max(r.x0, -1.0f), std::max(r.y0, -1.0f), std::min(r.x1, 1.0f), std::min(r.y1, 1.0f)};
}

CellGraph::Mask CellGraph::visible(Vec3 eye, float eye_reach, const Mat4& view_proj) const {
    if (cells_.empty()) return kEverything;
    // The scratch vectors belong to the graph, so calls on one graph must not overlap.
    rects_.assign(kOutsideNode + 1, Rect{});
    work_.clear();
    const Box3 eye_box{eye - Vec3(eye_reach), eye + Vec3(eye_reach)};
    const Rect full{-1, -1, 1, 1};
    Mask seen = membership(eye_box);
    for (int n = 0; n <= kOutsideNode; ++n)
        if (seen & bit(n)) rects_[static_cast<std::size_t>(n)] = full, work_.push_back(n);
    while (!work_.empty()) {
        const int n = work_.back();
        work_.pop_back();
        const Rect through = rects_[static_cast<std::size_t>(n)];
        for (const Portal& p : portals_) {
            if (!(p.nodes & bit(n))) continue;
            // An eye in the opening sees through it whichever way it looks.
            Rect r = p.box.overlaps(eye_box) ? full : project(p.box, view_proj);
            // What shows through this portal is also limited by the openings already passed on the
            // way to node n.
            r = {std::max(r.x0, through.x0), std::max(r.y0, through.y0), std::min(r.x1, through.x1),
                 std::min(r.y1, through.y1)};
            if (r.empty()) continue;
            for (int m = 0; m <= kOutsideNode; ++m) {
                if (m == n || !(p.nodes & bit(m))) continue;
                Rect& have = rects_[static_cast<std::size_t>(m)];
                // A cell reached two ways keeps one rectangle around both: -0.5 to 0 and 0.2 to
                // 0.6 become -0.5 to 0.6. This can show too much, but drops neither view.
                const Rect grown = have.empty() ? r
                                                : Rect{std::min(have.x0, r.x0), std::min(have.y0, r.y0),
                                                       std::max(have.x1, r.x1), std::max(have.y1, r.y1)};
                // Only a rectangle that grew is walked again, which ends the loop when rooms form
                // a ring.
                if (!have.empty() && grown.x0 == have.x0 && grown.y0 == have.y0 && grown.x1 == have.x1 &&
                    grown.y1 == have.y1)
                    continue;
                have = grown;
                seen |= bit(m);
                work_.push_back(m);
            }
        }
    }
    return seen;
}

}  // namespace dh
