// The face fill's AVX2 loop against its SSE2 loop: the same sums, so the same
// pixels, whatever the face's pose, shade or texture. Both loops are reached
// only through fillTexturedConvex, which picks the AVX2 one where the
// processor has it; on a processor without it there is nothing to compare.
#include "TexturedPolygon.h"

#include <QImage>
#include <QPolygonF>
#include <QTransform>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A texture with detail in every texel (so a texel off shows), a transparent
// corner and a half-transparent band (so the blending path runs too).
QImage patternTexture(int side)
{
	QImage texture(side, side, QImage::Format_ARGB32_Premultiplied);
	for (int y = 0; y < side; ++y) {
		auto *row = reinterpret_cast<uint32_t *>(texture.scanLine(y));
		for (int x = 0; x < side; ++x) {
			uint32_t a = 255;
			if (x + y < side / 6) {
				a = 0;
			} else if (y > side * 3 / 4 && y < side * 4 / 5) {
				a = 128;
			}
			const uint32_t r = (uint32_t(x * 7 + y * 3) & 255u) * a / 255u;
			const uint32_t g = (uint32_t(x ^ y) & 255u) * a / 255u;
			const uint32_t b = (uint32_t(y * 5) & 255u) * a / 255u;
			row[x] = (a << 24) | (r << 16) | (g << 8) | b;
		}
	}
	return texture;
}

struct Pose {
	const char *name;
	double angle;   // degrees
	double size;    // frame pixels across
	double squeeze; // far side's length against the near side's (1: no perspective)
	QPointF centre;
	int shade;
};

TEST(TexturedFillWidth, AvxGivesTheSse2Pixels)
{
	if (!dice::fillHasAvx2()) {
		GTEST_SKIP() << "this processor has no AVX2";
	}
	const Pose poses[] = {
		{"face-on", 0, 250, 1.0, {400, 300}, 0},
		{"turned", 33, 260, 1.0, {410, 290}, 40},
		{"diagonal, steep perspective", 45, 300, 0.35, {400, 300}, 90},
		{"nearly edge-on", 80, 280, 0.08, {400, 300}, 200},
		{"minified", 17, 60, 0.8, {120, 90}, 10},
		{"magnified", 123, 700, 0.9, {400, 300}, 0},
		{"half off the frame", 200, 400, 0.6, {40, 580}, 60},
		{"fully shaded", 300, 200, 0.7, {500, 200}, 255},
	};
	const QImage texture = patternTexture(384);
	const QImage bordered = dice::borderedTexture(texture);
	ASSERT_FALSE(bordered.isNull());
	const QPolygonF square(QRectF(0, 0, texture.width(), texture.height()));
	for (const Pose &pose : poses) {
		for (const bool withBorder : {true, false}) {
			SCOPED_TRACE(std::string(pose.name) + (withBorder ? ", bordered" : ", plain"));
			QTransform turn;
			turn.translate(pose.centre.x(), pose.centre.y());
			turn.rotate(pose.angle);
			const double h = pose.size / 2.0;
			QPolygonF quad =
				turn.map(QPolygonF({QPointF(-h, -h), QPointF(h, -h), QPointF(h * pose.squeeze, h),
						    QPointF(-h * pose.squeeze, h)}));
			QTransform toFrame;
			ASSERT_TRUE(QTransform::quadToQuad(square, quad, toFrame));
			QImage wide(800, 600, QImage::Format_ARGB32_Premultiplied);
			wide.fill(qRgba(20, 40, 60, 255));
			// A half-transparent backdrop on one side, so blends show.
			for (int y = 0; y < 600; ++y) {
				for (int x = 0; x < 200; ++x) {
					wide.setPixel(x, y, qRgba(0, 30, 0, 100));
				}
			}
			QImage narrow = wide.copy();
			const QImage *border = withBorder ? &bordered : nullptr;
			ASSERT_TRUE(dice::fillTexturedConvex(wide, quad, texture, border, toFrame, pose.shade,
							     dice::FillWidth::Widest));
			ASSERT_TRUE(dice::fillTexturedConvex(narrow, quad, texture, border, toFrame, pose.shade,
							     dice::FillWidth::Sse2));
			int differing = 0;
			QPoint first;
			for (int y = 0; y < wide.height(); ++y) {
				for (int x = 0; x < wide.width(); ++x) {
					if (wide.pixel(x, y) != narrow.pixel(x, y) && differing++ == 0) {
						first = QPoint(x, y);
					}
				}
			}
			EXPECT_EQ(differing, 0) << "first at " << first.x() << ", " << first.y();
			// The fill painted something, or the comparison proves nothing.
			EXPECT_NE(wide.pixel(pose.centre.toPoint()), qRgba(20, 40, 60, 255));
		}
	}
}

} // namespace
