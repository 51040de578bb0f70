// Identity strings of one dice tool build. The three builds compile the same
// sources; CMake hands each its strings as compile definitions.
#pragma once

#ifndef ORB_DICE_TOOL_ID
#error "ORB_DICE_TOOL_ID must name the build's tool id"
#endif

namespace dice {

// Tool id: log tag, module name, settings sub-folder and self-test file prefix.
inline constexpr char kToolId[] = ORB_DICE_TOOL_ID;
// OBS source type id of the dice source.
inline constexpr char kSourceId[] = ORB_DICE_SOURCE_ID;
// Locale key of the source's display name.
inline constexpr char kSourceNameKey[] = ORB_DICE_SOURCE_NAME_KEY;
// Prefix of the panel's widget object names.
inline constexpr char kObjectPrefix[] = ORB_DICE_OBJECT_PREFIX;
// Build string shown in the load line.
inline constexpr char kBuild[] = ORB_DICE_BUILD;
// Name of the dock's OBS module, whose configuration folder holds ours.
inline constexpr char kDockModuleName[] = "orbelin";

} // namespace dice
