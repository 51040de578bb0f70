// The reel's OBS source type and the module-wide tick that drives its frames.
#pragma once

#include <obs.h>

namespace reel {

// The registration record of "orb_reel_source"; it has no video_tick.
obs_source_info reelSourceInfo();

// obs_add_tick_callback callback with the host as param: wakes its worker.
void reel_tick(void *param, float seconds);

} // namespace reel
