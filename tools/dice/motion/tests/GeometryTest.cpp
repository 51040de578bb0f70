#include "dice/DiceGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace dice;

namespace {

void expectNear(const QVector3D &a, const QVector3D &b, float eps = 1e-5f)
{
	EXPECT_NEAR(a.x(), b.x(), eps);
	EXPECT_NEAR(a.y(), b.y(), eps);
	EXPECT_NEAR(a.z(), b.z(), eps);
}

} // namespace

TEST(DiceGeometry, FaceTableIsARightHandedDie)
{
	const auto &table = faceTable();
	for (int f = 1; f <= 6; ++f) {
		const FaceAxes &row = table[size_t(f - 1)];
		expectNear(QVector3D::crossProduct(row.u, row.v), row.n);
		// Opposite faces add up to 7.
		expectNear(table[size_t(7 - f - 1)].n, -row.n);
	}
}

TEST(DiceGeometry, FaceUpOrientationCarriesNormalAndPictureAxis)
{
	struct Case {
		QVector3D a, b;
	};
	const Case cases[] = {{{0, 0, 1}, {0, 1, 0}}, {{0, 1, 0}, {0, 0, -1}}};
	for (const Case &c : cases) {
		for (int f = 1; f <= 6; ++f) {
			SCOPED_TRACE(f);
			const FaceAxes &row = faceTable()[size_t(f - 1)];
			const QQuaternion q = faceUpOrientation(f, c.a, c.b);
			expectNear(q.rotatedVector(row.n), c.a);
			expectNear(q.rotatedVector(row.v), c.b);
			expectNear(q.rotatedVector(row.u), QVector3D::crossProduct(c.b, c.a));
		}
	}
}

TEST(DiceGeometry, AxisAngleReducesIntoHalfTurnEitherWay)
{
	const QVector3D axis(0, 1, 0);
	const double angles[] = {0, 179, -179, 181, -181, 300, -300, 359, -359, 540, -540, 725.5, -1e6, 123456.75};
	for (double a : angles) {
		SCOPED_TRACE(a);
		const QQuaternion q = axisAngle(axis, a);
		// An angle in [-180, 180] has a half angle in [-90, 90]: the scalar part never goes negative.
		EXPECT_GE(q.scalar(), -1e-6f);
		// And it is still the same rotation.
		const QVector3D v(1, 0, 0);
		const double rad = a * M_PI / 180.0;
		expectNear(q.rotatedVector(v), QVector3D(float(std::cos(rad)), 0.0f, float(-std::sin(rad))), 1e-4f);
	}
}

TEST(DiceGeometry, CubeCornersFollowBitOrder)
{
	const auto corners = cubeCorners(QQuaternion(), 2.0);
	for (int k = 0; k < 8; ++k) {
		expectNear(corners[size_t(k)],
			   QVector3D((k & 1) ? 1.0f : -1.0f, (k & 2) ? 1.0f : -1.0f, (k & 4) ? 1.0f : -1.0f));
	}
}

TEST(DiceGeometry, ProjectionOfOriginAndBehindCamera)
{
	DieView view;
	view.centreX = 320;
	view.centreY = 200;
	view.forward = QVector3D(0, 0, 1);
	view.up = QVector3D(0, 1, 0);
	view.distance = 10;
	view.focalLength = 100;
	EXPECT_EQ(projectPoint(view, QVector3D()), QPointF(320, 200));
	// One unit up at depth 10 is 10 pixels up on screen (y down).
	EXPECT_DOUBLE_EQ(projectPoint(view, QVector3D(0, 1, 0)).y(), 190.0);
	// At the camera plane and behind it the depth is floored at 0.005 x distance.
	const double floorScale = 100 / (0.005 * 10);
	for (float z : {10.0f, 20.0f}) {
		const QPointF p = projectPoint(view, QVector3D(1, 0, z));
		EXPECT_TRUE(std::isfinite(p.x()));
		EXPECT_DOUBLE_EQ(p.x(), 320 + floorScale);
	}
}

TEST(DiceGeometry, HullOfCubeSeenStraightOnIsASquare)
{
	DieView view;
	view.forward = QVector3D(0, 0, 1);
	view.up = QVector3D(0, 1, 0);
	view.distance = 1e6; // nearly orthographic: back corners coincide with the front ones
	view.focalLength = 1e6;
	QPolygonF points;
	for (const QVector3D &c : cubeCorners(QQuaternion(), 2.0)) {
		const QPointF p = projectPoint(view, c);
		points.append(QPointF(std::round(p.x() * 1000) / 1000, std::round(p.y() * 1000) / 1000));
	}
	EXPECT_EQ(convexHull(points).size(), 4);

	// Collinear points on an edge are dropped.
	const QPolygonF square = {{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}, {3, 4}};
	EXPECT_EQ(convexHull(square), QPolygonF({{0, 0}, {10, 0}, {10, 10}, {0, 10}}));
}

TEST(DiceGeometry, RoundPolygonRadiusAndPointCount)
{
	const QPolygonF square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
	const QPolygonF rounded = roundPolygon(square, 0.18);
	ASSERT_EQ(rounded.size(), 36);
	// The first corner's arc runs between the two edges at radius 0.81 from its centre.
	EXPECT_NEAR(rounded[0].x(), 0.0, 1e-9);
	EXPECT_NEAR(rounded[0].y(), 0.81, 1e-9);
	EXPECT_NEAR(rounded[8].x(), 0.81, 1e-9);
	EXPECT_NEAR(rounded[8].y(), 0.0, 1e-9);
	EXPECT_EQ(roundPolygon(square, 0.05), square);
	EXPECT_EQ(roundPolygon(square, 0.0), square);
}

TEST(DiceGeometry, ScalarHelpers)
{
	EXPECT_EQ(smoothstep(-1), 0.0);
	EXPECT_EQ(smoothstep(2), 1.0);
	EXPECT_DOUBLE_EQ(smoothstep(0.5), 0.5);
	EXPECT_TRUE(std::isnan(clamp01(std::numeric_limits<double>::quiet_NaN())));
	EXPECT_DOUBLE_EQ(angleBetween(QVector3D(1, 0, 0), QVector3D(0, 2, 0)), 90.0);
	EXPECT_DOUBLE_EQ(angleBetween(QVector3D(1, 0, 0), QVector3D(1, 0, 0)), 0.0);
	EXPECT_NEAR(focalLength(QSize(1920, 1080), 30), 540 / std::tan(M_PI / 12), 1e-9);
}
