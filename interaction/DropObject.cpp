/*
 * Scatters a set of rigid bodies around one drop point, with random speed and spin. The first
 * frame lifts the spin cap and then drops the whole set; after that, key presses call the same
 * drop routine for the set or for one index.
 */
#include "interaction/DropObject.h"

#include "platform/physics/rigid_body.h"
#include "platform/render/ui/gui.h"

namespace dh::interaction {

void DropObject::on_first_frame() {
    for (std::size_t i = 0; i < Objects.size(); ++i) Objects[i]->get<RigidBody>()->set_max_angular_velocity(1000);
    drop(-1);
}

void DropObject::drop(std::int32_t obj) {
    for (std::size_t i = 0; i < Objects.size(); ++i) {
        // An index past the end matches nothing, so key 5 with three objects does nothing.
        if (obj != -1 && static_cast<std::size_t>(obj) != i) continue;
        SceneObject& o = *Objects[i];
        // The drop point is read before the draw: the operands of + are evaluated in no fixed order.
        const Vec3 at = DropLocation->position();
        o.placement().set_position(at + random().inside_unit_sphere() * 1.5f);
        RigidBody& body = *o.get<RigidBody>();
        // Separate statements fix the order of the draws: x, then y, then the spin. The push has
        // no z part.
        const float x = random().range(-RandomForce, RandomForce);
        const float y = random().range(-RandomForce, RandomForce);
        body.set_velocity({x, y, 0});
        body.set_angular_velocity(random().inside_unit_sphere() * RandomForce);
    }
}

void DropObject::on_frame() {
    const Input& in = input();
    if (in.key_down(Key::Q)) drop(-1);
    if (in.key_down(Key::Digit1)) drop(0);
    if (in.key_down(Key::Digit2)) drop(1);
    if (in.key_down(Key::Digit3)) drop(2);
    if (in.key_down(Key::Digit4)) drop(3);
    if (in.key_down(Key::Digit5)) drop(4);
}

void DropObject::on_gui() {
    Gui& g = gui(world());
    g.begin_area({10, 10, static_cast<float>(app().screen_width()) - 20, 50});
    g.begin_horizontal();
    g.flexible_space();
    g.box(world().scene().name());
    g.box("Press 'Q' to drop objects.");
    g.box("Press '1', '2', '3', '4', or '5' to drop specific objects.");
    g.flexible_space();
    g.end_horizontal();
    g.end_area();
}

}  // namespace dh::interaction
