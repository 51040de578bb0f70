// Fixed identity strings of the reel tool module.
#pragma once

namespace reel {

// Tool id: module name, settings sub-folder and manifest id.
inline constexpr char kToolId[] = "orb-reel";
// OBS source type id of the reel source.
inline constexpr char kSourceId[] = "orb_reel_source";
// Name of the dock's OBS module, whose configuration folder holds ours.
inline constexpr char kDockModuleName[] = "orbelin";

} // namespace reel
