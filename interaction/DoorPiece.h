#pragma once
// The look of a door, built from primitives around a box-shaped door object whose local scale is
// its size (the larger of x and z its width, y its height): the wooden leaf with raised panels,
// a handle on each face near the free edge and hinge knuckles on the hinge edge (children that
// swing with it), a frame of two jambs and a lintel beside it that stays put, and a box collider
// on the leaf when it has no collider. The hinge side is read from the object's door behaviour.

#include <memory>

#include "platform/render/material.h"
#include "platform/scene/behaviour.h"

namespace dh::interaction {

class DoorPiece : public Behaviour {
public:
    /// The leaf; empty: materials/door_wood.json.
    std::shared_ptr<Material> wood;
    /// The raised panels; empty: materials/door_panel.json.
    std::shared_ptr<Material> panel;
    /// The jambs and the lintel; empty: materials/door_frame.json.
    std::shared_ptr<Material> frame;
    /// Handles and hinge knuckles; empty: materials/door_metal.json.
    std::shared_ptr<Material> metal;
    /// Width of the jambs and the lintel, in world units.
    float frame_width = 0.08f;
    /// Depth of the frame through the wall, in world units.
    float frame_depth = 0.16f;
    /// Whether the frame is built (false for a door that hangs in an opening of its own).
    bool build_frame = true;
    /// Height of the handle above the bottom of the leaf, in world units.
    float handle_height = 1.0f;

    void on_create() override;

    static constexpr auto fields = std::tuple{
        field("wood", &DoorPiece::wood),
        field("panel", &DoorPiece::panel),
        field("frame", &DoorPiece::frame),
        field("metal", &DoorPiece::metal),
        field("frame_width", &DoorPiece::frame_width),
        field("frame_depth", &DoorPiece::frame_depth),
        field("build_frame", &DoorPiece::build_frame),
        field("handle_height", &DoorPiece::handle_height)};
};

}  // namespace dh::interaction
