// What clearing the window's rounded corners does to a frame, found once and
// then done to each frame's pixels directly. Qt clears the corners by filling
// their path in Clear mode, in bands of few rows so that it keeps the fill off
// its pool threads, and then rasterises the whole path again for every band:
// that cost more than all the cards of a frame. The clear scales each pixel
// by what its coverage leaves, which depends only on the path and where the
// stage lies on the device, never on what was painted before.
#pragma once

#include <QImage>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <QTransform>

#include <cstdint>
#include <vector>

namespace reel {

class CornerClear {
public:
	// Forgets what was found.
	void reset();

	// Reads what the clear did off cleared, whose pixels in rows were opaque
	// white (0xffffffff) before it: the clear made each channel of such a
	// pixel the factor it scales every pixel there by. shift is the stage's
	// translation on the device that cleared is the size of.
	void learn(const QImage &cleared, const std::vector<QRect> &rows, const QPointF &shift);

	// Whether what was found holds for a device of that size painted through
	// deviceTransform.
	bool matches(const QSize &device, const QTransform &deviceTransform) const;

	// Scales the pixels of target as the clear would; false, changing
	// nothing, unless matches() holds.
	bool apply(QImage &target, const QTransform &deviceTransform) const;

private:
	// The pixels of one row that the clear changes, from x on.
	struct Run {
		int y = 0;
		int x = 0;
		int length = 0;
		std::size_t first = 0; // its first factor in m_factors
	};

	QSize m_device;
	QPointF m_shift;
	std::vector<Run> m_runs;
	std::vector<std::uint8_t> m_factors;
	bool m_valid = false;
};

} // namespace reel
