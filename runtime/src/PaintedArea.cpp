#include "orb/PaintedArea.h"

#include <algorithm>
#include <cstdint>

namespace orb {

namespace {

// Clear pixels around the painted box; wider than the reach of the scale
// filters OBS draws a scaled source with.
constexpr int kMargin = 4;
// Texture sizes come in steps of this many pixels.
constexpr int kStep = 64;

// Every pixel of row from x0 up to x1 (exclusive) is 0. One OR over the row,
// which the compiler turns into wide loads.
bool clear(const std::uint32_t *row, int x0, int x1)
{
	std::uint32_t any = 0;
	for (int x = x0; x < x1; ++x) {
		any |= row[x];
	}
	return any == 0;
}

const std::uint32_t *rowOf(const QImage &image, int y)
{
	return reinterpret_cast<const std::uint32_t *>(image.constScanLine(y));
}

// The margin and step applied along one axis: start and length inside [0, limit).
void fit(int from, int length, int limit, int &start, int &size)
{
	const int wanted = length + 2 * kMargin;
	size = std::min(limit, (wanted + kStep - 1) / kStep * kStep);
	start = std::clamp(from - kMargin - (size - wanted) / 2, 0, limit - size);
}

} // namespace

QRect paintedBox(const QImage &image)
{
	if (image.isNull() || image.format() != QImage::Format_ARGB32_Premultiplied) {
		return QRect();
	}
	const int w = image.width();
	const int h = image.height();
	int top = 0;
	while (top < h && clear(rowOf(image, top), 0, w)) {
		++top;
	}
	if (top == h) {
		return QRect();
	}
	int bottom = h - 1;
	while (clear(rowOf(image, bottom), 0, w)) {
		--bottom;
	}
	// Between top and bottom only the parts outside the box found so far are
	// read, from each end inwards.
	int left = w;
	int right = -1;
	for (int y = top; y <= bottom; ++y) {
		const std::uint32_t *row = rowOf(image, y);
		for (int x = 0; x < left; ++x) {
			if (row[x] != 0) {
				left = x;
				break;
			}
		}
		for (int x = w - 1; x > right; --x) {
			if (row[x] != 0) {
				right = x;
				break;
			}
		}
	}
	return QRect(QPoint(left, top), QPoint(right, bottom));
}

QRect uploadArea(QRect box, QSize frame)
{
	box = box.intersected(QRect(QPoint(0, 0), frame));
	if (box.isEmpty()) {
		return QRect();
	}
	int x = 0;
	int y = 0;
	int w = 0;
	int h = 0;
	fit(box.x(), box.width(), frame.width(), x, w);
	fit(box.y(), box.height(), frame.height(), y, h);
	return QRect(x, y, w, h);
}

} // namespace orb
