// A real OBS process for end-to-end tests, driven through the dock's
// self-test folder.
#pragma once

#include <QHash>
#include <QJsonObject>
#include <QProcess>
#include <QString>

namespace orb::test {

// OBS with a HOME of the test's own (its settings in HOME/.config/obs-studio)
// and a self-test folder. A command line goes in as cmd.txt, replaced in one
// step; its answer is the next whole line of result.txt. Other channels of the
// folder (a test's helper module) work the same under their own file names.
class ObsProcess {
public:
	// An empty display keeps the DISPLAY of the test's environment.
	ObsProcess(const QString &home, const QString &selftest, const QString &display = QString());
	// Kills OBS when it still runs.
	~ObsProcess();
	ObsProcess(const ObsProcess &) = delete;
	ObsProcess &operator=(const ObsProcess &) = delete;

	QString configDir() const;
	const QString &selftestDir() const { return selftest; }

	// Starts OBS on an emptied self-test folder and returns the dock's
	// "ready" line (empty when none came).
	QJsonObject start();

	// Runs one command line of the dock's channel; returns its result line.
	QJsonObject command(const QString &line, int timeoutMs = 30000);

	// Runs one command line on the channel whose files are <prefix>cmd.txt
	// and <prefix>result.txt; returns its result line.
	QJsonObject channelCommand(const QString &prefix, const QString &line, int timeoutMs = 30000);

	// SIGINT and wait; the exit code, or -1 when OBS did not end.
	int stop();

	// The text of OBS's newest log file, empty without one.
	QString newestLog() const;

	// Waits for a file to appear while OBS runs; false when it did not.
	bool waitForFile(const QString &path, int timeoutMs = 30000);

private:
	// Waits for the next whole line of a result file.
	QJsonObject nextLine(const QString &file, int timeoutMs);

	QString home;
	QString selftest;
	QString display;
	QProcess process;
	QHash<QString, qsizetype> linesRead; // by result file name, since the last start
};

} // namespace orb::test
