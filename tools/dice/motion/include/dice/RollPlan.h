// One roll of the dice, fixed when it is made: kind, dice, start, skin, final
// faces and the random values of this roll. Everything on screen is afterwards
// a function of the plan, the die, the time and the render size.
#pragma once

#include "dice/DiceGeometry.h"
#include "dice/DiceSkin.h"

#include <QList>
#include <QPolygonF>
#include <QRandomGenerator>
#include <QSize>
#include <QVector3D>

#include <array>
#include <cstdint>
#include <memory>

namespace dice {

enum class RollKind : std::uint32_t {
	Flick = 0,
	Spin = 1,
	Tumble = 2,
};

// One face a flicking die shows, from time (seconds after the die's own start)
// until the next step.
struct FlickStep {
	double time = 0.0;
	int face = 1;
};

struct DieTrack {
	int face = 1;              // final face 1 to 6
	QVector3D axis;            // unit spin axis (spin motion)
	double angle = 0.0;        // yaw in [-15, 15) degrees (tumble rest pose)
	QList<FlickStep> schedule; // flick motion only; strictly increasing times from 0
};

// The tumble scene for one render size; flick and spin plans use only size.
struct TumbleStage {
	QSize size{-1, -1}; // invalid until the first refresh
	DieView view;
	double matHalfWidth = 0.0;
	double matHalfDepth = 0.0;
	double dieSize = 0.0; // may be shrunk by the placement
	double startDistance = 0.0;
	std::array<QVector3D, 3> restPositions{};
	std::array<double, 3> restYaws{};
	QPolygonF matQuad; // far left, far right, near right, near left
};

struct RollPlan {
	RollKind kind = RollKind::Flick;
	int count = 1;
	double start = 0.0;
	std::uint32_t seed = 0;
	SkinPtr skin;
	std::array<DieTrack, 3> tracks{};
	TumbleStage stage;
};

// The process-wide generator the looks draw from.
QRandomGenerator &globalRandom();

// A uniform double in [0, 1) from the top 53 bits of one 64-bit draw.
double uniform01(QRandomGenerator &rng);

// Plan builders: the first count of faces are stored unchanged.
RollPlan buildFlickPlan(int count, const std::array<int, 3> &faces, SkinPtr skin, double start,
			QRandomGenerator &rng = globalRandom());
RollPlan buildSpinPlan(int count, const std::array<int, 3> &faces, SkinPtr skin, double start,
		       QRandomGenerator &rng = globalRandom());
RollPlan buildTumblePlan(int count, const std::array<int, 3> &faces, SkinPtr skin, double start,
			 QRandomGenerator &rng = globalRandom());

// The face schedule of one flicking die of the given flick duration.
QList<FlickStep> buildFlickSchedule(double duration, int finalFace, QRandomGenerator &rng);

// When the last die comes to rest.
double rollEndTime(const RollPlan &plan);
// When the result display is complete.
double focusEndTime(const RollPlan &plan);
// Progress of the result display at time t, in [0, 1].
double focusProgress(const RollPlan &plan, double t);

// Brings the plan's stage up to date for a render size; nothing happens when
// the size is the one it was computed for.
void refreshStage(RollPlan &plan, const QSize &size);

// The pose of die i at time t; the stage must have been refreshed.
DiePose poseAt(const RollPlan &plan, int i, double t);

} // namespace dice
