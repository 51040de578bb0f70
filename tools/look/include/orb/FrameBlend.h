// Whole-image and rectangle compositing on premultiplied ARGB32 frames, for
// the looks' layers, dims and fades. Qt's painter does the same
// but hands fills of more than a few rows to a thread of its own, a hand-off
// per fill that costs more than the fill of a layer this size. Each returns
// false, changing nothing, when an image is of another format; the caller then
// uses the painter. The looks' reference tests hold them to the painter.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>

namespace orb {

// image drawn at at with SourceOver, its pixels scaled by opacity (0 to 255).
bool blendOver(QImage &target, const QPoint &at, const QImage &image, int opacity);
// image drawn at at with SourceOver, then every pixel of that area scaled:
// its colour by colourFactor / 255 and its opacity by alphaFactor / 255 (the
// darkenRect or scaleRect that follows, in the same pass).
bool blendOverScaled(QImage &target, const QPoint &at, const QImage &image, int colourFactor, int alphaFactor);
// image drawn at at with DestinationOver: behind what is there.
bool blendBehind(QImage &target, const QPoint &at, const QImage &image);
// DestinationIn with black of the given alpha: every pixel scaled by it.
bool scaleRect(QImage &target, const QRect &rect, int alpha);
// SourceAtop with black of the given alpha: painted pixels darkened, their
// opacity kept.
bool darkenRect(QImage &target, const QRect &rect, int alpha);
// Whether every pixel of rect in image is transparent; false for another format.
bool isClear(const QImage &image, const QRect &rect);

} // namespace orb
