// The skin a plan reads its numbers from.
#pragma once

#include "dice/RollPlan.h"

namespace dice {

// The plan's skin, or the built-in defaults for a plan made without one, so
// that no motion ever reads through a null reference.
const Skin &planSkin(const RollPlan &plan);

} // namespace dice
