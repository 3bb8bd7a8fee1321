#include "interaction/ReachCue.h"

#include "platform/render/vr/stereo_viewer.h"

namespace dh::interaction {

void ReachCue::on_late_frame() {
    ScreenImage& image = *dot;
    if (StereoViewer::active(world())) {
        image.color.a = 0;
        return;
    }
    const bool reach = detection->InReach;
    image.color = reach ? lit : idle;
    image.size = Vec2(reach ? lit_size : idle_size);
}

}  // namespace dh::interaction
