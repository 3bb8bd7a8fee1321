#pragma once
// Room-by-room visibility. A scene marks its rooms with `VisibilityCell` boxes and the openings
// between them (doorways, and those to the outside) with `VisibilityPortal` boxes. Each view
// walks the graph from the cells the eye stands in, through the portals it sees, narrowing the
// screen rectangle it looks through at each portal; what lies only in cells it never reaches is
// hidden behind walls and is not planned. A scene without cells draws everything.
//
// Everything that lies partly outside every cell belongs to the outside, which is reached
// through portals that lead out of the cells (or where the eye stands outside them all).

#include <cstdint>
#include <vector>

#include "platform/base/math.h"
#include "platform/scene/component.h"
#include "platform/scene/field_types.h"
#include "platform/scene/fields.h"

namespace dh {

/// A box in its object's frame, taken as a world box: what the two markers below share.
class VisibilityBox : public Component {
public:
    /// Centre of the box in the object's frame.
    Vec3 center{0};
    /// Edge lengths along the object's axes.
    PositiveVec3 size{1, 1, 1};

    static constexpr auto base_fields =
        std::tuple{field("center", &VisibilityBox::center), field("size", &VisibilityBox::size)};
};

/// A room: the box of its walls, floor, ceiling and what stands in it (neighbouring cells may
/// overlap at their shared walls). Its outer walls, floor and ceiling should reach past it, or
/// end within kEdgeMargin of its edge, so that they count as seen from outside.
class VisibilityCell : public VisibilityBox {
public:
    static constexpr auto fields = base_fields;
    void on_enable() override;
    void on_disable() override;
};

/// An opening between the cells its box overlaps, and to the outside where part of it lies in
/// no cell. It is always taken as open (a door in it may swing).
class VisibilityPortal : public VisibilityBox {
public:
    static constexpr auto fields = base_fields;
    void on_enable() override;
    void on_disable() override;
};

struct Box3 {
    Vec3 min{0}, max{0};
    bool overlaps(const Box3& o) const {
        return min.x <= o.max.x && o.min.x <= max.x && min.y <= o.max.y && o.min.y <= max.y && min.z <= o.max.z &&
               o.min.z <= max.z;
    }
    bool contains(Vec3 p) const {
        return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y && p.z >= min.z && p.z <= max.z;
    }
};

/// The world box around a local box (centre, size) placed by `model`.
Box3 world_box(const Mat4& model, Vec3 center, Vec3 size);

/// The cells and portals of the live scene as a graph; no GL.
class CellGraph {
public:
    /// One bit per cell, and the outside's.
    using Mask = std::uint64_t;
    static constexpr int kMaxCells = 63;
    static constexpr Mask kOutside = Mask(1) << 63;
    static constexpr Mask kEverything = ~Mask(0);
    /// What comes this close to leaving every cell belongs to the outside too.
    static constexpr float kEdgeMargin = 0.1f;

    /// Rebuilds the graph (storage is reused). Cells past kMaxCells are left out, and with them
    /// the graph: everything is drawn.
    void build(const std::vector<Box3>& cells, const std::vector<Box3>& portals);
    bool empty() const { return cells_.empty(); }
    int cell_count() const { return static_cast<int>(cells_.size()); }

    /// The cells a world box lies in, with kOutside where part of it (grown by kEdgeMargin)
    /// lies in none; everything when the graph is empty.
    Mask membership(const Box3& box) const;
    /// The cells (and the outside) seen from an eye at `eye` through `view_proj`; `eye_reach`
    /// is how far the near plane reaches from the eye, so that an eye beside a wall sees both
    /// sides' cells. Everything when the graph is empty.
    Mask visible(Vec3 eye, float eye_reach, const Mat4& view_proj) const;

private:
    struct Portal {
        Box3 box;
        Mask nodes;  // the cells it joins, and kOutside
    };
    /// A screen rectangle in normalised device coordinates.
    struct Rect {
        float x0 = 1, y0 = 1, x1 = -1, y1 = -1;
        bool empty() const { return x0 >= x1 || y0 >= y1; }
    };
    Rect project(const Box3& box, const Mat4& view_proj) const;

    std::vector<Box3> cells_;
    std::vector<Portal> portals_;
    // Scratch space of visible(), kept from frame to frame.
    mutable std::vector<Rect> rects_;
    mutable std::vector<int> work_;
};

}  // namespace dh
