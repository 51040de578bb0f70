// Shared pieces of the dock's tests: libobs started in the test process with
// a fake "orbelin" module standing in for the dock module, and tool folders
// made from the fake tool modules.
#pragma once

#include "orb/test/ObsLog.h"

#include <QDir>
#include <QJsonObject>
#include <QString>

struct obs_module;
typedef struct obs_module obs_module_t;

// Records libobs's log lines for orb::test::LogCapture and echoes warnings
// to stderr.
void installTestLogHandler();

// Starts libobs once (it needs an X display); the module configuration root
// lies in a temporary folder. With localeData (a data folder holding
// locale/en-US.ini) the dock's texts come from that locale, else every text
// is its key.
void startTestObs(const QString &localeData = QString());
void stopTestObs();
QString testConfigRoot();

// Writes <parent>/<id>/ with <id>.orbtool, <id>.so (a copy of fixture),
// <id>-look.so and data/; fields in extra replace the manifest's own.
// Returns the manifest path.
QString makeToolFolder(const QDir &parent, const QString &id, const char *fixture,
		       const QJsonObject &extra = QJsonObject());

// Calls an int() export of a loaded fake tool (its create or destroy count).
int fakeCount(obs_module_t *module, const char *name);
