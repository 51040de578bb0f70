/*
 * Throws dice onto a mat in a small 3D world where the mat is the plane y = 0 and the camera
 * stands 10 units from the origin. buildTumbleStage turns the skin's screen fractions into world
 * sizes, placeOnMat picks the rest places, startDistance finds how far out the dice begin, and
 * limitRestYaw keeps the faces near upright. tumblePose works back from that rest: distance, roll
 * and height are offsets that shrink to zero, so a die ends on its planned face and place.
 */
#include "dice/TumbleMotion.h"

#include "PlanSkin.h"

#include <QtMath>

#include <algorithm>
#include <cmath>

namespace dice {

namespace {

// Each placement pass shrinks the dice by this factor.
constexpr double kShrink = 0.84;
// A bound on placement passes. Any finite render size and skin places the dice
// within a couple of dozen passes (the die size starts at most 1.5 times the
// smaller half side of the mat, and the grid fits once the dice are a small
// fraction of it); only a degenerate stage, whose numbers are not finite, gets
// here, and then the dice are put at their plain spots.
constexpr int kMaxPlacementPasses = 200;

double radToDeg(double x)
{
	return x * 180.0 / M_PI;
}

// clamp that stays defined for an empty or NaN range.
double clampTo(double v, double lo, double hi)
{
	return std::min(std::max(v, lo), hi);
}

double distance2D(const QPointF &a, const QPointF &b)
{
	return std::hypot(a.x() - b.x(), a.y() - b.y());
}

const std::array<QPointF, 3> &tumbleSpotRow(const Skin &skin, int count)
{
	return skin.tumbleSpots[size_t(std::clamp(count, 1, 3) - 1)];
}

} // namespace

QVector3D entryDirection(TumbleSide side)
{
	switch (side) {
	case TumbleSide::Left:
		return {-1, 0, 0};
	case TumbleSide::Bottom:
		return {0, 0, 1};
	case TumbleSide::Top:
		return {0, 0, -1};
	case TumbleSide::Right:
	default:
		return {1, 0, 0};
	}
}

TumbleStage buildTumbleStage(const Skin &skin, const QSize &size)
{
	const double w = size.width();
	const double h = size.height();
	const double f = focalLength(size, skin.tumbleFov);

	double pitch = skin.tumbleCameraPitch;
	// The plane's horizon is drawn f * tan(pitch) pixels above the view centre and no ground point
	// in front of the camera appears higher, so a flat pitch could leave the start in sight.
	if (skin.tumbleFrom == TumbleSide::Top) {
		// Dice falling in from the top must stay behind the mat centre's horizon.
		pitch = std::max(skin.tumbleCameraPitch,
				 3.0 + radToDeg(std::atan2(h * skin.tumbleMatCenterY + 2.0, f)));
	}
	const double s = std::sin(degToRad(pitch));
	const double c = std::cos(degToRad(pitch));

	TumbleStage stage;
	const double depthRatio = h * skin.tumbleMatDepth / f;
	// Solves for the half depth whose near and far edges are drawn h * tumbleMatDepth pixels
	// apart, the near one at depth 10 - c * hd and the far one at 10 + c * hd. This form of the
	// root does not divide by c, so a camera straight above works too and gives 5 * depthRatio.
	const double hd = 10.0 * depthRatio / (std::hypot(s, c * depthRatio) + s);
	const double hw = (10.0 - c * hd) * (w * skin.tumbleMatWidth * 0.5) / f;
	stage.matHalfDepth = hd;
	stage.matHalfWidth = hw;

	DieView &view = stage.view;
	view.centreX = w * skin.tumbleMatCenterX;
	view.centreY = h * skin.tumbleMatCenterY;
	view.forward = QVector3D(0.0f, float(s), float(c));
	view.up = QVector3D(0.0f, float(c), float(-s));
	view.distance = 10.0;
	view.focalLength = f;

	const double yn = projectPoint(view, QVector3D(0.0f, 0.0f, float(hd))).y();
	const double yf = projectPoint(view, QVector3D(0.0f, 0.0f, float(-hd))).y();
	// Perspective draws the near half taller than the far half, so the view is moved until the
	// middle between the two edges sits at tumbleMatCenterY.
	view.centreY -= (yn + yf) / 2.0 - view.centreY;

	stage.dieSize = h * skin.tumbleDieSize * 10.0 / f;
	const float fw = float(hw);
	const float fd = float(hd);
	stage.matQuad = QPolygonF({projectPoint(view, {-fw, 0, -fd}), projectPoint(view, {fw, 0, -fd}),
				   projectPoint(view, {fw, 0, fd}), projectPoint(view, {-fw, 0, fd})});
	stage.size = size;
	return stage;
}

bool fitsOnMat(const TumbleStage &stage, const QVector3D *placed, int placedCount, const QVector3D &candidate)
{
	// 1.6 is more than the 1.41 diagonal of a square footprint, so two resting dice cannot touch
	// at whatever yaw.
	const double md = 1.6 * stage.dieSize;
	const double mp = md * stage.view.focalLength / stage.view.distance;
	const QPointF cp = projectPoint(stage.view, candidate);
	for (int k = 0; k < placedCount; ++k) {
		if (!(double(candidate.distanceToPoint(placed[k])) >= md)) {
			return false;
		}
		if (!(distance2D(projectPoint(stage.view, placed[k]), cp) >= mp)) {
			return false;
		}
	}
	return true;
}

void placeOnMat(TumbleStage &stage, const RollPlan &plan)
{
	const Skin &skin = planSkin(plan);
	const int n = std::clamp(plan.count, 1, 3);
	const std::array<QPointF, 3> &spots = tumbleSpotRow(skin, n);
	const double hw = stage.matHalfWidth;
	const double hd = stage.matHalfDepth;
	const double jitter = skin.tumbleJitter;
	auto &rest = stage.restPositions;

	// With this cap the margin below is at most 0.62 * 1.5 = 0.93 of the smaller half side, so lx
	// and lz stay positive.
	stage.dieSize = std::min(stage.dieSize, 1.5 * std::min(hw, hd));
	QRandomGenerator gen(plan.seed);

	for (int pass = 0; pass < kMaxPlacementPasses; ++pass) {
		const double ds = stage.dieSize;
		// A square turned by 15 degrees reaches 0.61 of its side from its centre, just inside this
		// margin.
		const double margin = 0.62 * ds;
		const double lx = hw - margin;
		const double lz = hd - margin;
		auto spotPoint = [&](int j, double rx, double rz) {
			const QPointF &spot = spots[size_t(j)];
			return QVector3D(float(clampTo((2.0 * (spot.x() + rx) - 1.0) * hw, -lx, lx)), float(ds / 2.0),
					 float(clampTo((2.0 * (spot.y() + rz) - 1.0) * hd, -lz, lz)));
		};

		for (int attempt = 0; attempt < 25; ++attempt) {
			int placed = 0;
			for (int j = 0; j < n; ++j) {
				double rz = (2.0 * uniform01(gen) - 1.0) * jitter;
				double rx = (2.0 * uniform01(gen) - 1.0) * jitter;
				if (attempt == 24) {
					rz = 0.0;
					rx = 0.0;
				}
				const QVector3D candidate = spotPoint(j, rx, rz);
				if (!fitsOnMat(stage, rest.data(), j, candidate)) {
					break;
				}
				rest[size_t(j)] = candidate;
				++placed;
			}
			if (placed == n) {
				return;
			}
		}

		// The random tries failed, so each die takes the free point nearest its spot on a 13 by 9
		// grid over the allowed area; earlier dice are not moved for later ones.
		int gridPlaced = 0;
		for (int i = 0; i < n; ++i) {
			const QVector3D target = spotPoint(i, 0.0, 0.0);
			bool found = false;
			double bestDist = 0.0;
			QVector3D best;
			for (int r = 0; r <= 8; ++r) {
				const double z = (r * 0.25 - 1.0) * lz;
				for (int k = 0; k <= 12; ++k) {
					const double x = (k / 6.0 - 1.0) * lx;
					const QVector3D point(float(x), float(ds / 2.0), float(z));
					if (!fitsOnMat(stage, rest.data(), i, point)) {
						continue;
					}
					const double d2 = double((point - target).lengthSquared());
					if (!found || d2 < bestDist) {
						found = true;
						bestDist = d2;
						best = point;
					}
				}
			}
			if (!found) {
				break;
			}
			rest[size_t(i)] = best;
			++gridPlaced;
		}
		if (gridPlaced == n) {
			return;
		}
		// Smaller dice need less room between them and at the edges; three passes leave 0.84
		// cubed, about 0.59 of the size.
		stage.dieSize = ds * kShrink;
	}

	// Only a stage without finite numbers ends here.
	const double ds = stage.dieSize;
	for (int j = 0; j < n; ++j) {
		const QPointF &spot = spots[size_t(j)];
		rest[size_t(j)] = QVector3D(float((2.0 * spot.x() - 1.0) * hw), float(ds / 2.0),
					    float((2.0 * spot.y() - 1.0) * hd));
	}
}

bool isOffScreen(const QPointF &p, const QSize &size, TumbleSide side, double margin)
{
	switch (side) {
	case TumbleSide::Left:
		return p.x() < -margin;
	case TumbleSide::Bottom:
		return p.y() > size.height() + margin;
	case TumbleSide::Top:
		return p.y() < -margin;
	case TumbleSide::Right:
	default:
		return p.x() > size.width() + margin;
	}
}

double startDistance(const TumbleStage &stage, const RollPlan &plan)
{
	const Skin &skin = planSkin(plan);
	const int n = std::clamp(plan.count, 1, 3);
	const QVector3D dir = entryDirection(skin.tumbleFrom);
	const double ds = stage.dieSize;
	// r is half the space diagonal, so a box of half edge r holds the die however it is turned.
	const double r = std::sqrt(3.0) * ds / 2.0;
	const std::array<QVector3D, 8> box = cubeCorners(QQuaternion(), 2.0 * r);
	const bool vertical = skin.tumbleFrom == TumbleSide::Top || skin.tumbleFrom == TumbleSide::Bottom;
	const QVector3D lift(0.0f, float(skin.tumbleStartHeight * ds + r), 0.0f);
	const DieView &view = stage.view;

	double d = std::max(stage.matHalfWidth, stage.matHalfDepth);
	for (int attempt = 0; attempt < 55; ++attempt) {
		bool ok = true;
		for (int i = 0; i < n && ok; ++i) {
			const QVector3D &rest = stage.restPositions[size_t(i)];
			const QVector3D ground(float(rest.x() + d * dir.x()), 0.0f, float(rest.z() + d * dir.z()));
			const double scale = view.focalLength / std::max(0.1 * view.distance, viewDepth(view, ground));
			// The ground point must clear the border by part of a die's width as well, because
			// tumblePose centres the shadow on it.
			const double margin = (vertical ? 0.27 : 0.62) * ds * scale + 1.0;
			ok = isOffScreen(projectPoint(view, ground), stage.size, skin.tumbleFrom, margin);
			for (const QVector3D &b : box) {
				ok = ok && isOffScreen(projectPoint(view, ground + b + lift), stage.size,
						       skin.tumbleFrom, 1.0);
			}
		}
		if (ok) {
			return d;
		}
		// All dice share one distance, so it grows until the last one is hidden; after 55 tries
		// the value reached is used as it is.
		d *= 1.18;
	}
	return d;
}

double screenTilt(const TumbleStage &stage, const QVector3D &topCentre, const QPointF &topProjected, double yaw)
{
	const QVector3D pictureUp = axisAngle(QVector3D(0, 1, 0), yaw).rotatedVector(QVector3D(0, 0, -1));
	const QPointF p = projectPoint(stage.view, topCentre + pictureUp * float(stage.dieSize / 2.0));
	return radToDeg(std::atan2(p.x() - topProjected.x(), topProjected.y() - p.y()));
}

double limitRestYaw(const TumbleStage &stage, const QVector3D &restPosition, double yaw)
{
	const QVector3D top = restPosition + QVector3D(0.0f, float(stage.dieSize / 2.0), 0.0f);
	const QPointF p0 = projectPoint(stage.view, top);
	if (std::abs(screenTilt(stage, top, p0, yaw)) <= 15.0) {
		return yaw;
	}
	// Before the clamp this is the yaw that shows the picture exactly upright: a step along it
	// moves sideways just as much as the change in depth needs to keep the same screen x.
	const double fallback = std::clamp(
		radToDeg(std::atan2(-double(top.x()) * double(stage.view.forward.z()), viewDepth(stage.view, top))),
		-15.0, 15.0);
	double lo = yaw;
	double hi = fallback;
	// lo is a yaw that leans too far, and hi is the fallback or the last yaw accepted. They start
	// at most 30 degrees apart, and 12 halvings bring that below 0.01.
	for (int k = 0; k < 12; ++k) {
		const double mid = (lo + hi) / 2.0;
		if (std::abs(screenTilt(stage, top, p0, mid)) <= 15.0) {
			hi = mid;
		} else {
			lo = mid;
		}
	}
	return hi;
}

double bounceHeight(const Skin &skin, double b)
{
	const double h0 = skin.tumbleStartHeight;
	const double e = skin.tumbleRestitution;
	const int n = skin.tumbleBounces;
	if (b < 0.2) {
		const double f = b / 0.2;
		return h0 * (1.0 - f * f);
	}
	// A hop to e times the height takes sqrt(e) times as long, as under gravity; the floor keeps
	// hops from becoming too short to see.
	const double k = std::max(std::sqrt(e), 0.2);
	// The hop lengths 1, k, k * k and so on are added up to fill the last 0.8 of the roll. With e
	// = 0.25 and 3 hops, k is 0.5 and total 1.75; b = 0.6 gives x = 0.875, late in the first hop,
	// at 0.44 of its peak.
	const double total = (1.0 - std::pow(k, n)) / (1.0 - k);
	double x = total * (b - 0.2) / 0.8;
	double length = 1.0;
	double peak = e * h0;
	for (int i = 0; i < n; ++i) {
		if (length >= x) {
			const double g = clamp01(x / length);
			return 4.0 * g * (1.0 - g) * peak;
		}
		x -= length;
		length *= k;
		peak *= e;
	}
	return 0.0;
}

DiePose tumblePose(const RollPlan &plan, int i, double t)
{
	if (i < 0 || i >= std::clamp(plan.count, 1, 3)) {
		return {};
	}
	const Skin &skin = planSkin(plan);
	const TumbleStage &stage = plan.stage;
	const DieTrack &track = plan.tracks[size_t(i)];
	const QVector3D &rest = stage.restPositions[size_t(i)];
	const double ds = stage.dieSize;
	const double duration = skin.tumbleDuration;

	const double c = t - plan.start - 0.12 * i;
	const double b = clamp01(c / duration);

	const QQuaternion q0 = axisAngle(QVector3D(0, 1, 0), stage.restYaws[size_t(i)]) *
			       faceUpOrientation(track.face, QVector3D(0, 1, 0), QVector3D(0, 0, -1));

	const double left = 1.0 - b;
	const double dist = std::pow(left, 2.5) * stage.startDistance;
	const QVector3D dir = entryDirection(skin.tumbleFrom);
	// The axis lies across the path, so the die rolls like a wheel towards its rest place as dist
	// shrinks.
	const QVector3D axis(dir.z(), 0.0f, -dir.x());
	const double h = bounceHeight(skin, b);

	const double g = clamp01((c - (duration - 0.45)) / 0.45);
	// One full sine wave under a bell over the last 0.45 seconds; it is zero at both ends, so the
	// rest pose is untouched.
	const double wobble = skin.tumbleSettle * 4.0 * g * (1.0 - g) * std::sin(2.0 * M_PI * g);
	// The way left divided by half a die size is a wheel's angle in radians. All three terms are
	// zero at b = 1.
	const double roll = wobble + radToDeg(dist / (ds / 2.0) * skin.tumbleRollFactor) + 140.0 * left * left * left;
	const QQuaternion q = b < 1.0 ? axisAngle(axis, roll) * q0 : q0;

	// The lowest corner's offset from the centre decides how far the die is raised, so that corner
	// touches the ground when h is 0; a die lying flat gets its centre at ds / 2.
	float lowest = 0.0f;
	for (const QVector3D &corner : cubeCorners(q, ds)) {
		lowest = std::min(lowest, corner.y());
	}

	DiePose pose;
	pose.orientation = q;
	pose.view = stage.view;
	pose.position =
		QVector3D(float(rest.x() + dist * dir.x()), float(h * ds - lowest), float(rest.z() + dist * dir.z()));
	const QVector3D ground(pose.position.x(), 0.0f, pose.position.z());
	const double scale =
		stage.view.focalLength / std::max(0.1 * stage.view.distance, viewDepth(stage.view, ground));
	pose.shadowCentre = projectPoint(stage.view, ground);
	pose.edge = ds;
	pose.shadowSize = scale * ds / (1.0 + 0.35 * h);
	pose.shadowAlpha = 1.0 / (1.0 + 1.15 * h);
	pose.visible = c >= 0.0;
	return pose;
}

bool isOnMat(const RollPlan &plan, const DiePose &pose)
{
	if (plan.kind != RollKind::Tumble) {
		return true;
	}
	const double tolerance = 0.001 * pose.edge;
	int ground = 0;
	for (const QVector3D &corner : cubeCorners(pose.orientation, pose.edge)) {
		const QVector3D p = corner + pose.position;
		if (std::abs(double(p.y())) > tolerance) {
			continue;
		}
		if (std::abs(double(p.x())) > plan.stage.matHalfWidth ||
		    std::abs(double(p.z())) > plan.stage.matHalfDepth) {
			return false;
		}
		++ground;
	}
	// Four corners on the ground mean a face lies flat; a die on an edge has two and one in the
	// air none.
	return ground == 4;
}

} // namespace dice
