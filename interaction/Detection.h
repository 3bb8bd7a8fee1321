#pragma once
// The player's reach: every frame a ray from the centre of the main camera's view, `Reach` long,
// finds the first collider; one tagged `TriggerTag` is a door in reach, and while E is held its
// swing starts unless the door is already swinging. Publishes what it sees to the debug overlay
// and draws its ray as a debug line; `InReach` drives the crosshair's reach cue.

#include <string>

#include "platform/scene/behaviour.h"

namespace dh::interaction {

class Detection : public Behaviour {
public:
    /// Length of the ray in world units.
    float Reach = 4;
    /// Tag of the objects that count as doors.
    std::string TriggerTag = "Door";
    /// Set every frame: a door is in reach.
    bool InReach = false;
    /// Colour of the debug line.
    Color DebugRayColor{0, 1, 0, 1};
    /// Read by nothing; the overlay entries are written either way.
    bool InGameDebugger = false;
    /// Overlay category and titles.
    std::string CategoryDetection = "Detection";
    std::string TitleReach = "Reach";
    std::string TitleInReach = "InReach";
    std::string CategoryDoor = "Door";
    std::string TitleHitTag = "HitTag";
    std::string TitleHingeSide = "HingeSide";
    std::string TitleCurrentAngle = "CurrentAngle";
    std::string TitleSpeed = "Speed";
    std::string TitleTimesMoveable = "TimesMoveable";
    std::string TitleRunning = "Running";

    void on_frame() override;

    static constexpr auto fields = std::tuple{
        field("Reach", &Detection::Reach),
        field("TriggerTag", &Detection::TriggerTag),
        field("InReach", &Detection::InReach),
        field("DebugRayColor", &Detection::DebugRayColor),
        field("InGameDebugger", &Detection::InGameDebugger),
        field("CategoryDetection", &Detection::CategoryDetection),
        field("TitleReach", &Detection::TitleReach),
        field("TitleInReach", &Detection::TitleInReach),
        field("CategoryDoor", &Detection::CategoryDoor),
        field("TitleHitTag", &Detection::TitleHitTag),
        field("TitleHingeSide", &Detection::TitleHingeSide),
        field("TitleCurrentAngle", &Detection::TitleCurrentAngle),
        field("TitleSpeed", &Detection::TitleSpeed),
        field("TitleTimesMoveable", &Detection::TitleTimesMoveable),
        field("TitleRunning", &Detection::TitleRunning)};
};

/// A yaw in degrees as the overlay shows it: rounded to a whole number, halves to the even
/// neighbour, followed by a degree sign.
std::string angle_text(float degrees);

}  // namespace dh::interaction
