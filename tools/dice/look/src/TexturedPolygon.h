// Filling a convex polygon of a frame with a texture in perspective, for the
// die faces: one pass that samples, antialiases and composes each pixel once.
#pragma once

#include <QImage>
#include <QPolygonF>
#include <QTransform>

namespace dice {

// Fills the convex polygon (frame pixels) of target with texture mapped onto
// the frame by textureToFrame, bilinear filtered with the texture's edge
// pixels repeated outwards, darkened as by black of alpha shade / 255 painted
// over it, composed SourceOver. Edge pixels are covered by
// the polygon's exact width on four rows of samples per pixel row. Returns
// false, painting nothing, when either image is not premultiplied ARGB32 or
// the mapping cannot be inverted.
// bordered, when given, is borderedTexture(texture): with it the pixels along
// the face's edges are sampled the fast way too.
// width picks the inside loop: the widest this processor has, or SSE2's
// (tests hold the two to the same pixels).
enum class FillWidth { Widest, Sse2 };
bool fillTexturedConvex(QImage &target, const QPolygonF &polygon, const QImage &texture, const QImage *bordered,
			const QTransform &textureToFrame, int shade, FillWidth fillWidth = FillWidth::Widest);

// Whether FillWidth::Widest is the AVX2 loop here.
bool fillHasAvx2();

// texture with a one-texel border that repeats its edge texels; null for any
// format but premultiplied ARGB32.
QImage borderedTexture(const QImage &texture);

} // namespace dice
