/*
 * Takes a fade's alpha byte from Qt's own colour rounding, after clamping the opacity.
 */
#include "ReelPixels.h"

#include <QColor>
#include <QRgba64>

#include <algorithm>

namespace reel {

int fadeAlpha(double alpha)
{
	QColor black(0, 0, 0);
	black.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
	return qAlpha(black.rgba64().premultiplied().toArgb32());
}

} // namespace reel
