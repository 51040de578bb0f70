/*
 * Samples flickSpinPose at chosen times and checks which face shows, how large the die is and
 * where it sits. Each plan comes from a fixed seed and goes through refreshStage before a pose is
 * taken, because die sizes and screen positions are derived from the stage size. Face checks
 * rotate the normals of faceTable by the pose and measure their angle to +z, the direction of the
 * viewer.
 */
#include "dice/FlickSpinMotion.h"

#include <gtest/gtest.h>

#include <memory>

using namespace dice;

namespace {

RollPlan flickPlan(int count, quint32 seed = 5, SkinPtr skin = std::make_shared<Skin>())
{
	QRandomGenerator rng(seed);
	RollPlan plan = buildFlickPlan(count, {2, 5, 6}, std::move(skin), 0.0, rng);
	refreshStage(plan, QSize(1920, 1080));
	return plan;
}

// The face whose normal the pose turns most towards the viewer.
int faceTowardsViewer(const DiePose &pose)
{
	int best = 0;
	// Angles end at 180, so 181 lets the first face replace it. If no angle compares as smaller,
	// as with NaN, the result stays 0, which is no face.
	double bestAngle = 181;
	for (int f = 1; f <= 6; ++f) {
		const double a =
			angleBetween(pose.orientation.rotatedVector(faceTable()[size_t(f - 1)].n), QVector3D(0, 0, 1));
		if (a < bestAngle) {
			bestAngle = a;
			best = f;
		}
	}
	return best;
}

} // namespace

TEST(FlickSpinMotion, DieSizeFromSpotsBordersAndCap)
{
	const RollPlan three = flickPlan(3);
	for (int i = 0; i < 3; ++i) {
		// With three dice the width decides: 422.4 / 1.426 is about 296 pixels, below the height
		// cap of 0.3 * 1080 = 324 that a single die reaches.
		EXPECT_NEAR(flickDieSize(three, i), 0.22 * 1920 / (1.15 * 1.24), 1e-6);
	}
	EXPECT_DOUBLE_EQ(flickDieSize(flickPlan(1), 0), 0.3 * 1080);
}

TEST(FlickSpinMotion, FlickFacesFollowTheScheduleThenTheFinalFace)
{
	const RollPlan plan = flickPlan(3);
	const double g = plan.skin->flick.duration;
	// Die 2 waits 0.3 s showing its first schedule face without a pulse.
	for (double t : {0.0, 0.1, 0.29}) {
		const DiePose pose = flickSpinPose(plan, 2, t);
		EXPECT_EQ(faceTowardsViewer(pose), plan.tracks[2].schedule.first().face);
		EXPECT_DOUBLE_EQ(pose.shadowSize, flickDieSize(plan, 2));
	}
	for (int i = 0; i < 3; ++i) {
		// Die i starts 0.15 s after the one before it, so with the default 1.4 s flick die 2 ends
		// at 1.7 s.
		const double end = 0.15 * i + g;
		const DiePose before = flickSpinPose(plan, i, end - 1e-4);
		EXPECT_EQ(faceTowardsViewer(before), plan.tracks[size_t(i)].schedule.last().face);
		EXPECT_NE(faceTowardsViewer(before), plan.tracks[size_t(i)].face);
		const DiePose atEnd = flickSpinPose(plan, i, end);
		EXPECT_EQ(faceTowardsViewer(atEnd), plan.tracks[size_t(i)].face);
		EXPECT_DOUBLE_EQ(atEnd.shadowSize, flickDieSize(plan, i));
		// Flick dice rest face-on: the final face points straight at the viewer.
		EXPECT_NEAR(angleBetween(atEnd.orientation.rotatedVector(
						 faceTable()[size_t(plan.tracks[size_t(i)].face - 1)].n),
					 QVector3D(0, 0, 1)),
			    0.0, 0.05);
	}
}

TEST(FlickSpinMotion, SpinIsContinuousAtRestAndStraightensDuringFocus)
{
	QRandomGenerator rng(17);
	RollPlan plan = buildSpinPlan(2, {3, 4, 0}, std::make_shared<Skin>(), 2.0, rng);
	refreshStage(plan, QSize(1280, 720));
	const double end = rollEndTime(plan);
	for (int i = 0; i < 2; ++i) {
		const QQuaternion before = flickSpinPose(plan, i, end - 1e-6).orientation;
		const QQuaternion after = flickSpinPose(plan, i, end).orientation;
		// q and -q are the same rotation, so the sign of the dot product must not matter.
		EXPECT_GT(std::abs(QQuaternion::dotProduct(before, after)), 0.99999f);
		// Back on the ground at rest, in the air halfway.
		EXPECT_DOUBLE_EQ(flickSpinPose(plan, i, end).view.centreY,
				 toPixels(plan.stage.size, plan.skin->spin.spots[1][size_t(i)]).y());
		// Screen y grows downwards, so the smaller centreY is the higher die. The plan starts at
		// 2.0, which has to be added to the time within the spin.
		EXPECT_LT(flickSpinPose(plan, i, 2.0 + 0.25 * plan.skin->spin.duration).view.centreY,
			  flickSpinPose(plan, i, end).view.centreY);
		// Tilted at rest; flat towards the viewer once the focus is complete, and grown.
		const int face = plan.tracks[size_t(i)].face;
		const QVector3D n = faceTable()[size_t(face - 1)].n;
		EXPECT_GT(angleBetween(flickSpinPose(plan, i, end).orientation.rotatedVector(n), QVector3D(0, 0, 1)),
			  5.0);
		const DiePose focused = flickSpinPose(plan, i, focusEndTime(plan));
		EXPECT_NEAR(angleBetween(focused.orientation.rotatedVector(n), QVector3D(0, 0, 1)), 0.0, 0.05);
		EXPECT_NEAR(focused.shadowSize, flickDieSize(plan, i) * 1.15, 1e-9);
	}
}

TEST(FlickSpinMotion, FrontFaceIsDrawnAtTheDieSize)
{
	const RollPlan plan = flickPlan(1);
	// The focus ends at 1.4 + 0.3 + 0.35 = 2.05 s, so 5.0 samples the pose after all motion.
	const DiePose pose = flickSpinPose(plan, 0, 5.0);
	// These are the midpoints of the left and right edges of the unit cube's front face, at z =
	// 0.5. Measuring there rather than at z = 0 matters because perspective draws nearer points
	// larger.
	const QPointF left = projectPoint(pose.view, QVector3D(-0.5f, 0, 0.5f));
	const QPointF right = projectPoint(pose.view, QVector3D(0.5f, 0, 0.5f));
	EXPECT_NEAR(right.x() - left.x(), pose.shadowSize, 1e-3);
	EXPECT_NEAR((left.x() + right.x()) / 2, 960.0, 1e-6);
}
