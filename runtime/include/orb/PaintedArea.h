// Where a frame holds pixels: the box a look painted into a frame, and the
// part of the frame that a tool's source texture holds. Outside the painted
// box every pixel is 0 (transparent, premultiplied), which the source's
// blending leaves as the scene was, so only the box needs to reach the
// graphics card.
#pragma once

#include <QImage>
#include <QRect>
#include <QSize>

namespace orb {

// The smallest rectangle that holds every pixel of the premultiplied ARGB32
// image that is not 0 in all four channels; an empty rectangle when there is
// none (or the image is null or of another format).
QRect paintedBox(const QImage &image);

// The part of a frame of the given size to upload for a painted box: the box
// with a clear margin on every side (so a scaled draw filters its edges
// against transparent pixels, as it would with the whole frame), its size
// rounded up to whole steps so that a moving box rarely needs a new texture,
// and moved, where it would stick out, to lie inside the frame. Empty for an
// empty box.
QRect uploadArea(QRect box, QSize frame);

} // namespace orb
