// The settings program's command line: "config-dir" (the OBS settings folder)
// and "selftest" (the folder of the self-test channel).
#pragma once

#include <QCommandLineParser>
#include <QString>

namespace orb {

// What the program starts with once the command line was accepted.
struct StartPlan {
	bool ok = false;    // false: end with exit code 1 before any window exists
	QString productDir; // absolute "plugin_config/orbelin" under the OBS settings folder
	bool selfTest = false;
	QString selfTestDir; // taken as given
};

// Adds the help option, then "config-dir" and "selftest".
void addStartOptions(QCommandLineParser &parser);

// Decides from a processed parser. defaultParent is the folder under which
// OBS keeps "obs-studio" when "config-dir" is absent (empty when unknown).
StartPlan planStart(const QCommandLineParser &parser, const QString &defaultParent);

// The platform's folder that holds "obs-studio": APPDATA on Windows, the
// user's configuration folder elsewhere.
QString defaultObsParent();

} // namespace orb
