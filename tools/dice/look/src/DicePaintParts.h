// What the files of the dice painter share besides DicePaint.h: small steps
// that the frame, the die and the result display all take, the forms a face
// texture takes on a cube face, the shadow's sprite and the focus picture's
// clear middle, each kept in the cache.
#pragma once

#include "dice/DicePaint.h"

#include <QColor>
#include <QImage>
#include <QRect>
#include <QRectF>

#include <algorithm>
#include <cmath>

namespace dice {

inline QColor blackAlpha(double fraction)
{
	return QColor(0, 0, 0, int(std::lround(std::clamp(fraction, 0.0, 1.0) * 255.0)));
}

// Everything a frame paints lies inside this rectangle; the full-frame fills
// of the dim and fade steps only change pixels that were painted, so they are
// limited to it. Antialiasing may reach a pixel past a shape's bounds.
inline QRect paintedBounds(const QRectF &r)
{
	return r.toAlignedRect().adjusted(-2, -2, 2, 2);
}

inline QRectF shadowBounds(const DiePose &pose)
{
	const double s = pose.shadowSize;
	return QRectF(pose.shadowCentre.x() - 0.62 * s, pose.shadowCentre.y() - 0.27 * s, 1.24 * s, 0.54 * s);
}

// The forms of a face texture (DiceFaceForms.cpp).

// texture darkened as black of alpha level / 255 painted over it would darken
// it, kept in slot until the texture or the level changes.
const QImage &shadedTexture(ShadedTexture &slot, const QImage &texture, int level);
// texture at half its side, each texel the rounded mean of a 2 x 2 block,
// kept in slot until the texture changes; a null image when it cannot be made.
const QImage &halfTexture(HalfTexture &slot, const QImage &texture);
// Whether every pixel of texture is opaque, remembered for the texture last asked about.
bool textureOpaque(OpaqueTexture &slot, const QImage &texture);
// texture with a border repeating its edges (borderedTexture), kept in slot
// until the texture changes.
const QImage &borderedCopy(HalfTexture &slot, const QImage &texture);

// The shadow's radial gradient as a sprite, for the skin's shadow colour and
// strength (DiceDie.cpp).
const QImage &shadowSprite(DicePaintCache &cache, const Skin &skin);

// clearInterior(picture), kept until the picture changes (DiceFocus.cpp).
const QRect &focusHole(DicePaintCache &cache, const QImage &picture);

} // namespace dice
