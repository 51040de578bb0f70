// The face fill's inside stretch eight pixels a pass, for processors with
// AVX2. Only these functions are compiled for it (the rest of the look runs
// on any x86-64), and they are only called after the processor was asked.
#include "TexturedPolygonSimd.h"

#if defined(ORB_DICE_FILL_AVX2)
#include <immintrin.h>

#if defined(_MSC_VER) && !defined(__clang__)
#define ORB_AVX2
#else
#define ORB_AVX2 __attribute__((target("avx2")))
#endif

namespace dice {

namespace {

// As the SSE2 bilinearPair, in each 128-bit half: the pixels of the low half
// of each half in its low four lanes.
ORB_AVX2 inline __m256i bilinearPairs(__m256i top, __m256i bottom, __m256i fx, __m256i fy)
{
	const __m256i zero = _mm256_setzero_si256();
	const __m256i whole = _mm256_set1_epi16(256);
	top = _mm256_shuffle_epi32(top, _MM_SHUFFLE(3, 1, 2, 0));
	bottom = _mm256_shuffle_epi32(bottom, _MM_SHUFFLE(3, 1, 2, 0));
	const __m256i gy = _mm256_sub_epi16(whole, fy);
	const __m256i left =
		_mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(top, zero), gy),
						   _mm256_mullo_epi16(_mm256_unpacklo_epi8(bottom, zero), fy)),
				  8);
	const __m256i right =
		_mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(top, zero), gy),
						   _mm256_mullo_epi16(_mm256_unpackhi_epi8(bottom, zero), fy)),
				  8);
	return _mm256_srli_epi16(
		_mm256_add_epi16(_mm256_mullo_epi16(left, _mm256_sub_epi16(whole, fx)), _mm256_mullo_epi16(right, fx)),
		8);
}

// Texel pairs of four pixels, at byte offsets at[0] to at[3] of texels: one
// 64-bit load each (plain loads beat a gather here).
ORB_AVX2 inline __m256i loadPairs(const unsigned char *texels, const uint32_t *at)
{
	const auto pair = [texels](uint32_t offset) { return texels + offset; };
	const __m128d low =
		_mm_loadh_pd(_mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(pair(at[0])))),
			     reinterpret_cast<const double *>(pair(at[1])));
	const __m128d high =
		_mm_loadh_pd(_mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(pair(at[2])))),
			     reinterpret_cast<const double *>(pair(at[3])));
	return _mm256_castpd_si256(_mm256_insertf128_pd(_mm256_castpd128_pd256(low), high, 1));
}

// As orb::scaleLanes, in sixteen lanes.
ORB_AVX2 inline __m256i scaleKeep(__m256i v, __m256i keep)
{
	const __m256i t = _mm256_mullo_epi16(v, keep);
	return _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), _mm256_set1_epi16(128)),
				 8);
}

} // namespace

ORB_AVX2 void fillEightAvx2(uint32_t *dst, __m128i position, __m128i delta, const InsideFill &fill)
{
	const __m256i steps = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
	const __m256i us = _mm256_add_epi32(_mm256_set1_epi32(_mm_cvtsi128_si32(position)),
					    _mm256_mullo_epi32(_mm256_set1_epi32(_mm_cvtsi128_si32(delta)), steps));
	const __m256i vs = _mm256_add_epi32(
		_mm256_set1_epi32(_mm_cvtsi128_si32(_mm_shuffle_epi32(position, 0x55))),
		_mm256_mullo_epi32(_mm256_set1_epi32(_mm_cvtsi128_si32(_mm_shuffle_epi32(delta, 0x55))), steps));
	const __m256i lowHalves = _mm256_set1_epi32(0xffff);
	const __m256i whole = _mm256_or_si256(_mm256_and_si256(_mm256_srai_epi32(us, 16), lowHalves),
					      _mm256_andnot_si256(lowHalves, vs));
	const __m256i offsets =
		_mm256_add_epi32(_mm256_madd_epi16(whole, _mm256_broadcastsi128_si256(fill.offsetWeights)),
				 _mm256_broadcastsi128_si256(fill.bias));
	// Pixels 0, 2, 4, 6 and 1, 3, 5, 7: in each half of a register the
	// pixels of the SSE2 loop's even and odd registers.
	alignas(32) uint32_t at[8];
	_mm256_store_si256(reinterpret_cast<__m256i *>(at),
			   _mm256_permutevar8x32_epi32(offsets, _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7)));
	const __m256i fu = _mm256_srli_epi16(us, 8);
	const __m256i fv = _mm256_srli_epi16(vs, 8);
	__m256i even = bilinearPairs(loadPairs(fill.top, at), loadPairs(fill.bottom, at),
				     _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(fu, 0x00), 0x00),
				     _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(fv, 0x00), 0x00));
	__m256i odd = bilinearPairs(loadPairs(fill.top, at + 4), loadPairs(fill.bottom, at + 4),
				    _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(fu, 0xaa), 0xaa),
				    _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(fv, 0xaa), 0xaa));
	if (fill.keep < 255u) {
		const __m256i keep = _mm256_set1_epi16(short(fill.keep));
		even = scaleKeep(even, keep);
		odd = scaleKeep(odd, keep);
	}
	// Pixels 0, 2, 1, 3 | 4, 6, 5, 7 back in order.
	const __m256i pixels =
		_mm256_add_epi32(_mm256_shuffle_epi32(_mm256_packus_epi16(even, odd), _MM_SHUFFLE(3, 1, 2, 0)),
				 _mm256_broadcastsi128_si256(fill.shade));
	const __m256i opaque = _mm256_cmpeq_epi8(pixels, _mm256_set1_epi8(char(0xff)));
	if ((uint32_t(_mm256_movemask_epi8(opaque)) & 0x88888888u) == 0x88888888u) {
		_mm256_storeu_si256(reinterpret_cast<__m256i *>(dst), pixels);
		return;
	}
	alignas(32) uint32_t each[8];
	_mm256_store_si256(reinterpret_cast<__m256i *>(each), pixels);
	for (int i = 0; i < 8; ++i) {
		blendOnto(dst[i], each[i]);
	}
}

} // namespace dice
#endif
