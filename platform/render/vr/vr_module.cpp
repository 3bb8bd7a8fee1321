/*
 * Makes the stereo viewer known to the component registry under its scene name.
 */
#include "platform/render/vr/vr_module.h"

#include "platform/render/vr/stereo_viewer.h"
#include "platform/scene/registry.h"

namespace dh {

void register_vr_components() { ComponentRegistry::instance().add<StereoViewer>("StereoViewer"); }

}  // namespace dh
