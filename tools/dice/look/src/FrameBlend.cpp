/*
 * Blends and scales premultiplied 32-bit pixels in place with integer arithmetic. The public
 * functions clamp their strength to 0 to 255 and pass a per-pixel rule to overlap() or
 * eachPixel(), which clip to the target and walk its rows. Another pixel format gives false with
 * the target unchanged, while an empty area still gives true.
 */
#include "FrameBlend.h"

#include <algorithm>
#include <cstdint>

namespace dice {

namespace {

// Each 8-bit channel of p times m / 255, rounded like the painter's blending.
inline uint32_t scalePixel(uint32_t p, uint32_t m)
{
	// Two channels share one word, 16 bits each; 255 * 255 plus the rounding terms stays below
	// 65536, so nothing carries over. For 200 times 128: 25600 + 100 + 128 = 25828, and >> 8 gives
	// 100.
	uint32_t rb = (p & 0xff00ffu) * m;
	rb = ((rb + ((rb >> 8) & 0xff00ffu) + 0x800080u) >> 8) & 0xff00ffu;
	uint32_t ag = ((p >> 8) & 0xff00ffu) * m;
	ag = (ag + ((ag >> 8) & 0xff00ffu) + 0x800080u) & 0xff00ff00u;
	return ag | rb;
}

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
	// With at.x() = -3 the area starts at target column 0 and the source at column 3.
	const QRect area = QRect(at, image.size()).intersected(target.rect());
	for (int y = area.top(); y <= area.bottom(); ++y) {
		auto *dst = reinterpret_cast<uint32_t *>(target.scanLine(y)) + area.left();
		const auto *src =
			reinterpret_cast<const uint32_t *>(image.constScanLine(y - at.y())) + (area.left() - at.x());
		f(dst, src, area.width());
	}
	return true;
}

template<typename F>
bool eachPixel(QImage &target, const QRect &rect, F f)
{
	if (!premultiplied(target)) {
		return false;
	}
	const QRect area = rect.intersected(target.rect());
	for (int y = area.top(); y <= area.bottom(); ++y) {
		auto *dst = reinterpret_cast<uint32_t *>(target.scanLine(y)) + area.left();
		for (int x = 0; x < area.width(); ++x) {
			dst[x] = f(dst[x]);
		}
	}
	return true;
}

} // namespace

bool blendOver(QImage &target, const QPoint &at, const QImage &image, int opacity)
{
	const uint32_t o = uint32_t(std::clamp(opacity, 0, 255));
	return overlap(target, at, image, [o](uint32_t *dst, const uint32_t *src, int count) {
		for (int x = 0; x < count; ++x) {
			const uint32_t s = o == 255u ? src[x] : scalePixel(src[x], o);
			const uint32_t a = s >> 24;
			if (a == 255u) {
				dst[x] = s;
			} else if (s != 0u) {
				// The sum cannot carry between channels as long as no colour exceeds its alpha:
				// 128 over 255 gives 128 + 127 = 255.
				dst[x] = s + scalePixel(dst[x], 255u - a);
			}
		}
	});
}

bool blendBehind(QImage &target, const QPoint &at, const QImage &image)
{
	return overlap(target, at, image, [](uint32_t *dst, const uint32_t *src, int count) {
		for (int x = 0; x < count; ++x) {
			const uint32_t a = dst[x] >> 24;
			if (a == 0u) {
				dst[x] = src[x];
			} else if (a < 255u) {
				// The image shows only through what the target leaves uncovered, so opaque pixels
				// stay as they are.
				dst[x] += scalePixel(src[x], 255u - a);
			}
		}
	});
}

bool scaleRect(QImage &target, const QRect &rect, int alpha)
{
	const uint32_t m = uint32_t(std::clamp(alpha, 0, 255));
	return eachPixel(target, rect, [m](uint32_t p) { return scalePixel(p, m); });
}

bool darkenRect(QImage &target, const QRect &rect, int alpha)
{
	// An alpha of 64 keeps 191 / 255 of the colour, turning 200 into 150.
	const uint32_t a = uint32_t(std::clamp(alpha, 0, 255));
	// Black atop p: the colour keeps 1 - a of itself, the opacity stays.
	return eachPixel(target, rect,
			 [a](uint32_t p) { return (p & 0xff000000u) | (scalePixel(p, 255u - a) & 0xffffffu); });
}

} // namespace dice
