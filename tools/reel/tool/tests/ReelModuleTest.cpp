// The reel tool module opened through real libobs in this process, the way
// the dock opens it. ORB_TEST_SCENARIO picks the setting: "dock" (a module
// named orbelin is loaded first), "nodock" (none is), "nolook" (the module
// file lies alone without its look), "noentry" (the look file beside it has
// no look entry).
#include "orb/test/Files.h"
#include "orb/test/ObsLog.h"
#include "orb/test/ToolModuleWorld.h"
#include "orb/test/Wait.h"
#include "orb/tool_api.h"

#include <gtest/gtest.h>

#include <obs-module.h>
#include <obs.h>
#include <util/platform.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QThread>
#include <QWidget>

#include <cstdint>
#include <functional>

namespace {

using orb::test::toolScenario;

// Only this setting gives the module a renderer host. In the other three the tests expect sources
// of size 0, and a panel whose controls are disabled or absent.
bool hasHost()
{
	return toolScenario() == QLatin1String("dock");
}

// Points at the world on main's stack and is set before the tests run, so helpers may use it
// inside test bodies but not in static initialisers.
orb::test::ToolModuleWorld *g_world = nullptr;

// Drops lines without the module's tag, so messages from libobs itself cannot upset an exact
// comparison.
QStringList toolLines(const QStringList &lines)
{
	return orb::test::linesContaining(lines, QStringLiteral("[orb-reel]"));
}

// These tests poll every 5 ms.
bool waitFor(const std::function<bool()> &done)
{
	return orb::test::waitFor(done, 20000, 5);
}

// The search covers nested children and matches type as well as name: a label asked for as a
// button gives null. Tests that dereference the result directly rely on the widget being there.
template<typename T = QPushButton>
T *child(QWidget *panel, const char *name)
{
	return panel->findChild<T *>(QLatin1String(name));
}

// The module and the tests exchange files in this directory: a test writes reel-force.json, and
// reads reel-state.json back.
QString selfTestFile(const char *name)
{
	return QDir(g_world->selfTestDir).filePath(QLatin1String(name));
}

// Panel of a fresh create_panel with a valid context, shown under parent.
struct PanelScope : orb::test::ToolPanelScope {
	PanelScope() : ToolPanelScope(g_world->toolApi(), "/tools/reel", "/config/tools/orb-reel") {}
};

// Renders source into a cleared target of the reel's size and sums the alpha
// of every pixel: 0 when the source drew nothing.
std::uint64_t renderedAlpha(obs_source_t *source)
{
	// Must agree with the size checked in SourceHasTheLookDesignSize; a smaller target would cut
	// off pixels and leave them out of the sum.
	constexpr uint32_t w = 960;
	constexpr uint32_t h = 240;
	std::uint64_t sum = 0;
	// The gs_ calls need the graphics context on this thread. It stays locked until
	// obs_leave_graphics, so nothing in between may return early.
	obs_enter_graphics();
	gs_texrender_t *target = gs_texrender_create(GS_RGBA, GS_ZS_NONE);
	// If this or the later map fails, the sum stays 0, the same as for an empty picture. The spin
	// test also waits for a positive sum, which needs the whole readback path to work.
	if (gs_texrender_begin(target, w, h)) {
		vec4 clear;
		vec4_zero(&clear);
		// Transparent black everywhere, so any alpha found later was drawn by the source.
		gs_clear(GS_CLEAR_COLOR, &clear, 0.0f, 0);
		// One unit equals one pixel, so the source is drawn unscaled from the top left corner.
		gs_ortho(0.0f, static_cast<float>(w), 0.0f, static_cast<float>(h), -100.0f, 100.0f);
		obs_source_video_render(source);
		gs_texrender_end(target);
		// The CPU cannot read the render target directly; the staging surface receives a copy that
		// can be mapped.
		gs_stagesurf_t *stage = gs_stagesurface_create(w, h, GS_RGBA);
		gs_stage_texture(stage, gs_texrender_get_texture(target));
		uint8_t *data = nullptr;
		uint32_t lineSize = 0;
		if (gs_stagesurface_map(stage, &data, &lineSize)) {
			for (uint32_t y = 0; y < h; ++y) {
				for (uint32_t x = 0; x < w; ++x) {
					// Rows are lineSize bytes apart, which may exceed w * 4 because of padding.
					// Alpha is the fourth byte of a pixel: with lineSize 3840, pixel x = 2, y = 1
					// reads byte 3840 + 8 + 3 = 3851.
					sum += data[y * lineSize + x * 4 + 3];
				}
			}
			gs_stagesurface_unmap(stage);
		}
		gs_stagesurface_destroy(stage);
	}
	gs_texrender_destroy(target);
	obs_leave_graphics();
	return sum;
}

TEST(ReelModule, LogLinesMatchTheSetting)
{
	const QString sc = toolScenario();
	// Each setting expects exactly one tagged line, led by its libobs level: 200 is a warning, 300
	// is information.
	QStringList expected;
	if (sc == QLatin1String("nodock")) {
		expected << QStringLiteral("200 [orb-reel] ルーレットの設定場所を開けませんでした");
	} else if (sc == QLatin1String("nolook")) {
		expected << QStringLiteral("200 [orb-reel] 見た目の部品を使えませんでした（番号 1）");
	} else if (sc == QLatin1String("noentry")) {
		expected << QStringLiteral("200 [orb-reel] 見た目の部品を使えませんでした（番号 2）");
	} else {
		// The build text is compared literally, so it has to change together with the module's
		// own.
		expected << QStringLiteral("300 [orb-reel] 読みこみました（build 2026-11-29l）");
	}
	EXPECT_EQ(toolLines(g_world->loadLog).join('\n').toStdString(), expected.join('\n').toStdString());
}

TEST(ReelModule, SourceTypeIsRegisteredWithoutTick)
{
	EXPECT_STREQ(obs_source_get_display_name("orb_reel_source"), "Reel");
	// Compares the whole flag word, so an additional capability flag fails the test too.
	EXPECT_EQ(obs_get_source_output_flags("orb_reel_source"), static_cast<uint32_t>(OBS_SOURCE_VIDEO));
}

TEST(ReelModule, SourceHasTheLookDesignSize)
{
	obs_source_t *source = obs_source_create_private("orb_reel_source", "size probe", nullptr);
	ASSERT_NE(source, nullptr);
	// Creation must succeed in every setting; a missing host shows only in the size.
	if (hasHost()) {
		EXPECT_EQ(obs_source_get_width(source), 960u);
		EXPECT_EQ(obs_source_get_height(source), 240u);
	} else {
		EXPECT_EQ(obs_source_get_width(source), 0u);
		EXPECT_EQ(obs_source_get_height(source), 0u);
	}
	obs_source_release(source);
}

TEST(ToolInterface, RecordIsVersionTwoWithBothEntries)
{
	orb::test::expectToolRecord(g_world->toolGetApi());
}

TEST(ToolInterface, ContextDecidesWhetherAPanelIsMade)
{
	orb::test::expectContextDecidesPanel(g_world->toolApi());
}

// The look did not load in these settings.
bool lookFailed()
{
	// "nodock" does not belong here: its panel still has controls, only disabled ones.
	return toolScenario() == QLatin1String("nolook") || toolScenario() == QLatin1String("noentry");
}

TEST(ReelPanel, WidgetsCarryTheirObjectNames)
{
	if (lookFailed()) {
		GTEST_SKIP() << "a panel without its look has no controls";
	}
	PanelScope scope;
	ASSERT_NE(scope.panel, nullptr);
	for (const char *name :
	     {"orbReelSpin", "orbReelStop", "orbReelAgain", "orbReelClear", "orbReelRestore", "orbReelAddToScene"}) {
		EXPECT_NE(child(scope.panel, name), nullptr) << name;
	}
	EXPECT_NE(child<QCheckBox>(scope.panel, "orbReelRemoveWinner"), nullptr);
	for (const char *name : {"orbReelResult", "orbReelRemain", "orbReelNotice"}) {
		EXPECT_NE(child<QLabel>(scope.panel, name), nullptr) << name;
	}
}

TEST(ReelPanel, WithoutHostEverythingIsDisabled)
{
	if (toolScenario() != QLatin1String("nodock")) {
		GTEST_SKIP() << "this setting has a renderer host or no look";
	}
	PanelScope scope;
	for (const char *name : {"orbReelSpin", "orbReelRestore", "orbReelAddToScene"}) {
		EXPECT_FALSE(child(scope.panel, name)->isEnabled()) << name;
	}
	EXPECT_FALSE(child<QCheckBox>(scope.panel, "orbReelRemoveWinner")->isEnabled());
	// A disabled Spin button must stay in view. isVisible is true only if the parents are shown as
	// well, which PanelScope takes care of.
	EXPECT_TRUE(child(scope.panel, "orbReelSpin")->isVisible());
	EXPECT_EQ(child<QLabel>(scope.panel, "orbReelResult")->text(), QStringLiteral("No winner yet"));
	EXPECT_EQ(child<QLabel>(scope.panel, "orbReelRemain")->text(), QStringLiteral("Items: 0 of 0"));
}

TEST(ReelPanel, WithoutItsLookThePanelSaysSoInOneLine)
{
	if (!lookFailed()) {
		GTEST_SKIP() << "the look loaded in this setting";
	}
	PanelScope scope;
	// The same numbers as in the log lines: 1 when the look file is absent, 2 when it has no look
	// entry.
	const QString code = toolScenario() == QLatin1String("nolook") ? QStringLiteral("1") : QStringLiteral("2");
	orb::test::expectLookFailedPanel(scope.panel, QStringLiteral("orbReelLookFailed"), code);
}

class ReelPanelWithHost : public testing::Test {
protected:
	void SetUp() override
	{
		if (!hasHost()) {
			// Skipping in SetUp also keeps the test body from running.
			GTEST_SKIP() << "needs a renderer host";
		}
		ASSERT_TRUE(g_world->video) << "OBS video did not start";
		// Files left by an earlier test would mislead the next one: an old state file would
		// satisfy a wait for its existence at once.
		QFile::remove(selfTestFile("reel-state.json"));
		QFile::remove(selfTestFile("reel-force.json"));
	}

	QString resultText(QWidget *panel) { return child<QLabel>(panel, "orbReelResult")->text(); }

	QJsonObject readState()
	{
		// An absent or incomplete file parses to an empty object, so polling can call this at any
		// time and simply sees default values.
		return QJsonDocument::fromJson(orb::test::readFile(selfTestFile("reel-state.json"))).object();
	}
};

TEST_F(ReelPanelWithHost, ForcedStopWinsAndTheModuleTickDrivesTheReel)
{
	PanelScope scope;
	QWidget *panel = scope.panel;
	ASSERT_TRUE(child(panel, "orbReelSpin")->isEnabled());
	EXPECT_EQ(child<QLabel>(panel, "orbReelRemain")->text(), QStringLiteral("Items: 8 of 8"));
	child(panel, "orbReelSpin")->click();
	EXPECT_EQ(resultText(panel), QStringLiteral("Spinning…"));

	// No reel source exists: only the module-wide tick moves the look on.
	ASSERT_TRUE(waitFor([&] { return child(panel, "orbReelStop")->isVisible(); }));
	// Blocks only this thread; OBS keeps running on its own threads meanwhile.
	QThread::msleep(300);
	// Has to exist before Stop is clicked. The click itself uses the file up, as the check right
	// after it shows without waiting.
	ASSERT_TRUE(orb::test::writeFile(selfTestFile("reel-force.json"), R"({"result": 5})"));
	child(panel, "orbReelStop")->click();
	EXPECT_FALSE(QFile::exists(selfTestFile("reel-force.json")));

	ASSERT_TRUE(waitFor([&] { return resultText(panel).startsWith(QStringLiteral("Winner")); }));
	EXPECT_EQ(resultText(panel), QStringLiteral("Winner: 5"));
	// Waited for separately, since the panel text may change before the file is written.
	ASSERT_TRUE(waitFor([&] { return QFile::exists(selfTestFile("reel-state.json")); }));
	const QJsonObject state = readState();
	EXPECT_EQ(state.value("phase").toString(), QStringLiteral("shown"));
	EXPECT_EQ(state.value("result").toInt(), 5);
	EXPECT_TRUE(state.value("again_ready").toBool());
	EXPECT_TRUE(child(panel, "orbReelAgain")->isEnabled());

	// Clear: written again once the leave has finished.
	child(panel, "orbReelClear")->click();
	// The file already exists from the "shown" phase, so the wait looks at its content and not at
	// its existence.
	ASSERT_TRUE(waitFor([&] { return readState().value("phase").toString() == QLatin1String("idle"); }));
	// The default of true makes a missing key fail here instead of passing as false.
	EXPECT_FALSE(readState().value("again_ready").toBool(true));
	EXPECT_EQ(resultText(panel), QStringLiteral("Winner: 5"));
	EXPECT_TRUE(child(panel, "orbReelSpin")->isEnabled());
}

TEST_F(ReelPanelWithHost, RemoveWinnerReachesTheStateFile)
{
	PanelScope scope;
	auto *box = child<QCheckBox>(scope.panel, "orbReelRemoveWinner");
	ASSERT_TRUE(box->isEnabled());
	const bool before = box->isChecked();
	box->click();
	EXPECT_EQ(box->isChecked(), !before);
	// This is the tool's saved state in the config tree, not the reel-state.json of the self test.
	// It is read straight after the click, so the write must be finished by then.
	const QString statePath =
		QDir(g_world->root.path()).filePath(QStringLiteral("config/orbelin/tools/orb-reel/state.json"));
	QFile file(statePath);
	ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << statePath.toStdString();
	// The default is the old value, so a missing key fails: with before = false it yields false
	// where true is expected.
	EXPECT_EQ(QJsonDocument::fromJson(file.readAll()).object().value("remove_winner").toBool(before), !before);
	// Puts the setting back for whatever runs later in this process.
	box->click();
}

TEST_F(ReelPanelWithHost, EverySourceShowsTheSpinAndHidesWhenIdle)
{
	PanelScope scope;
	QWidget *panel = scope.panel;
	// Two sources, to show that a single spin from the panel reaches both.
	obs_source_t *first = obs_source_create_private("orb_reel_source", "first", nullptr);
	obs_source_t *second = obs_source_create_private("orb_reel_source", "second", nullptr);
	ASSERT_TRUE(first && second);
	EXPECT_EQ(renderedAlpha(first), 0u) << "an idle reel shows nothing";

	child(panel, "orbReelSpin")->click();
	EXPECT_TRUE(waitFor([&] { return renderedAlpha(first) > 0 && renderedAlpha(second) > 0; }));

	child(panel, "orbReelClear")->click();
	// The Spin button's return tells that the reel has left; the sources then get their own wait
	// to turn empty.
	ASSERT_TRUE(waitFor([&] { return child(panel, "orbReelSpin")->isVisible(); }));
	EXPECT_TRUE(waitFor([&] { return renderedAlpha(first) == 0 && renderedAlpha(second) == 0; }));
	obs_source_release(first);
	obs_source_release(second);
}

// Runs last: unload removes the tick only when a host was made, and logs no
// line of its own; afterwards the source has no host behind it.
TEST(ReelModuleZ, UnloadRemovesWhatLoadInstalled)
{
	using Unload = void (*)();
	// Calling the exported function directly leaves the library loaded, so the source created
	// below can still run the module's code after unload.
	auto unload = reinterpret_cast<Unload>(os_dlsym(obs_get_module_lib(g_world->tool), "obs_module_unload"));
	ASSERT_NE(unload, nullptr);
	obs_source_t *source = obs_source_create_private("orb_reel_source", "unload probe", nullptr);
	ASSERT_NE(source, nullptr);
	// Starts after the source is created, so lines from its creation are not counted.
	const orb::test::LogCapture log;
	unload();
	// Debug lines (level 400) of sources destroyed meanwhile do not count.
	QStringList after;
	for (const QString &line : log.linesWithLevel()) {
		if (!line.startsWith(QLatin1String("400 "))) {
			after.append(line);
		}
	}
	// No front end ever held the front-end hook here: nothing asks one to remove it.
	EXPECT_EQ(after.join('\n').toStdString(), "");
	// In the "dock" setting this drops from 960 to 0; in the others it was 0 all along.
	EXPECT_EQ(obs_source_get_width(source), 0u);
	obs_source_release(source);
}

} // namespace

int main(int argc, char **argv)
{
	// Takes the test flags out of argv before Qt reads the rest.
	testing::InitGoogleTest(&argc, argv);
	// Must exist before any widget is made. The world is declared after it and so is destroyed
	// first.
	QApplication app(argc, argv);
	orb::test::ToolModuleWorld world;
	g_world = &world;
	if (!world.start(QStringLiteral(FAKE_DOCK_PATH))) {
		return 1;
	}
	const QString sc = toolScenario();
	QString toolFile = QStringLiteral(TOOL_MODULE_PATH);
	if (sc == QLatin1String("nolook") || sc == QLatin1String("noentry")) {
		// The copy has no look file beside it, which by itself gives failure number 1; "noentry"
		// then adds a library under the look's name to reach number 2.
		toolFile = world.copyAlone(toolFile, QStringLiteral("orb-reel.so"));
		if (toolFile.isEmpty()) {
			return 1;
		}
		// A loadable library without the look entry in the look's place.
		if (sc == QLatin1String("noentry") &&
		    world.copyAlone(QStringLiteral(FAKE_DOCK_PATH), QStringLiteral("orb-reel-look.so")).isEmpty()) {
			return 1;
		}
	}
	// Opened once for the whole run: the tests share this module and its load log, and a failed
	// setup ends the process before any test starts.
	if (!world.openTool(toolFile, QStringLiteral(TOOL_MODULE_DATA))) {
		return 1;
	}
	return world.runTests();
}
