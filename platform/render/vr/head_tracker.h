#pragma once
// Head orientation for the phone-VR view: the gyroscope integrated and pulled towards the
// accelerometer's gravity (a complementary filter), or yaw and pitch from mouse movement when
// the device has no sensors. Plain maths: the viewer component feeds it each frame.

#include "platform/base/math.h"

namespace dh {

/// How the phone lies in the viewer: which side of the device is up on screen.
enum class DeviceOrientation { Portrait, LandscapeRightSideUp, LandscapeLeftSideUp };

class HeadTracker {
public:
    /// How fast the tilt follows gravity (fraction per second); the rest comes from the gyroscope.
    float gravity_pull = 2.0f;

    /// One sensor step: angular rate (rad/s) and acceleration (m/s^2) in the device's axes (x to
    /// the right of the portrait screen, y to its top, z out of the screen), over dt seconds.
    void sensor_step(Vec3 gyro, Vec3 accel, float dt, DeviceOrientation orientation);
    /// Mouse look: degrees of yaw (right positive) and pitch (up positive).
    void mouse_step(float yaw_degrees, float pitch_degrees);
    /// The current heading becomes straight ahead; tilt is kept.
    void recentre();
    void reset();

    /// Orientation of the head in the view: forward is +z, up +y.
    Quat orientation() const;
    bool has_sensor_data() const { return sensor_started_; }

    /// Converts a device-axis vector to view axes (x right, y up, z forward into the screen).
    static Vec3 device_to_view(Vec3 v, DeviceOrientation orientation);
    /// The same for an angular rate (an axial vector: the view axes are mirrored).
    static Vec3 device_rate_to_view(Vec3 w, DeviceOrientation orientation);

private:
    Quat sensor_{1, 0, 0, 0};
    bool sensor_started_ = false;
    float recentre_yaw_ = 0;  // degrees taken off the sensor heading
    float mouse_yaw_ = 0, mouse_pitch_ = 0;
};

/// The yaw of an orientation's forward axis about +y, in degrees.
float heading_degrees(Quat q);

}  // namespace dh
