// The geometry the dice rest on: the face table, rotations, the cube's corners,
// the camera with its projection, the pose of one die, and the outline helpers.
// Pure computation without state.
#pragma once

#include <QPointF>
#include <QPolygonF>
#include <QQuaternion>
#include <QSize>
#include <QVector3D>

#include <array>

namespace dice {

// One side of the die: its outward normal n, and the rightward (u) and upward
// (v) directions of its picture; u x v = n.
struct FaceAxes {
	QVector3D n;
	QVector3D u;
	QVector3D v;
};

// The six faces, face number = index + 1; opposite faces add up to 7.
const std::array<FaceAxes, 6> &faceTable();

// A camera. The screen's rightward direction is always world x, so forward and
// up lie in the y-z plane.
struct DieView {
	double centreX = 0.0; // screen position of the world origin
	double centreY = 0.0;
	QVector3D forward; // unit vector from the origin towards the camera
	QVector3D up;      // screen up, perpendicular to forward
	double distance = 1.0;
	double focalLength = 1.0; // pixels per world unit at depth 1
};

// One die at one moment, as the motions produce it and the painter draws it.
struct DiePose {
	QQuaternion orientation;  // die frame (the face table) to world
	DieView view;             // camera the die is drawn through
	QVector3D position;       // world position of the die's centre
	QPointF shadowCentre;     // screen pixels
	double edge = 1.0;        // cube edge in world units
	double shadowSize = 0.0;  // on-screen size for the shadow and focus ring
	double shadowAlpha = 1.0; // factor on the shadow's opacity
	bool visible = true;
};

// Rotation about axis by angle degrees. The angle is reduced into [-180, 180]
// first, so that the large roll angles of a die keep their precision as float
// and every result has a non-negative scalar part.
QQuaternion axisAngle(const QVector3D &axis, double degrees);

// The rotation that carries face f's normal onto a and its picture's up axis
// onto b (a and b perpendicular unit vectors).
QQuaternion faceUpOrientation(int face, const QVector3D &a, const QVector3D &b);

// The corners of a cube of edge e rotated by q, in the order (-,-,-), (+,-,-),
// (-,+,-), (+,+,-), (-,-,+), (+,-,+), (-,+,+), (+,+,+) (bit 0 x, bit 1 y, bit 2 z).
std::array<QVector3D, 8> cubeCorners(const QQuaternion &q, double edge);

// Distance of a point from the camera along the view direction.
double viewDepth(const DieView &view, const QVector3D &p);

// Perspective projection to screen pixels (y down). Points at or behind the
// camera use a floored depth instead of dividing by zero.
QPointF projectPoint(const DieView &view, const QVector3D &p);

// Pixels per world unit at depth 1 for a render height and a field of view.
double focalLength(const QSize &size, double fovDegrees);

// A point given as fractions of the render size, in pixels.
QPointF toPixels(const QSize &size, const QPointF &fractions);

// Monotone-chain hull; collinear points are dropped.
QPolygonF convexHull(const QPolygonF &points);

// Replaces each corner of a convex polygon by a nine-point arc; gives the
// polygon back unchanged when the radius would be too small to show.
QPolygonF roundPolygon(const QPolygonF &polygon, double cornerFraction);

// The convex polygon with its corners rounded as roundPolygon rounds them,
// but always convex and inside the polygon: the polygon shrunk by the radius,
// grown again by a disc of that radius. Where roundPolygon's arcs are tangent
// to both edges of their corners the two give the same points; where the arcs
// of two corners would overlap on a short edge, that edge gives way and
// neighbouring arcs meet. Unchanged when roundPolygon leaves it unchanged.
QPolygonF roundConvexPolygon(const QPolygonF &polygon, double cornerFraction);

// The part of the convex polygon subject that lies inside the convex hull of
// clip (either winding). The hull is taken first because a rounded outline is
// not always convex: where the arcs of two corners overlap on a short edge the
// outline runs back along that edge, and cutting along such a reversed edge
// would discard everything. Empty when the two do not overlap or clip has no
// area.
QPolygonF clipToConvex(const QPolygonF &subject, const QPolygonF &clip);

// Angle in degrees between two vectors.
double angleBetween(const QVector3D &a, const QVector3D &b);

// Clamps to [0, 1]; NaN passes through.
double clamp01(double x);
double smoothstep(double x);
double degToRad(double x);

} // namespace dice
