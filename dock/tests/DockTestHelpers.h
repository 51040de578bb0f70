// Pieces shared by the dock widget and self-test tests.
#pragma once

#include "DockWidget.h"
#include "ObsTestEnv.h"
#include "orb/test/Files.h"

#include <QFile>
#include <QLayout>
#include <QList>
#include <QToolButton>

#include <memory>
#include <ostream>

// Failure messages show texts as text, not as bytes.
inline void PrintTo(const QString &text, std::ostream *os)
{
	*os << '"' << text.toStdString() << '"';
}

// One registry for the whole process, like the module's: tool modules stay
// loaded, so a tool added again in a later test is a registry hit.
inline dock::ToolRegistry &testRegistry()
{
	static dock::ToolRegistry registry;
	return registry;
}

inline QString dockConfigFile()
{
	return testConfigRoot() + QStringLiteral("/orbelin/config.json");
}

inline std::unique_ptr<dock::DockWidget> makeDock(const QStringList &manifests, const QList<bool> &collapsed = {},
						  bool unreadable = false)
{
	dock::DockConfig config;
	for (qsizetype i = 0; i < manifests.size(); ++i) {
		config.entries.append(dock::DockConfigEntry{manifests[i], i < collapsed.size() && collapsed[i]});
	}
	config.unreadable = unreadable;
	const QList<dock::ToolEntry> tools = dock::loadTools(testRegistry(), config.entries);
	return std::make_unique<dock::DockWidget>(&testRegistry(), config, tools);
}

inline obs_module_t *moduleOf(const QString &id)
{
	return testRegistry().value(id).module;
}

inline QToolButton *buttonNamed(QWidget *dock, const QString &accessibleName, int index = 0)
{
	int seen = 0;
	for (QToolButton *button : dock->findChildren<QToolButton *>()) {
		if (button->accessibleName() == accessibleName && seen++ == index) {
			return button;
		}
	}
	return nullptr;
}
