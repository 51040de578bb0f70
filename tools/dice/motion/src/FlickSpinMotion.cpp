/*
 * Computes flick and spin poses from plan, die and time alone. modeBlock picks the numbers,
 * spotPixels and flickDieSize give place and size, and flickSpinPose adds the shown face, the
 * turn, the hop and the focus growth. The die stays a unit cube at the origin; its place and size
 * on screen come from its own camera. The plan's stage size must be set first.
 */
#include "dice/FlickSpinMotion.h"

#include "PlanSkin.h"

#include <QtMath>

#include <algorithm>
#include <cmath>

namespace dice {

static const MotionBlock &modeBlock(const RollPlan &plan)
{
	const Skin &skin = planSkin(plan);
	return plan.kind == RollKind::Spin ? skin.spin : skin.flick;
}

static QPointF spotPixels(const RollPlan &plan, const MotionBlock &mode, int i)
{
	const int n = std::clamp(plan.count, 1, 3);
	return toPixels(plan.stage.size, mode.spots[size_t(n - 1)][size_t(i)]);
}

QQuaternion tiltedFaceOrientation(int face, double tiltX, double tiltY)
{
	return axisAngle(QVector3D(0, 1, 0), -tiltX) * axisAngle(QVector3D(1, 0, 0), tiltY) *
	       faceUpOrientation(face, QVector3D(0, 0, 1), QVector3D(0, 1, 0));
}

double flickDieSize(const RollPlan &plan, int i)
{
	const Skin &skin = planSkin(plan);
	const MotionBlock &mode = modeBlock(plan);
	const double w = plan.stage.size.width();
	const double h = plan.stage.size.height();
	const int n = std::clamp(plan.count, 1, 3);
	const QPointF p = spotPixels(plan, mode, i);
	double limit = 2.0 * std::min({p.x(), w - p.x(), p.y(), h - p.y()});
	for (int j = 0; j < n; ++j) {
		if (j == i) {
			continue;
		}
		const QPointF d = p - spotPixels(plan, mode, j);
		const double dist = std::hypot(d.x(), d.y());
		// Dice sharing one spot are skipped, or the limit would be zero.
		if (dist > 0.0) {
			limit = std::min(limit, dist);
		}
	}
	return std::min(limit / (skin.focusGrow * 1.24), h * mode.size);
}

DiePose flickSpinPose(const RollPlan &plan, int i, double t)
{
	if (i < 0 || i >= std::clamp(plan.count, 1, 3)) {
		return {};
	}
	const Skin &skin = planSkin(plan);
	const MotionBlock &mode = modeBlock(plan);
	const bool spin = plan.kind == RollKind::Spin;
	const DieTrack &track = plan.tracks[size_t(i)];

	const double delay = spin ? 0.0 : 0.15 * i;
	const double c = std::max(0.0, t - plan.start - delay);
	const double d = clamp01(c / mode.duration);
	const double e = smoothstep(focusProgress(plan, t));

	int face = track.face;
	double pulse = 0.0;
	if (!spin && d < 1.0 && !track.schedule.isEmpty()) {
		qsizetype k = 0;
		while (k + 1 < track.schedule.size() && track.schedule[k + 1].time <= c) {
			++k;
		}
		const double stepTime = track.schedule[k].time;
		const double next = k + 1 < track.schedule.size() ? track.schedule[k + 1].time : mode.duration;
		// Half a sine wave per face: zero at each change, so the size does not jump.
		pulse = std::sin(M_PI * clamp01((c - stepTime) / std::max(next - stepTime, 0.001)));
		face = track.schedule[k].face;
	}

	const double tiltX = spin ? skin.spin.tiltX : 0.0;
	const double tiltY = spin ? skin.spin.tiltY : 0.0;
	const QQuaternion base = tiltedFaceOrientation(face, tiltX, tiltY);
	QQuaternion q = base;
	if (d >= 1.0) {
		q = QQuaternion::slerp(base, tiltedFaceOrientation(face, 0.0, 0.0), float(e));
	} else if (spin) {
		// The turn left falls with the cube of the time left: at half time one eighth of the turns
		// remain, and at the end none, so the resting pose takes over smoothly.
		const double rest = 1.0 - d;
		q = axisAngle(track.axis, skin.spinTurns * 360.0 * rest * rest * rest) * q;
	}

	const QPointF centre = spotPixels(plan, mode, i);
	const double h = plan.stage.size.height();
	// The square root puts the peak at a quarter of the duration: a quick rise and a slow fall.
	const double hop = spin ? std::sin(M_PI * std::sqrt(d)) * h * skin.spinLift : 0.0;
	const double s = flickDieSize(plan, i) * (1.0 + 0.08 * pulse) * (1.0 + (skin.focusGrow - 1.0) * e);
	const double f = focalLength(plan.stage.size, skin.tumbleFov);

	DiePose pose;
	pose.orientation = q;
	pose.view.centreX = centre.x();
	pose.view.centreY = centre.y() - hop;
	pose.view.forward = QVector3D(0, 0, 1);
	pose.view.up = QVector3D(0, 1, 0);
	// The front face is 0.5 nearer than the cube's centre, so its depth is f / s and it is drawn s
	// pixels wide: f = 600 and s = 100 give a distance of 6.5, a depth of 6 and 600 / 6 = 100.
	pose.view.distance = f / std::max(s, 0.01) + 0.5;
	pose.view.focalLength = f;
	pose.position = QVector3D(0, 0, 0);
	pose.edge = 1.0;
	// The hop is left out, so the shadow stays on the ground.
	pose.shadowCentre = QPointF(centre.x(), centre.y() + 0.47 * s);
	pose.shadowSize = s;
	pose.shadowAlpha = 1.0;
	pose.visible = true;
	return pose;
}

} // namespace dice
