// The result display: the tumble's focus row, its sizes and easing, and the
// focus frame round each die, drawn round the picture's clear middle.
#include "DicePaintParts.h"

#include "orb/RowBands.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <vector>

namespace dice {

QRectF centredSquare(const QPointF &centre, double side)
{
	return QRectF(centre.x() - side / 2.0, centre.y() - side / 2.0, side, side);
}

double popEase(double x)
{
	const double d = x - 1.0;
	return 0.6 + 0.4 * (1.0 + 1.3 * d * d + 2.3 * d * d * d);
}

double focusDieSize(const RollPlan &plan)
{
	const Skin &skin = *plan.skin;
	const double w = plan.stage.size.width();
	const double h = plan.stage.size.height();
	const int n = plan.count;
	const double cx = skin.focusCenterX;
	const double cy = skin.focusCenterY;
	const double gap = skin.focusGap;
	const double bySkin = h * skin.focusSize;
	const double byWidth = 2.0 * w * std::min(cx, 1.0 - cx) / ((n - 1) * gap + n + 0.22);
	const double byHeight = 2.0 * h * std::min(cy, 1.0 - cy) / 1.22;
	return std::min({bySkin, byWidth, byHeight});
}

std::array<QPointF, 3> focusRow(const RollPlan &plan)
{
	const Skin &skin = *plan.skin;
	const double w = plan.stage.size.width();
	const double h = plan.stage.size.height();
	const int n = plan.count;
	const double s = focusDieSize(plan);
	std::array<QPointF, 3> centres{};
	for (int i = 0; i < n && i < 3; ++i) {
		centres[size_t(i)] = QPointF(w * skin.focusCenterX + s * (1.0 + skin.focusGap) * (i - (n - 1) / 2.0),
					     h * skin.focusCenterY);
	}
	return centres;
}

QRect clearInterior(const QImage &image)
{
	if (image.isNull() ||
	    (image.format() != QImage::Format_ARGB32_Premultiplied && image.format() != QImage::Format_ARGB32)) {
		return QRect();
	}
	const int w = image.width();
	const int h = image.height();
	const int cx = w / 2;
	const int cy = h / 2;
	// Per row, the run of clear pixels through the middle column.
	std::vector<int> left(size_t(h), -1);
	std::vector<int> right(size_t(h), -1);
	for (int y = 0; y < h; ++y) {
		const auto *row = reinterpret_cast<const uint32_t *>(image.constScanLine(y));
		if (row[cx] >> 24) {
			continue;
		}
		int l = cx;
		while (l > 0 && !(row[l - 1] >> 24)) {
			--l;
		}
		int r = cx;
		while (r + 1 < w && !(row[r + 1] >> 24)) {
			++r;
		}
		left[size_t(y)] = l;
		right[size_t(y)] = r;
	}
	if (left[size_t(cy)] < 0) {
		return QRect();
	}
	// Every run holds the middle column, so the rows from top to bottom share
	// the run from the largest left to the smallest right.
	QRect best;
	long long bestArea = 0;
	int upperLeft = left[size_t(cy)];
	int upperRight = right[size_t(cy)];
	for (int top = cy; top >= 0 && left[size_t(top)] >= 0; --top) {
		upperLeft = std::max(upperLeft, left[size_t(top)]);
		upperRight = std::min(upperRight, right[size_t(top)]);
		int l = upperLeft;
		int r = upperRight;
		for (int bottom = cy; bottom < h && left[size_t(bottom)] >= 0; ++bottom) {
			l = std::max(l, left[size_t(bottom)]);
			r = std::min(r, right[size_t(bottom)]);
			const long long area = (long long)(r - l + 1) * (bottom - top + 1);
			if (area > bestArea) {
				bestArea = area;
				best = QRect(QPoint(l, top), QPoint(r, bottom));
			}
		}
	}
	return best;
}

const QRect &focusHole(DicePaintCache &cache, const QImage &picture)
{
	if (cache.focusHoleOf != picture.cacheKey()) {
		cache.focusHole = clearInterior(picture);
		cache.focusHoleOf = picture.cacheKey();
	}
	return cache.focusHole;
}

namespace {

// The device pixels inside box whose samples of picture (stretched over box,
// bilinear) read only pixels of hole: a texel's margin for the filter's reach
// and the painter's rounding, and a pixel more.
QRect pixelsReadingOnly(const QRect &hole, const QSize &picture, const QRectF &box)
{
	if (hole.width() <= 4 || hole.height() <= 4) {
		return QRect();
	}
	const double sx = box.width() / picture.width();
	const double sy = box.height() / picture.height();
	const int x0 = int(std::ceil(box.left() + (hole.left() + 2) * sx)) + 1;
	const int y0 = int(std::ceil(box.top() + (hole.top() + 2) * sy)) + 1;
	const int x1 = int(std::floor(box.left() + (hole.right() - 1) * sx)) - 1;
	const int y1 = int(std::floor(box.top() + (hole.bottom() - 1) * sy)) - 1;
	return x0 < x1 && y0 < y1 ? QRect(QPoint(x0, y0), QPoint(x1 - 1, y1 - 1)) : QRect();
}

} // namespace

void drawFocusFrame(QPainter &painter, DicePaintCache &cache, const Skin &skin, const QRectF &box)
{
	const QImage &picture = skin.focusPicture;
	if (!picture.isNull()) {
		const auto draw = [&] { painter.drawImage(box, picture); };
		const QRect middle = cache.plainPainting || !painter.deviceTransform().isIdentity()
					     ? QRect()
					     : pixelsReadingOnly(focusHole(cache, picture), picture.size(), box);
		if (middle.isEmpty()) {
			orb::paintInRowBands(painter, box, draw);
			return;
		}
		// The picture drawn round its clear middle: above it, below it, and
		// beside it on either side.
		const QRect outer = box.toAlignedRect();
		const QRect pieces[] = {
			QRect(QPoint(outer.left(), outer.top()), QPoint(outer.right(), middle.top() - 1)),
			QRect(QPoint(outer.left(), middle.bottom() + 1), QPoint(outer.right(), outer.bottom())),
			QRect(QPoint(outer.left(), middle.top()), QPoint(middle.left() - 1, middle.bottom())),
			QRect(QPoint(middle.right() + 1, middle.top()), QPoint(outer.right(), middle.bottom())),
		};
		for (const QRect &piece : pieces) {
			if (piece.isEmpty()) {
				continue;
			}
			painter.save();
			painter.setClipRect(piece, Qt::IntersectClip);
			orb::paintInRowBands(painter, piece, draw);
			painter.restore();
		}
		return;
	}
	painter.save();
	painter.setBrush(Qt::NoBrush);
	painter.setPen(QPen(QColor(236, 239, 248), 0.026 * box.width(), Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
	const double r = 0.1 * box.width();
	painter.drawRoundedRect(box.adjusted(3, 3, -3, -3), r, r);
	painter.restore();
}

} // namespace dice
