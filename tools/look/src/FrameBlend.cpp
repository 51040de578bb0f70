/*
 * Blends one premultiplied ARGB32 image into another, and scales or tests rectangles, in place and
 * row by row. The blends share overlap, which checks formats, clips the image to the target and
 * hands row pointers to a lambda; the two rect scalers share scaleChannels. With ORB_PIXEL_SSE2
 * their loops take four pixels at a time and a scalar loop finishes the row. A false from a blend
 * or a scaler means a wrong format and untouched pixels.
 */
#include "orb/FrameBlend.h"
#include "orb/PixelMath.h"
#include "orb/VectorState.h"

#include <algorithm>
#include <cstdint>

namespace orb {

namespace {

#ifdef ORB_PIXEL_SSE2
// Unaligned, because a row pointer starts at the clipped left edge, which may be no multiple of 16
// bytes.
inline __m128i load(const uint32_t *p)
{
	return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}

inline void store(uint32_t *p, __m128i v)
{
	_mm_storeu_si128(reinterpret_cast<__m128i *>(p), v);
}
#endif

bool premultiplied(const QImage &image)
{
	return image.format() == QImage::Format_ARGB32_Premultiplied;
}

// Runs f(dst row, src row, count) over the part of image at at inside target.
template<typename F>
bool overlap(QImage &target, const QPoint &at, const QImage &image, F f)
{
	if (!premultiplied(target) || !premultiplied(image)) {
		return false;
	}
	// With at = (-3, 2) and a 10 x 10 image, area starts at column 0, row 2, so src starts 3
	// pixels into image row 0. Without an overlap the area is empty, the loop does not run and the
	// result is still true.
	const QRect area = QRect(at, image.size()).intersected(target.rect());
	clearUpperVectorState();
	for (int y = area.top(); y <= area.bottom(); ++y) {
		auto *dst = reinterpret_cast<uint32_t *>(target.scanLine(y)) + area.left();
		const auto *src =
			reinterpret_cast<const uint32_t *>(image.constScanLine(y - at.y())) + (area.left() - at.x());
		f(dst, src, area.width());
	}
	return true;
}

// Every pixel of rect in target times its channel's lane of m (the colour
// lanes by colourFactor, the alpha lane by alphaFactor).
bool scaleChannels(QImage &target, const QRect &rect, uint32_t colourFactor, uint32_t alphaFactor)
{
	if (!premultiplied(target)) {
		return false;
	}
	const QRect area = rect.intersected(target.rect());
	clearUpperVectorState();
#ifdef ORB_PIXEL_SSE2
	const short c = short(colourFactor);
	const short a = short(alphaFactor);
	// A pixel lies in memory as blue, green, red, alpha here, so every fourth lane is alpha.
	const __m128i lanes = _mm_setr_epi16(c, c, c, a, c, c, c, a);
#endif
	for (int y = area.top(); y <= area.bottom(); ++y) {
		auto *dst = reinterpret_cast<uint32_t *>(target.scanLine(y)) + area.left();
		int x = 0;
#ifdef ORB_PIXEL_SSE2
		for (; x + 4 <= area.width(); x += 4) {
			store(dst + x, scaleFour(load(dst + x), lanes));
		}
#endif
		for (; x < area.width(); ++x) {
			const uint32_t colour = scalePixel(dst[x], colourFactor) & 0xffffffu;
			const uint32_t alpha = scalePixel(dst[x], alphaFactor) & 0xff000000u;
			dst[x] = alpha | colour;
		}
	}
	return true;
}

} // namespace

bool blendOver(QImage &target, const QPoint &at, const QImage &image, int opacity)
{
	const uint32_t o = uint32_t(std::clamp(opacity, 0, 255));
	return overlap(target, at, image, [o](uint32_t *dst, const uint32_t *src, int count) {
		int x = 0;
#ifdef ORB_PIXEL_SSE2
		const __m128i lanes = _mm_set1_epi16(short(o));
		for (; x + 4 <= count; x += 4) {
			const __m128i s = o < 255u ? scaleFour(load(src + x), lanes) : load(src + x);
			// The mask has one bit per byte, so the alpha bytes are bits 3, 7, 11 and 15, or
			// 0x8888. Four opaque pixels replace the target outright, four all-zero ones leave it
			// unwritten, and other groups are blended.
			const int opaque = _mm_movemask_epi8(_mm_cmpeq_epi8(s, _mm_set1_epi8(char(0xff))));
			if ((opaque & 0x8888) == 0x8888) {
				store(dst + x, s);
			} else if (_mm_movemask_epi8(_mm_cmpeq_epi32(s, _mm_setzero_si128())) != 0xffff) {
				store(dst + x, overFour(s, load(dst + x)));
			}
		}
#endif
		for (; x < count; ++x) {
			dst[x] = sourceOver(o < 255u ? scalePixel(src[x], o) : src[x], dst[x]);
		}
	});
}

// The factors apply after the blend, so they also scale what the target already held under the
// image, where blendOver's opacity weakens the image alone. Target pixels outside the overlap keep
// their values.
bool blendOverScaled(QImage &target, const QPoint &at, const QImage &image, int colourFactor, int alphaFactor)
{
	const uint32_t c = uint32_t(std::clamp(colourFactor, 0, 255));
	const uint32_t a = uint32_t(std::clamp(alphaFactor, 0, 255));
	const bool scaled = c < 255u || a < 255u;
	return overlap(target, at, image, [c, a, scaled](uint32_t *dst, const uint32_t *src, int count) {
		int x = 0;
#ifdef ORB_PIXEL_SSE2
		const __m128i lanes =
			_mm_setr_epi16(short(c), short(c), short(c), short(a), short(c), short(c), short(c), short(a));
		for (; x + 4 <= count; x += 4) {
			const __m128i s = load(src + x);
			__m128i out;
			if ((_mm_movemask_epi8(_mm_cmpeq_epi8(s, _mm_set1_epi8(char(0xff)))) & 0x8888) == 0x8888) {
				out = s;
			} else if (_mm_movemask_epi8(_mm_cmpeq_epi32(s, _mm_setzero_si128())) == 0xffff) {
				// There is nothing to blend, yet the target still has to go through the scaling
				// below.
				out = load(dst + x);
			} else {
				out = overFour(s, load(dst + x));
			}
			store(dst + x, scaled ? scaleFour(out, lanes) : out);
		}
#endif
		for (; x < count; ++x) {
			const uint32_t p = sourceOver(src[x], dst[x]);
			dst[x] = scaled ? (scalePixel(p, a) & 0xff000000u) | (scalePixel(p, c) & 0xffffffu) : p;
		}
	});
}

bool blendBehind(QImage &target, const QPoint &at, const QImage &image)
{
	return overlap(target, at, image, [](uint32_t *dst, const uint32_t *src, int count) {
		int x = 0;
#ifdef ORB_PIXEL_SSE2
		for (; x + 4 <= count; x += 4) {
			// What is there lies over the image.
			store(dst + x, overFour(load(dst + x), load(src + x)));
		}
#endif
		for (; x < count; ++x) {
			dst[x] = sourceOver(dst[x], src[x]);
		}
	});
}

bool scaleRect(QImage &target, const QRect &rect, int alpha)
{
	const uint32_t m = uint32_t(std::clamp(alpha, 0, 255));
	return scaleChannels(target, rect, m, m);
}

// For alpha 51 the colour factor is 204, so four fifths of the colour remain; 255 leaves black at
// the old opacity.
bool darkenRect(QImage &target, const QRect &rect, int alpha)
{
	// Black atop a pixel: its colour keeps 1 - alpha of itself, its opacity stays.
	return scaleChannels(target, rect, 255u - uint32_t(std::clamp(alpha, 0, 255)), 255u);
}

// False also stands for a format it cannot read; an empty area counts as clear.
bool isClear(const QImage &image, const QRect &rect)
{
	if (!premultiplied(image)) {
		return false;
	}
	const QRect area = rect.intersected(image.rect());
	// A plain loop in the default build (gcc's -O2 vectoriser leaves a
	// reduction of unknown length alone); a build that vectorises it gets
	// the wide registers cleared first, as the SSE loops do.
	clearUpperVectorState();
	for (int y = area.top(); y <= area.bottom(); ++y) {
		const auto *row = reinterpret_cast<const uint32_t *>(image.constScanLine(y)) + area.left();
		// Bits are gathered without a branch per pixel and tested once a row, so the scan ends
		// after the first row that holds something.
		uint32_t any = 0;
		for (int x = 0; x < area.width(); ++x) {
			any |= row[x];
		}
		if (any != 0u) {
			return false;
		}
	}
	return true;
}

} // namespace orb
