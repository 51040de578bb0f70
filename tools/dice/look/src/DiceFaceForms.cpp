// The forms a face texture takes on a cube face: shaded, at half size, with
// a repeating border, and whether it has clear texels.
#include "DicePaintParts.h"

#include "TexturedPolygon.h"

#include "orb/PixelMath.h"

#include <algorithm>
#include <cstdint>

namespace dice {

// The result is either the caller's own texture, with the slot left alone, or the slot's image,
// whose pixels the next call with another texture or level overwrites.
const QImage &shadedTexture(ShadedTexture &slot, const QImage &texture, int level)
{
	if (level <= 0 || texture.format() != QImage::Format_ARGB32_Premultiplied) {
		return texture;
	}
	const qint64 key = texture.cacheKey();
	if (slot.sourceKey == key && slot.level == level && !slot.image.isNull()) {
		return slot.image;
	}
	// The old buffer is reused only while no one else shares it: scanLine would otherwise detach,
	// copying pixels that are about to be overwritten.
	if (slot.image.size() != texture.size() || slot.image.format() != texture.format() ||
	    !slot.image.isDetached()) {
		slot.image = QImage(texture.size(), QImage::Format_ARGB32_Premultiplied);
	}
	// The slot matches no texture until its pixels are complete.
	slot.sourceKey = 0;
	if (slot.image.isNull()) {
		return slot.image;
	}
	const uint32_t shade = uint32_t(std::min(level, 255));
	const int w = texture.width();
	for (int y = 0; y < texture.height(); ++y) {
		const auto *src = reinterpret_cast<const uint32_t *>(texture.constScanLine(y));
		auto *dst = reinterpret_cast<uint32_t *>(slot.image.scanLine(y));
		for (int x = 0; x < w; ++x) {
			dst[x] = orb::shadePixel(src[x], shade);
		}
	}
	slot.sourceKey = key;
	slot.level = level;
	return slot.image;
}

const QImage &halfTexture(HalfTexture &slot, const QImage &texture)
{
	const qint64 key = texture.cacheKey();
	if (slot.sourceKey == key) {
		return slot.image;
	}
	slot.image = QImage();
	// Stored ahead of the checks, so a texture that can't be halved is remembered as a null image
	// and not tried again; drawCubeFaces then keeps the full one.
	slot.sourceKey = key;
	// An odd last column or row is dropped: a width of 5 gives 2, read from columns 0 to 3.
	const int w = texture.width() / 2;
	const int h = texture.height() / 2;
	if (texture.format() != QImage::Format_ARGB32_Premultiplied || w < 2 || h < 2) {
		return slot.image;
	}
	QImage half(w, h, QImage::Format_ARGB32_Premultiplied);
	if (half.isNull()) {
		return slot.image;
	}
	for (int y = 0; y < h; ++y) {
		const auto *a = reinterpret_cast<const uint32_t *>(texture.constScanLine(2 * y));
		const auto *b = reinterpret_cast<const uint32_t *>(texture.constScanLine(2 * y + 1));
		auto *dst = reinterpret_cast<uint32_t *>(half.scanLine(y));
		for (int x = 0; x < w; ++x) {
			const uint32_t p[4] = {a[2 * x], a[2 * x + 1], b[2 * x], b[2 * x + 1]};
			uint32_t out = 0;
			for (int shift = 0; shift < 32; shift += 8) {
				// Starting at 2 rounds to nearest: 10, 10, 11, 11 sum to 44 and give 11. Four
				// times 255 gives 1022, still 255 after the shift, so no channel spills into the
				// next.
				uint32_t sum = 2;
				for (uint32_t q : p) {
					sum += (q >> shift) & 0xffu;
				}
				out |= (sum >> 2) << shift;
			}
			dst[x] = out;
		}
	}
	slot.image = half;
	return slot.image;
}

bool textureOpaque(OpaqueTexture &slot, const QImage &texture)
{
	const qint64 key = texture.cacheKey();
	if (slot.sourceKey == key) {
		return slot.opaque;
	}
	bool opaque = texture.format() == QImage::Format_ARGB32_Premultiplied;
	const int w = texture.width();
	for (int y = 0; opaque && y < texture.height(); ++y) {
		const auto *row = reinterpret_cast<const uint32_t *>(texture.constScanLine(y));
		// An alpha bit survives only if every pixel in the row has it, so a single alpha of 254
		// fails the row and ends the scan.
		uint32_t all = 0xff000000u;
		for (int x = 0; x < w; ++x) {
			all &= row[x];
		}
		opaque = (all & 0xff000000u) == 0xff000000u;
	}
	slot.sourceKey = key;
	slot.opaque = opaque;
	return opaque;
}

// Full and half textures need separate slots, or each would evict the other's copy.
const QImage &borderedCopy(HalfTexture &slot, const QImage &texture)
{
	if (slot.sourceKey != texture.cacheKey()) {
		slot.image = borderedTexture(texture);
		slot.sourceKey = texture.cacheKey();
	}
	return slot.image;
}

} // namespace dice
