// What an SVG skin picture will cost to draw, judged by what Qt's SVG renderer
// asks a painter to draw: the document is parsed by Qt and painted into a
// device that only counts (SvgCountingDevice), so no way of writing a number,
// a transform or an omitted attribute changes the count without changing the
// drawing.
//
// Qt draws a translucent group of several shapes into a layer of its own and
// blends that in; the counting device sees the layer, not what was drawn into
// it. So a document with translucent elements is counted once more with their
// opacity switched off (every shape then reaches the device), and layers
// inside layers, which neither count sees, are counted as large as the
// largest layer seen.
#include "SvgDrawCost.h"

#include "SvgCountingDevice.h"
#include "SvgTextBounds.h"

#include "orb/SkinFiles.h"

#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <limits>

namespace orb {

namespace {

constexpr double kLayerPixelCost = 2.0; // as SvgCostEngine's
constexpr double kLayerBytesPerPixel = 4;
// Layers held at once (one per level of nesting) beyond this many bytes are
// refused: an oversized group asks for up to Qt's allocation limit per level.
constexpr double kMaxLayerBytes = 256.0 * 1024 * 1024;

constexpr double refused = std::numeric_limits<double>::infinity();

struct Count {
	double cost = 0;
	int layers = 0;
	double largestLayer = 0;
};

Count paintCount(QSvgRenderer &renderer, QSize target, bool antialias)
{
	SvgCountingDevice device(target);
	QPainter painter(&device);
	if (antialias) {
		painter.setRenderHint(QPainter::Antialiasing, true);
	}
	renderer.render(&painter);
	painter.end();
	return {device.engine().cost(), device.engine().layers(), device.engine().largestLayerPixels()};
}

} // namespace

double countSvgDrawCost(const QByteArray &bytes, const SvgTextShape &shape, QSvgRenderer &renderer, QSize target,
			bool antialias)
{
	if (!shape.bounded || target.isEmpty()) {
		return refused;
	}
	const Count seen = paintCount(renderer, target, antialias);
	if (seen.layers == 0) {
		return seen.cost;
	}
	// The same document without opacity: each shape drawn into a layer now
	// reaches the device, where it costs what it cost in the layer.
	QByteArray opaque = bytes;
	for (qsizetype at : shape.opacityNames) {
		opaque[at + 6] = 'x';
	}
	QSvgRenderer opaqueRenderer(opaque);
	if (!opaqueRenderer.isValid()) {
		return refused;
	}
	const Count inside = paintCount(opaqueRenderer, target, antialias);
	// Layers inside layers: no larger than the layer around them, which may
	// be turned on the canvas (twice the pixels at most).
	const double hidden = 2 * seen.largestLayer;
	const double held =
		(seen.largestLayer + std::max(0, shape.translucentDepth - 1) * hidden) * kLayerBytesPerPixel;
	if (held > kMaxLayerBytes) {
		return refused;
	}
	return seen.cost + inside.cost + shape.nestedTranslucent * hidden * kLayerPixelCost;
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
