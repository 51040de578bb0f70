// Qt's raster painter hands a fill or draw that makes many spans (about 96,
// one a row for an image, a few for an antialiased edge) to its pool threads
// and waits for them. Inside OBS a look paints on the graphics thread, and
// that is a hand-off to other threads, and back, in every frame. Painted in
// bands of a few rows, each clipped to its band, the same draw stays on the
// calling thread and gives the same pixels: a clip changes which pixels are
// painted, never how.
#pragma once

#include <QPainter>
#include <QPaintDevice>
#include <QRect>
#include <QRectF>
#include <QTransform>

#include <algorithm>

namespace orb {

// Rows a band has: an image drawn upright, or a shape whose antialiased edges
// are steep, makes up to three spans a row (two edge pixels and the run
// between), which keeps a band under the painter's threshold of 96. An edge
// that runs nearly level makes a span a pixel along it and needs fewer rows.
inline constexpr int rowBandHeight = 30;

// Calls paint() once for every band of rows of the device that bounds (in the
// painter's coordinates) reaches, with the painter clipped to that band; once,
// unclipped, when it reaches no more rows than one band has.
template<typename Paint>
void paintInRowBands(QPainter &painter, const QRectF &bounds, Paint &&paint, int bandHeight = rowBandHeight)
{
	const QPaintDevice *device = painter.device();
	const QRect rows = painter.deviceTransform().mapRect(bounds).toAlignedRect().intersected(
		device ? QRect(0, 0, device->width(), device->height()) : QRect());
	if (rows.height() <= bandHeight) {
		if (!rows.isEmpty()) {
			paint();
		}
		return;
	}
	for (int y = rows.top(); y <= rows.bottom(); y += bandHeight) {
		painter.save();
		const QTransform world = painter.worldTransform();
		painter.resetTransform();
		painter.setClipRect(QRect(rows.left(), y, rows.width(), std::min(bandHeight, rows.bottom() + 1 - y)),
				    Qt::IntersectClip);
		painter.setWorldTransform(world);
		paint();
		painter.restore();
	}
}

} // namespace orb
