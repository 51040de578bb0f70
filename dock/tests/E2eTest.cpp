// The product in a real OBS under the test's X display: orbelin installed in a
// fresh HOME's per-user plug-in folder, the dice tools added by manifest and
// driven through the dock's self-test channel.
#include "orb/test/Files.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>

namespace {

const QStringList kTools{"orb-dice-tumble", "orb-dice-flick", "orb-dice-spin"};

using orb::test::readFile;
using orb::test::saveFile;

QString shotsDir()
{
	const QString dir = QStringLiteral(ORB_E2E_SHOTS);
	QDir().mkpath(dir);
	return dir;
}

// A display of the test's own, so that no other test's windows cover the
// OBS window in the screenshots.
class PrivateDisplay {
public:
	PrivateDisplay()
	{
		server.start(QStringLiteral("Xvfb"),
			     {"-displayfd", "1", "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-noreset"});
		QByteArray number;
		while (server.waitForReadyRead(10000)) {
			number += server.readAllStandardOutput();
			if (number.contains('\n')) {
				break;
			}
		}
		name = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
	}
	~PrivateDisplay()
	{
		server.terminate();
		server.waitForFinished(10000);
	}
	bool valid() const { return name.size() > 1; }
	QString name;

private:
	QProcess server;
};

// One OBS process with its own HOME and self-test folder.
class ObsRun {
public:
	ObsRun(const QString &home, const QString &selftest, const QString &display)
	    : home(home), selftest(selftest), display(display)
	{}
	~ObsRun()
	{
		if (process.state() != QProcess::NotRunning) {
			process.kill();
			process.waitForFinished(10000);
		}
	}

	QString configDir() const { return home + QStringLiteral("/.config/obs-studio"); }

	// Starts OBS and returns the dock's "ready" line (empty when none came).
	QJsonObject start()
	{
		if (selftest.isEmpty() || !QDir::isAbsolutePath(selftest)) {
			ADD_FAILURE() << "the self-test folder must be an absolute path";
			return {};
		}
		QDir(selftest).removeRecursively();
		QDir().mkpath(selftest);
		QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
		env.insert("HOME", home);
		env.insert("ORB_SELFTEST_DIR", selftest);
		env.remove("QT_QPA_PLATFORM");
		env.insert("DISPLAY", display);
		// A sanitized build's modules need the sanitizer runtime loaded first,
		// with the options the sanitized run chose for OBS.
		const QString preload = qEnvironmentVariable("ORB_OBS_PRELOAD");
		if (!preload.isEmpty()) {
			env.insert("LD_PRELOAD", preload);
			env.insert("ASAN_OPTIONS", qEnvironmentVariable("ORB_OBS_ASAN_OPTIONS"));
		}
		process.setProcessEnvironment(env);
		process.setProcessChannelMode(QProcess::MergedChannels);
		process.setStandardOutputFile(home + QStringLiteral("/obs-output.txt"), QIODevice::Append);
		process.start(QStringLiteral("obs"),
			      {"--multi", "--disable-shutdown-check", "--disable-missing-files-check"});
		if (!process.waitForStarted(20000)) {
			return {};
		}
		lines = 0;
		return nextLine(90000);
	}

	// Runs one command line; returns its result line.
	QJsonObject command(const QString &line, int timeoutMs = 30000)
	{
		if (!saveFile(selftest + QStringLiteral("/cmd.tmp"), line.toUtf8() + '\n') ||
		    !QFile::rename(selftest + QStringLiteral("/cmd.tmp"), selftest + QStringLiteral("/cmd.txt"))) {
			ADD_FAILURE() << "cannot write cmd.txt";
			return {};
		}
		return nextLine(timeoutMs);
	}

	// SIGINT and wait; the exit code, or -1 when OBS did not end.
	int stop()
	{
		::kill(static_cast<pid_t>(process.processId()), SIGINT);
		if (!process.waitForFinished(90000)) {
			return -1;
		}
		return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
	}

	QString newestLog() const
	{
		QDir logs(configDir() + QStringLiteral("/logs"));
		const QStringList files = logs.entryList({"*.txt"}, QDir::Files, QDir::Time);
		return files.isEmpty() ? QString() : QString::fromUtf8(readFile(logs.filePath(files.first())));
	}

	bool waitForFile(const QString &path, int timeoutMs = 30000)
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

	QString home;
	QString selftest;
	QString display;

private:
	// Waits for the next whole line of result.txt.
	QJsonObject nextLine(int timeoutMs)
	{
		QElapsedTimer timer;
		timer.start();
		while (timer.elapsed() < timeoutMs && process.state() != QProcess::NotRunning) {
			QList<QByteArray> whole = readFile(selftest + QStringLiteral("/result.txt")).split('\n');
			whole.removeLast(); // an unfinished line, or the empty rest after the last '\n'
			if (whole.size() > lines) {
				return QJsonDocument::fromJson(whole[lines++]).object();
			}
			QThread::msleep(50);
		}
		ADD_FAILURE() << "no result line from the dock";
		return {};
	}

	QProcess process;
	qsizetype lines = 0;
};

void installInto(const QString &home)
{
	const QString prefix = home + QStringLiteral("/.config/obs-studio");
	QProcess install;
	install.setProcessChannelMode(QProcess::MergedChannels);
	install.start(QStringLiteral(ORB_CMAKE_COMMAND),
		      {"--install", ORB_BINARY_DIR, "--component", "orbelin", "--prefix", prefix});
	ASSERT_TRUE(install.waitForFinished(120000));
	ASSERT_EQ(install.exitCode(), 0) << install.readAll().constData();
	// A profile that skips the first-run wizard and shows the dock.
	ASSERT_TRUE(QFile::copy(QStringLiteral(ORB_OBS_PROFILE) + QStringLiteral("/global.ini"),
				prefix + QStringLiteral("/global.ini")));
}

QString manifestOf(const QString &home, const QString &id)
{
	return home + QStringLiteral("/.config/obs-studio/plugins/orbelin/tools/") + id + QLatin1Char('/') + id +
	       QStringLiteral(".orbtool");
}

QStringList idsOf(const QJsonObject &line)
{
	QStringList ids;
	for (const QJsonValue &panel : line.value("panels").toArray()) {
		ids.append(panel.toObject().value("id").toString());
	}
	return ids;
}

QList<bool> collapsedOf(const QJsonObject &line)
{
	QList<bool> flags;
	for (const QJsonValue &panel : line.value("panels").toArray()) {
		flags.append(panel.toObject().value("collapsed").toBool());
	}
	return flags;
}

// Bright pixels of the preview area of the OBS main window (black while empty).
int brightPreviewPixels(const QImage &screen)
{
	int bright = 0;
	for (int y = 60; y < 400 && y < screen.height(); ++y) {
		for (int x = 250; x < 850 && x < screen.width(); ++x) {
			if (qGray(screen.pixel(x, y)) > 120) {
				++bright;
			}
		}
	}
	return bright;
}

// The count OBS reports when it ends; -1 without that line.
int leakCount(const QString &log)
{
	const QString marker = QStringLiteral("Number of memory leaks: ");
	const qsizetype at = log.lastIndexOf(marker);
	if (at < 0) {
		return -1;
	}
	bool ok = false;
	const int count = log.mid(at + marker.size()).section(QLatin1Char('\n'), 0, 0).trimmed().toInt(&ok);
	return ok ? count : -1;
}

QImage rootShot(const QString &display, const QString &name)
{
	const QString path = shotsDir() + QLatin1Char('/') + name;
	QProcess import;
	QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
	env.insert("DISPLAY", display);
	import.setProcessEnvironment(env);
	import.start(QStringLiteral("import"), {"-window", "root", path});
	import.waitForFinished(30000);
	return QImage(path);
}

TEST(ProductInObs, DockToolsAndRestarts)
{
	// Without its parent the temporary folder is not made, and every path
	// below would turn relative to the working directory.
	ASSERT_TRUE(QDir().mkpath(QStringLiteral(ORB_E2E_SHOTS)));
	QTemporaryDir temp(QStringLiteral(ORB_E2E_SHOTS) + QStringLiteral("/run-XXXXXX"));
	ASSERT_TRUE(temp.isValid()) << temp.errorString().toStdString();
	temp.setAutoRemove(qEnvironmentVariableIsEmpty("ORB_E2E_KEEP"));
	const QString home = temp.filePath("home");
	QDir().mkpath(home);
	installInto(home);
	for (const QString &id : kTools) {
		ASSERT_TRUE(QFile::exists(manifestOf(home, id))) << id.toStdString() << " is not built";
	}
	PrivateDisplay display;
	ASSERT_TRUE(display.valid());
	ObsRun obs(home, temp.filePath("selftest"), display.name);
	const QString config = obs.configDir() + QStringLiteral("/plugin_config/orbelin/config.json");

	// First start: an empty dock.
	const QJsonObject ready = obs.start();
	ASSERT_EQ(ready.value("cmd").toString(), QStringLiteral("ready"));
	EXPECT_FALSE(ready.contains("detail"));
	EXPECT_TRUE(ready.value("panels").toArray().isEmpty());

	for (const QString &id : kTools) {
		const QJsonObject added = obs.command("add " + manifestOf(home, id));
		EXPECT_TRUE(added.value("ok").toBool()) << added.value("detail").toString().toStdString();
	}
	QJsonObject dump = obs.command("dump");
	EXPECT_EQ(idsOf(dump), kTools);
	for (const QJsonValue &panel : dump.value("panels").toArray()) {
		EXPECT_EQ(panel.toObject().value("state").toString(), QStringLiteral("ok"));
	}

	// Refusals come back translated.
	const QString bad = temp.filePath("bad.orbtool");
	saveFile(bad, "{\"id\": ");
	QJsonObject refused = obs.command("add " + bad);
	EXPECT_FALSE(refused.value("ok").toBool());
	EXPECT_EQ(refused.value("detail").toString(), QStringLiteral("The tool file is not a valid JSON object."));
	refused = obs.command("add " + manifestOf(home, "orb-dice-tumble"));
	EXPECT_FALSE(refused.value("ok").toBool());
	EXPECT_EQ(refused.value("detail").toString(), QStringLiteral("This tool is already in the dock."));

	// A forced roll of two dice.
	EXPECT_TRUE(obs.command("click orbDiceTumbleCount2").value("ok").toBool());
	saveFile(obs.selftest + "/orb-dice-tumble-force.json", R"({"faces": [3, 4]})");
	EXPECT_TRUE(obs.command("click orbDiceTumbleRoll").value("ok").toBool());
	const QString state = obs.selftest + "/orb-dice-tumble-state.json";
	ASSERT_TRUE(obs.waitForFile(state));
	const QJsonObject rolled = QJsonDocument::fromJson(readFile(state)).object();
	EXPECT_EQ(rolled.value("result").toArray(), (QJsonArray{3, 4}));
	EXPECT_FALSE(QFile::exists(obs.selftest + "/orb-dice-tumble-force.json"));

	// Collapse one row, remove another and add it back at the end.
	EXPECT_TRUE(obs.command("collapse orb-dice-flick 1").value("ok").toBool());
	const QJsonObject removed = obs.command("remove orb-dice-spin");
	EXPECT_TRUE(removed.value("ok").toBool());
	EXPECT_EQ(idsOf(removed), (QStringList{"orb-dice-tumble", "orb-dice-flick"}));
	EXPECT_TRUE(obs.command("add " + manifestOf(home, "orb-dice-spin")).value("ok").toBool());

	const QString dockShot = shotsDir() + QStringLiteral("/dock.png");
	QFile::remove(dockShot);
	EXPECT_TRUE(obs.command("shot " + dockShot).value("ok").toBool());
	EXPECT_FALSE(QImage(dockShot).isNull());

	// A dice source in the scene: OBS's preview of the program shows the dice.
	const QImage before = rootShot(display.name, "before-source.png");
	EXPECT_TRUE(obs.command("click orbDiceTumbleAddToScene").value("ok").toBool());
	QFile::remove(state);
	saveFile(obs.selftest + "/orb-dice-tumble-force.json", R"({"faces": [6, 6]})");
	EXPECT_TRUE(obs.command("click orbDiceTumbleNext").value("ok").toBool());
	ASSERT_TRUE(obs.waitForFile(state));
	QThread::msleep(1500);
	const QImage after = rootShot(display.name, "with-source.png");
	ASSERT_FALSE(before.isNull());
	ASSERT_FALSE(after.isNull());
	EXPECT_LT(brightPreviewPixels(before), 500);
	EXPECT_GT(brightPreviewPixels(after), 5000);

	// A clean shut-down saves the rows.
	EXPECT_EQ(obs.stop(), 0);
	QString log = obs.newestLog();
	EXPECT_TRUE(log.contains(QStringLiteral("[orbelin] 読みこみました（build 2026-11-29a）")));
	EXPECT_EQ(leakCount(log), 0);
	const QJsonObject saved = QJsonDocument::fromJson(readFile(config)).object();
	EXPECT_EQ(saved.value("v").toInt(), 1);
	EXPECT_EQ(saved.value("last_dir").toString(), QFileInfo(manifestOf(home, "orb-dice-spin")).absolutePath());
	const QJsonArray tools = saved.value("tools").toArray();
	ASSERT_EQ(tools.size(), 3);
	const QStringList order{"orb-dice-tumble", "orb-dice-flick", "orb-dice-spin"};
	for (int i = 0; i < 3; ++i) {
		EXPECT_EQ(tools[i].toObject().value("manifest").toString(), manifestOf(home, order[i]));
		EXPECT_EQ(tools[i].toObject().value("collapsed").toBool(), i == 1);
	}

	// A restart restores the rows in order with their collapsed flags.
	const QJsonObject restored = obs.start();
	EXPECT_EQ(idsOf(restored), order);
	EXPECT_EQ(collapsedOf(restored), (QList<bool>{false, true, false}));
	EXPECT_EQ(obs.stop(), 0);
	// OBS 30.2 itself reports one leak on every later start of a profile, with
	// no plug-in of ours installed; the dock and its tools must add none.
	const int restartLeaks = leakCount(obs.newestLog());
	EXPECT_TRUE(restartLeaks == 0 || restartLeaks == 1) << restartLeaks;

	// A broken config.json is set aside and the dock starts empty.
	saveFile(config, "{ broken");
	const QJsonObject empty = obs.start();
	EXPECT_EQ(empty.value("cmd").toString(), QStringLiteral("ready"));
	EXPECT_TRUE(empty.value("panels").toArray().isEmpty());
	EXPECT_EQ(readFile(config + QStringLiteral(".bad")), QByteArray("{ broken"));
	EXPECT_EQ(obs.stop(), 0);
	log = obs.newestLog();
	EXPECT_TRUE(log.contains(QStringLiteral("[orbelin] こわれた設定を別名で残しました: ") + config +
				 QStringLiteral(".bad")));
	const int brokenLeaks = leakCount(log);
	EXPECT_TRUE(brokenLeaks == 0 || brokenLeaks == 1) << brokenLeaks;
}

} // namespace

int main(int argc, char **argv)
{
	QCoreApplication app(argc, argv);
	testing::InitGoogleTest(&argc, argv);
	return RUN_ALL_TESTS();
}
