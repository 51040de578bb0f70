// Pixel arithmetic on premultiplied ARGB32, rounded as Qt's painter rounds:
// the one set of pixel steps the looks' loops use, the SSE2 lanes' forms
// beside the plain ones and rounding as they do. ORB_NO_VECTOR_CODE (the
// build option ORB_VECTOR_CODE=OFF) leaves the vector forms out, so that
// every loop takes its plain path, as on a processor without SSE2.
#pragma once

#include <cstdint>

#if (defined(__SSE2__) || defined(_M_X64)) && !defined(ORB_NO_VECTOR_CODE)
#define ORB_PIXEL_SSE2 1
#include <emmintrin.h>
#endif

namespace orb {

// Each 8-bit channel of p times m / 255, rounded like the painter's blending.
inline uint32_t scalePixel(uint32_t p, uint32_t m)
{
	uint32_t rb = (p & 0xff00ffu) * m;
	rb = ((rb + ((rb >> 8) & 0xff00ffu) + 0x800080u) >> 8) & 0xff00ffu;
	uint32_t ag = ((p >> 8) & 0xff00ffu) * m;
	ag = (ag + ((ag >> 8) & 0xff00ffu) + 0x800080u) & 0xff00ff00u;
	return ag | rb;
}

// Source-over of the premultiplied pixel src onto dst.
inline uint32_t sourceOver(uint32_t src, uint32_t dst)
{
	const uint32_t a = src >> 24;
	if (a == 255u) {
		return src;
	}
	return src == 0u ? dst : src + scalePixel(dst, 255u - a);
}

// p under black of alpha level (0 to 255): p (1 - a) + a in alpha.
inline uint32_t shadePixel(uint32_t p, uint32_t level)
{
	return scalePixel(p, 255u - level) + (level << 24);
}

#ifdef ORB_PIXEL_SSE2
// Each 16-bit lane of x (a channel, 0 to 255) times the lane of m / 255,
// rounded as scalePixel() rounds.
inline __m128i scaleLanes(__m128i x, __m128i m)
{
	const __m128i t = _mm_mullo_epi16(x, m);
	return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), _mm_set1_epi16(128)), 8);
}

// Four pixels, each channel times its lane of m (the same for every pixel).
inline __m128i scaleFour(__m128i p, __m128i m)
{
	const __m128i zero = _mm_setzero_si128();
	return _mm_packus_epi16(scaleLanes(_mm_unpacklo_epi8(p, zero), m), scaleLanes(_mm_unpackhi_epi8(p, zero), m));
}

// 255 minus the alpha of each of two pixels (16-bit lanes), spread over its four lanes.
inline __m128i inverseAlpha(__m128i lanes)
{
	return _mm_sub_epi16(_mm_set1_epi16(255), _mm_shufflehi_epi16(_mm_shufflelo_epi16(lanes, 0xff), 0xff));
}

// Source-over of four premultiplied pixels s onto four d.
inline __m128i overFour(__m128i s, __m128i d)
{
	const __m128i zero = _mm_setzero_si128();
	const __m128i lo = scaleLanes(_mm_unpacklo_epi8(d, zero), inverseAlpha(_mm_unpacklo_epi8(s, zero)));
	const __m128i hi = scaleLanes(_mm_unpackhi_epi8(d, zero), inverseAlpha(_mm_unpackhi_epi8(s, zero)));
	return _mm_add_epi8(s, _mm_packus_epi16(lo, hi));
}
#endif

} // namespace orb
