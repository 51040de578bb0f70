// The weights are nanoseconds fitted to Qt 6.8's raster engine on one core,
// drawing the shipped skins' pictures and documents made costly on purpose
// (long paths, dense dashes with round caps, wide pens, translucent layers)
// at 384 to 2048 px, with and without antialiasing. They are rounded up: the
// count came out at 1.0 to 2.3 times the real drawing time for the costly
// documents, and at 1.5 to 20 times for the shipped pictures, whose time is
// mostly plain fills. Coordinates that overflow stay doubles and are clamped
// before they become integers.
#include "SvgCostEngine.h"

#include <QList>
#include <QPainterPath>
#include <QRectF>

#include <algorithm>
#include <cmath>

namespace orb {

namespace {

constexpr double kPrimitiveCost = 2000;  // state set-up and the call itself
constexpr double kElementCost = 150;     // one element of a path, read and mapped
constexpr double kCurveCost = 600;       // flattening one curve
constexpr double kFillRowCost = 60;      // a row the fill covers
constexpr double kEdgeRowCost = 12;      // an edge crossing one row
constexpr double kCrossingCost = 0.04;   // per pixel of width and squared crossings of a row
constexpr double kSolidPixelCost = 0.5;  // an opaque solid pixel
constexpr double kBlendPixelCost = 1.2;  // a translucent one, on top
constexpr double kLinearPixelCost = 1.0; // a linear gradient's pixel
constexpr double kRadialPixelCost = 3.0; // a radial or conical gradient's pixel
constexpr double kThinPixelCost = 3.0;   // one pixel along a thin line
constexpr double kPieceCost = 1500;      // one stroked piece (a dash, a subpath): its caps and outline
constexpr double kPieceEdgeCost = 25;    // per pixel of a piece's width: its ends' outline
constexpr double kRoundCost = 800;       // a round cap or join, flattened
// A dash, per pixel of the canvas's width, and per pixel of pen width besides.
constexpr double kDashSweepCost = 45;
constexpr double kDashWidthSweepCost = 6;
constexpr double kPicturePixelCost = 2.0; // a picture drawn

bool finitePoint(const QPointF &p)
{
	return std::isfinite(p.x()) && std::isfinite(p.y());
}

// A coordinate as a row of [0, rows], whatever its size.
int rowOf(double y, int rows)
{
	if (!(y > 0)) {
		return 0;
	}
	if (y >= rows) {
		return rows;
	}
	return int(y);
}

double scaleOf(const QTransform &t)
{
	return std::max(std::hypot(t.m11(), t.m12()), std::hypot(t.m21(), t.m22()));
}

// What a path is once mapped onto the canvas.
struct Outline {
	double elements = 0;
	double curves = 0;
	double legs = 0;
	double pieces = 0; // subpaths
	double length = 0; // along the legs (a curve's control polygon bounds it)
	QRectF bounds;     // of the finite points
	double edgeRows = 0;
	double squaredCrossings = 0;
};

} // namespace

SvgCostEngine::SvgCostEngine(QSize canvas, bool translucent)
    : QPaintEngine(AllFeatures), m_canvas(canvas.expandedTo(QSize(1, 1))), m_translucent(translucent)
{}

bool SvgCostEngine::begin(QPaintDevice *)
{
	return true;
}

bool SvgCostEngine::end()
{
	return true;
}

void SvgCostEngine::updateState(const QPaintEngineState &state)
{
	const DirtyFlags flags = state.state();
	if (flags & DirtyPen) {
		m_pen = state.pen();
	}
	if (flags & DirtyBrush) {
		m_brush = state.brush();
	}
	if (flags & DirtyTransform) {
		m_transform = state.transform();
	}
	if (flags & DirtyOpacity) {
		m_opacity = state.opacity();
	}
}

void SvgCostEngine::drawPath(const QPainterPath &path)
{
	shape(path, true, true);
}

void SvgCostEngine::drawRects(const QRectF *rects, int count)
{
	for (int i = 0; i < count; ++i) {
		QPainterPath path;
		path.addRect(rects[i]);
		shape(path, true, true);
	}
}

void SvgCostEngine::drawRects(const QRect *rects, int count)
{
	for (int i = 0; i < count; ++i) {
		const QRectF r(rects[i]);
		drawRects(&r, 1);
	}
}

void SvgCostEngine::drawLines(const QLineF *lines, int count)
{
	for (int i = 0; i < count; ++i) {
		QPainterPath path(lines[i].p1());
		path.lineTo(lines[i].p2());
		shape(path, false, true);
	}
}

void SvgCostEngine::drawLines(const QLine *lines, int count)
{
	for (int i = 0; i < count; ++i) {
		const QLineF l(lines[i]);
		drawLines(&l, 1);
	}
}

void SvgCostEngine::drawEllipse(const QRectF &rect)
{
	QPainterPath path;
	path.addEllipse(rect);
	shape(path, true, true);
}

void SvgCostEngine::drawEllipse(const QRect &rect)
{
	drawEllipse(QRectF(rect));
}

void SvgCostEngine::drawPolygon(const QPointF *points, int count, PolygonDrawMode mode)
{
	if (count <= 0) {
		return;
	}
	QPainterPath path(points[0]);
	for (int i = 1; i < count; ++i) {
		path.lineTo(points[i]);
	}
	if (mode != PolylineMode) {
		path.closeSubpath();
	}
	shape(path, mode != PolylineMode, true);
}

void SvgCostEngine::drawPolygon(const QPoint *points, int count, PolygonDrawMode mode)
{
	QList<QPointF> exact;
	exact.reserve(std::max(count, 0));
	for (int i = 0; i < count; ++i) {
		exact.append(points[i]);
	}
	drawPolygon(exact.constData(), count, mode);
}

void SvgCostEngine::drawPoints(const QPointF *points, int count)
{
	for (int i = 0; i < count; ++i) {
		QPainterPath path(points[i]);
		path.lineTo(points[i]);
		shape(path, false, true);
	}
}

void SvgCostEngine::drawPoints(const QPoint *points, int count)
{
	for (int i = 0; i < count; ++i) {
		const QPointF p(points[i]);
		drawPoints(&p, 1);
	}
}

void SvgCostEngine::drawPixmap(const QRectF &target, const QPixmap &, const QRectF &)
{
	picture(target);
}

void SvgCostEngine::drawImage(const QRectF &target, const QImage &image, const QRectF &, Qt::ImageConversionFlags)
{
	// A translucent group's layer (the allow-list has no pictures), made and
	// cleared whole.
	m_cost += double(image.width()) * double(image.height()) * svgLayerPixelCost;
	picture(target);
}

void SvgCostEngine::drawTiledPixmap(const QRectF &target, const QPixmap &, const QPointF &)
{
	picture(target);
}

void SvgCostEngine::drawTextItem(const QPointF &, const QTextItem &)
{
	m_cost += kPrimitiveCost;
}

void SvgCostEngine::picture(const QRectF &target)
{
	const QRectF area = m_transform.mapRect(target) & QRectF(QPointF(), QSizeF(m_canvas));
	m_cost += kPrimitiveCost;
	if (area.isValid()) {
		m_cost += area.width() * area.height() * kPicturePixelCost;
	}
}

void SvgCostEngine::shape(const QPainterPath &path, bool fill, bool stroke)
{
	m_cost += kPrimitiveCost;
	const bool fills = fill && m_brush.style() != Qt::NoBrush;
	const bool strokes = stroke && m_pen.style() != Qt::NoPen && m_pen.brush().style() != Qt::NoBrush;
	if (!fills && !strokes) {
		return;
	}

	// The path on the canvas, with the edges crossing each row.
	const int rows = m_canvas.height();
	m_rowEdges.resize(size_t(rows) + 1, 0);
	int firstRow = rows;
	int lastRow = 0;
	Outline o;
	o.elements = path.elementCount();
	QPointF last;
	for (int i = 0; i < path.elementCount(); ++i) {
		const QPainterPath::Element &e = path.elementAt(i);
		const QPointF p = m_transform.map(QPointF(e.x, e.y));
		if (e.type == QPainterPath::MoveToElement) {
			// Every subpath is stroked on its own, with its own ends, even one
			// of no length (a round-capped one paints a disc).
			o.pieces += 1;
		} else {
			if (e.type == QPainterPath::CurveToElement) {
				o.curves += 1;
			}
			o.legs += 1;
			if (finitePoint(p) && finitePoint(last)) {
				o.length += std::hypot(p.x() - last.x(), p.y() - last.y());
				const int r0 = rowOf(std::floor(std::min(p.y(), last.y())), rows);
				const int r1 = rowOf(std::ceil(std::max(p.y(), last.y())), rows);
				if (r1 > r0) {
					m_rowEdges[size_t(r0)] += 1;
					m_rowEdges[size_t(r1)] -= 1;
					o.edgeRows += r1 - r0;
					firstRow = std::min(firstRow, r0);
					lastRow = std::max(lastRow, r1);
				}
			}
		}
		if (finitePoint(p)) {
			o.bounds |= QRectF(p, QSizeF(1e-9, 1e-9));
		}
		last = p;
	}
	// Only the rows the path reaches, left all zero again for the next.
	double crossing = 0;
	for (int r = firstRow; r <= lastRow; ++r) {
		crossing += m_rowEdges[size_t(r)];
		o.squaredCrossings += crossing * crossing;
		m_rowEdges[size_t(r)] = 0;
	}
	m_cost += o.elements * kElementCost + o.curves * kCurveCost;

	// How wide the pen is on the canvas; a zero width is a cosmetic pixel.
	double width = m_pen.widthF();
	const bool cosmetic = m_pen.isCosmetic() || width <= 0;
	if (width <= 0) {
		width = 1;
	}
	const double scale = scaleOf(m_transform);
	const double deviceWidth = cosmetic ? width : width * scale;
	QRectF covered = o.bounds;
	if (strokes) {
		const double half = std::isfinite(deviceWidth) ? deviceWidth / 2 + 1 : 1e300;
		covered.adjust(-half, -half, half, half);
	}
	m_drawn |= covered;
	const QRectF area = covered & QRectF(QPointF(), QSizeF(m_canvas));
	const double pixels = area.isValid() ? area.width() * area.height() : 0;
	const double areaRows = area.isValid() ? area.height() : 0;
	const double areaWidth = area.isValid() ? area.width() : 0;

	const auto paint = [&](const QBrush &brush, double passes) {
		double perPixel = kSolidPixelCost;
		switch (brush.style()) {
		case Qt::LinearGradientPattern:
			perPixel = kLinearPixelCost + kBlendPixelCost;
			break;
		case Qt::RadialGradientPattern:
		case Qt::ConicalGradientPattern:
			perPixel = kRadialPixelCost + kBlendPixelCost;
			break;
		case Qt::SolidPattern:
			if (brush.color().alpha() < 255 || m_opacity < 1 || m_translucent) {
				perPixel += kBlendPixelCost;
			}
			break;
		default:
			perPixel += kBlendPixelCost;
			break;
		}
		m_cost += pixels * perPixel + areaRows * kFillRowCost +
			  passes * (o.edgeRows * kEdgeRowCost + areaWidth * o.squaredCrossings * kCrossingCost);
	};
	if (fills) {
		paint(m_brush, 1);
	}
	if (!strokes) {
		return;
	}

	// Dashes: the pattern is in pen widths, each dash a piece of its own
	// whose outline Qt's rasterizer sweeps across the canvas's width.
	double dashes = 0;
	const QList<qreal> pattern = m_pen.style() == Qt::SolidLine ? QList<qreal>() : m_pen.dashPattern();
	if (!pattern.isEmpty()) {
		double period = 0;
		for (qreal d : pattern) {
			period += std::abs(d);
		}
		const double devicePeriod = std::max(period * (cosmetic ? width : width * scale), 1e-3);
		dashes = o.length / devicePeriod * double(pattern.size()) / 2;
	}
	const double pieces = o.pieces + dashes;
	if (deviceWidth <= 1 && cosmetic) {
		// A cosmetic line is walked pixel by pixel.
		m_cost += o.length * kThinPixelCost + pieces * kPieceCost;
		return;
	}
	const double largest = 4.0 * std::max(m_canvas.width(), rows);
	const double w = std::isfinite(deviceWidth) ? std::min(deviceWidth, largest) : largest;
	const double rounds =
		(m_pen.capStyle() == Qt::RoundCap ? 2 * pieces : 0) + (m_pen.joinStyle() == Qt::RoundJoin ? o.legs : 0);
	m_cost += pieces * (kPieceCost + kPieceEdgeCost * w) + rounds * kRoundCost + o.legs * kElementCost * 2 +
		  dashes * m_canvas.width() * (kDashSweepCost + kDashWidthSweepCost * std::max(w, 1.0));
	// The outline runs along both sides of every leg: twice the crossings.
	paint(m_pen.brush(), 4);
}

} // namespace orb
