// Direct pixel loops on premultiplied ARGB32 images for steps of every frame
// that Qt's painter does slowly: its DestinationIn fill runs one pixel at a
// time and hands fills of more than a few rows to a pool thread, a hand-off
// per frame. The paint reference test holds each to the painter's result.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>

namespace reel {

// The alpha byte that a fill with black at opacity alpha (0 to 1) uses.
int fadeAlpha(double alpha);

// Every pixel of rect (cut to the image) scaled by alpha / 255, exactly as
// a DestinationIn fill with black of that alpha byte does. Returns false,
// changing nothing, for an image of another format.
bool fadeRect(QImage &image, const QRect &rect, int alpha);

// image drawn at at (cut to the target) with SourceOver, its pixels scaled by
// opacity (0 to 255) first. Returns false, changing nothing, when an image is
// of another format.
bool blendOver(QImage &target, const QPoint &at, const QImage &image, int opacity);

} // namespace reel
