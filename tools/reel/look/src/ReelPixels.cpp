#include "ReelPixels.h"

#include <QColor>
#include <QPoint>
#include <QRgba64>

#include <algorithm>
#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define ORB_REEL_PIXELS_SSE2 1
#endif

namespace reel {

namespace {

// Each 8-bit channel of p times a / 255, rounded as the painter's blending
// rounds.
inline std::uint32_t scalePixel(std::uint32_t p, std::uint32_t a)
{
	std::uint32_t rb = (p & 0xff00ffu) * a;
	rb = ((rb + ((rb >> 8) & 0xff00ffu) + 0x800080u) >> 8) & 0xff00ffu;
	std::uint32_t ag = ((p >> 8) & 0xff00ffu) * a;
	ag = (ag + ((ag >> 8) & 0xff00ffu) + 0x800080u) & 0xff00ff00u;
	return ag | rb;
}

#ifdef ORB_REEL_PIXELS_SSE2
// Each 16-bit lane of x (a channel, 0 to 255) times the lane of a / 255,
// rounded as scalePixel() rounds.
inline __m128i scaleLanes(__m128i x, __m128i a)
{
	const __m128i t = _mm_mullo_epi16(x, a);
	return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), _mm_set1_epi16(128)), 8);
}

// Four pixels, each channel times a / 255.
inline __m128i scaleFour(__m128i p, __m128i a)
{
	const __m128i zero = _mm_setzero_si128();
	return _mm_packus_epi16(scaleLanes(_mm_unpacklo_epi8(p, zero), a), scaleLanes(_mm_unpackhi_epi8(p, zero), a));
}

// 255 minus the alpha of each of two pixels (16-bit lanes), spread over its
// four lanes.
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

inline std::uint32_t over(std::uint32_t s, std::uint32_t d)
{
	const std::uint32_t a = s >> 24;
	return a == 255u ? s : s + scalePixel(d, 255u - a);
}

} // namespace

int fadeAlpha(double alpha)
{
	QColor black(0, 0, 0);
	black.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
	return qAlpha(black.rgba64().premultiplied().toArgb32());
}

bool fadeRect(QImage &image, const QRect &rect, int alpha)
{
	if (image.format() != QImage::Format_ARGB32_Premultiplied) {
		return false;
	}
	const QRect area = rect.intersected(image.rect());
	if (area.isEmpty()) {
		return true;
	}
	const std::uint32_t a = std::uint32_t(std::clamp(alpha, 0, 255));
#ifdef ORB_REEL_PIXELS_SSE2
	const __m128i lanes = _mm_set1_epi16(short(a));
	const __m128i zero = _mm_setzero_si128();
#endif
	for (int y = area.top(); y <= area.bottom(); ++y) {
		auto *row = reinterpret_cast<std::uint32_t *>(image.scanLine(y)) + area.left();
		int x = 0;
#ifdef ORB_REEL_PIXELS_SSE2
		for (; x + 4 <= area.width(); x += 4) {
			auto *at = reinterpret_cast<__m128i *>(row + x);
			const __m128i p = _mm_loadu_si128(at);
			const __m128i lo = scaleLanes(_mm_unpacklo_epi8(p, zero), lanes);
			const __m128i hi = scaleLanes(_mm_unpackhi_epi8(p, zero), lanes);
			_mm_storeu_si128(at, _mm_packus_epi16(lo, hi));
		}
#endif
		for (; x < area.width(); ++x) {
			row[x] = scalePixel(row[x], a);
		}
	}
	return true;
}

bool blendOver(QImage &target, const QPoint &at, const QImage &image, int opacity)
{
	if (target.format() != QImage::Format_ARGB32_Premultiplied ||
	    image.format() != QImage::Format_ARGB32_Premultiplied) {
		return false;
	}
	const std::uint32_t o = std::uint32_t(std::clamp(opacity, 0, 255));
	const QRect area = QRect(at, image.size()).intersected(target.rect());
#ifdef ORB_REEL_PIXELS_SSE2
	const __m128i lanes = _mm_set1_epi16(short(o));
#endif
	for (int y = area.top(); y <= area.bottom(); ++y) {
		auto *dst = reinterpret_cast<std::uint32_t *>(target.scanLine(y)) + area.left();
		const auto *src = reinterpret_cast<const std::uint32_t *>(image.constScanLine(y - at.y())) +
				  (area.left() - at.x());
		int x = 0;
#ifdef ORB_REEL_PIXELS_SSE2
		for (; x + 4 <= area.width(); x += 4) {
			const __m128i s = scaleFour(_mm_loadu_si128(reinterpret_cast<const __m128i *>(src + x)), lanes);
			auto *d = reinterpret_cast<__m128i *>(dst + x);
			_mm_storeu_si128(d, overFour(s, _mm_loadu_si128(d)));
		}
#endif
		for (; x < area.width(); ++x) {
			dst[x] = over(scalePixel(src[x], o), dst[x]);
		}
	}
	return true;
}

} // namespace reel
