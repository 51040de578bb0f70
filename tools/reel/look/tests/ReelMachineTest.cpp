/*
 * Drives a ReelMachine with a clock set by hand through tickPhase(), so nothing waits on real time
 * and each expected phase, position and plan can be worked out beforehand. Most of the behaviour
 * over time sits in a table of scenarios: apply() turns a step into one command, and a single
 * parameterized test runs the steps on one machine and checks its state after each. Separate tests
 * cover the pure helpers, the computed frames, overshoot, a skin change in mid-spin and random
 * command sequences. Many expected numbers rest on the default Skin values, such as eight items,
 * 11 cards/s and a 0.25 s enter, so a changed default shifts them.
 */
#include "ReelMachine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace reel;

namespace {

// Marks a plan value as not checked. NaN is unequal even to itself, so the test must look for it
// with std::isnan, not with ==.
constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
// Marks a result as not checked. 0 can't serve here, because it is the expected value while there
// is no result.
constexpr int kAny = -1;

// Time at which the default skin's spin (11 cards/s, 0.15 s accel) has
// travelled 100.3 cards.
const double kAt100_3 = 100.3 / 11.0 + 0.075;

// Item numbers start at 1 and the flags at 0, so item 5 sets flags[4]. Items must lie in
// 1..kMaxItems. The returned set replaces nothing by itself; it is a full set, in which items not
// listed are false.
std::array<bool, kMaxItems> removedSet(const std::vector<int> &items)
{
	std::array<bool, kMaxItems> flags{};
	for (int item : items) {
		flags[item - 1] = true;
	}
	return flags;
}

enum class Op { Spin, Stop, Clear, Tick, Image, NoImage, Removed, RemoveWinner, Next, Last };

// One command at time t and the state expected straight after it. The phase is compared in every
// step, while the fields with defaults are compared only when a row sets them. What arg holds
// depends on op: a list of items, one number, or nothing.
struct Step {
	double t;
	Op op;
	std::vector<int> arg;
	const char *phase;
	int result = kAny;
	int lastResult = kAny;
	// An empty list is a real expectation, for when all items are removed, so the "not checked"
	// mark has to be a list with an item that can't occur.
	std::vector<int> items = {0}; // {0}: not checked
	// A position counted in cards, not an item number. With eight items, 103 is index 103 mod 8 =
	// 7, which is item 8, and 109 is index 5, item 6.
	double planTo = kNone;
	double planDuration = kNone;
	// Can be earlier than the step's own t: an automatic stop due at 2.0 but first noticed by a
	// tick at 2.5 must still be planned from 2.0.
	double planStart = kNone;
};

struct Scenario {
	const char *name;
	std::function<void(Skin &)> tweak;
	std::vector<Step> steps;
};

// Moves the clock before giving the command, so phase changes due by s.t have happened when the
// command arrives. Tick relies on this and does nothing more.
void apply(ReelMachine &m, const Step &s)
{
	m.tickPhase(s.t);
	switch (s.op) {
	case Op::Spin:
		m.spin();
		break;
	case Op::Stop:
		m.stop();
		break;
	case Op::Clear:
		m.clear();
		break;
	case Op::Tick:
		break;
	case Op::Image:
		for (int item : s.arg) {
			m.setHasImage(item, true);
		}
		break;
	case Op::NoImage:
		for (int item : s.arg) {
			m.setHasImage(item, false);
		}
		break;
	case Op::Removed:
		m.setRemoved(removedSet(s.arg));
		break;
	case Op::RemoveWinner:
		// {1} turns the setting on; {0} or an empty list turns it off.
		m.setRemoveWinner(!s.arg.empty() && s.arg[0] != 0);
		break;
	case Op::Next:
		// at() throws on an empty arg, so a row without its number fails instead of reading past
		// the end.
		m.setNextResult(s.arg.at(0));
		break;
	case Op::Last:
		m.setLastResult(s.arg.at(0));
		break;
	}
}

const std::vector<int> kEight = {1, 2, 3, 4, 5, 6, 7, 8};

const std::vector<Scenario> &scenarios()
{
	// Rows fill Step in field order, and values left out at the end keep their "not checked"
	// defaults. In the first scenario the stop covers 103 - 100.3 = 2.7 cards from 11 cards/s, and
	// the expected time is 2.7 * 5 / 11 = 1.227 s; hence it is still stopping after 1.2 s and
	// shown after 1.23 s.
	static const std::vector<Scenario> table = {
		{"natural stop from 100.3 ends at 103 after 1.227 s",
		 nullptr,
		 {
			 {0.0, Op::Spin, {}, "entering", 0, 0, kEight},
			 {0.25, Op::Tick, {}, "spinning"},
			 {kAt100_3, Op::Stop, {}, "stopping", 8, 0, {0}, 103.0, 2.7 * 5.0 / 11.0, kAt100_3},
			 {kAt100_3 + 1.2, Op::Tick, {}, "stopping", 8, 0},
			 {kAt100_3 + 1.23, Op::Tick, {}, "shown", 8, 8},
		 }},
		{"forced stop lands on item 6 at 109 after 0.9 s and is used once",
		 nullptr,
		 {
			 {0.0, Op::Spin, {}, "entering"},
			 {1.0, Op::Next, {6}, "spinning"},
			 {kAt100_3, Op::Stop, {}, "stopping", 6, 0, {0}, 109.0, 0.9},
			 {kAt100_3 + 0.9, Op::Tick, {}, "shown", 6, 6},
			 {kAt100_3 + 1.0, Op::Spin, {}, "spinning", 0, 6},
			 {kAt100_3 + 2.0, Op::Stop, {}, "stopping", kAny, 6, {0}, kNone, kNone},
		 }},
		{"a next result outside the active list is ignored and the earlier one stays",
		 nullptr,
		 {
			 {0.0, Op::Next, {3}, "idle"},
			 {0.0, Op::Next, {9}, "idle"},
			 {0.0, Op::Next, {0}, "idle"},
			 {0.0, Op::Spin, {}, "entering"},
			 {1.0, Op::Stop, {}, "stopping", 3},
		 }},
		{"a forced item removed before the stop gives a natural stop",
		 nullptr,
		 {
			 {0.0, Op::Spin, {}, "entering"},
			 {0.5, Op::Next, {4}, "spinning"},
			 {0.6, Op::Removed, {4}, "spinning", kAny, kAny, {1, 2, 3, 5, 6, 7, 8}},
			 {1.0, Op::Stop, {}, "stopping"},
		 }},
		{"remove winner remaps to the nearest item, the lower on a tie",
		 nullptr,
		 {
			 {0.0, Op::RemoveWinner, {1}, "idle"},
			 {0.0, Op::Next, {5}, "idle"},
			 {0.0, Op::Spin, {}, "entering"},
			 {1.0, Op::Stop, {}, "stopping", 5},
			 {3.0, Op::Tick, {}, "shown", 5, 5},
			 {3.0, Op::Spin, {}, "spinning", 0, 5, {1, 2, 3, 4, 6, 7, 8}},
		 }},
		{"pictures choose the candidates; removing one keeps the total",
		 nullptr,
		 {
			 {0.0, Op::Image, {3, 12}, "idle", 0, 0, {3, 12}},
			 {0.0, Op::Removed, {3}, "idle", 0, 0, {12}},
			 {0.0, Op::NoImage, {3, 12}, "idle", 0, 0, {1, 2, 4, 5, 6, 7, 8}},
		 }},
		{"an empty list: spin from idle does nothing",
		 nullptr,
		 {
			 {0.0, Op::Removed, {1, 2, 3, 4, 5, 6, 7, 8}, "idle", 0, 0, {}},
			 {1.0, Op::Spin, {}, "idle", 0, 0, {}},
		 }},
		{"an empty list after removing the last winner: shown stays shown",
		 nullptr,
		 {
			 {0.0, Op::Removed, {1, 2, 4, 5, 6, 7, 8}, "idle", 0, 0, {3}},
			 {0.0, Op::RemoveWinner, {1}, "idle"},
			 {0.0, Op::Spin, {}, "entering"},
			 {1.0, Op::Stop, {}, "stopping", 3},
			 {3.0, Op::Tick, {}, "shown", 3, 3},
			 {4.0, Op::Spin, {}, "shown", 3, 3, {}},
			 {5.0, Op::Clear, {}, "leaving", 3, 3},
			 {5.31, Op::Tick, {}, "idle", 0, 3},
		 }},
		{"a stop with an empty list leaves instead",
		 nullptr,
		 {
			 {0.0, Op::Spin, {}, "entering"},
			 {0.5, Op::Removed, {1, 2, 3, 4, 5, 6, 7, 8}, "spinning", 0, 0, {}},
			 {0.6, Op::Stop, {}, "leaving", 0},
			 {0.9, Op::Tick, {}, "idle", 0},
		 }},
		{"an automatic stop noticed late is planned from its true moment",
		 [](Skin &s) { s.autoStop = 2.0; },
		 {
			 {0.0, Op::Spin, {}, "entering"},
			 {1.9, Op::Tick, {}, "spinning"},
			 {2.5, Op::Tick, {}, "stopping", kAny, 0, {0}, kNone, kNone, 2.0},
			 {10.0, Op::Tick, {}, "shown"},
		 }},
		{"auto stop before full speed lasts at most twice the stop duration",
		 [](Skin &s) { s.autoStop = 0.1; },
		 {
			 {0.0, Op::Spin, {}, "entering"},
			 {0.1, Op::Tick, {}, "stopping", kAny, 0, {0}, kNone, kNone, 0.1},
			 {1.9, Op::Tick, {}, "shown"},
		 }},
		{"enter and leave durations of 0",
		 [](Skin &s) {
			 // With no enter time, spin() at 0.0 must already report spinning without another
			 // tick, and with no leave time clear() must report idle at once with the result back
			 // at 0.
			 s.enter.duration = 0.0;
			 s.leave.duration = 0.0;
		 },
		 {
			 {0.0, Op::Spin, {}, "spinning"},
			 {1.0, Op::Stop, {}, "stopping"},
			 {1.1, Op::Clear, {}, "idle", 0, 0},
		 }},
		{"stop while entering: the enter still finishes on its own time",
		 [](Skin &s) { s.enter.duration = 1.0; },
		 {
			 {0.0, Op::Spin, {}, "entering"},
			 {0.2, Op::Stop, {}, "stopping"},
			 {0.5, Op::Tick, {}, "stopping"},
		 }},
		{"commands in phases that do not take them are ignored",
		 nullptr,
		 {
			 {0.0, Op::Stop, {}, "idle"},
			 {0.0, Op::Clear, {}, "idle"},
			 {0.0, Op::Spin, {}, "entering"},
			 {0.1, Op::Spin, {}, "entering"},
			 {0.2, Op::Clear, {}, "leaving"},
			 {0.3, Op::Spin, {}, "leaving"},
			 {0.3, Op::Stop, {}, "leaving"},
		 }},
		{"a time earlier than the clock acts at the clock",
		 nullptr,
		 {
			 {5.0, Op::Spin, {}, "entering"},
			 {1.0, Op::Tick, {}, "entering"},
			 {5.3, Op::Tick, {}, "spinning"},
			 {2.0, Op::Last, {7}, "spinning", 0, 7},
		 }},
	};
	return table;
}

class ReelMachineScenario : public testing::TestWithParam<Scenario> {};

// All steps of a scenario share one machine, so a step depends on those before it. The checks are
// EXPECTs: a mismatch doesn't end the scenario, and the two traces name the scenario and the step,
// counted from 0.
TEST_P(ReelMachineScenario, Runs)
{
	const Scenario &sc = GetParam();
	SCOPED_TRACE(sc.name);
	auto skin = std::make_shared<Skin>();
	// A nullptr tweak makes an empty std::function, and calling that would throw. The skin is
	// changed before the machine is built from it.
	if (sc.tweak) {
		sc.tweak(*skin);
	}
	ReelMachine m(skin);
	int index = 0;
	for (const Step &s : sc.steps) {
		SCOPED_TRACE("step " + std::to_string(index++));
		apply(m, s);
		EXPECT_STREQ(phaseName(m.phase()), s.phase);
		if (s.result != kAny) {
			EXPECT_EQ(m.result(), s.result);
		}
		if (s.lastResult != kAny) {
			EXPECT_EQ(m.lastResult(), s.lastResult);
		}
		if (s.items != std::vector<int>{0}) {
			EXPECT_EQ(m.activeItems(), s.items);
		}
		if (!std::isnan(s.planTo)) {
			EXPECT_NEAR(m.plan().to, s.planTo, 1e-9);
		}
		if (!std::isnan(s.planDuration)) {
			EXPECT_NEAR(m.plan().duration, s.planDuration, 1e-3);
		}
		if (!std::isnan(s.planStart)) {
			EXPECT_NEAR(m.plan().start, s.planStart, 1e-9);
		}
	}
}

// The scenario names are sentences, which GoogleTest doesn't accept as test names, so the row
// index is used: s0, s1 and so on. A row inserted in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Table, ReelMachineScenario, testing::ValuesIn(scenarios()),
			 [](const testing::TestParamInfo<Scenario> &info) { return "s" + std::to_string(info.index); });

TEST(ReelMachine, RemoveWinnerContinuesFromTheLowerNeighbour)
{
	ReelMachine m(std::make_shared<Skin>());
	m.setRemoveWinner(true);
	m.setNextResult(5);
	m.tickPhase(0.0);
	m.spin();
	m.tickPhase(1.0);
	m.stop();
	m.tickPhase(3.0);
	// An ASSERT, because the checks below only make sense if item 5 was the winner that the next
	// spin() removes.
	ASSERT_EQ(m.result(), 5);
	m.spin();
	// Item 5 left; 4 and 6 are equally near, so the column goes on from 4.
	EXPECT_NEAR(m.currentPosition(), 3.0, 1e-9);
	// Index 4 is item 5. The total still counts it, although it has left the active list.
	EXPECT_TRUE(m.removedFlags()[4]);
	EXPECT_EQ(m.total(), 8);
}

TEST(ReelMachine, RemapPosition)
{
	EXPECT_DOUBLE_EQ(remapPosition({1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 6, 7, 8}, 4.25), 3.25);
	EXPECT_DOUBLE_EQ(remapPosition({1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 6, 7, 8}, 12.0), 3.0);
	EXPECT_DOUBLE_EQ(remapPosition({3, 12}, {12}, -1.4), -0.4);
	EXPECT_DOUBLE_EQ(remapPosition({}, {1}, 3.0), 0.0);
	EXPECT_DOUBLE_EQ(remapPosition({1}, {}, 3.0), 0.0);
}

TEST(ReelMachine, PureFunctions)
{
	// A plain % would give -1 here; the index must wrap to the last card because positions can be
	// negative.
	EXPECT_EQ(wrapIndex(-1, 8), 7);
	EXPECT_EQ(wrapIndex(17, 8), 1);
	EXPECT_DOUBLE_EQ(smoothstep(-1.0), 0.0);
	EXPECT_DOUBLE_EQ(smoothstep(0.5), 0.5);
	EXPECT_DOUBLE_EQ(smoothstep(2.0), 1.0);
	EXPECT_NEAR(easeOutBack(0.0), 0.0, 1e-9);
	EXPECT_DOUBLE_EQ(easeOutBack(1.0), 1.0);
	EXPECT_DOUBLE_EQ(sideVector(3).y, 1.0);
	EXPECT_DOUBLE_EQ(sideVector(7).x, 0.0);
}

TEST(ReelMachine, EnterSlidesAndFadesFromItsSide)
{
	ReelMachine m(std::make_shared<Skin>());
	m.tickPhase(0.0);
	m.spin();
	ReelFrame f = m.computeFrame();
	EXPECT_TRUE(f.visible);
	EXPECT_DOUBLE_EQ(f.slideX, 1.0);
	EXPECT_DOUBLE_EQ(f.alpha, 0.0);
	// By 0.25 s the slide is over and the 0.15 s acceleration too, so the blur is the one for full
	// speed.
	m.tickPhase(0.25);
	f = m.computeFrame();
	EXPECT_DOUBLE_EQ(f.slideX, 0.0);
	EXPECT_DOUBLE_EQ(f.alpha, 1.0);
	EXPECT_NEAR(f.blur, 0.5, 1e-12);
}

TEST(ReelMachine, ShownHighlightSettles)
{
	ReelMachine m(std::make_shared<Skin>());
	m.tickPhase(0.0);
	m.spin();
	m.tickPhase(1.0);
	m.stop();
	// Taken from the plan because a natural stop's length depends on where the column was. The
	// default skin adds no bounce after it, so the shown phase begins exactly here.
	const double end = m.plan().start + m.plan().duration;
	m.tickPhase(end);
	ReelFrame f = m.computeFrame();
	EXPECT_EQ(f.winner, m.result());
	EXPECT_DOUBLE_EQ(f.hit, 0.0);
	EXPECT_DOUBLE_EQ(f.scale, 1.0);
	EXPECT_TRUE(f.animating);
	m.tickPhase(end + 1.0);
	f = m.computeFrame();
	EXPECT_DOUBLE_EQ(f.hit, 0.7);
	EXPECT_DOUBLE_EQ(f.scale, 1.1);
	EXPECT_DOUBLE_EQ(f.dim, 0.45);
	EXPECT_FALSE(f.animating);
	m.clear();
	f = m.computeFrame();
	// The frame drops the winner as soon as clear() is called, while result() can still hold it
	// during leaving, as the scenario with the last winner removed shows.
	EXPECT_EQ(f.winner, 0);
	EXPECT_TRUE(f.animating);
}

TEST(ReelMachine, OvershootSwingsPastTheEnd)
{
	auto skin = std::make_shared<Skin>();
	skin->overshoot = 0.4;
	skin->bounceDuration = 0.2;
	ReelMachine m(skin);
	m.tickPhase(0.0);
	m.spin();
	m.tickPhase(kAt100_3);
	m.stop();
	EXPECT_DOUBLE_EQ(m.plan().bounce, 0.2);
	// Halfway through the 0.2 s bounce, which follows the plan's duration, the swing is at its
	// widest: 103 + 0.4 = 103.4. The machine still counts as stopping here, otherwise the centre
	// offset would be 0.
	m.tickPhase(kAt100_3 + m.plan().duration + 0.1);
	EXPECT_NEAR(m.currentPosition(), 103.4, 1e-9);
	EXPECT_LT(m.centerOffsetPx(), 0.0);

	skin = std::make_shared<Skin>();
	skin->overshoot = 0.0;
	ReelMachine still(skin);
	still.tickPhase(0.0);
	still.spin();
	still.tickPhase(1.0);
	still.stop();
	EXPECT_DOUBLE_EQ(still.plan().bounce, 0.0);
}

TEST(ReelMachine, SkinChangeKeepsASpinningColumnInPlace)
{
	ReelMachine m(std::make_shared<Skin>());
	m.tickPhase(0.0);
	m.spin();
	m.tickPhase(2.0);
	const double before = m.currentPosition();
	auto faster = std::make_shared<Skin>();
	faster->spinSpeed = 30.0;
	faster->spinUp = false;
	// The new speed and direction may only act from this moment on. Applied to the whole time
	// since the spin began, they would make the column jump.
	m.setSkin(faster);
	EXPECT_NEAR(m.currentPosition(), before, 1e-9);
	m.tickPhase(2.1);
	// 0.1 s at 30 cards/s is 3 cards, and with spinUp off the position runs downwards.
	EXPECT_NEAR(m.currentPosition(), before - 3.0, 1e-9);
}

// Over many command sequences the centre offset is 0 outside stopping and
// never more than half the list away.
TEST(ReelMachine, CenterOffsetOnlyWhileStopping)
{
	// The fixed seed repeats the same sequence on each run, so a failure can be reproduced with
	// the same standard library.
	std::mt19937 rng(1234);
	for (int run = 0; run < 200; ++run) {
		auto skin = std::make_shared<Skin>();
		skin->spinUp = (run % 2) == 0;
		skin->overshoot = (run % 3) * 0.2;
		ReelMachine m(skin);
		std::array<bool, kMaxItems> removed{};
		for (int i = 0; i < 8; ++i) {
			// Each item is removed with a chance of one in four, so lists of different lengths
			// come up, and an empty one is possible.
			removed[i] = (rng() % 4) == 0;
		}
		m.setRemoved(removed);
		m.setRemoveWinner(run % 5 == 0);
		const double pitch = (skin->cardHeight + skin->cardGap) * skin->height * skin->window.h;
		double t = 0.0;
		for (int step = 0; step < 60; ++step) {
			t += std::uniform_real_distribution<double>(0.0, 0.6)(rng);
			m.tickPhase(t);
			switch (rng() % 6) {
			case 0:
			case 1:
				m.spin();
				break;
			case 2:
			case 3:
				m.stop();
				break;
			case 4:
				m.clear();
				break;
			default:
				// Gives 0 to 8, so 0 and removed items are asked for as well; the machine has to
				// ignore those.
				m.setNextResult(int(rng() % 9));
				break;
			}
			const double offset = m.centerOffsetPx();
			if (m.phase() != ReelPhase::Stopping) {
				ASSERT_EQ(offset, 0.0) << phaseName(m.phase());
			} else {
				// With eight active items the bound is four card steps. The 1e-6 only allows for
				// rounding, whereas outside stopping the offset must be exactly 0.
				ASSERT_LE(std::abs(offset), m.activeItems().size() * 0.5 * pitch + 1e-6);
			}
		}
	}
}

} // namespace
