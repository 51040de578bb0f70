// A tool module opened through real libobs in the test process, the way the
// dock opens it, for the tools' module tests. ORB_TEST_SCENARIO picks the
// setting; "dock" (a stand-in module named orbelin is loaded first) when unset.
#pragma once

#include "orb/tool_api.h"

#include <obs.h>

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

namespace orb::test {

// ORB_TEST_SCENARIO, "dock" when it is unset or empty.
QString toolScenario();

struct ToolModuleWorld {
	// Makes the self-test folder (ORB_SELFTEST_DIR), records the log, starts
	// libobs with its config below root and OBS video when there is a display,
	// then opens the stand-in dock from dockFile unless the setting is "nodock".
	// False at once, after one line saying why, when DISPLAY is unset.
	bool start(const QString &dockFile);
	// Copies file as name into a folder of its own below root; the copy's
	// path, or an empty text when the copy failed.
	QString copyAlone(const QString &file, const QString &name);
	// Opens the tool module, keeping the lines written while it loaded.
	bool openTool(const QString &file, const QString &data);
	// The tool module's orb_tool_get_api, null when it exports none.
	orb_tool_get_api_fn toolGetApi() const;
	// The record it gives, null without the entry.
	const orb_tool_api *toolApi() const;
	// Runs every test, then shuts libobs down.
	int runTests();

	QTemporaryDir root;
	QStringList loadLog; // lines written while the tool module loaded
	obs_module_t *tool = nullptr;
	bool video = false;
	QString selfTestDir;
};

// Panel of a fresh create_panel with a version 2 context, shown under parent.
struct ToolPanelScope {
	ToolPanelScope(const orb_tool_api *toolApi, const char *toolDir, const char *configDir);
	~ToolPanelScope();
	ToolPanelScope(const ToolPanelScope &) = delete;
	ToolPanelScope &operator=(const ToolPanelScope &) = delete;

	QWidget parent;
	const orb_tool_api *api = nullptr;
	QWidget *panel = nullptr;
};

// What every tool module's interface must hold. getApi is the tool's
// orb_tool_get_api (null fails): one record of version 2 with both entries,
// the same on every call.
void expectToolRecord(orb_tool_get_api_fn getApi);
// A table of contexts: old versions and a missing config_dir make no panel,
// later versions and a missing tool_dir do; panels belong to the parent given
// and destroy_panel takes them (and null) away.
void expectContextDecidesPanel(const orb_tool_api *api);
// A panel whose tool runs without its look: marked so for the dock, and
// showing nothing but the one label objectName that gives the look's load code.
void expectLookFailedPanel(const QWidget *panel, const QString &objectName, const QString &code);

} // namespace orb::test
