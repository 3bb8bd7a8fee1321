/*
 * Inverts the light's own enabled flag, so no second copy of the state has to be kept in step.
 */
#include "player/SwitchLight.h"

namespace dh::player {

void SwitchLight::light() { Luce->set_enabled(!Luce->enabled()); }

}  // namespace dh::player
