/*
 * Checks the tumbling dice from the camera and mat setup to the resting pose. A seed fixes the
 * faces and the plan, refreshStage places the dice for a given window size, and poseAt then gives
 * each die's pose at a time. World y points up and a die's position is its centre, so a die at
 * rest sits at half its size. The placement rules are tested over many seeds, skins and window
 * shapes, including a stage with no height.
 */
#include "dice/TumbleMotion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace dice;

namespace {

RollPlan tumblePlan(int count, quint32 seed, const SkinPtr &skin, const QSize &size = QSize(1920, 1080))
{
	QRandomGenerator rng(seed);
	// The faces are the lowest three base-6 digits of the seed, each plus 1. Seed 99 gives 4, 5
	// and 3.
	const std::array<int, 3> faces = {int(seed % 6) + 1, int((seed / 6) % 6) + 1, int((seed / 36) % 6) + 1};
	RollPlan plan = buildTumblePlan(count, faces, skin, 0.0, rng);
	refreshStage(plan, size);
	return plan;
}

// The face whose normal points closest to world up, as the state reader finds it.
int faceUp(const DiePose &pose, double *tilt = nullptr)
{
	int best = 0;
	// Larger than any angle, so the first face is taken; if no angle can be compared, as with NaN,
	// the result is 0.
	double bestAngle = 181;
	for (int f = 1; f <= 6; ++f) {
		const double a =
			angleBetween(pose.orientation.rotatedVector(faceTable()[size_t(f - 1)].n), QVector3D(0, 1, 0));
		if (a < bestAngle) {
			bestAngle = a;
			best = f;
		}
	}
	if (tilt) {
		*tilt = bestAngle;
	}
	return best;
}

} // namespace

TEST(TumbleMotion, DefaultStageAtFullHd)
{
	const Skin skin;
	const TumbleStage stage = buildTumbleStage(skin, QSize(1920, 1080));
	// Half the height over the tangent of half the 30 degree view angle, about 2015 pixels.
	EXPECT_NEAR(stage.view.focalLength, 540 / std::tan(M_PI / 12), 1e-9);
	EXPECT_NEAR(stage.matHalfDepth, 1.46, 0.01);
	EXPECT_NEAR(stage.matHalfWidth, 2.68, 0.01);
	EXPECT_NEAR(stage.dieSize, 0.70, 0.01);
	ASSERT_EQ(stage.matQuad.size(), 4);
	const QPolygonF &q = stage.matQuad;
	// The quad runs far left, far right, near right, near left. The near edge takes 62 % of the
	// width, 1190.4 pixels, and perspective shortens the far edge to about 987.
	EXPECT_NEAR(q[2].x() - q[3].x(), 0.62 * 1920, 1e-2);
	EXPECT_NEAR(q[1].x() - q[0].x(), 987, 1.0);
	EXPECT_NEAR(q[3].y() - q[0].y(), 0.42 * 1080, 1e-2);
	// The mat is 453.6 pixels high around y = 626.4, so it reaches from 399.6 to 853.2.
	EXPECT_NEAR((q[3].y() + q[0].y()) / 2, 0.58 * 1080, 1e-2);
}

TEST(TumbleMotion, TopEntryRaisesALowCameraPitch)
{
	Skin low;
	low.tumbleCameraPitch = 25;
	low.tumbleMatCenterY = 0.92;
	Skin top = low;
	top.tumbleFrom = TumbleSide::Top;
	const QSize size(1920, 1080);
	const double f = focalLength(size, 30);
	// Here the atan2 term is about 26.3 degrees, so with the extra 3 the camera must rise to about
	// 29.3 instead of the configured 25.
	const double pitch = 3 + std::atan2(1080 * 0.92 + 2, f) * 180 / M_PI;
	ASSERT_GT(pitch, 25.0);
	// The forward vector points from the scene to the camera, so its y part is the sine of the
	// pitch.
	EXPECT_NEAR(buildTumbleStage(top, size).view.forward.y(), std::sin(pitch * M_PI / 180), 1e-6);
	EXPECT_NEAR(buildTumbleStage(low, size).view.forward.y(), std::sin(25 * M_PI / 180), 1e-6);
}

TEST(TumbleMotion, BounceHeights)
{
	Skin skin;
	// The first fifth of the time is the fall from 2.5 to the mat; the hops share the other 0.8.
	EXPECT_DOUBLE_EQ(bounceHeight(skin, 0.0), 2.5);
	EXPECT_DOUBLE_EQ(bounceHeight(skin, 0.2), 0.0);
	EXPECT_NEAR(bounceHeight(skin, 1.0), 0.0, 1e-12);
	// Three hops, ending near b = 0.577 and 0.830, peaking at 0.45 x 2.5 and shrinking by 0.45.
	const double k = std::sqrt(0.45);
	// Flight time grows with the square root of the height, so each hop lasts 0.671 times the one
	// before. The lengths 1 + 0.671 + 0.45 add up to 2.121, and the first hop takes 0.8 / 2.121 =
	// 0.377.
	const double total = 1 + k + k * k;
	const double end1 = 0.2 + 0.8 / total;
	const double end2 = 0.2 + 0.8 * (1 + k) / total;
	EXPECT_NEAR(end1, 0.577, 1e-3);
	EXPECT_NEAR(end2, 0.830, 1e-3);
	// Each hop peaks halfway between its landings, here at 1.125, then 0.506 and 0.228.
	EXPECT_NEAR(bounceHeight(skin, (0.2 + end1) / 2), 0.45 * 2.5, 1e-9);
	EXPECT_NEAR(bounceHeight(skin, (end1 + end2) / 2), 0.45 * 0.45 * 2.5, 1e-9);
	EXPECT_NEAR(bounceHeight(skin, (end2 + 1) / 2), 0.45 * 0.45 * 0.45 * 2.5, 1e-9);
	skin.tumbleBounces = 1;
	// A single hop fills the whole stretch from 0.2 to 1, so its peak is at 0.6.
	EXPECT_NEAR(bounceHeight(skin, 0.6), 0.45 * 2.5, 1e-9);
}

TEST(TumbleMotion, SingleDieWithoutJitterRestsAtTheMatCentre)
{
	auto skin = std::make_shared<Skin>();
	skin->tumbleJitter = 0;
	const RollPlan plan = tumblePlan(1, 99, skin);
	EXPECT_FLOAT_EQ(plan.stage.restPositions[0].x(), 0.0f);
	EXPECT_FLOAT_EQ(plan.stage.restPositions[0].z(), 0.0f);
	EXPECT_FLOAT_EQ(plan.stage.restPositions[0].y(), float(plan.stage.dieSize / 2));
}

// Over many seeds, counts, skins and sizes: the dice rest apart, inside the mat,
// flat on it, with the final face up, and the same seed and size give the same scene.
TEST(TumbleMotion, PlacementOverManySeeds)
{
	auto standard = std::make_shared<Skin>();
	auto crowded = std::make_shared<Skin>();
	// All three spots on one point and a large die: only the grid or a shrink can place them.
	crowded->tumbleSpots[1] = {QPointF(0.5, 0.5), QPointF(0.5, 0.5), QPointF()};
	// Spots are indexed by the number of dice minus one, so row 1 serves two dice and row 2 three.
	crowded->tumbleSpots[2] = {QPointF(0.5, 0.5), QPointF(0.5, 0.5), QPointF(0.5, 0.5)};
	crowded->tumbleDieSize = 0.28;
	crowded->tumbleJitter = 0;
	auto small = std::make_shared<Skin>();
	small->tumbleMatWidth = 0.12;
	small->tumbleMatDepth = 0.12;
	small->tumbleDieSize = 0.28;
	small->tumbleFrom = TumbleSide::Top;
	auto left = std::make_shared<Skin>();
	left->tumbleFrom = TumbleSide::Left;
	left->tumbleJitter = 0.25;

	struct Case {
		SkinPtr skin;
		QSize size;
	};
	// The window shapes range from ordinary ones to 2 pixels wide or high, where the placement has
	// almost no room in one direction.
	const Case cases[] = {{standard, {1920, 1080}}, {crowded, {1920, 1080}}, {small, {640, 480}},
			      {left, {1080, 1920}},     {standard, {2, 2}},      {crowded, {4000, 300}},
			      {crowded, {2, 8192}},     {crowded, {8192, 2}}};
	for (const Case &c : cases) {
		for (int count = 1; count <= 3; ++count) {
			for (quint32 seed = 1; seed <= 120; ++seed) {
				SCOPED_TRACE(testing::Message() << "size " << c.size.width() << "x" << c.size.height()
								<< " count " << count << " seed " << seed);
				const RollPlan plan = tumblePlan(count, seed, c.skin, c.size);
				const TumbleStage &st = plan.stage;
				ASSERT_GT(st.dieSize, 0.0);
				// A die's centre keeps 0.62 die sizes from the mat's edges. On the default stage
				// that is about 0.43, which leaves x within roughly 2.25 of the centre.
				const double margin = 0.62 * st.dieSize;
				for (int i = 0; i < count; ++i) {
					const QVector3D &r = st.restPositions[size_t(i)];
					EXPECT_LE(std::abs(r.x()), st.matHalfWidth - margin + 1e-5);
					EXPECT_LE(std::abs(r.z()), st.matHalfDepth - margin + 1e-5);
					// Passing i as the count compares the die with those placed before it and not
					// with itself; over the loop this covers each pair once.
					EXPECT_TRUE(fitsOnMat(st, st.restPositions.data(), i, r));
					EXPECT_GE(st.restYaws[size_t(i)], -45.0);
					EXPECT_LE(st.restYaws[size_t(i)], 45.0);

					const DiePose rest = poseAt(plan, i, rollEndTime(plan));
					EXPECT_TRUE(rest.visible);
					EXPECT_TRUE(isOnMat(plan, rest));
					EXPECT_NEAR(rest.position.x(), r.x(), 1e-5);
					EXPECT_NEAR(rest.position.z(), r.z(), 1e-5);
					// The die size varies widely between these cases, so the tolerance is a
					// fraction of it.
					EXPECT_NEAR(rest.position.y(), st.dieSize / 2, 1e-4 * st.dieSize);
					double tilt = 0;
					// The face is read one second after the focus has ended, when the die must lie
					// flat to within 0.1 degrees.
					EXPECT_EQ(faceUp(poseAt(plan, i, focusEndTime(plan) + 1.0), &tilt),
						  plan.tracks[size_t(i)].face);
					EXPECT_LT(tilt, 0.1);
				}
				if (seed <= 5) {
					// Compared exactly: a replayed roll has to land in the same places, not just
					// near them.
					const RollPlan again = tumblePlan(count, seed, c.skin, c.size);
					EXPECT_EQ(again.stage.restPositions, st.restPositions);
					EXPECT_EQ(again.stage.restYaws, st.restYaws);
					EXPECT_EQ(again.stage.startDistance, st.startDistance);
					EXPECT_EQ(again.stage.dieSize, st.dieSize);
				}
			}
		}
	}
}

TEST(TumbleMotion, DiceStartOffScreenOnTheEntrySideAndArriveInTurn)
{
	const TumbleSide sides[] = {TumbleSide::Right, TumbleSide::Left, TumbleSide::Bottom, TumbleSide::Top};
	for (TumbleSide side : sides) {
		auto skin = std::make_shared<Skin>();
		skin->tumbleFrom = side;
		const RollPlan plan = tumblePlan(3, 12, skin);
		SCOPED_TRACE(int(side));
		for (int i = 0; i < 3; ++i) {
			// Die 2 enters at 0.24 s, and 10 ms before its turn a die must still be hidden.
			const double start = 0.12 * i;
			EXPECT_FALSE(poseAt(plan, i, start - 0.01).visible);
			const DiePose first = poseAt(plan, i, start);
			EXPECT_TRUE(first.visible);
			// With a margin of 0.0 the die's centre itself must lie beyond the entry edge.
			EXPECT_TRUE(isOffScreen(projectPoint(first.view, first.position), plan.stage.size, side, 0.0));
			EXPECT_FALSE(isOnMat(plan, first));
			// Falling from the start height.
			EXPECT_GT(first.position.y(), 2.0 * plan.stage.dieSize);
			EXPECT_LT(first.shadowAlpha, 1.0);
		}
	}
}

TEST(TumbleMotion, RestYawKeepsThePictureNearlyUpright)
{
	auto skin = std::make_shared<Skin>();
	for (quint32 seed = 1; seed <= 60; ++seed) {
		const RollPlan plan = tumblePlan(3, seed, skin);
		for (int i = 0; i < 3; ++i) {
			// The tilt is judged at the centre of the top face, half a die above the resting
			// centre, since that is where the picture lies.
			const QVector3D top =
				plan.stage.restPositions[size_t(i)] + QVector3D(0, float(plan.stage.dieSize / 2), 0);
			const double tilt = screenTilt(plan.stage, top, projectPoint(plan.stage.view, top),
						       plan.stage.restYaws[size_t(i)]);
			// The yaw may reach 45 degrees, but the tilt seen on screen is held to 15. Perspective
			// makes the two differ away from the mat's centre.
			EXPECT_LE(std::abs(tilt), 15.0 + 1e-6);
		}
	}
}

TEST(TumbleMotion, DegenerateSizeStillEnds)
{
	// A zero height gives a stage without finite numbers; the placement must still finish.
	QRandomGenerator rng(1);
	RollPlan plan = buildTumblePlan(3, {1, 2, 3}, std::make_shared<Skin>(), 0.0, rng);
	// That this call returns is the main check. Comparisons with NaN are false, so a loop that ran
	// until a position fits would never end here.
	refreshStage(plan, QSize(100, 0));
	EXPECT_EQ(plan.stage.size, QSize(100, 0));
}
