/*
 * Sets up a libobs world in a temporary folder, loads the dock and the tool under test into it,
 * and offers checks of the tool's C interface. start comes first, then openTool, whose module the
 * API lookups use; runTests runs the tests and shuts libobs down. The free functions check the API
 * record, the contexts it accepts and the panel shown when a look fails to load.
 */
#include "orb/test/ToolModuleWorld.h"

#include "orb/test/ObsLog.h"
#include "orb/test/ObsStart.h"

#include <gtest/gtest.h>

#include <obs-module.h>
#include <util/platform.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>

#include <climits>
#include <cstdint>

namespace orb::test {

QString toolScenario()
{
	const QString value = qEnvironmentVariable("ORB_TEST_SCENARIO");
	return value.isEmpty() ? QStringLiteral("dock") : value;
}

bool ToolModuleWorld::start(const QString &dockFile)
{
	if (!displayAvailable(QCoreApplication::applicationFilePath().toUtf8().constData()) || !root.isValid()) {
		return false;
	}
	const QString rootPath = root.path();
	selfTestDir = QDir(rootPath).filePath(QStringLiteral("selftest"));
	QDir().mkpath(selfTestDir);
	qputenv("ORB_SELFTEST_DIR", selfTestDir.toUtf8());

	// Installed before obs_startup so that the startup messages are recorded as well.
	installLogRecorder();
	if (!obs_startup("en-US", QDir(rootPath).filePath(QStringLiteral("config")).toUtf8().constData(), nullptr)) {
		return false;
	}
	// A failure here does not fail start; it is only kept in video.
	video = useX11Display() && resetObsVideo(320, 180, VIDEO_FORMAT_RGBA);

	if (toolScenario() != QLatin1String("nodock")) {
		obs_module_t *dock = nullptr;
		if (!openModule(dockFile, rootPath, &dock)) {
			return false;
		}
	}
	return true;
}

QString ToolModuleWorld::copyAlone(const QString &file, const QString &name)
{
	const QString alone = QDir(root.path()).filePath(QStringLiteral("alone"));
	QDir().mkpath(alone);
	const QString copy = QDir(alone).filePath(name);
	// QFile::copy does not overwrite, so a name already used in this folder gives an empty string.
	return QFile::copy(file, copy) ? copy : QString();
}

bool ToolModuleWorld::openTool(const QString &file, const QString &data)
{
	// Marks the log position before the load, so that loadLog holds just what was logged from here
	// on; a failed load leaves loadLog as it was.
	const LogCapture load;
	if (!openModule(file, data, &tool)) {
		return false;
	}
	loadLog = load.linesWithLevel();
	return true;
}

orb_tool_get_api_fn ToolModuleWorld::toolGetApi() const
{
	return reinterpret_cast<orb_tool_get_api_fn>(os_dlsym(obs_get_module_lib(tool), "orb_tool_get_api"));
}

const orb_tool_api *ToolModuleWorld::toolApi() const
{
	const orb_tool_get_api_fn get = toolGetApi();
	return get ? get() : nullptr;
}

int ToolModuleWorld::runTests()
{
	const int result = RUN_ALL_TESTS();
	// Shut down while the recorder is still installed, so that the shutdown messages are recorded
	// too.
	obs_shutdown();
	removeLogRecorder();
	return result;
}

ToolPanelScope::ToolPanelScope(const orb_tool_api *toolApi, const char *toolDir, const char *configDir)
{
	const orb_tool_context ctx = {2, 0, toolDir, configDir};
	api = toolApi;
	panel = api->create_panel(&ctx, &parent);
	parent.show();
}

ToolPanelScope::~ToolPanelScope()
{
	// Runs before the members are destroyed: parent would otherwise delete its child panel first,
	// and destroy_panel would get a dangling pointer.
	api->destroy_panel(panel);
}

void expectToolRecord(orb_tool_get_api_fn getApi)
{
	ASSERT_NE(getApi, nullptr);
	const orb_tool_api *api = getApi();
	ASSERT_NE(api, nullptr);
	EXPECT_EQ(api->version, 2u);
	EXPECT_NE(api->create_panel, nullptr);
	EXPECT_NE(api->destroy_panel, nullptr);
	// Repeated calls must return the same record, not a fresh one.
	EXPECT_EQ(api, getApi());
}

// Tries create_panel with a table of contexts and expects a panel exactly where the version is at
// least 2 and a config_dir is given; a missing tool_dir does not prevent one. INT32_MIN must be
// accepted, so the version has to be compared as unsigned, where it reads 2147483648; a signed
// test against 2 would refuse it.
void expectContextDecidesPanel(const orb_tool_api *api)
{
	struct Case {
		const char *name;
		int32_t version;
		const char *toolDir;
		const char *configDir;
		bool panel;
	};
	const Case cases[] = {
		{"version 0", 0, "/t", "/c", false},
		{"version 1", 1, "/t", "/c", false},
		{"version 2", 2, "/t", "/c", true},
		{"large version", 1000000, "/t", "/c", true},
		{"sign bit set", INT32_MIN, "/t", "/c", true},
		{"no config_dir", 2, "/t", nullptr, false},
		{"no tool_dir", 2, nullptr, "/c", true},
	};
	ASSERT_NE(api, nullptr);
	EXPECT_EQ(api->create_panel(nullptr, nullptr), nullptr);
	QWidget parent;
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		const orb_tool_context ctx = {c.version, 0, c.toolDir, c.configDir};
		QWidget *panel = api->create_panel(&ctx, &parent);
		EXPECT_EQ(panel != nullptr, c.panel);
		if (panel) {
			EXPECT_EQ(panel->parentWidget(), &parent);
			api->destroy_panel(panel);
		}
	}
	// The panels were children of parent, so one left behind by destroy_panel would show up here.
	EXPECT_TRUE(parent.findChildren<QWidget *>().isEmpty());
	api->destroy_panel(nullptr);
}

void expectLookFailedPanel(const QWidget *panel, const QString &objectName, const QString &code)
{
	ASSERT_NE(panel, nullptr);
	EXPECT_TRUE(panel->property("orbLookFailed").toBool());
	const QList<QWidget *> shown = panel->findChildren<QWidget *>();
	// Fatal, because the checks below index the first element; it also proves that nothing of the
	// normal panel was built beside the message.
	ASSERT_EQ(shown.size(), 1);
	EXPECT_EQ(shown[0]->objectName(), objectName);
	EXPECT_EQ(static_cast<QLabel *>(shown[0])->text(),
		  QStringLiteral("This tool's look could not be loaded (code ") + code +
			  QStringLiteral("), so it cannot run. The OBS log has the details."));
}

} // namespace orb::test
