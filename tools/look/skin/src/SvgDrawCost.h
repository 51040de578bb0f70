// The draw count behind svgDrawCost, for the loader that has parsed the
// document already.
#pragma once

#include <QByteArray>
#include <QSize>

class QSvgRenderer;

namespace orb {

struct SvgTextShape;

// What drawing the parsed document at target costs, in estimated
// nanoseconds; infinite when it must not be drawn at all.
double countSvgDrawCost(const QByteArray &bytes, const SvgTextShape &shape, QSvgRenderer &renderer, QSize target,
			bool antialias);

// The size the loader draws the document at: its default size fitted to
// maxSide x maxSide, at least 1 x 1.
QSize svgCanvasSize(const QSvgRenderer &renderer, int maxSide);

} // namespace orb
