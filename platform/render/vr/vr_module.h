#pragma once

namespace dh {

/// Registers "StereoViewer".
void register_vr_components();

}  // namespace dh
