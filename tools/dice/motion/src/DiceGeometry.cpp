/*
 * Vector and polygon maths behind the dice motions. Orientations are built from a table of face
 * axes, cube corners are turned by them, and a view maps world points to pixels through viewDepth
 * and projectPoint. The polygon part works on 2D points: shoelace gives the winding, cutByLine
 * cuts by one edge, and roundConvexPolygon and clipToConvex repeat that cut round a whole outline.
 * No state is kept beyond the constant face table.
 */
#include "dice/DiceGeometry.h"

#include <QtMath>

#include <algorithm>
#include <cmath>
#include <utility>

namespace dice {

const std::array<FaceAxes, 6> &faceTable()
{
	// The three axes of each row are perpendicular and right-handed in the order written, which
	// fromAxes needs to give a true rotation. The first vectors of rows k and 7 - k are opposite:
	// rows 1 and 6 hold +y and -y.
	static const std::array<FaceAxes, 6> table = {{
		{{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
		{{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
		{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
		{{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
		{{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
		{{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
	}};
	return table;
}

QQuaternion axisAngle(const QVector3D &axis, double degrees)
{
	// The IEEE remainder lands in [-180, 180]; fmod would leave (-360, 360).
	return QQuaternion::fromAxisAndAngle(axis, float(std::remainder(degrees, 360.0)));
}

QQuaternion faceUpOrientation(int face, const QVector3D &a, const QVector3D &b)
{
	// Faces come from pickers and skins that are not checked; stay inside the table.
	const FaceAxes &f = faceTable()[size_t(std::clamp(face, 1, 6) - 1)];
	// r1 carries x, y, z onto the face's u, v, n, so its conjugate brings the face back to the
	// plain axes; r2 then carries z to a and y to b. Hence a and b must be perpendicular unit
	// vectors.
	const QQuaternion r1 = QQuaternion::fromAxes(f.u, f.v, f.n);
	const QVector3D c = QVector3D::crossProduct(b, a);
	const QQuaternion r2 = QQuaternion::fromAxes(c, b, a);
	return (r2 * r1.conjugated()).normalized();
}

std::array<QVector3D, 8> cubeCorners(const QQuaternion &q, double edge)
{
	const float h = float(edge / 2.0);
	std::array<QVector3D, 8> corners;
	// Bits 0, 1 and 2 of k pick the signs of x, y and z: k = 5 is (h, -h, h).
	for (int k = 0; k < 8; ++k) {
		const float sx = (k & 1) ? h : -h;
		const float sy = (k & 2) ? h : -h;
		const float sz = (k & 4) ? h : -h;
		corners[size_t(k)] = q.rotatedVector(QVector3D(sx, sy, sz));
	}
	return corners;
}

// view.forward points from the world origin to the camera, so depth shrinks as a point moves along
// it.
double viewDepth(const DieView &view, const QVector3D &p)
{
	return view.distance - double(QVector3D::dotProduct(view.forward, p));
}

QPointF projectPoint(const DieView &view, const QVector3D &p)
{
	const double d = viewDepth(view, p);
	// The floor of 0.5 percent of the distance keeps points at or behind the camera from dividing
	// by zero or flipping over. World x serves as screen right, so forward and up must have no x
	// part.
	const double s = view.focalLength / std::max(0.005 * view.distance, d);
	return {view.centreX + double(p.x()) * s, view.centreY - double(QVector3D::dotProduct(view.up, p)) * s};
}

double focalLength(const QSize &size, double fovDegrees)
{
	return double(size.height()) * 0.5 / std::tan(degToRad(0.5 * fovDegrees));
}

QPointF toPixels(const QSize &size, const QPointF &fractions)
{
	return {double(size.width()) * fractions.x(), double(size.height()) * fractions.y()};
}

static double cross(const QPointF &o, const QPointF &a, const QPointF &b)
{
	return (a.x() - o.x()) * (b.y() - o.y()) - (a.y() - o.y()) * (b.x() - o.x());
}

QPolygonF convexHull(const QPolygonF &points)
{
	if (points.size() < 2) {
		return points;
	}
	QPolygonF sorted = points;
	std::sort(sorted.begin(), sorted.end(), [](const QPointF &a, const QPointF &b) {
		return a.x() < b.x() || (a.x() == b.x() && a.y() < b.y());
	});
	QPolygonF chain;
	for (const QPointF &p : sorted) {
		// Popping on zero as well drops points on a straight line, so only true corners stay.
		while (chain.size() >= 2 && cross(chain[chain.size() - 2], chain.last(), p) <= 0) {
			chain.removeLast();
		}
		chain.append(p);
	}
	const qsizetype lower = chain.size();
	for (qsizetype i = sorted.size() - 2; i >= 0; --i) {
		const QPointF &p = sorted[i];
		while (chain.size() > lower && cross(chain[chain.size() - 2], chain.last(), p) <= 0) {
			chain.removeLast();
		}
		chain.append(p);
	}
	chain.removeLast();
	return chain;
}

namespace {

// The signed shoelace sum of a polygon: twice its area, positive for one winding.
double shoelace(const QPolygonF &p)
{
	double sum = 0.0;
	for (qsizetype i = 0; i < p.size(); ++i) {
		const QPointF &a = p[i];
		const QPointF &b = p[(i + 1) % p.size()];
		sum += a.x() * b.y() - a.y() * b.x();
	}
	return sum;
}

// Nine points of the arc of radius r round c from angle a1 to a2, the short way.
void appendArc(QPolygonF &out, const QPointF &c, double r, double a1, double a2)
{
	// Both angles come from atan2, so one full turn is enough of a correction: 170 to -170 degrees
	// gives -340, which becomes 20.
	double delta = a2 - a1;
	if (delta > M_PI) {
		delta -= 2.0 * M_PI;
	} else if (delta < -M_PI) {
		delta += 2.0 * M_PI;
	}
	for (int j = 0; j <= 8; ++j) {
		const double a = a1 + delta * j / 8.0;
		out.append(c + QPointF(r * std::cos(a), r * std::sin(a)));
	}
}

} // namespace

QPolygonF roundPolygon(const QPolygonF &polygon, double cornerFraction)
{
	const qsizetype n = polygon.size();
	if (n < 3 || !(cornerFraction > 0.0)) {
		return polygon;
	}
	const double sum = shoelace(polygon);
	const double area = std::abs(sum) / 2.0;
	const double r = std::sqrt(area) * cornerFraction * 0.45;
	if (!(r >= 0.5)) {
		return polygon;
	}
	const double sgn = sum >= 0.0 ? 1.0 : -1.0;
	auto inwardNormal = [sgn](const QPointF &e) {
		const double len = std::hypot(e.x(), e.y());
		if (len > 0.0) {
			return QPointF(sgn * -e.y() / len, sgn * e.x() / len);
		}
		return QPointF(0.0, 0.0);
	};
	QPolygonF out;
	out.reserve(n * 9);
	for (qsizetype i = 0; i < n; ++i) {
		const QPointF &p = polygon[i];
		const QPointF &prev = polygon[(i + n - 1) % n];
		const QPointF &next = polygon[(i + 1) % n];
		const QPointF na = inwardNormal(p - prev);
		const QPointF nb = inwardNormal(next - p);
		const QPointF sumN = na + nb;
		const double t = std::hypot(sumN.x(), sumN.y());
		// w is the squared cosine of half the angle between the normals; r / sqrt(w) along their
		// bisector puts the centre r from both edges. At a square corner w is 0.5 and the centre
		// lies 1.41 r away.
		const double w = (QPointF::dotProduct(na, nb) + 1.0) / 2.0;
		// Where the outline folds back on itself the normals cancel and there is no bisector, so
		// the corner stays sharp.
		if (t <= 1e-9 || w <= 1e-6) {
			out.append(p);
			continue;
		}
		const QPointF c = p + sumN / t * (r / std::sqrt(w));
		appendArc(out, c, r, std::atan2(-na.y(), -na.x()), std::atan2(-nb.y(), -nb.x()));
	}
	return out;
}

namespace {

// Cuts the convex polygon poly to the side of the line through a along
// direction edge where side() is at least offset (side positive inside).
QPolygonF cutByLine(const QPolygonF &poly, const QPointF &a, const QPointF &edge, double sign, double offset)
{
	const double len = std::hypot(edge.x(), edge.y());
	if (!(len > 0.0) || poly.isEmpty()) {
		return poly;
	}
	const auto side = [&](const QPointF &p) {
		const QPointF d = p - a;
		return sign * (edge.x() * d.y() - edge.y() * d.x()) / len - offset;
	};
	QPolygonF out;
	out.reserve(poly.size() + 1);
	QPointF prev = poly.last();
	double prevSide = side(prev);
	for (const QPointF &cur : poly) {
		const double curSide = side(cur);
		if ((curSide >= 0.0) != (prevSide >= 0.0)) {
			// The two sides differ in sign here, so the divisor is never zero; distances 3 and -1
			// cut three quarters along the edge.
			out.append(prev + (cur - prev) * (prevSide / (prevSide - curSide)));
		}
		if (curSide >= 0.0) {
			out.append(cur);
		}
		prev = cur;
		prevSide = curSide;
	}
	return out;
}

} // namespace

QPolygonF roundConvexPolygon(const QPolygonF &polygon, double cornerFraction)
{
	const qsizetype n = polygon.size();
	if (n < 3 || !(cornerFraction > 0.0)) {
		return polygon;
	}
	const double sum = shoelace(polygon);
	const double r = std::sqrt(std::abs(sum) / 2.0) * cornerFraction * 0.45;
	if (!(r >= 0.5)) {
		return polygon;
	}
	const double sgn = sum >= 0.0 ? 1.0 : -1.0;
	// The polygon shrunk by r: its vertices are the centres of the arcs.
	QPolygonF inner = polygon;
	for (qsizetype i = 0; i < n; ++i) {
		// Each cut is measured from the original edge, not the shrunken one, so the offsets do not
		// add up. An edge too short for the radius disappears here instead of giving crossed arcs.
		inner = cutByLine(inner, polygon[i], polygon[(i + 1) % n] - polygon[i], sgn, r);
	}
	// Vertices closer than this are one; the arcs between them are empty.
	QPolygonF centres;
	for (const QPointF &p : std::as_const(inner)) {
		if (centres.isEmpty() ||
		    std::hypot(p.x() - centres.last().x(), p.y() - centres.last().y()) > 1e-9 * r) {
			centres.append(p);
		}
	}
	while (centres.size() > 1 && std::hypot(centres.first().x() - centres.last().x(),
						centres.first().y() - centres.last().y()) <= 1e-9 * r) {
		centres.removeLast();
	}
	if (centres.size() < 3) {
		// Nothing of the polygon is wider than the corners' arcs.
		return polygon;
	}
	// Grown again by r: each centre gets the arc between the outward normals
	// of its two edges.
	const qsizetype m = centres.size();
	const auto outwardAngle = [sgn](const QPointF &e) { return std::atan2(-sgn * e.x(), sgn * e.y()); };
	QPolygonF out;
	out.reserve(m * 9);
	for (qsizetype i = 0; i < m; ++i) {
		const QPointF &c = centres[i];
		appendArc(out, c, r, outwardAngle(c - centres[(i + m - 1) % m]),
			  outwardAngle(centres[(i + 1) % m] - c));
	}
	return out;
}

QPolygonF clipToConvex(const QPolygonF &subject, const QPolygonF &clip)
{
	// The hull makes the clip convex whatever the order of its points, as cutting edge by edge
	// needs.
	const QPolygonF hull = convexHull(clip);
	const qsizetype n = hull.size();
	if (n < 3 || subject.size() < 3) {
		return QPolygonF();
	}
	const double twiceArea = shoelace(hull);
	if (twiceArea == 0.0) {
		return QPolygonF();
	}
	const double sign = twiceArea > 0.0 ? 1.0 : -1.0;
	QPolygonF out = subject;
	for (qsizetype i = 0; i < n && !out.isEmpty(); ++i) {
		out = cutByLine(out, hull[i], hull[(i + 1) % n] - hull[i], sign, 0.0);
	}
	return out.size() >= 3 ? out : QPolygonF();
}

double angleBetween(const QVector3D &a, const QVector3D &b)
{
	const double dot = double(QVector3D::dotProduct(a.normalized(), b.normalized()));
	// Rounding can push the dot product of equal directions just past 1, where acos gives NaN.
	return std::acos(std::clamp(dot, -1.0, 1.0)) * 180.0 / M_PI;
}

double clamp01(double x)
{
	if (x > 1.0) {
		return 1.0;
	}
	if (x < 0.0) {
		return 0.0;
	}
	return x;
}

double smoothstep(double x)
{
	const double c = clamp01(x);
	// The slope is zero at both ends, so eased motion starts and stops without a jerk; 0.25 gives
	// 0.156.
	return c * c * (3.0 - 2.0 * c);
}

double degToRad(double x)
{
	return x * M_PI / 180.0;
}

} // namespace dice
