/*
 * Makes the plan of one roll and answers questions of time about it. The builders share buildPlan,
 * which draws the random values once; after that refreshStage changes only the stage, when it sees
 * a new render size. poseAt hands the plan to the tumble motion or to the flick and spin motion.
 * refreshStage must run before poseAt, since poses read the stage.
 */
#include "dice/RollPlan.h"

#include "dice/FlickSpinMotion.h"
#include "dice/TumbleMotion.h"
#include "PlanSkin.h"

#include <QRandomGenerator64>

#include <algorithm>
#include <cmath>

namespace dice {

const Skin &planSkin(const RollPlan &plan)
{
	static const Skin defaults;
	return plan.skin ? *plan.skin : defaults;
}

QRandomGenerator &globalRandom()
{
	return *QRandomGenerator64::global();
}

double uniform01(QRandomGenerator &rng)
{
	// The 53 bits left fit a double exactly, so the largest result is 1 - 2^-53 and 1 is never
	// reached.
	return double(rng.generate64() >> 11) * 0x1.0p-53;
}

// 1 + floor(r * 6 / 2^32) for a fresh 32-bit draw r.
static int drawFace(QRandomGenerator &rng)
{
	return 1 + int((std::uint64_t(rng.generate()) * 6u) >> 32);
}

QList<FlickStep> buildFlickSchedule(double duration, int finalFace, QRandomGenerator &rng)
{
	QList<FlickStep> steps;
	const double g = duration;
	if (!(g > 0.0)) {
		return steps;
	}
	// The last step gets 30 percent of the duration but at most 0.24 seconds: a duration of 1 puts
	// it at 0.76, one of 0.5 at 0.35.
	const double lastStart = g - std::min(0.3 * g, 0.24);
	double t = 0.0;
	int previous = 0;
	do {
		const double ratio = t / g;
		const double next = t + 0.06 + 0.19 * ratio * ratio;
		const bool isLast = t >= lastStart;
		int f = drawFace(rng);
		// A repeated face would hide a change, and the last step also avoids the final face so
		// that the landing shows as one.
		while (f == previous || (isLast && f == finalFace)) {
			f = drawFace(rng);
		}
		steps.append({t, f});
		previous = f;
		if (isLast) {
			break;
		}
		// A step that would come less than 0.045 before the last start, or after it, is moved onto
		// it, so no very short step is left in between.
		t = next >= lastStart - 0.045 ? lastStart : next;
	} while (t < g);
	return steps;
}

static RollPlan buildPlan(RollKind kind, int count, const std::array<int, 3> &faces, SkinPtr skin, double start,
			  QRandomGenerator &rng)
{
	RollPlan plan;
	plan.kind = kind;
	// The look only ever asks for 1 to 3 dice; keep the track loop inside the array.
	plan.count = std::clamp(count, 1, 3);
	plan.start = start;
	plan.skin = std::move(skin);
	// placeOnMat seeds its own generator with this, so the same render size gives the same places
	// again.
	plan.seed = rng.generate();
	const double flickDuration = planSkin(plan).flick.duration;
	for (int i = 0; i < plan.count; ++i) {
		DieTrack &track = plan.tracks[size_t(i)];
		track.face = faces[size_t(i)];
		track.angle = 30.0 * uniform01(rng) - 15.0;
		const double z = 0.3 * uniform01(rng) - 0.15;
		track.axis = QVector3D(-1.0f, 0.0f, float(z)).normalized();
		if (kind == RollKind::Flick) {
			track.schedule = buildFlickSchedule(flickDuration, track.face, rng);
		}
	}
	return plan;
}

RollPlan buildFlickPlan(int count, const std::array<int, 3> &faces, SkinPtr skin, double start, QRandomGenerator &rng)
{
	return buildPlan(RollKind::Flick, count, faces, std::move(skin), start, rng);
}

RollPlan buildSpinPlan(int count, const std::array<int, 3> &faces, SkinPtr skin, double start, QRandomGenerator &rng)
{
	return buildPlan(RollKind::Spin, count, faces, std::move(skin), start, rng);
}

RollPlan buildTumblePlan(int count, const std::array<int, 3> &faces, SkinPtr skin, double start, QRandomGenerator &rng)
{
	return buildPlan(RollKind::Tumble, count, faces, std::move(skin), start, rng);
}

double rollEndTime(const RollPlan &plan)
{
	const Skin &skin = planSkin(plan);
	switch (plan.kind) {
	case RollKind::Spin:
		return plan.start + skin.spin.duration;
	case RollKind::Tumble:
		// The 0.12 and 0.15 per die must match the delays in tumblePose and flickSpinPose, or the
		// focus would no longer follow the last die's rest.
		return plan.start + skin.tumbleDuration + (plan.count - 1) * 0.12;
	case RollKind::Flick:
	default:
		return plan.start + skin.flick.duration + (plan.count - 1) * 0.15;
	}
}

double focusEndTime(const RollPlan &plan)
{
	const Skin &skin = planSkin(plan);
	return rollEndTime(plan) + skin.focusDelay + skin.focusDuration;
}

double focusProgress(const RollPlan &plan, double t)
{
	const Skin &skin = planSkin(plan);
	return clamp01((t - rollEndTime(plan) - skin.focusDelay) / skin.focusDuration);
}

void refreshStage(RollPlan &plan, const QSize &size)
{
	if (size == plan.stage.size) {
		return;
	}
	if (plan.kind != RollKind::Tumble) {
		plan.stage.size = size;
		return;
	}
	// The order matters: the placement may shrink the dice, and the start distance and yaws are
	// worked out from the final size and places.
	TumbleStage stage = buildTumbleStage(planSkin(plan), size);
	placeOnMat(stage, plan);
	stage.startDistance = startDistance(stage, plan);
	for (int i = 0; i < plan.count; ++i) {
		stage.restYaws[size_t(i)] =
			limitRestYaw(stage, stage.restPositions[size_t(i)], plan.tracks[size_t(i)].angle);
	}
	stage.size = size;
	plan.stage = std::move(stage);
}

DiePose poseAt(const RollPlan &plan, int i, double t)
{
	if (i < 0 || i >= plan.count) {
		return {};
	}
	if (plan.kind == RollKind::Tumble) {
		return tumblePose(plan, i, t);
	}
	return flickSpinPose(plan, i, t);
}

} // namespace dice
