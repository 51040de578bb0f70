// The dock's self-test channel: a test driver writes one command line into
// cmd.txt in the folder named by ORB_SELFTEST_DIR; the dock runs it, deletes
// the file and appends one JSON result line to result.txt.
#pragma once

#include "DockWidget.h"

#include <QDir>
#include <QString>

class QTimer;

namespace dock {

// Null when no channel was started (variable unset or folder missing).
QTimer *startSelfTest(DockWidget *dock);
// One poll of cmd.txt. A cmd.txt that is not a regular file runs nothing and
// stays; refusalLogged, when given, keeps its warning to one until the file is
// gone or readable again. One over the size cap runs nothing either, but is
// deleted and answered with a line that says so.
void selfTestTick(QTimer *timer, DockWidget *dock, const QDir &folder, bool *refusalLogged = nullptr);
OpResult runSelfTestCommand(DockWidget *dock, const QString &command, const QString &argument);
// Appends only to a regular result.txt (or a new one), never blocking.
void writeSelfTestResult(DockWidget *dock, const QDir &folder, const QString &command, const OpResult &result);

} // namespace dock
