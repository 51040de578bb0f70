// The painted box of a frame and the area of it a source uploads.
#include "orb/PaintedArea.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cstdint>
#include <vector>

namespace {

// Checks the box around the painted pixels of a frame, and the larger area that is uploaded for
// such a box. The box tests set single pixels or paint with Qt and compare the result with known
// bounds or a plain scan. The area tests need no image: they pass in boxes and check margins, size
// steps and frame limits.
QImage clearFrame(int w, int h)
{
	QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
	image.fill(0);
	return image;
}

// Writes the raw 32-bit value, so colour at alpha 0, such as 0x00000001, gets into the image
// unchanged. The point must lie inside the image.
void setPixel(QImage &image, QPoint at, std::uint32_t value)
{
	reinterpret_cast<std::uint32_t *>(image.scanLine(at.y()))[at.x()] = value;
}

} // namespace

TEST(PaintedBox, BoundsEveryPixelThatIsNotZero)
{
	struct Case {
		const char *what;
		std::vector<QPoint> pixels;
		std::uint32_t value;
		QRect box;
	};
	// A QRect made from two points includes both: spots at (10, 50) and (70, 5) give a box 61 wide
	// and 46 high.
	const std::vector<Case> cases{
		{"nothing painted", {}, 0xff000000u, QRect()},
		{"top left corner", {{0, 0}}, 0xff102030u, QRect(0, 0, 1, 1)},
		{"bottom right corner", {{99, 59}}, 0x80402010u, QRect(99, 59, 1, 1)},
		// Colour without alpha still adds light under premultiplied blending.
		{"colour at alpha 0", {{40, 30}}, 0x00000001u, QRect(40, 30, 1, 1)},
		{"two far spots", {{10, 50}, {70, 5}}, 0x01000000u, QRect(QPoint(10, 5), QPoint(70, 50))},
		{"spots on one row", {{3, 20}, {96, 20}}, 0xffffffffu, QRect(QPoint(3, 20), QPoint(96, 20))},
		{"left edge found below the first row",
		 {{50, 1}, {2, 40}, {60, 58}},
		 0xff000000u,
		 QRect(QPoint(2, 1), QPoint(60, 58))},
	};
	for (const Case &c : cases) {
		QImage image = clearFrame(100, 60);
		for (const QPoint &p : c.pixels) {
			setPixel(image, p, c.value);
		}
		EXPECT_EQ(orb::paintedBox(image), c.box) << c.what;
	}
}

TEST(PaintedBox, PaintedByQtMatchesAFullScan)
{
	QImage image = clearFrame(320, 200);
	{
		// The inner scope ends the painter before the image is read.
		QPainter painter(&image);
		painter.setRenderHint(QPainter::Antialiasing);
		painter.setBrush(QColor(200, 40, 40, 120));
		painter.setPen(Qt::NoPen);
		painter.drawEllipse(QRectF(41.3, 77.6, 90.2, 33.1));
		painter.drawEllipse(QRectF(200.5, 12.2, 20.0, 150.4));
	}
	// Starts null; uniting a null QRect with another gives the other, so the first painted pixel
	// sets the box.
	QRect full;
	for (int y = 0; y < image.height(); ++y) {
		for (int x = 0; x < image.width(); ++x) {
			if (image.pixel(x, y) != 0) {
				full |= QRect(x, y, 1, 1);
			}
		}
	}
	EXPECT_EQ(orb::paintedBox(image), full);
}

TEST(PaintedBox, NullOrForeignImagesHoldNothing)
{
	EXPECT_TRUE(orb::paintedBox(QImage()).isEmpty());
	// Every pixel is set here, so only the format can make the result empty.
	QImage rgb(8, 8, QImage::Format_RGB32);
	rgb.fill(Qt::white);
	EXPECT_TRUE(orb::paintedBox(rgb).isEmpty());
}

TEST(UploadArea, HoldsTheBoxWithAClearMarginInsideTheFrame)
{
	const QSize frame(1920, 1080);
	const std::vector<QRect> boxes{
		QRect(700, 400, 300, 200), QRect(0, 0, 10, 10),     QRect(1900, 1070, 20, 10), QRect(0, 500, 1920, 10),
		QRect(5, 3, 1910, 1075),   QRect(1000, 0, 1, 1080), QRect(960, 540, 1, 1),     QRect(1850, 100, 64, 64),
	};
	for (const QRect &box : boxes) {
		const QRect area = orb::uploadArea(box, frame);
		EXPECT_TRUE(QRect(QPoint(0, 0), frame).contains(area)) << box.x() << "," << box.y();
		EXPECT_TRUE(area.contains(box)) << box.x() << "," << box.y();
		// A margin wherever the frame leaves room for one.
		EXPECT_TRUE(area.left() == 0 || area.left() + 4 <= box.left());
		// The box that starts at y 3 has no room for 4 clear rows, so its area must start at 0.
		EXPECT_TRUE(area.top() == 0 || area.top() + 4 <= box.top());
		// right() is inclusive, so the last column of the frame is 1919.
		EXPECT_TRUE(area.right() == frame.width() - 1 || area.right() >= box.right() + 4);
		EXPECT_TRUE(area.bottom() == frame.height() - 1 || area.bottom() >= box.bottom() + 4);
		// 1920 is 30 times 64 but 1080 is no multiple of 64, so an area of full height passes only
		// by the second condition.
		EXPECT_TRUE(area.width() % 64 == 0 || area.width() == frame.width());
		EXPECT_TRUE(area.height() % 64 == 0 || area.height() == frame.height());
	}
}

TEST(UploadArea, AMovingBoxKeepsItsTextureSize)
{
	const QSize frame(1920, 1080);
	const QSize first = orb::uploadArea(QRect(100, 100, 200, 150), frame).size();
	// The last step puts the box at (763, 451), still far from the frame's edges, so clipping
	// plays no part.
	for (int step = 1; step < 40; ++step) {
		EXPECT_EQ(orb::uploadArea(QRect(100 + 17 * step, 100 + 9 * step, 200, 150), frame).size(), first);
	}
}

TEST(UploadArea, EmptyBoxOrFrameGivesNothing)
{
	EXPECT_TRUE(orb::uploadArea(QRect(), QSize(100, 100)).isEmpty());
	EXPECT_TRUE(orb::uploadArea(QRect(10, 10, 5, 5), QSize()).isEmpty());
	// This box has a size but lies wholly outside the frame.
	EXPECT_TRUE(orb::uploadArea(QRect(200, 200, 5, 5), QSize(100, 100)).isEmpty());
}
