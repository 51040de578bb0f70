// The dice OBS source type: as large as the base canvas, it asks the renderer
// host for a frame on every video tick and draws the newest published frame.
#pragma once

#include <obs-module.h>

namespace dice {

// The source type record of this build, ready for obs_register_source_s.
obs_source_info diceSourceInfo();

} // namespace dice
