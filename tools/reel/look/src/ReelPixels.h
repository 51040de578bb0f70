// The alpha byte of the reel's fade. The fade itself, like the hit laid on
// its card, is done by the looks' shared pixel loops (orb/FrameBlend.h),
// which the paint reference test holds to Qt's painting.
#pragma once

namespace reel {

// The alpha byte that a fill with black at opacity alpha (0 to 1) uses.
int fadeAlpha(double alpha);

} // namespace reel
