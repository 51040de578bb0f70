// What an SVG skin picture will cost to draw, judged by what Qt's SVG renderer
// asks a painter to draw: the document is parsed by Qt and painted into a
// device that only counts (SvgCountingDevice), so no way of writing a number,
// a transform or an omitted attribute changes the count without changing the
// drawing.
//
// Qt draws a translucent group of several shapes into a layer (an image) of
// its own and blends that in, and what it draws into the layer never reaches
// the device. So a document with translucent elements is counted with their
// opacity switched off, where every shape reaches the device, and each layer
// it may make is counted besides, as large as Qt can make it.
#include "SvgDrawCost.h"

#include "SvgCountingDevice.h"
#include "SvgTextBounds.h"

#include "orb/SkinFiles.h"

#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <limits>

namespace orb {

namespace {

constexpr double kLayerBytesPerPixel = 4;
// The layers one nesting holds at once: more is refused.
constexpr double kMaxLayerBytes = 128.0 * 1024 * 1024;

constexpr double refused = std::numeric_limits<double>::infinity();

double paintCount(QSvgRenderer &renderer, QSize target, bool antialias, bool translucent, QRectF *drawn)
{
	SvgCountingDevice device(target, translucent);
	QPainter painter(&device);
	if (antialias) {
		painter.setRenderHint(QPainter::Antialiasing, true);
	}
	renderer.render(&painter);
	painter.end();
	*drawn = device.engine().drawnBounds();
	return device.engine().cost();
}

// The most pixels one layer can have: it maps the bounds of its group, whose
// drawing lies within drawn, onto the canvas, turned or sheared (so up to the
// square of drawn's sides together); Qt makes none beyond its allocation
// limit.
double layerPixels(const QRectF &drawn)
{
	const double side = drawn.isValid() ? drawn.width() + drawn.height() : 0;
	const double pixels = side * side;
	const qint64 limitMiB = QImageReader::allocationLimit();
	return limitMiB > 0 ? std::min(pixels, double(limitMiB) * 1024 * 1024 / kLayerBytesPerPixel) : pixels;
}

} // namespace

double countSvgDrawCost(const QByteArray &bytes, const SvgTextShape &shape, QSvgRenderer &renderer, QSize target,
			bool antialias)
{
	if (!shape.bounded || target.isEmpty()) {
		return refused;
	}
	QRectF drawn;
	if (shape.opacityNames.empty()) {
		return paintCount(renderer, target, antialias, false, &drawn);
	}
	// A layer's shapes cost what they cost on the canvas, blended, as those
	// drawn straight with an opacity are.
	QByteArray opaque = bytes;
	for (qsizetype at : shape.opacityNames) {
		opaque[at + 6] = 'x';
	}
	QSvgRenderer opaqueRenderer(opaque);
	if (!opaqueRenderer.isValid()) {
		return refused;
	}
	const double shapes = paintCount(opaqueRenderer, target, antialias, true, &drawn);
	const double layer = layerPixels(drawn);
	if (shape.layerDepth * layer * kLayerBytesPerPixel > kMaxLayerBytes) {
		return refused;
	}
	return shapes + shape.layers * layer * svgLayerPixelCost;
}

QSize svgCanvasSize(const QSvgRenderer &renderer, int maxSide)
{
	return renderer.defaultSize().scaled(maxSide, maxSide, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

double svgDrawCost(const QByteArray &bytes, int maxSide, const SvgRules &rules)
{
	if (maxSide < 1) {
		return refused;
	}
	const SvgTextShape shape = readSvgTextShape(bytes);
	if (!shape.bounded || !isSafeSvg(bytes)) {
		return refused;
	}
	QSvgRenderer renderer(bytes);
	if (!renderer.isValid()) {
		return refused;
	}
	return countSvgDrawCost(bytes, shape, renderer, svgCanvasSize(renderer, maxSide), rules.antialias);
}

bool isAffordableSvg(const QByteArray &bytes, int maxSide, const SvgRules &rules)
{
	return svgDrawCost(bytes, maxSide, rules) <= svgMaxDrawCost;
}

} // namespace orb
