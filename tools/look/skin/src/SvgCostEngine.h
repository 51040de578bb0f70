// A paint engine that draws nothing: it adds up what Qt's raster engine would
// spend on each primitive it is handed, with the primitive's real pen, brush,
// transform and opacity, on a canvas of a given size.
#pragma once

#include <QBrush>
#include <QPaintEngine>
#include <QPen>
#include <QRectF>
#include <QSizeF>
#include <QTransform>

#include <vector>

namespace orb {

// Nanoseconds a pixel of a translucent group's layer costs: made, cleared and
// blended.
inline constexpr double svgLayerPixelCost = 1.5;

class SvgCostEngine final : public QPaintEngine {
public:
	// translucent: count every pixel as blended, for a document whose
	// opacities were switched off to count inside its layers.
	SvgCostEngine(QSize canvas, bool translucent);

	// Estimated nanoseconds on one core, so far.
	double cost() const { return m_cost; }
	// Where everything drawn so far lies on the canvas's plane, beyond the
	// canvas too (a layer Qt makes for a group is as large as the group).
	QRectF drawnBounds() const { return m_drawn; }

	bool begin(QPaintDevice *device) override;
	bool end() override;
	void updateState(const QPaintEngineState &state) override;
	Type type() const override { return User; }

	void drawPath(const QPainterPath &path) override;
	void drawRects(const QRect *rects, int count) override;
	void drawRects(const QRectF *rects, int count) override;
	void drawLines(const QLine *lines, int count) override;
	void drawLines(const QLineF *lines, int count) override;
	void drawEllipse(const QRectF &rect) override;
	void drawEllipse(const QRect &rect) override;
	void drawPolygon(const QPointF *points, int count, PolygonDrawMode mode) override;
	void drawPolygon(const QPoint *points, int count, PolygonDrawMode mode) override;
	void drawPoints(const QPointF *points, int count) override;
	void drawPoints(const QPoint *points, int count) override;
	void drawPixmap(const QRectF &target, const QPixmap &pixmap, const QRectF &source) override;
	void drawImage(const QRectF &target, const QImage &image, const QRectF &source,
		       Qt::ImageConversionFlags flags) override;
	void drawTiledPixmap(const QRectF &target, const QPixmap &pixmap, const QPointF &offset) override;
	void drawTextItem(const QPointF &origin, const QTextItem &item) override;

private:
	void shape(const QPainterPath &path, bool fill, bool stroke);
	void picture(const QRectF &target);

	QSize m_canvas;
	QPen m_pen;
	QBrush m_brush;
	QTransform m_transform;
	double m_opacity = 1;
	bool m_translucent;
	double m_cost = 0;
	QRectF m_drawn;
	// Edges starting (+1) and ending (-1) on each canvas row, reused.
	std::vector<int> m_rowEdges;
};

} // namespace orb
