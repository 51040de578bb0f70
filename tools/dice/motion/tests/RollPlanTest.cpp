/*
 * Checks the data fixed when a roll is built, the times derived from it and the stage computed
 * from it later. The builders draw a seed and per-die values from the caller's generator, and
 * refreshStage then fills in what depends on the window size. The tests pin down that equal
 * generator states give equal plans, and that a tumble stage can be recomputed from plan and size
 * alone.
 */
#include "dice/RollPlan.h"
#include "dice/TumbleMotion.h"

#include <gtest/gtest.h>

#include <memory>

using namespace dice;

TEST(RollPlan, FlickScheduleHoldsItsInvariantsOverManySeeds)
{
	for (double duration : {0.4, 0.7, 1.4, 3.3, 8.0}) {
		// The last step starts 30 % of the duration before the end, but at most 0.24 s before it.
		// A 0.4 s flick gives 0.4 - 0.12 = 0.28, a 1.4 s flick 1.4 - 0.24 = 1.16.
		const double lastStart = duration - std::min(0.3 * duration, 0.24);
		for (quint32 seed = 1; seed <= 300; ++seed) {
			QRandomGenerator rng(seed);
			// The final face cycles through 1 to 6, so 300 seeds test each of them 50 times per
			// duration.
			const int finalFace = int(seed % 6) + 1;
			const QList<FlickStep> steps = buildFlickSchedule(duration, finalFace, rng);
			SCOPED_TRACE(testing::Message() << "duration " << duration << " seed " << seed);
			ASSERT_GE(steps.size(), 2);
			EXPECT_EQ(steps.first().time, 0.0);
			// Compared exactly: a last time summed up from step lengths could miss this value by a
			// rounding error.
			EXPECT_EQ(steps.last().time, lastStart);
			// The turn to the final face must be a visible change, so the step before it may not
			// show that face already.
			EXPECT_NE(steps.last().face, finalFace);
			for (qsizetype k = 0; k < steps.size(); ++k) {
				EXPECT_GE(steps[k].face, 1);
				EXPECT_LE(steps[k].face, 6);
				if (k > 0) {
					EXPECT_GT(steps[k].time, steps[k - 1].time);
					EXPECT_NE(steps[k].face, steps[k - 1].face);
				}
			}
		}
	}
}

TEST(RollPlan, FlickScheduleLengthAtDefaultAndShortestDuration)
{
	QRandomGenerator rng(7);
	const QList<FlickStep> normal = buildFlickSchedule(1.4, 3, rng);
	EXPECT_EQ(normal.size(), 15);
	EXPECT_DOUBLE_EQ(normal.last().time, 1.16);
	EXPECT_DOUBLE_EQ(normal[1].time, 0.06);
	const QList<FlickStep> shortest = buildFlickSchedule(0.4, 3, rng);
	EXPECT_EQ(shortest.size(), 5);
	EXPECT_DOUBLE_EQ(shortest.last().time, 0.28);
}

TEST(RollPlan, RollEndTimePerKindAndCount)
{
	const SkinPtr skin = std::make_shared<Skin>();
	struct Case {
		// The three builders share one signature, which lets a single table drive them all.
		RollPlan (*build)(int, const std::array<int, 3> &, SkinPtr, double, QRandomGenerator &);
		int count;
		double end;
	};
	// All rolls start at 10. Flick adds 0.15 s for each die after the first, tumble 0.12 s, and
	// spin nothing, so three dice end 0.3, 0.24 and 0 s later than one.
	const Case cases[] = {
		{buildFlickPlan, 1, 10 + 1.4},         {buildFlickPlan, 3, 10 + 1.4 + 0.3},
		{buildSpinPlan, 1, 10 + 1.8},          {buildSpinPlan, 3, 10 + 1.8},
		{buildTumblePlan, 1, 10 + 2.2},        {buildTumblePlan, 2, 10 + 2.2 + 0.12},
		{buildTumblePlan, 3, 10 + 2.2 + 0.24},
	};
	for (const Case &c : cases) {
		QRandomGenerator rng(1);
		const RollPlan plan = c.build(c.count, {1, 2, 3}, skin, 10.0, rng);
		SCOPED_TRACE(testing::Message() << "kind " << int(plan.kind) << " count " << c.count);
		EXPECT_DOUBLE_EQ(rollEndTime(plan), c.end);
		EXPECT_DOUBLE_EQ(focusEndTime(plan), c.end + 0.3 + 0.35);
		// The focus waits 0.3 s after the roll and then runs for 0.35 s, so 0.175 s into it the
		// progress is one half. The sums may round to just past the start, hence the tolerance
		// here, while before the start and at the end the value is exact.
		EXPECT_NEAR(focusProgress(plan, c.end + 0.3), 0.0, 1e-9);
		EXPECT_EQ(focusProgress(plan, c.end), 0.0);
		EXPECT_NEAR(focusProgress(plan, c.end + 0.3 + 0.175), 0.5, 1e-9);
		EXPECT_EQ(focusProgress(plan, c.end + 0.3 + 0.35), 1.0);
	}
}

TEST(RollPlan, BuildersStoreFacesAndDrawFreshValues)
{
	const SkinPtr skin = std::make_shared<Skin>();
	QRandomGenerator rng(42);
	// Both plans draw from the same generator, so the second continues where the first stopped and
	// must differ from it.
	const RollPlan a = buildFlickPlan(2, {4, 6, 0}, skin, 1.0, rng);
	const RollPlan b = buildFlickPlan(2, {4, 6, 0}, skin, 1.0, rng);
	EXPECT_EQ(a.kind, RollKind::Flick);
	EXPECT_EQ(a.count, 2);
	EXPECT_EQ(a.skin, skin);
	EXPECT_EQ(a.tracks[0].face, 4);
	EXPECT_EQ(a.tracks[1].face, 6);
	EXPECT_NE(a.seed, b.seed);
	EXPECT_NE(a.tracks[0].angle, b.tracks[0].angle);
	EXPECT_NE(a.tracks[0].axis, b.tracks[0].axis);
	for (const RollPlan *p : {&a, &b}) {
		for (int i = 0; i < 2; ++i) {
			const DieTrack &t = p->tracks[size_t(i)];
			EXPECT_GE(t.angle, -15.0);
			EXPECT_LT(t.angle, 15.0);
			EXPECT_NEAR(t.axis.length(), 1.0f, 1e-6f);
			EXPECT_LT(t.axis.x(), 0.0f);
			EXPECT_FALSE(t.schedule.isEmpty());
		}
		// Dice beyond the count keep their defaults.
		EXPECT_EQ(p->tracks[2].face, 1);
		EXPECT_TRUE(p->tracks[2].schedule.isEmpty());
		// The axis stays a null vector, so these tracks were never given drawn values.
		EXPECT_EQ(p->tracks[2].axis, QVector3D());
	}

	// The same generator state gives the same plan.
	QRandomGenerator r1(9), r2(9);
	const RollPlan c = buildSpinPlan(3, {1, 2, 3}, skin, 0.0, r1);
	const RollPlan d = buildSpinPlan(3, {1, 2, 3}, skin, 0.0, r2);
	EXPECT_EQ(c.seed, d.seed);
	EXPECT_EQ(c.tracks[2].axis, d.tracks[2].axis);
	EXPECT_TRUE(c.tracks[0].schedule.isEmpty());
}

TEST(RollPlan, RefreshStageOfFlickAndSpinOnlyRecordsTheSize)
{
	QRandomGenerator rng(3);
	RollPlan plan = buildSpinPlan(2, {1, 2, 3}, std::make_shared<Skin>(), 0.0, rng);
	// An unset QSize is (-1, -1), which differs from any real window size, so the first refresh is
	// not taken for a repeat.
	EXPECT_EQ(plan.stage.size, QSize(-1, -1));
	refreshStage(plan, QSize(640, 360));
	EXPECT_EQ(plan.stage.size, QSize(640, 360));
	EXPECT_TRUE(plan.stage.matQuad.isEmpty());
	EXPECT_EQ(plan.stage.dieSize, 0.0);
}

TEST(RollPlan, TumbleStageDependsOnlyOnPlanAndSize)
{
	QRandomGenerator rng(11);
	RollPlan plan = buildTumblePlan(3, {1, 2, 3}, std::make_shared<Skin>(), 0.0, rng);
	refreshStage(plan, QSize(1920, 1080));
	const TumbleStage first = plan.stage;
	EXPECT_EQ(first.size, QSize(1920, 1080));
	EXPECT_EQ(first.matQuad.size(), 4);
	EXPECT_GT(first.startDistance, 0.0);

	// The same size again is not recomputed.
	plan.stage.startDistance = -1.0;
	// A computed start distance is above zero, so the planted -1.0 survives only if the stage is
	// left alone.
	refreshStage(plan, QSize(1920, 1080));
	EXPECT_EQ(plan.stage.startDistance, -1.0);

	refreshStage(plan, QSize(800, 600));
	EXPECT_NE(plan.stage.matHalfWidth, first.matHalfWidth);
	// The other size in between forces a real recomputation. Its result must match the first one
	// exactly, so placement may depend on the stored seed but not on how often the stage was
	// rebuilt.
	refreshStage(plan, QSize(1920, 1080));
	EXPECT_EQ(plan.stage.startDistance, first.startDistance);
	EXPECT_EQ(plan.stage.dieSize, first.dieSize);
	EXPECT_EQ(plan.stage.matQuad, first.matQuad);
	for (int i = 0; i < 3; ++i) {
		EXPECT_EQ(plan.stage.restPositions[size_t(i)], first.restPositions[size_t(i)]);
		EXPECT_EQ(plan.stage.restYaws[size_t(i)], first.restYaws[size_t(i)]);
	}
}

TEST(RollPlan, PlanWithoutSkinUsesDefaults)
{
	RollPlan plan;
	// Nothing is set on this plan: it starts at 0 and lasts for the default flick duration of 1.4
	// s.
	EXPECT_DOUBLE_EQ(rollEndTime(plan), 1.4);
	refreshStage(plan, QSize(100, 100));
	const DiePose pose = poseAt(plan, 0, 0.5);
	EXPECT_TRUE(pose.visible);
}

TEST(RollPlan, DrawOrderIsSeedThenAngleAxisAndScheduleDieByDie)
{
	const SkinPtr skin = std::make_shared<Skin>();
	QRandomGenerator rng(2024);
	const RollPlan plan = buildFlickPlan(2, {5, 1, 0}, skin, 0.0, rng);

	QRandomGenerator replay(2024);
	// The replay repeats the builder's draws one by one. An extra, missing or swapped draw would
	// shift every value after it, so a change of order in the builder changes the plans that
	// existing seeds give.
	EXPECT_EQ(plan.seed, replay.generate());
	for (int i = 0; i < 2; ++i) {
		const DieTrack &t = plan.tracks[size_t(i)];
		// This maps the draw to -15 up to 15 degrees; a draw of 0.25 gives -7.5.
		EXPECT_EQ(t.angle, 30.0 * uniform01(replay) - 15.0);
		const double z = 0.3 * uniform01(replay) - 0.15;
		EXPECT_EQ(t.axis, QVector3D(-1.0f, 0.0f, float(z)).normalized());
		// Building the schedule also advances the replay generator, so it has to happen here,
		// before the next die's angle is drawn.
		const QList<FlickStep> schedule = buildFlickSchedule(skin->flick.duration, t.face, replay);
		ASSERT_EQ(t.schedule.size(), schedule.size());
		for (qsizetype k = 0; k < schedule.size(); ++k) {
			EXPECT_EQ(t.schedule[k].face, schedule[k].face);
			EXPECT_EQ(t.schedule[k].time, schedule[k].time);
		}
	}
}
