// Which panel widgets are visible and enabled, and which result text shows,
// for each look phase.
#include "PanelView.h"

#include <gtest/gtest.h>

using dice::PanelView;

namespace {

// One row of the phase table: name becomes the test's suffix, state is the text handed to
// dice::panelViewFor, and the remaining fields are the expected view. The rows fill them by
// position, so reordering fields silently changes what each bool checks.
struct PhaseCase {
	const char *name;
	const char *state;
	bool ready;
	bool countEnabled;
	bool rollVisible;
	bool rollEnabled;
	bool nextClearVisible;
	bool nextClearEnabled;
	PanelView::Result result;
};

class PanelPhase : public testing::TestWithParam<PhaseCase> {};

TEST_P(PanelPhase, WidgetsFollowThePhase)
{
	const PhaseCase &c = GetParam();
	const PanelView view = dice::panelViewFor(c.state);
	// These checks are non-fatal, so a wrong phase reports all its mismatched fields in one run.
	EXPECT_EQ(view.ready, c.ready);
	EXPECT_EQ(view.countEnabled, c.countEnabled);
	EXPECT_EQ(view.rollVisible, c.rollVisible);
	EXPECT_EQ(view.rollEnabled, c.rollEnabled);
	EXPECT_EQ(view.nextClearVisible, c.nextClearVisible);
	EXPECT_EQ(view.nextClearEnabled, c.nextClearEnabled);
	EXPECT_EQ(view.result, c.result);
}

using R = PanelView::Result;

// Text that is not JSON, or JSON without a phase, must give the same view as idle. The rolling and
// clearing rows expect Moving although their JSON already holds the faces 3 and 4.
INSTANTIATE_TEST_SUITE_P(
	Phases, PanelPhase,
	testing::Values(PhaseCase{"idle", R"({"count":1,"phase":"idle","result":[]})", true, true, true, true, false,
				  false, R::Empty},
			PhaseCase{"rolling", R"({"count":2,"phase":"rolling","result":[3,4]})", false, false, false,
				  false, false, false, R::Moving},
			PhaseCase{"shown", R"({"count":2,"phase":"shown","result":[3,4]})", true, true, false, false,
				  true, true, R::Faces},
			PhaseCase{"clearing", R"({"count":2,"phase":"clearing","result":[3,4]})", false, false, false,
				  false, false, false, R::Moving},
			PhaseCase{"nohost", "", false, false, true, false, false, false, R::Empty},
			PhaseCase{"nophase", R"({"count":1})", true, true, true, true, false, false, R::Empty},
			PhaseCase{"notjson", "garbage", true, true, true, true, false, false, R::Empty}),
	[](const testing::TestParamInfo<PhaseCase> &info) { return std::string(info.param.name); });

TEST(PanelView, FacesAndCountAreReadForgivingly)
{
	// The unreadable entry becomes 0 instead of being dropped, so 2 keeps its third place.
	const PanelView shown = dice::panelViewFor(R"({"count":3,"phase":"shown","result":[6,"x",2]})");
	EXPECT_EQ(shown.count, 3);
	EXPECT_EQ(shown.faces, (QList<int>{6, 0, 2}));

	EXPECT_EQ(dice::panelViewFor("").count, 1);
	// A count of the wrong JSON type is not converted: the string "2" falls back to 1.
	EXPECT_EQ(dice::panelViewFor(R"({"count":"2","phase":7})").count, 1);
	EXPECT_EQ(dice::panelViewFor(R"({"phase":7})").phase, QStringLiteral("idle"));
	// Faces are withheld while the dice still move.
	EXPECT_TRUE(dice::panelViewFor(R"({"phase":"rolling","result":[1]})").faces.isEmpty());
}

} // namespace
