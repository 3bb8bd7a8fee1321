#include "interaction/Detection.h"

#include <cmath>
#include <cstdio>

#include "interaction/Door.h"
#include "platform/physics/physics.h"
#include "platform/render/camera.h"
#include "platform/render/ui/debug_overlay.h"

namespace dh::interaction {

namespace {

std::string text_of(bool v) { return v ? "true" : "false"; }

std::string text_of(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
    return text;
}

std::string text_of(std::int32_t v) { return std::to_string(v); }

std::string text_of(Door::SideOfHinge side) {
    switch (side) {
        case Door::SideOfHinge::Left: return "Left";
        case Door::SideOfHinge::Right: return "Right";
    }
    return std::to_string(static_cast<std::int32_t>(side));
}

}  // namespace

std::string angle_text(float degrees) {
    // nearbyint rounds halves to the even neighbour in the default rounding mode.
    return std::to_string(static_cast<long long>(std::nearbyint(degrees))) + "\xc2\xb0";
}

void Detection::on_frame() {
    const Ray ray = Camera::main(world())->viewport_point_to_ray({0.5f, 0.5f});
    const std::optional<RaycastHit> hit = physics(world()).raycast(ray, Reach);
    DebugOverlay& overlay = debug_overlay(world());

    if (hit) {
        overlay.set(CategoryDoor, TitleHitTag, hit->object->tag());
        if (hit->object->tag() == TriggerTag) {
            InReach = true;
            if (input().key(Key::E) && !hit->body_object->get<Door>()->Running)
                start(hit->object->get<Door>()->Open());
        } else {
            InReach = false;
        }
    } else {
        InReach = false;
        overlay.remove(TitleHitTag);
    }

    overlay.set(CategoryDetection, TitleInReach, text_of(InReach));
    overlay.set(CategoryDetection, TitleReach, text_of(Reach));

    if (InReach) {
        Door& door = *hit->object->get<Door>();
        overlay.set(CategoryDoor, TitleHingeSide, text_of(door.HingeSide));
        overlay.set(CategoryDoor, TitleSpeed, text_of(door.Speed));
        overlay.set(CategoryDoor, TitleTimesMoveable, text_of(door.TimesMoveable));
        overlay.set(CategoryDoor, TitleCurrentAngle, angle_text(hit->body_object->placement().euler_angles().y));
        overlay.set(CategoryDoor, TitleRunning, text_of(door.Running));
    } else {
        overlay.remove(TitleHingeSide);
        overlay.remove(TitleSpeed);
        overlay.remove(TitleTimesMoveable);
        overlay.remove(TitleCurrentAngle);
        overlay.remove(TitleRunning);
    }

    debug_ray(world(), ray.origin, ray.direction * Reach, DebugRayColor);
}

}  // namespace dh::interaction
