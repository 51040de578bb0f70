// Flick and spin dice: each stands at its spot facing the viewer and rolls in
// place, drawn through a camera of its own.
#pragma once

#include "dice/DiceGeometry.h"
#include "dice/RollPlan.h"

namespace dice {

// The resting orientation of a face towards the viewer, turned by two tilt
// angles in degrees; (0, 0) shows it flat and upright.
QQuaternion tiltedFaceOrientation(int face, double tiltX, double tiltY);

// The pixel size of die i: kept clear of its neighbours and the borders even at
// full focus growth, and capped by the mode's size.
double flickDieSize(const RollPlan &plan, int i);

// The pose of die i of a flick or spin plan at time t.
DiePose flickSpinPose(const RollPlan &plan, int i, double t);

} // namespace dice
