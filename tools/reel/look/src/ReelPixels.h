// Direct pixel loops on premultiplied ARGB32 images for steps of every frame
// that Qt's painter does slowly: its DestinationIn fill runs one pixel at a
// time and hands fills of more than a few rows to a pool thread, a hand-off
// per frame. The renderer test holds each to the painter's own result.
#pragma once

#include <QImage>
#include <QRect>

namespace reel {

// The alpha byte that a fill with black at opacity alpha (0 to 1) uses.
int fadeAlpha(double alpha);

// Every pixel of rect (cut to the image) scaled by alpha / 255, exactly as
// a DestinationIn fill with black of that alpha byte does. Returns false,
// changing nothing, for an image of another format.
bool fadeRect(QImage &image, const QRect &rect, int alpha);

} // namespace reel
