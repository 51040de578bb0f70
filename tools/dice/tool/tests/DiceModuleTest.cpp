// The dice tool module opened through real libobs in this process, the way
// the dock opens it. ORB_TEST_SCENARIO picks the setting: "dock" (a module
// named orbelin is loaded first), "nodock" (none is), "nolook" (the module
// file lies alone in a folder without its look).
#include "orb/test/FileOverride.h"
#include "orb/test/Files.h"
#include "orb/test/HostileFiles.h"
#include "orb/test/ObsLog.h"
#include "orb/test/ToolModuleWorld.h"
#include "orb/test/Wait.h"
#include "orb/tool_api.h"

#include <gtest/gtest.h>

#include <obs-module.h>
#include <obs.h>
#include <util/platform.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QThread>
#include <QWidget>

namespace {

using orb::test::toolScenario;

orb::test::ToolModuleWorld *g_world = nullptr;

QStringList toolLines(const QStringList &lines)
{
	return orb::test::linesContaining(lines, QStringLiteral("[orb-dice-tumble]"));
}

template<typename T>
T *child(QWidget *panel, const char *suffix)
{
	return panel->findChild<T *>(QStringLiteral("orbDiceTumble") + QLatin1String(suffix));
}

QString selfTestFile(const char *suffix)
{
	return QDir(g_world->selfTestDir).filePath(QStringLiteral("orb-dice-tumble") + QLatin1String(suffix));
}

// Panel of a fresh create_panel with a valid context, shown under parent.
struct PanelScope : orb::test::ToolPanelScope {
	PanelScope() : ToolPanelScope(g_world->toolApi(), "/tools/dice", "/config/tools/orb-dice-tumble") {}
};

TEST(DiceModule, LoadLineComesFirst)
{
	const QStringList lines = toolLines(g_world->loadLog);
	ASSERT_FALSE(lines.isEmpty());
	EXPECT_EQ(lines.first(), QStringLiteral("300 [orb-dice-tumble] 読みこみました（build 2026-11-27e.0）"));
}

TEST(DiceModule, WarningsMatchTheSetting)
{
	QStringList warnings = toolLines(g_world->loadLog);
	warnings.removeFirst();
	if (toolScenario() == QLatin1String("nodock")) {
		EXPECT_EQ(warnings,
			  QStringList{QStringLiteral("200 [orb-dice-tumble] サイコロの設定場所を開けませんでした")});
	} else if (toolScenario() == QLatin1String("nolook")) {
		EXPECT_EQ(warnings, QStringList{QStringLiteral(
					    "200 [orb-dice-tumble] 見た目の部品を使えませんでした（番号 1）")});
	} else {
		EXPECT_EQ(warnings.join('\n').toStdString(), "");
	}
}

TEST(DiceModule, SourceTypeIsRegistered)
{
	const char *name = obs_source_get_display_name("orb_dice_tumble_source");
	ASSERT_NE(name, nullptr);
	EXPECT_STREQ(name, "Dice (tumble)");
	EXPECT_EQ(obs_get_source_output_flags("orb_dice_tumble_source"), static_cast<uint32_t>(OBS_SOURCE_VIDEO));
}

TEST(ToolInterface, RecordIsVersionTwoWithBothEntries)
{
	orb::test::expectToolRecord(g_world->toolGetApi());
}

TEST(ToolInterface, ContextDecidesWhetherAPanelIsMade)
{
	orb::test::expectContextDecidesPanel(g_world->toolApi());
}

TEST(DicePanel, WidgetsCarryTheBuildsObjectNames)
{
	if (toolScenario() == QLatin1String("nolook")) {
		GTEST_SKIP() << "a panel without its look has no controls";
	}
	PanelScope scope;
	ASSERT_NE(scope.panel, nullptr);
	for (const char *suffix : {"Count1", "Count2", "Count3", "Roll", "Next", "Clear", "AddToScene"}) {
		EXPECT_NE(child<QPushButton>(scope.panel, suffix), nullptr) << suffix;
	}
	EXPECT_NE(child<QLabel>(scope.panel, "Result"), nullptr);
	EXPECT_EQ(child<QPushButton>(scope.panel, "Roll")->text(), QStringLiteral("Roll"));
}

TEST(DicePanel, WithoutHostEverythingIsDisabled)
{
	if (toolScenario() != QLatin1String("nodock")) {
		GTEST_SKIP() << "this setting has a renderer host or no look";
	}
	PanelScope scope;
	for (const char *suffix : {"Count1", "Count2", "Count3", "Roll", "AddToScene"}) {
		EXPECT_FALSE(child<QPushButton>(scope.panel, suffix)->isEnabled()) << suffix;
	}
	EXPECT_TRUE(child<QPushButton>(scope.panel, "Count1")->isChecked());
	EXPECT_TRUE(child<QPushButton>(scope.panel, "Roll")->isVisible());
	EXPECT_FALSE(child<QPushButton>(scope.panel, "Next")->isVisible());
	EXPECT_EQ(child<QLabel>(scope.panel, "Result")->text(), QStringLiteral("No dice rolled yet"));
	// Clicks reach nothing.
	child<QPushButton>(scope.panel, "Roll")->click();
	EXPECT_EQ(child<QLabel>(scope.panel, "Result")->text(), QStringLiteral("No dice rolled yet"));
}

TEST(DicePanel, WithoutItsLookThePanelSaysSoInOneLine)
{
	if (toolScenario() != QLatin1String("nolook")) {
		GTEST_SKIP() << "the look loaded in this setting";
	}
	PanelScope scope;
	orb::test::expectLookFailedPanel(scope.panel, QStringLiteral("orbDiceTumbleLookFailed"), QStringLiteral("1"));
}

class DicePanelWithHost : public testing::Test {
protected:
	void SetUp() override
	{
		if (toolScenario() != QLatin1String("dock")) {
			GTEST_SKIP() << "needs a renderer host";
		}
		ASSERT_TRUE(g_world->video) << "OBS video did not start";
		QFile::remove(selfTestFile("-state.json"));
		QFile::remove(selfTestFile("-force.json"));
	}

	QString resultText(QWidget *panel) { return child<QLabel>(panel, "Result")->text(); }

	bool waitForResult(QWidget *panel, const QString &prefix)
	{
		return orb::test::waitFor([&] { return resultText(panel).startsWith(prefix); }, 20000, 5);
	}

	void writeForce(const QByteArray &text)
	{
		ASSERT_TRUE(orb::test::writeFile(selfTestFile("-force.json"), text));
	}

	QByteArray readState() { return orb::test::readFile(selfTestFile("-state.json")); }
};

TEST_F(DicePanelWithHost, RollWithForcedFacesShowsThemAndWritesTheStateOnce)
{
	PanelScope scope;
	QWidget *panel = scope.panel;
	child<QPushButton>(panel, "Count2")->click();
	EXPECT_TRUE(child<QPushButton>(panel, "Count2")->isChecked());
	writeForce(R"({"faces":[3,4]})");

	child<QPushButton>(panel, "Roll")->click();
	EXPECT_FALSE(QFile::exists(selfTestFile("-force.json")));
	EXPECT_EQ(resultText(panel), QStringLiteral("Rolling…"));
	EXPECT_FALSE(child<QPushButton>(panel, "Count1")->isEnabled());
	EXPECT_FALSE(child<QPushButton>(panel, "Roll")->isVisible());

	// No dice source that can draw exists, so the panel's timer drives the frames.
	ASSERT_TRUE(waitForResult(panel, QStringLiteral("Result:")));
	EXPECT_EQ(resultText(panel), QStringLiteral("Result: 3, 4"));
	EXPECT_TRUE(child<QPushButton>(panel, "Next")->isVisible());
	EXPECT_TRUE(child<QPushButton>(panel, "Clear")->isEnabled());
	const QJsonObject state = QJsonDocument::fromJson(readState()).object();
	EXPECT_EQ(state.value("phase").toString(), QStringLiteral("shown"));
	EXPECT_EQ(state.value("result").toVariant().toList(), (QVariantList{3, 4}));

	// Resting dice: the file is not written again.
	QFile::remove(selfTestFile("-state.json"));
	QThread::msleep(250);
	QCoreApplication::processEvents();
	EXPECT_FALSE(QFile::exists(selfTestFile("-state.json")));

	// A clear writes it again once idle is reached.
	child<QPushButton>(panel, "Clear")->click();
	ASSERT_TRUE(waitForResult(panel, QStringLiteral("No dice")));
	EXPECT_EQ(QJsonDocument::fromJson(readState()).object().value("phase").toString(), QStringLiteral("idle"));
	EXPECT_TRUE(child<QPushButton>(panel, "Roll")->isEnabled());
}

TEST_F(DicePanelWithHost, ForceFileIsUsedOnlyOnceDeleted)
{
	PanelScope scope;
	QWidget *panel = scope.panel;
	child<QPushButton>(panel, "Count1")->click();
	writeForce(R"({"faces":[5]})");

	// A read-only folder keeps the file, so its faces must go unused. One
	// unforced die shows 5 seven times in a row only once in 280000 runs.
	QFile::setPermissions(g_world->selfTestDir, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
	ASSERT_TRUE(orb::test::setFileOverride(false));
	bool sawOther = false;
	for (int i = 0; i < 7 && !sawOther; ++i) {
		child<QPushButton>(panel, i == 0 ? "Roll" : "Next")->click();
		EXPECT_TRUE(QFile::exists(selfTestFile("-force.json")));
		ASSERT_TRUE(waitForResult(panel, QStringLiteral("Result:")));
		sawOther = resultText(panel) != QStringLiteral("Result: 5");
	}
	orb::test::setFileOverride(true);
	QFile::setPermissions(g_world->selfTestDir,
			      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
	EXPECT_TRUE(sawOther);

	// Unreadable JSON gives no faces, but the file still goes.
	writeForce("{broken");
	child<QPushButton>(panel, "Next")->click();
	EXPECT_FALSE(QFile::exists(selfTestFile("-force.json")));
	ASSERT_TRUE(waitForResult(panel, QStringLiteral("Result:")));
}

TEST_F(DicePanelWithHost, SelfTestFilesAreReadAndSavedByTheRules)
{
	PanelScope scope;
	QWidget *panel = scope.panel;
	child<QPushButton>(panel, "Count1")->click();
	if (child<QPushButton>(panel, "Clear")->isVisible()) {
		child<QPushButton>(panel, "Clear")->click();
		ASSERT_TRUE(waitForResult(panel, QStringLiteral("No dice")));
	}

	// A force file that is no regular file is never read, and it stays.
	const QString force = selfTestFile("-force.json");
	ASSERT_TRUE(orb::test::makeHostile(orb::test::Hostile::Fifo, force));
	const orb::test::LogCapture log;
	{
		const orb::test::FifoRescue rescue(force);
		child<QPushButton>(panel, "Roll")->click();
		EXPECT_FALSE(rescue.blocked());
	}
	EXPECT_TRUE(QFileInfo::exists(force));
	EXPECT_EQ(orb::test::linesContaining(log.lines(), force).size(), 1);
	orb::test::removeHostile(force);
	ASSERT_TRUE(waitForResult(panel, QStringLiteral("Result:")));

	// In a folder that takes no new file the old state file stays whole.
	ASSERT_TRUE(orb::test::writeFile(selfTestFile("-state.json"), "old"));
	QFile::setPermissions(g_world->selfTestDir, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
	ASSERT_TRUE(orb::test::setFileOverride(false));
	child<QPushButton>(panel, "Next")->click();
	const bool shown = waitForResult(panel, QStringLiteral("Result:"));
	orb::test::setFileOverride(true);
	QFile::setPermissions(g_world->selfTestDir,
			      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
	ASSERT_TRUE(shown);
	EXPECT_EQ(readState(), QByteArray("old"));
	EXPECT_TRUE(log.contains(QStringLiteral("[orb-dice-tumble] 試験の結果を保存できませんでした")));
}

// Runs last: unloading without a host logs nothing. No front end ever held the
// front-end hook here, so none is asked to remove it.
TEST(DiceModuleZ, UnloadWithoutAHostLogsNothing)
{
	using Unload = void (*)();
	auto unload = reinterpret_cast<Unload>(os_dlsym(obs_get_module_lib(g_world->tool), "obs_module_unload"));
	ASSERT_NE(unload, nullptr);
	if (toolScenario() == QLatin1String("dock")) {
		GTEST_SKIP() << "this setting has a renderer host";
	}
	const orb::test::LogCapture log;
	unload();
	const QStringList after = log.linesWithLevel();
	EXPECT_EQ(after.join('\n').toStdString(), "");
}

// A dice source that OBS made before the tool registered its type, as when a
// scene is loaded while the tool is not in the dock: it keeps the type id but
// can never draw, so the panel must not count it (and then stop driving the
// frames itself). Released when the tests end, before libobs shuts down.
class LeftOverSource : public testing::Environment {
public:
	LeftOverSource() : source(obs_source_create("orb_dice_tumble_source", "left over", nullptr, nullptr)) {}
	void TearDown() override
	{
		obs_source_remove(source);
		obs_source_release(source);
	}

private:
	obs_source_t *source;
};

} // namespace

int main(int argc, char **argv)
{
	testing::InitGoogleTest(&argc, argv);
	QApplication app(argc, argv);
	orb::test::ToolModuleWorld world;
	g_world = &world;
	if (!world.start(QStringLiteral(FAKE_DOCK_PATH))) {
		return 1;
	}
	QString toolFile = QStringLiteral(TOOL_MODULE_PATH);
	if (toolScenario() == QLatin1String("nolook")) {
		toolFile = world.copyAlone(toolFile, QStringLiteral("orb-dice-tumble.so"));
		if (toolFile.isEmpty()) {
			return 1;
		}
	}
	testing::AddGlobalTestEnvironment(new LeftOverSource());
	if (!world.openTool(toolFile, QStringLiteral(TOOL_MODULE_DATA))) {
		return 1;
	}
	return world.runTests();
}
