/*
 * Enters the folder's behaviours in the process-wide component registry, each under a string that
 * is written out by hand and need not match the C++ type name. Renaming a type therefore leaves
 * its string alone, while changing a string breaks the scenes that use it.
 */
#include "player/register.h"

#include "platform/scene/registry.h"
#include "player/BreathContoller.h"
#include "player/ClickSound.h"
#include "player/DelayEffect.h"
#include "player/FirstPersonCamSet.h"
#include "player/Footsteps.h"
#include "player/SwitchLight.h"
#include "player/cameraRoot.h"
#include "player/flashLight.h"
#include "player/flicker/Flashlight.h"
#include "player/footsteps_simple.h"
#include "player/lightswitch.h"
#include "player/plain/FPSInputController.h"
#include "player/toggle/Flashlight.h"
#include "player/extended/FPSInputController.h"
#include "player/touch_controls.h"
#include "player/viewer_button.h"

namespace dh::player {

void register_kinds() {
    auto& r = ComponentRegistry::instance();
    // Types that share a class name across namespaces carry the namespace in the string to stay
    // distinct.
    r.add<extended::FPSInputController>("extended/FPSInputController");
    r.add<plain::FPSInputController>("plain/FPSInputController");
    r.add<FirstPersonCamSet>("FirstPersonCamSet");
    r.add<DelayEffect>("Delay effect");
    r.add<cameraRoot>("cameraRoot");
    r.add<flicker::Flashlight>("flicker/Flashlight");
    r.add<toggle::Flashlight>("toggle/Flashlight");
    r.add<flashLight>("flashLight");
    r.add<lightswitch>("lightswitch");
    r.add<SwitchLight>("Switch Light");
    r.add<ClickSound>("Click Sound");
    r.add<Footsteps>("Footsteps");
    // Differs from the entry above only in the case of its first letter, yet names another type.
    r.add<footsteps>("footsteps");
    r.add<BreathContoller>("BreathContoller");
    r.add<viewer_button>("viewer_button");
    r.add<touch_controls>("touch_controls");
}

}  // namespace dh::player
