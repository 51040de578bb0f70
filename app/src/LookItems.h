// Checks of what a look reports about itself, and the locale keys of the
// failure codes the window shows.
#pragma once

#include "EditedTool.h"

#include "orb/look_api.h"

#include <cstdint>

namespace orb {

// Copies a look's slot or command table into list. Refused (false) for a
// negative count, a null table with items, a key that is no look id, an empty
// label or a key met before in any letter case.
bool copyLookItems(const LookItem *items, std::int32_t count, LookItemList &list);

// True for a design size the preview can hold: 1 to 8192 per side and at most
// 16777216 pixels. Both values are taken as unsigned, so a negative one fails.
bool designSizeAllowed(std::int32_t width, std::int32_t height);

// Locale keys of manifest errors, look load codes and save kinds (null for 0).
const char *manifestErrorName(int code);
const char *lookErrorKey(std::uint32_t code);
const char *saveErrorKey(std::int32_t kind);

} // namespace orb
