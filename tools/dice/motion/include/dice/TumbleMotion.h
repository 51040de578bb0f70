// Tumble dice: thrown onto a mat seen from above at an angle, they fall in from
// one side, bounce, roll over and come to rest apart with their final faces up.
#pragma once

#include "dice/DiceGeometry.h"
#include "dice/RollPlan.h"

#include <QPointF>
#include <QSize>
#include <QVector3D>

namespace dice {

// The direction the dice come from; any unknown side counts as right.
QVector3D entryDirection(TumbleSide side);

// Camera, mat and die size for a render size; rest positions, yaws and start
// distance are left zero.
TumbleStage buildTumbleStage(const Skin &skin, const QSize &size);

// Fills the rest positions of the plan's dice; may shrink the die size.
void placeOnMat(TumbleStage &stage, const RollPlan &plan);

// Whether candidate keeps its distance, in the world and on screen, from the
// first placedCount rest positions.
bool fitsOnMat(const TumbleStage &stage, const QVector3D *placed, int placedCount, const QVector3D &candidate);

// How far out on the entry side the dice start, so that they begin off screen.
double startDistance(const TumbleStage &stage, const RollPlan &plan);

// Whether a screen point lies beyond the edge of the entry side by margin.
bool isOffScreen(const QPointF &p, const QSize &size, TumbleSide side, double margin);

// The on-screen angle, from straight up, of the top face's picture at yaw.
double screenTilt(const TumbleStage &stage, const QVector3D &topCentre, const QPointF &topProjected, double yaw);

// The rest yaw nearest to yaw whose picture stands within 15 degrees of upright.
double limitRestYaw(const TumbleStage &stage, const QVector3D &restPosition, double yaw);

// Height in die sizes at progress b: a fall, then shrinking hops.
double bounceHeight(const Skin &skin, double b);

// The pose of die i of a tumble plan at time t.
DiePose tumblePose(const RollPlan &plan, int i, double t);

// Whether a die lies flat inside the mat (always true for flick and spin).
bool isOnMat(const RollPlan &plan, const DiePose &pose);

} // namespace dice
