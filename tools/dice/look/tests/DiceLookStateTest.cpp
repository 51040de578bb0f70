// The dice look's state machine, configuration and state JSON, driven through
// the instance class as the look entries drive it.
#include "DiceTestSupport.h"

#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using dice::DiceLook;
using dice::DicePhase;
using dice::RollKind;
using dicetest::renderFrame;
using dicetest::state;

namespace {

// Past the end of every roll and focus animation of the default skin.
constexpr double restDelay = 5.0;

// Reads the result through the state JSON, the way a host sees it. The array already holds the
// decided faces while the roll is still running, and is empty once the look is idle again.
QJsonArray faces(DiceLook &look)
{
	return state(look).value("result").toArray();
}

// Builds the expected array in order, so comparing it with faces() checks the number of dice and
// which die shows which face.
QJsonArray ints(std::initializer_list<int> values)
{
	QJsonArray a;
	for (int v : values) {
		a.append(v);
	}
	return a;
}

// Carries no set-up of its own: each TEST_P below runs once per roll kind and makes its own look
// from GetParam().
class EveryBuild : public ::testing::TestWithParam<RollKind> {};

INSTANTIATE_TEST_SUITE_P(Builds, EveryBuild, ::testing::Values(RollKind::Flick, RollKind::Spin, RollKind::Tumble),
			 [](const auto &info) { return std::string(dice::kindName(info.param)); });

} // namespace

TEST_P(EveryBuild, FreshInstanceReportsIdleState)
{
	DiceLook look(GetParam(), QString());
	// Compared as raw text rather than as parsed JSON, so key order, spacing and number format are
	// held as well.
	const QByteArray expected = QByteArray(R"({"build":"2026-11-27e.386","count":1,"dice":[],"mode":")") +
				    dice::kindName(GetParam()) + R"(","phase":"idle","result":[],"skin":"pop","v":1})";
	EXPECT_EQ(QByteArray(look.stateJson()), expected);
	// Starts at a value the check below rejects, so a 0 must really have come from the render.
	int32_t result = -1;
	EXPECT_TRUE(dicetest::allTransparent(renderFrame(look, 1.0, 64, 48, &result)));
	EXPECT_EQ(result, 0);
}

TEST_P(EveryBuild, RollRunsToShownWithRestingDice)
{
	DiceLook look(GetParam(), QString());
	look.configure(R"({"count": 3, "next_faces": [2, 5, 6]})");
	look.command("roll", 10.0);
	QJsonObject s = state(look);
	EXPECT_EQ(s.value("phase").toString(), "rolling");
	EXPECT_EQ(s.value("result").toArray(), ints({2, 5, 6}));
	// The faces are known as soon as the roll starts, but the list of dice stays empty until they
	// have come to rest.
	EXPECT_TRUE(s.value("dice").toArray().isEmpty());
	int32_t result = 0;
	renderFrame(look, 10.1, 320, 180, &result);
	EXPECT_EQ(result, 1);

	// This one late render jumps straight past the whole animation: it moves the phase to shown
	// and returns 0, although the dice are still on display.
	renderFrame(look, 10.0 + restDelay, 320, 180, &result);
	EXPECT_EQ(result, 0);
	// The earlier object is a snapshot from before the renders, so the state has to be read again.
	s = state(look);
	EXPECT_EQ(s.value("phase").toString(), "shown");
	const QJsonArray dice = s.value("dice").toArray();
	ASSERT_EQ(dice.size(), 3);
	const int expected[3] = {2, 5, 6};
	for (int i = 0; i < 3; ++i) {
		const QJsonObject die = dice.at(i).toObject();
		// QJsonObject returns its keys sorted, so this pins the exact set: an added or missing
		// field fails here.
		EXPECT_EQ(die.keys(), (QStringList{"face_up", "on_mat", "tilt_deg", "x", "y"}));
		EXPECT_EQ(die.value("face_up").toInt(), expected[i]) << i;
		EXPECT_LT(die.value("tilt_deg").toDouble(), 1.0) << i;
		EXPECT_TRUE(die.value("on_mat").toBool()) << i;
		// Positions are held to the open range 0 to 1, not to the 320 by 180 pixels of the frame.
		EXPECT_GT(die.value("x").toDouble(), 0.0);
		EXPECT_LT(die.value("x").toDouble(), 1.0);
		EXPECT_GT(die.value("y").toDouble(), 0.0);
		EXPECT_LT(die.value("y").toDouble(), 1.0);
	}
	// Dice left to right as the spots lie.
	EXPECT_LT(dice.at(0).toObject().value("x").toDouble(), dice.at(2).toObject().value("x").toDouble());
}

TEST_P(EveryBuild, CommandsOutsideTheirPhasesAreIgnored)
{
	DiceLook look(GetParam(), QString());
	look.command("clear", 1.0);
	EXPECT_EQ(look.phase(), DicePhase::Idle);

	look.configure(R"({"next_faces": [4]})");
	look.command("roll", 2.0);
	// The new faces arrive during a roll. If the second roll command were obeyed, the result would
	// turn from 4 to 1.
	look.configure(R"({"next_faces": [1]})");
	look.command("roll", 2.1); // still rolling: ignored, only the clock moves
	EXPECT_EQ(faces(look), ints({4}));
	EXPECT_EQ(look.clock(), 2.1);
	look.command("count", 2.2);
	EXPECT_EQ(look.count(), 1);

	// Configure works while rolling; the running roll keeps its dice.
	look.configure(R"({"count": 3})");
	EXPECT_EQ(state(look).value("count").toInt(), 3);
	EXPECT_EQ(faces(look).size(), 1);

	look.command("clear", 2.3);
	EXPECT_EQ(look.phase(), DicePhase::Clearing);
	// Clearing also refuses a roll, unlike the shown phase, from which a roll starts directly.
	look.command("roll", 2.31);
	EXPECT_EQ(look.phase(), DicePhase::Clearing);
	EXPECT_TRUE(state(look).value("dice").toArray().isEmpty()); // cleared before the dice came to rest
	// A command with an unknown name does nothing itself but still moves the clock. At 2.66 it is
	// 0.36 s after the clear at 2.3, which is past the fade, so the look becomes idle without a
	// render.
	look.command("unknown", 2.31 + 0.35);
	EXPECT_EQ(look.phase(), DicePhase::Idle);
	EXPECT_TRUE(faces(look).isEmpty());
}

TEST_P(EveryBuild, ClearFromShownKeepsDiceUntilIdle)
{
	DiceLook look(GetParam(), QString());
	look.command("roll", 1.0);
	// No frame is rendered in between: the command's own time, 6.0, first brings the roll to rest.
	// The clear therefore starts from shown, and the dice stay listed, whereas a clear during the
	// roll leaves the list empty.
	look.command("clear", 1.0 + restDelay);
	ASSERT_EQ(look.phase(), DicePhase::Clearing);
	EXPECT_EQ(state(look).value("dice").toArray().size(), 1);
	EXPECT_EQ(faces(look).size(), 1);
	int32_t result = 0;
	renderFrame(look, 1.0 + restDelay + 0.1, 64, 48, &result);
	EXPECT_EQ(result, 1);
	EXPECT_TRUE(dicetest::allTransparent(renderFrame(look, 1.0 + restDelay + 0.35, 64, 48, &result)));
	EXPECT_EQ(result, 0);
	EXPECT_EQ(look.phase(), DicePhase::Idle);
}

TEST_P(EveryBuild, RollFromShownStartsAfterTheFade)
{
	DiceLook look(GetParam(), QString());
	look.configure(R"({"next_faces": [3]})");
	look.command("roll", 1.0);
	renderFrame(look, 1.0 + restDelay, 64, 48);
	look.configure(R"({"next_faces": [5]})");
	// No clear command is needed from shown. The phase reads rolling at once, with the new result
	// and without the old dice.
	look.command("roll", 10.0);
	const QJsonObject s = state(look);
	EXPECT_EQ(s.value("phase").toString(), "rolling");
	EXPECT_EQ(s.value("result").toArray(), ints({5}));
	EXPECT_TRUE(s.value("dice").toArray().isEmpty());
	int32_t result = 0;
	renderFrame(look, 10.1, 64, 48, &result);
	EXPECT_EQ(result, 1);
}

namespace {

// The cache keys of everything the painter builds once and keeps.
std::vector<qint64> preparedKeys(const dice::DicePaintCache &cache)
{
	std::vector<qint64> keys;
	for (size_t k = 0; k < 6; ++k) {
		for (const QImage *image :
		     {&cache.squareTextures[k], &cache.roundedTextures[k], &cache.halfTextures[k].image,
		      &cache.borderedTextures[k].image, &cache.borderedHalfTextures[k].image}) {
			keys.push_back(image->isNull() ? 0 : image->cacheKey());
		}
		keys.push_back(cache.opaqueTextures[k].sourceKey);
	}
	keys.push_back(cache.matLayer.isNull() ? 0 : cache.matLayer.cacheKey());
	keys.push_back(cache.shadowSprite.isNull() ? 0 : cache.shadowSprite.cacheKey());
	return keys;
}

} // namespace

// Before the first frame of a roll is due, the roll command has built what
// its frames paint from (at the size of the frames rendered so far), and a
// picture set while the dice are on screen is built in at once: no frame
// builds any of it.
TEST_P(EveryBuild, RollCommandBuildsWhatItsFramesPaintFrom)
{
	DiceLook look(GetParam(), QString());
	look.configure(R"({"count": 3})");
	// An idle frame that tells the look its frame size before the roll command has to prepare
	// anything.
	renderFrame(look, 0.5, 640, 360);
	look.command("roll", 1.0);
	// A reference, so later reads see the live cache, while the list of keys below is a copy from
	// before the first frame of the roll.
	const dice::DicePaintCache &cache = look.paintCache();
	const std::vector<qint64> prepared = preparedKeys(cache);
	// Tumble must leave no slot empty. The other builds have exactly one empty slot, as they have
	// no mat to paint.
	EXPECT_EQ(std::count(prepared.begin(), prepared.end(), 0), GetParam() == RollKind::Tumble ? 0 : 1);
	EXPECT_EQ(cache.textureSkin, look.skin());
	if (GetParam() == RollKind::Tumble) {
		EXPECT_EQ(cache.matSize, QSize(640, 360));
	}
	EXPECT_GT(cache.heldScene.pixels.size(), 0u);
	EXPECT_GT(cache.heldFrame.pixels.size(), 0u);
	// The buffer's address is kept as well as the keys: were the vector to reallocate during the
	// roll, data() would move.
	const std::vector<uint32_t> *heldScene = &cache.heldScene.pixels;
	const uint32_t *heldMemory = heldScene->data();
	// About 300 frames, covering the roll, the focus animation and the first moments at rest.
	for (double t = 1.0; t < 1.0 + restDelay; t += 1.0 / 60.0) {
		renderFrame(look, t, 640, 360);
	}
	EXPECT_EQ(preparedKeys(cache), prepared);
	EXPECT_EQ(heldScene->data(), heldMemory) << "the held scene's memory was made anew";

	QTemporaryDir dir;
	ASSERT_TRUE(dir.isValid());
	const QString picture = dir.filePath("face.png");
	QImage red(64, 64, QImage::Format_ARGB32);
	red.fill(Qt::red);
	ASSERT_TRUE(red.save(picture));
	look.setImage("face3", picture.toUtf8().constData());
	// Read before the next render, so the change of keys must come from setImage itself. The
	// render after it must then leave them as they are.
	const std::vector<qint64> withPicture = preparedKeys(cache);
	EXPECT_NE(withPicture, prepared);
	EXPECT_EQ(std::count(withPicture.begin(), withPicture.end(), 0), GetParam() == RollKind::Tumble ? 0 : 1);
	renderFrame(look, 1.0 + restDelay, 640, 360);
	EXPECT_EQ(preparedKeys(cache), withPicture);
}

TEST(DiceLookCount, CountCyclesOneToThree)
{
	DiceLook look(RollKind::Flick, QString());
	// A new look starts at 1, so the third command wraps from 3 back to 1.
	const int expected[] = {2, 3, 1, 2};
	for (int c : expected) {
		look.command("count", 1.0);
		EXPECT_EQ(look.count(), c);
	}
}

TEST(DiceLookConfigure, RefusedValuesChangeNothing)
{
	// Covers counts out of range, fractional or of the wrong type, a root that is not an object,
	// text that does not parse, unknown keys, and skin names with a path or a leading dot.
	const char *refused[] = {
		R"({"count": 0})",       R"({"count": 4})",        R"({"count": 2.5})", R"({"count": "2"})",
		R"({"count": true})",    R"([{"count": 2}])",      "not json",          R"({"v": 7, "colour": "red"})",
		R"({"skin": "../pop"})", R"({"skin": ".hidden"})", R"({"skin": 5})",    R"({"user_skins_dir": 5})",
	};
	for (const char *json : refused) {
		DiceLook look(RollKind::Tumble, QString());
		const QByteArray before(look.stateJson());
		// Holding the pointer keeps the old skin alive, so a newly loaded one cannot reuse its
		// address and pass the comparison.
		const dice::SkinPtr skin = look.skin();
		look.configure(json);
		EXPECT_EQ(QByteArray(look.stateJson()), before) << json;
		EXPECT_EQ(look.skin(), skin) << json; // no search happened
	}
	DiceLook look(RollKind::Flick, QString());
	// Numbers are judged by value: 3.0 is whole and accepted, where 2.5 above is refused.
	look.configure(R"({"count": 3.0})");
	EXPECT_EQ(look.count(), 3);
}

TEST(DiceLookConfigure, ForcedFacesServeOneMatchingRoll)
{
	struct Case {
		const char *json;
		bool replaces;
	};
	// Each case runs after a valid forced set of [3, 3] at count 2: a refused
	// set keeps it, an accepted one replaces it.
	const Case cases[] = {
		{R"({"next_faces": [6]})", false},      {R"({"next_faces": [6, 7]})", false},
		{R"({"next_faces": [0, 1]})", false},   {R"({"next_faces": [6, 6, 6]})", false},
		{R"({"next_faces": [6, 1.5]})", false}, {R"({"next_faces": "66"})", false},
		{R"({"next_faces": [6, 6]})", true},
	};
	for (const Case &c : cases) {
		DiceLook look(RollKind::Flick, QString());
		// Count and faces come in one document: the two faces are measured against the new count
		// of 2, not the initial 1.
		look.configure(R"({"count": 2, "next_faces": [3, 3]})");
		look.configure(c.json);
		look.command("roll", 1.0);
		EXPECT_EQ(faces(look), c.replaces ? ints({6, 6}) : ints({3, 3})) << c.json;
	}

	// A count change after the faces were set drops them.
	DiceLook look(RollKind::Flick, QString());
	look.configure(R"({"count": 2, "next_faces": [1, 2]})");
	look.configure(R"({"count": 3})");
	look.command("roll", 1.0);
	EXPECT_EQ(faces(look).size(), 3);

	// Forced faces serve one roll: the next ones are random, so over a few
	// rolls they cannot all repeat [6, 6, 6].
	DiceLook again(RollKind::Flick, QString());
	again.configure(R"({"count": 3, "next_faces": [6, 6, 6]})");
	// One differing roll is enough. With fair dice, five random rolls of three all showing sixes
	// have a chance of about 1 in 4.7e11.
	bool allSixes = true;
	for (int i = 0; i < 6; ++i) {
		const double t = 10.0 * (i + 1);
		again.command("roll", t);
		// Roll 0 is the forced one and must not count.
		if (i > 0 && faces(again) != ints({6, 6, 6})) {
			allSixes = false;
		}
		// The clear comes with the dice at rest, and the unknown command a second later carries
		// the clock past the fade. Each roll thus starts from idle; one sent while clearing would
		// be ignored.
		again.command("clear", t + restDelay);
		again.command("none", t + restDelay + 1.0);
	}
	EXPECT_FALSE(allSixes);
}

TEST(DiceLookConfigure, SkinsAreFoundInTheUserFolderAndFallBackToPop)
{
	QTemporaryDir dir;
	ASSERT_TRUE(dir.isValid());
	// The 1.5 s clear differs from the default skin's, so the length of a fade tells which skin a
	// roll was built with.
	ASSERT_TRUE(dicetest::writeSkin(dir.filePath("skins"), "neon", R"("clear": {"duration": 1.5})"));
	DiceLook look(RollKind::Tumble, QString());

	look.configure(R"({"skin": "neon"})");
	EXPECT_EQ(state(look).value("skin").toString(), "pop"); // no folder holds neon yet

	const QByteArray json =
		QJsonDocument(QJsonObject{{"user_skins_dir", dir.filePath("skins")}}).toJson(QJsonDocument::Compact);
	look.command("roll", 1.0); // a plan with the old skin
	// This document names no skin: the look still remembers the request for neon and searches
	// again now that it has a folder.
	look.configure(json.constData());
	EXPECT_EQ(state(look).value("skin").toString(), "neon");
	// The roll on screen keeps the skin it was built with.
	look.command("clear", 2.0);
	// 0.35 s is enough for the old skin's fade; under neon the look would still be clearing.
	look.command("none", 2.0 + 0.35);
	EXPECT_EQ(look.phase(), DicePhase::Idle);

	look.command("roll", 3.0);
	look.command("clear", 4.0);
	look.command("none", 4.0 + 1.0);
	EXPECT_EQ(look.phase(), DicePhase::Clearing); // the neon skin's 1.5 s clear
	// The fade ends exactly at its duration, not one step later.
	look.command("none", 4.0 + 1.5);
	EXPECT_EQ(look.phase(), DicePhase::Idle);
}

TEST(DiceLookOption, CornerOptionMakesNewSkinsOnlyForValidChanges)
{
	DiceLook look(RollKind::Flick, QString());
	const dice::SkinPtr original = look.skin();
	// Values must match exactly, including case and spaces; otherwise the skin object stays the
	// same.
	for (const char *value : {"Round", "oval", " round"}) {
		look.setOption("corner", value);
		EXPECT_EQ(look.skin(), original) << value;
	}
	look.setOption("corners", "square");
	EXPECT_EQ(look.skin(), original);

	look.command("roll", 1.0);
	// Set during a roll, yet look.skin() changes at once.
	look.setOption("corner", "square");
	const dice::SkinPtr square = look.skin();
	ASSERT_NE(square, original);
	EXPECT_EQ(square->dieCorner, 0.0);
	// Repeating the current value must not make another skin, hence the comparison of pointers.
	look.setOption("corner", "square");
	EXPECT_EQ(look.skin(), square);

	look.setOption("corner", "");
	EXPECT_EQ(look.skin()->dieCorner, 0.18);
}

TEST(DiceLookInput, NonFiniteTimesAndRefusedRendersLeaveTheClock)
{
	DiceLook look(RollKind::Spin, QString());
	look.command("roll", std::numeric_limits<double>::infinity());
	look.command("roll", std::nan(""));
	EXPECT_EQ(look.phase(), DicePhase::Idle);
	// The clock starts at minus infinity, so any finite first time lies ahead of it.
	EXPECT_TRUE(std::isinf(look.clock()) && look.clock() < 0);

	look.command("roll", 3.0);
	uint32_t pixels[4 * 4];
	// A fill pattern that shows up any write by a refused render.
	std::fill(std::begin(pixels), std::end(pixels), 0xdeadbeefu);
	auto *bytes = reinterpret_cast<uint8_t *>(pixels);
	// Refused in turn for a width of 1, a stride of 15 bytes where four pixels need 16, and a null
	// buffer. A return of 0 can also mean a finished picture, so the clock and the pixels are
	// checked too.
	EXPECT_EQ(look.render(9.0, bytes, 1, 4, 16), 0);
	EXPECT_EQ(look.render(9.0, bytes, 4, 4, 15), 0);
	EXPECT_EQ(look.render(9.0, nullptr, 4, 4, 16), 0);
	EXPECT_EQ(look.clock(), 3.0);
	EXPECT_TRUE(std::all_of(std::begin(pixels), std::end(pixels), [](uint32_t p) { return p == 0xdeadbeefu; }));

	// A null name is dropped together with its time, whereas an unknown name would have moved the
	// clock to 5.0.
	look.command(nullptr, 5.0);
	look.configure(nullptr);
	look.setImage(nullptr, "x");
	look.setOption(nullptr, "round");
	look.setOption("corner", nullptr);
	EXPECT_EQ(look.clock(), 3.0);
}
