/*
 * Runs OBS as a child process and talks to it through files in the self-test folder. A command
 * goes out by renaming a finished file into place, and the answer is the next complete line of the
 * matching result file. linesRead counts the lines already consumed per result file, so start must
 * come first and answers are taken in order.
 */
#include "orb/test/ObsProcess.h"

#include "orb/test/Files.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QThread>

#include <csignal>

namespace orb::test {

ObsProcess::ObsProcess(const QString &home, const QString &selftest, const QString &display)
    : home(home), selftest(selftest), display(display)
{}

ObsProcess::~ObsProcess()
{
	if (process.state() != QProcess::NotRunning) {
		process.kill();
		process.waitForFinished(10000);
	}
}

QString ObsProcess::configDir() const
{
	return home + QStringLiteral("/.config/obs-studio");
}

QJsonObject ObsProcess::start()
{
	// Checked before the recursive delete below: QDir takes an empty path as the current
	// directory.
	if (selftest.isEmpty() || !QDir::isAbsolutePath(selftest)) {
		ADD_FAILURE() << "the self-test folder must be an absolute path";
		return {};
	}
	QDir(selftest).removeRecursively();
	QDir().mkpath(selftest);
	QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
	env.insert("HOME", home);
	env.insert("XDG_CONFIG_HOME", home + QStringLiteral("/.config"));
	env.insert("ORB_SELFTEST_DIR", selftest);
	// Keeps a Qt platform chosen for the test process from reaching OBS.
	env.remove("QT_QPA_PLATFORM");
	if (!display.isEmpty()) {
		env.insert("DISPLAY", display);
	}
	// A sanitized build's modules need the sanitizer runtime loaded first,
	// with the options the sanitized run chose for OBS.
	const QString preload = qEnvironmentVariable("ORB_OBS_PRELOAD");
	if (!preload.isEmpty()) {
		env.insert("LD_PRELOAD", preload);
		env.insert("ASAN_OPTIONS", qEnvironmentVariable("ORB_OBS_ASAN_OPTIONS"));
	}
	process.setProcessEnvironment(env);
	process.setProcessChannelMode(QProcess::MergedChannels);
	// Appending keeps the output of earlier starts with the same home.
	process.setStandardOutputFile(home + QStringLiteral("/obs-output.txt"), QIODevice::Append);
	process.start(QStringLiteral("obs"), {"--multi", "--disable-shutdown-check", "--disable-missing-files-check"});
	if (!process.waitForStarted(20000)) {
		return {};
	}
	// The folder was emptied above, so the counts of an earlier run would skip the new run's first
	// lines.
	linesRead.clear();
	return nextLine(QStringLiteral("result.txt"), 90000);
}

QJsonObject ObsProcess::command(const QString &line, int timeoutMs)
{
	return channelCommand(QString(), line, timeoutMs);
}

QJsonObject ObsProcess::channelCommand(const QString &prefix, const QString &line, int timeoutMs)
{
	const QString temp = selftest + QLatin1Char('/') + prefix + QStringLiteral("cmd.tmp");
	// The rename makes the command appear whole to its reader. QFile::rename does not overwrite,
	// so this also fails while an earlier cmd.txt is still there.
	if (!writeFile(temp, line.toUtf8() + '\n') ||
	    !QFile::rename(temp, selftest + QLatin1Char('/') + prefix + QStringLiteral("cmd.txt"))) {
		ADD_FAILURE() << "cannot write " << prefix.toStdString() << "cmd.txt";
		return {};
	}
	return nextLine(prefix + QStringLiteral("result.txt"), timeoutMs);
}

// Asks OBS to quit with SIGINT and returns its exit code; -1 stands for a crash or for still
// running after 90 s.
int ObsProcess::stop()
{
	::kill(static_cast<pid_t>(process.processId()), SIGINT);
	if (!process.waitForFinished(90000)) {
		return -1;
	}
	return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

QString ObsProcess::newestLog() const
{
	QDir logs(configDir() + QStringLiteral("/logs"));
	// QDir::Time sorts the newest first.
	const QStringList files = logs.entryList({"*.txt"}, QDir::Files, QDir::Time);
	return files.isEmpty() ? QString() : QString::fromUtf8(readFile(logs.filePath(files.first())));
}

bool ObsProcess::waitForFile(const QString &path, int timeoutMs)
{
	QElapsedTimer timer;
	timer.start();
	while (!QFile::exists(path)) {
		if (timer.elapsed() > timeoutMs || process.state() == QProcess::NotRunning) {
			return false;
		}
		QThread::msleep(100);
	}
	return true;
}

QJsonObject ObsProcess::nextLine(const QString &file, int timeoutMs)
{
	// A reference into the map, so that the increment below is remembered for the next call.
	qsizetype &seen = linesRead[file];
	QElapsedTimer timer;
	timer.start();
	while (timer.elapsed() < timeoutMs && process.state() != QProcess::NotRunning) {
		QList<QByteArray> whole = readFile(selftest + QLatin1Char('/') + file).split('\n');
		whole.removeLast(); // an unfinished line, or the empty rest after the last '\n'
		if (whole.size() > seen) {
			// With two whole lines and seen at 1, this returns the second and leaves seen at 2. A
			// line that is not a JSON object is consumed too and gives an empty object without a
			// test failure.
			return QJsonDocument::fromJson(whole[seen++]).object();
		}
		QThread::msleep(50);
	}
	ADD_FAILURE() << "no line in " << file.toStdString();
	return {};
}

} // namespace orb::test
