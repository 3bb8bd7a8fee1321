#pragma once
// The phone-VR viewer: while its object is active, the main camera renders side by side for two
// eyes (the left half of the frame for the left eye), each image bent by a barrel distortion
// that the viewer's lenses undo, and the view follows the head: the device's gyroscope and
// accelerometer where SDL reports them, the mouse otherwise. The game never switches it on
// itself; scenes carry it on an object that they switch on. Scene name "StereoViewer".

#include <array>
#include <memory>
#include <string>

#include "platform/base/math.h"
#include "platform/render/renderer.h"
#include "platform/render/vr/head_tracker.h"
#include "platform/scene/component.h"
#include "platform/scene/object.h"
#include "platform/scene/fields.h"

namespace dh {

class LensWarp;

class StereoViewer : public Component {
public:
    /// Distance between the eyes in scene units.
    float eye_separation = 0.064f;
    /// Barrel distortion coefficients k1, k2 (radius r sampled at r(1 + k1 r^2 + k2 r^4)); 0 0: none.
    Vec2 distortion{0.22f, 0.24f};
    /// The object turned by the head (a pivot holding the main camera); empty: the head turns only
    /// the eye views, on top of the main camera's orientation.
    Ref<SceneObject> head;
    /// Read the device's motion sensors when there are any.
    bool sensors = true;
    /// Without sensors, "Mouse X" / "Mouse Y" turn the head by this many degrees per unit.
    bool mouse_look = true;
    float mouse_speed = 2;
    /// A key that recentres the view ("" for none); the operation "recentre" does the same.
    std::string recentre_key;
    /// The lens pass samples the eyes where they are drawn, a target of their own, and leaves
    /// out what it shows black; false draws them into the frame, copies it and bends all of
    /// it. The pixels are the same (for comparison; not a scene field).
    bool lens_shortcuts = true;

    static constexpr auto fields = std::tuple{
        field("eye_separation", &StereoViewer::eye_separation), field("distortion", &StereoViewer::distortion),
        field("head", &StereoViewer::head),                     field("sensors", &StereoViewer::sensors),
        field("mouse_look", &StereoViewer::mouse_look),         field("mouse_speed", &StereoViewer::mouse_speed),
        field("recentre_key", &StereoViewer::recentre_key)};
    StereoViewer();
    ~StereoViewer() override;

    /// The live viewer of a world (the last one switched on), or nullptr: stereo is off.
    static StereoViewer* active(World& world);

    /// The two eye views of a centre view on a frame of `width` x `height` pixels: left, right.
    std::array<RenderView, 2> eye_views(const RenderView& centre, int width, int height) const;
    /// The head's orientation now.
    Quat head_orientation() const { return tracker_.orientation(); }
    HeadTracker& tracker() { return tracker_; }
    /// True while motion sensors feed the head.
    bool using_sensors() const { return gyro_ != nullptr; }

    /// The current heading becomes straight ahead.
    void recentre();
    static constexpr auto operations = std::tuple{operation("recentre", &StereoViewer::recentre)};

    void on_enable() override;
    void on_disable() override;
    void on_frame() override;
    /// `sensors` written at run time opens or closes the motion sensors; the rest is read each frame.
    void on_fields_changed() override;

private:
    void draw_eyes(Renderer& r);
    void open_sensors();
    void close_sensors();
    void claim_view(World& world);

    HeadTracker tracker_;
    void* gyro_ = nullptr;   // SDL_Sensor*
    void* accel_ = nullptr;  // SDL_Sensor*
    bool sdl_sensors_ = false;
    std::unique_ptr<LensWarp> warp_;
};

}  // namespace dh
