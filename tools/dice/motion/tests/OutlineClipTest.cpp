// The die outline and the clip of a face to it, over tables of hulls: short
// edges where two corners' arcs overlap, large radii, degenerate hulls, and
// the hulls of many rotated cubes.
#include "dice/DiceGeometry.h"

#include <QLineF>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <cmath>

using namespace dice;

namespace {

double area(const QPolygonF &p)
{
	double sum = 0.0;
	for (qsizetype i = 0; i < p.size(); ++i) {
		const QPointF &a = p[i];
		const QPointF &b = p[(i + 1) % p.size()];
		sum += a.x() * b.y() - a.y() * b.x();
	}
	return std::abs(sum) / 2.0;
}

// Whether every turn of the closed polygon goes the same way (within eps).
bool isConvex(const QPolygonF &p, double eps = 1e-9)
{
	int sign = 0;
	for (qsizetype i = 0; i < p.size(); ++i) {
		const QPointF a = p[(i + 1) % p.size()] - p[i];
		const QPointF b = p[(i + 2) % p.size()] - p[(i + 1) % p.size()];
		const double cross = a.x() * b.y() - a.y() * b.x();
		if (std::abs(cross) <= eps) {
			continue;
		}
		const int s = cross > 0 ? 1 : -1;
		if (sign != 0 && s != sign) {
			return false;
		}
		sign = s;
	}
	return true;
}

// Whether q lies inside the convex polygon p or within eps of it.
bool insideConvex(const QPolygonF &p, const QPointF &q, double eps = 1e-6)
{
	double sum = 0.0;
	for (qsizetype i = 0; i < p.size(); ++i) {
		sum += p[i].x() * p[(i + 1) % p.size()].y() - p[i].y() * p[(i + 1) % p.size()].x();
	}
	const double sign = sum >= 0 ? 1.0 : -1.0;
	for (qsizetype i = 0; i < p.size(); ++i) {
		const QPointF e = p[(i + 1) % p.size()] - p[i];
		const QPointF d = q - p[i];
		const double len = std::hypot(e.x(), e.y());
		if (len > 0 && sign * (e.x() * d.y() - e.y() * d.x()) / len < -eps) {
			return false;
		}
	}
	return true;
}

QPolygonF poly(std::initializer_list<QPointF> points)
{
	return QPolygonF(QList<QPointF>(points));
}

// Hulls that round badly: a square with one corner cut by an edge far shorter
// than the arcs, thin slivers, a triangle and near-collinear corners.
struct HullCase {
	const char *name;
	QPolygonF hull;
};

const HullCase hullCases[] = {
	{"square", poly({{0, 0}, {100, 0}, {100, 100}, {0, 100}})},
	{"short cut corner", poly({{0, 0}, {100, 0}, {100, 99}, {99, 100}, {0, 100}})},
	{"two short edges", poly({{0, 0}, {100, 0}, {100, 99.5}, {99.8, 100}, {0.3, 100}, {0, 99.6}})},
	{"cube edge-on hexagon",
	 poly({{10, 0}, {90, 0}, {100, 0.4}, {100, 80}, {90, 80.4}, {10, 80.4}, {0, 80}, {0, 0.4}})},
	{"sliver", poly({{0, 0}, {200, 0}, {200, 3}, {0, 3}})},
	{"triangle", poly({{0, 0}, {120, 10}, {30, 90}})},
	{"clockwise hexagon", poly({{0, 50}, {25, 93}, {75, 93}, {100, 50}, {75, 7}, {25, 7}})},
};

} // namespace

TEST(DieOutline, ConvexRoundingIsConvexAndInsideTheHull)
{
	for (const HullCase &c : hullCases) {
		for (double k : {0.05, 0.18, 0.3, 0.45}) {
			SCOPED_TRACE(std::string(c.name) + " k " + std::to_string(k));
			const QPolygonF outline = roundConvexPolygon(c.hull, k);
			ASSERT_GE(outline.size(), 3);
			EXPECT_TRUE(isConvex(outline, 1e-7));
			for (const QPointF &p : outline) {
				EXPECT_TRUE(insideConvex(c.hull, p, 1e-6)) << p.x() << "," << p.y();
			}
			// Rounding takes off only the corners.
			EXPECT_LE(area(outline), area(c.hull) + 1e-6);
			EXPECT_GE(area(outline), 0.8 * area(c.hull));
		}
	}
}

TEST(DieOutline, ConvexRoundingIsTheRoundingWhereTheArcsFit)
{
	// Where every arc touches both edges of its corner, both roundings give
	// the same points, up to where the outline starts.
	const std::pair<QPolygonF, double> cases[] = {
		{hullCases[0].hull, 0.18},
		{hullCases[0].hull, 0.45},
		{hullCases[5].hull, 0.3},
		{hullCases[6].hull, 0.45},
	};
	for (const auto &[hull, k] : cases) {
		const QPolygonF plain = roundPolygon(hull, k);
		const QPolygonF convex = roundConvexPolygon(hull, k);
		ASSERT_EQ(plain.size(), convex.size());
		qsizetype shift = 0;
		while (shift < convex.size() && QLineF(convex[shift], plain[0]).length() > 1e-7) {
			++shift;
		}
		ASSERT_LT(shift, convex.size());
		for (qsizetype i = 0; i < plain.size(); ++i) {
			EXPECT_NEAR(QLineF(plain[i], convex[(i + shift) % convex.size()]).length(), 0.0, 1e-7) << i;
		}
	}
}

TEST(DieOutline, ArcsOverlappingOnAShortEdgeLeaveTheOutlineNonConvex)
{
	// The case the clip must survive: the rounded outline runs back along the
	// short edge, and its arcs reach past the hull there.
	const QPolygonF &hull = hullCases[1].hull;
	const QPolygonF rounded = roundPolygon(hull, 0.45);
	EXPECT_EQ(rounded.size(), 45);
	EXPECT_FALSE(isConvex(rounded));
	bool outside = false;
	for (const QPointF &p : rounded) {
		outside = outside || !insideConvex(hull, p, 1e-6);
	}
	EXPECT_TRUE(outside);
}

TEST(DieOutline, DegenerateHullsComeBackUnchanged)
{
	const QPolygonF cases[] = {
		QPolygonF(),
		poly({{1, 1}}),
		poly({{0, 0}, {10, 10}}),
		poly({{0, 0}, {10, 0}, {20, 0}}),               // no area
		poly({{0, 0}, {0.5, 0}, {0.5, 0.5}, {0, 0.5}}), // radius below half a pixel
	};
	for (const QPolygonF &hull : cases) {
		EXPECT_EQ(roundPolygon(hull, 0.45), hull);
		EXPECT_EQ(roundConvexPolygon(hull, 0.45), hull);
	}
}

TEST(DieOutline, ClipToAnyOutlineKeepsWhatLiesInside)
{
	struct ClipCase {
		const char *name;
		QPolygonF subject;
		QPolygonF clip;
		double expectedArea;
	};
	const QPolygonF cut = roundPolygon(hullCases[1].hull, 0.45);
	const ClipCase cases[] = {
		{"inside a square", poly({{10, 10}, {90, 10}, {90, 90}, {10, 90}}), hullCases[0].hull, 6400},
		{"half outside", poly({{50, 10}, {150, 10}, {150, 90}, {50, 90}}), hullCases[0].hull, 4000},
		{"clip wound the other way", poly({{50, 10}, {150, 10}, {150, 90}, {50, 90}}),
		 poly({{0, 100}, {100, 100}, {100, 0}, {0, 0}}), 4000},
		{"disjoint", poly({{200, 0}, {300, 0}, {300, 50}}), hullCases[0].hull, 0},
		{"inside a non-convex rounded outline", poly({{20, 20}, {80, 20}, {80, 80}, {20, 80}}), cut, 3600},
		{"clip without area", poly({{0, 0}, {10, 0}, {10, 10}}), poly({{0, 0}, {5, 0}, {10, 0}}), 0},
	};
	for (const ClipCase &c : cases) {
		SCOPED_TRACE(c.name);
		const QPolygonF out = clipToConvex(c.subject, c.clip);
		EXPECT_NEAR(area(out), c.expectedArea, 1e-6);
		if (c.expectedArea == 0) {
			EXPECT_TRUE(out.isEmpty());
		}
	}
	// A face that covers the whole rounded outline comes back as the outline.
	const QPolygonF whole = clipToConvex(poly({{-10, -10}, {110, -10}, {110, 110}, {-10, 110}}), cut);
	EXPECT_NEAR(area(whole), area(convexHull(cut)), 1e-6);
}

TEST(DieOutline, FacesOfRotatedCubesCoverTheirRoundedOutline)
{
	// Every visible face of a full-sided cube, cut to the rounded outline, is
	// the outline: together they must cover it whatever the rotation, the
	// size or the corner.
	QRandomGenerator rng(7);
	const auto &faces = faceTable();
	for (int i = 0; i < 3000; ++i) {
		const QVector3D axis(float(rng.generateDouble() - 0.5), float(rng.generateDouble() - 0.5),
				     float(rng.generateDouble() - 0.5));
		const QQuaternion q = axisAngle(axis.normalized(), rng.generateDouble() * 360.0);
		const double size = 4.0 + rng.generateDouble() * 300.0;
		DieView view;
		view.centreX = 200;
		view.centreY = 200;
		view.forward = QVector3D(0, 0, 1);
		view.up = QVector3D(0, 1, 0);
		view.focalLength = 1000;
		view.distance = 1000 / size + 0.5 + rng.generateDouble() * 3;
		QPolygonF projected;
		for (const QVector3D &c : cubeCorners(q, 1.0)) {
			projected.append(projectPoint(view, c));
		}
		const QPolygonF hull = convexHull(projected);
		const double k = std::array<double, 4>{0.0, 0.18, 0.3, 0.45}[size_t(i % 4)];
		const QPolygonF outline = roundConvexPolygon(hull, k);
		ASSERT_GE(outline.size(), 3) << "cube " << i;
		const QVector3D camera = view.forward * float(view.distance);
		double covered = 0.0;
		for (const FaceAxes &f : faces) {
			const QVector3D n = q.rotatedVector(f.n);
			const QVector3D c = n * 0.5f;
			if (!(QVector3D::dotProduct(camera - c, n) > 0.0f)) {
				continue;
			}
			const QVector3D u = q.rotatedVector(f.u) * 0.5f;
			const QVector3D v = q.rotatedVector(f.v) * 0.5f;
			const QPolygonF quad({projectPoint(view, c - u + v), projectPoint(view, c + u + v),
					      projectPoint(view, c + u - v), projectPoint(view, c - u - v)});
			covered += area(clipToConvex(quad, outline));
		}
		const double expected = area(outline);
		ASSERT_NEAR(covered, expected, 1e-6 * expected + 1e-6) << "cube " << i << " k " << k;
	}
}
