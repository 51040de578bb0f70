// What the face fill's SSE2 loop shares with its AVX2 variant, which lives in
// a file of its own, its functions compiled for AVX2.
#pragma once

#include "orb/PixelMath.h"

#include <cstdint>

#if defined(ORB_PIXEL_SSE2)
#define ORB_DICE_FILL_SSE2 1
#endif

#if defined(ORB_DICE_FILL_SSE2) && (defined(__x86_64__) || defined(_M_X64))
#define ORB_DICE_FILL_AVX2 1
#endif

namespace dice {

using orb::scalePixel;

// Source-over of a premultiplied pixel onto one of the frame, which a clear
// pixel leaves alone.
inline void blendOnto(uint32_t &dst, uint32_t src)
{
	if (src != 0u) {
		dst = orb::sourceOver(src, dst);
	}
}

#if defined(ORB_DICE_FILL_SSE2)
// What a row's inside stretch needs of the face: the texture with its
// border, and the frame-to-texture mapping's columns.
struct InsideFill {
	const unsigned char *top;    // texel (0, 0) less bias bytes
	const unsigned char *bottom; // the same a row lower
	__m128i offsetWeights;       // 4 and the stride as 16-bit pairs
	__m128i bias;                // bytes that make every offset of a position inside non-negative
	__m128i low;                 // lowest whole position (16.16) with all four texels inside
	__m128i high;                // highest
	__m128d step;                // u and v numerators' change per frame pixel
	double stepW;                // the denominator's
	uint32_t keep;
	__m128i shade;
};
#endif

#if defined(ORB_DICE_FILL_AVX2)
// Eight pixels of a row onto dst, source over: the first at the texture
// position of lanes 0 and 1 of position (16.16), each next one delta (the
// same lanes) further on. Every position must lie inside. The same sums as
// the SSE2 loop, so both give the same pixels.
void fillEightAvx2(uint32_t *dst, __m128i position, __m128i delta, const InsideFill &fill);
#endif

} // namespace dice
