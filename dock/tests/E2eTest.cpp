// The product in a real OBS under the test's X display: orbelin installed in a
// fresh HOME's per-user plug-in folder, the dice and reel tools added by
// manifest and driven through the dock's self-test channel. A helper module of
// the test switches scene collections and reports the panels' widgets.
#include "orb/test/Files.h"
#include "orb/test/ObsProcess.h"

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
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QUuid>
#include <QThread>

#include <cmath>
#include <cstdlib>
#include <ostream>

// Failure messages show texts as text, not as bytes.
inline void PrintTo(const QString &text, std::ostream *os)
{
	*os << '"' << text.toStdString() << '"';
}

namespace {

const QStringList kDice{"orb-dice-tumble", "orb-dice-flick", "orb-dice-spin"};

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

// OBS with its own HOME and self-test folder, and the test's helper module,
// which answers on the folder's "driver-" channel.
class ObsRun : public orb::test::ObsProcess {
public:
	using ObsProcess::ObsProcess;

	// Runs one command line of the test's helper module.
	QJsonObject driver(const QString &line) { return channelCommand(QStringLiteral("driver-"), line); }

	// The panels' widgets by object name, as the helper module reports them.
	QJsonObject widgets() { return driver(QStringLiteral("widgets")).value("widgets").toObject(); }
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
	// The test's helper module, where OBS looks for per-user plug-ins.
	const QString driver = prefix + QStringLiteral("/plugins/orb-e2e-driver/bin/64bit");
	ASSERT_TRUE(QDir().mkpath(driver));
	ASSERT_TRUE(QFile::copy(QStringLiteral(ORB_E2E_DRIVER), driver + QStringLiteral("/orb-e2e-driver.so")));
}

// A temporary folder's template in the shots folder, made first: without its
// parent the temporary folder is not made, and every path below it would turn
// relative to the working directory.
QString runFolderTemplate(const char *prefix)
{
	QDir().mkpath(QStringLiteral(ORB_E2E_SHOTS));
	return QStringLiteral(ORB_E2E_SHOTS) + QLatin1Char('/') + QLatin1String(prefix) + QStringLiteral("-XXXXXX");
}

// The run's folder, kept with ORB_E2E_KEEP, and a fresh HOME in it with the
// product and the helper module installed.
void prepareHome(QTemporaryDir &temp, const QString &home)
{
	ASSERT_TRUE(temp.isValid()) << temp.errorString().toStdString();
	temp.setAutoRemove(qEnvironmentVariableIsEmpty("ORB_E2E_KEEP"));
	QDir().mkpath(home);
	installInto(home);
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

// Pixels of the preview area that differ clearly between two screenshots.
int changedPreviewPixels(const QImage &a, const QImage &b)
{
	int changed = 0;
	for (int y = 60; y < 400 && y < a.height() && y < b.height(); ++y) {
		for (int x = 250; x < 850 && x < a.width() && x < b.width(); ++x) {
			if (std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))) > 40) {
				++changed;
			}
		}
	}
	return changed;
}

// The scene collection file that holds a source of the type, or empty.
QString collectionWith(const QString &configDir, const QString &typeId)
{
	QDir scenes(configDir + QStringLiteral("/basic/scenes"));
	for (const QString &name : scenes.entryList({"*.json"}, QDir::Files)) {
		const QJsonObject collection = QJsonDocument::fromJson(readFile(scenes.filePath(name))).object();
		for (const QJsonValue &source : collection.value("sources").toArray()) {
			if (source.toObject().value("id").toString() == typeId) {
				return scenes.filePath(name);
			}
		}
	}
	return QString();
}

QJsonObject sourceOfType(const QJsonObject &collection, const QString &typeId)
{
	for (const QJsonValue &source : collection.value("sources").toArray()) {
		if (source.toObject().value("id").toString() == typeId) {
			return source.toObject();
		}
	}
	return {};
}

// Puts a source of the type newType into the collection's scenes wherever a
// source of copiedType sits, as a scene saved with that tool would hold it.
bool addSourceToCollection(const QString &file, const QString &copiedType, const QString &newType, const QString &name)
{
	QJsonObject collection = QJsonDocument::fromJson(readFile(file)).object();
	QJsonObject copied = sourceOfType(collection, copiedType);
	if (copied.isEmpty()) {
		return false;
	}
	const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
	const QString oldName = copied.value("name").toString();
	const QString oldUuid = copied.value("uuid").toString();
	copied.insert("id", newType);
	copied.insert("versioned_id", newType);
	copied.insert("name", name);
	copied.insert("uuid", uuid);
	QJsonArray sources = collection.value("sources").toArray();
	for (qsizetype i = 0; i < sources.size(); ++i) {
		QJsonObject scene = sources[i].toObject();
		if (scene.value("id").toString() != QLatin1String("scene")) {
			continue;
		}
		QJsonObject settings = scene.value("settings").toObject();
		QJsonArray items = settings.value("items").toArray();
		for (const QJsonValue &value : items) {
			QJsonObject item = value.toObject();
			if (item.value("name").toString() == oldName ||
			    item.value("source_uuid").toString() == oldUuid) {
				const int id = settings.value("id_counter").toInt() + 1;
				item.insert("name", name);
				item.insert("source_uuid", uuid);
				item.insert("id", id);
				settings.insert("id_counter", id);
				items.append(item);
				break;
			}
		}
		settings.insert("items", items);
		scene.insert("settings", settings);
		sources[i] = scene;
	}
	sources.append(copied);
	collection.insert("sources", sources);
	return saveFile(file, QJsonDocument(collection).toJson());
}

bool shownIn(const QJsonObject &widgets, const char *name)
{
	return widgets.contains(QLatin1String(name)) &&
	       !widgets.value(QLatin1String(name)).toObject().value("hidden").toBool();
}

bool enabledIn(const QJsonObject &widgets, const char *name)
{
	return widgets.value(QLatin1String(name)).toObject().value("enabled").toBool();
}

QString textIn(const QJsonObject &widgets, const char *name)
{
	return widgets.value(QLatin1String(name)).toObject().value("text").toString();
}

// Clicks until the button is there and enabled (a phase change may be due).
bool clickWhenReady(ObsRun &obs, const QString &name)
{
	QElapsedTimer timer;
	timer.start();
	while (timer.elapsed() < 10000) {
		if (obs.command("click " + name).value("ok").toBool()) {
			return true;
		}
		QThread::msleep(200);
	}
	return false;
}

TEST(ProductInObs, DockToolsAndRestarts)
{
	QTemporaryDir temp(runFolderTemplate("run"));
	const QString home = temp.filePath("home");
	ASSERT_NO_FATAL_FAILURE(prepareHome(temp, home));
	for (const QString &id : kDice + QStringList{"orb-reel"}) {
		ASSERT_TRUE(QFile::exists(manifestOf(home, id))) << id.toStdString() << " is not built";
	}
	PrivateDisplay display;
	ASSERT_TRUE(display.valid());
	ObsRun obs(home, temp.filePath("selftest"), display.name);
	const QString config = obs.configDir() + QStringLiteral("/plugin_config/orbelin/config.json");
	const QString reelState = obs.configDir() + QStringLiteral("/plugin_config/orbelin/tools/orb-reel/state.json");

	// First start: an empty dock.
	const QJsonObject ready = obs.start();
	ASSERT_EQ(ready.value("cmd").toString(), QStringLiteral("ready"));
	EXPECT_FALSE(ready.contains("detail"));
	EXPECT_TRUE(ready.value("panels").toArray().isEmpty());

	for (const QString &id : kDice) {
		const QJsonObject added = obs.command("add " + manifestOf(home, id));
		EXPECT_TRUE(added.value("ok").toBool()) << added.value("detail").toString().toStdString();
	}
	QJsonObject dump = obs.command("dump");
	EXPECT_EQ(idsOf(dump), kDice);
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
	saveFile(obs.selftestDir() + "/orb-dice-tumble-force.json", R"({"faces": [3, 4]})");
	EXPECT_TRUE(obs.command("click orbDiceTumbleRoll").value("ok").toBool());
	const QString state = obs.selftestDir() + "/orb-dice-tumble-state.json";
	ASSERT_TRUE(obs.waitForFile(state));
	const QJsonObject rolled = QJsonDocument::fromJson(readFile(state)).object();
	EXPECT_EQ(rolled.value("result").toArray(), (QJsonArray{3, 4}));
	EXPECT_FALSE(QFile::exists(obs.selftestDir() + "/orb-dice-tumble-force.json"));

	// Collapse one row, remove another and add it back at the end.
	EXPECT_TRUE(obs.command("collapse orb-dice-flick 1").value("ok").toBool());
	const QJsonObject removed = obs.command("remove orb-dice-spin");
	EXPECT_TRUE(removed.value("ok").toBool());
	EXPECT_EQ(idsOf(removed), (QStringList{"orb-dice-tumble", "orb-dice-flick"}));
	EXPECT_TRUE(obs.command("add " + manifestOf(home, "orb-dice-spin")).value("ok").toBool());
	EXPECT_TRUE(obs.command("add " + manifestOf(home, "orb-reel")).value("ok").toBool());

	const QString dockShot = shotsDir() + QStringLiteral("/dock.png");
	QFile::remove(dockShot);
	EXPECT_TRUE(obs.command("shot " + dockShot).value("ok").toBool());
	EXPECT_FALSE(QImage(dockShot).isNull());

	// A dice source in the scene: OBS's preview of the program shows the dice.
	const QImage before = rootShot(display.name, "before-source.png");
	EXPECT_TRUE(obs.command("click orbDiceTumbleAddToScene").value("ok").toBool());
	QFile::remove(state);
	saveFile(obs.selftestDir() + "/orb-dice-tumble-force.json", R"({"faces": [6, 6]})");
	EXPECT_TRUE(obs.command("click orbDiceTumbleNext").value("ok").toBool());
	ASSERT_TRUE(obs.waitForFile(state));
	QThread::msleep(1500);
	const QImage after = rootShot(display.name, "with-source.png");
	ASSERT_FALSE(before.isNull());
	ASSERT_FALSE(after.isNull());
	EXPECT_LT(brightPreviewPixels(before), 500);
	EXPECT_GT(brightPreviewPixels(after), 5000);

	// The reel joins the scene, spins and is stopped on a forced winner, which
	// the program output shows and state.json keeps.
	EXPECT_TRUE(obs.command("click orbReelAddToScene").value("ok").toBool());
	EXPECT_FALSE(obs.command("click orbReelAddToScene").value("ok").toBool()) << "one reel source is enough";
	const QString reelResult = obs.selftestDir() + "/reel-state.json";
	EXPECT_TRUE(obs.command("click orbReelSpin").value("ok").toBool());
	QThread::msleep(800);
	saveFile(obs.selftestDir() + "/reel-force.json", R"({"result": 2})");
	EXPECT_TRUE(clickWhenReady(obs, "orbReelStop"));
	ASSERT_TRUE(obs.waitForFile(reelResult));
	const QJsonObject stopped = QJsonDocument::fromJson(readFile(reelResult)).object();
	EXPECT_EQ(stopped.value("phase").toString(), QStringLiteral("shown"));
	EXPECT_EQ(stopped.value("result").toInt(), 2);
	EXPECT_TRUE(stopped.value("again_ready").toBool());
	QThread::msleep(1500);
	const QImage winner = rootShot(display.name, "reel-winner.png");
	EXPECT_GT(changedPreviewPixels(after, winner), 2000);
	QElapsedTimer saving;
	saving.start();
	while (QJsonDocument::fromJson(readFile(reelState)).object().value("last_result").toInt() != 2 &&
	       saving.elapsed() < 10000) {
		QThread::msleep(100);
	}
	EXPECT_EQ(QJsonDocument::fromJson(readFile(reelState)).object().value("last_result").toInt(), 2);

	// A clean shut-down saves the rows.
	EXPECT_EQ(obs.stop(), 0);
	QString log = obs.newestLog();
	EXPECT_TRUE(log.contains(QStringLiteral("[orbelin] 読みこみました（build 2026-11-29a）")));
	EXPECT_EQ(leakCount(log), 0);
	// No module of ours calls the front end after it is gone. OBS's own
	// obs-websocket does, between the two lines of its unload.
	QStringList lateCalls;
	const QStringList logLines = log.split(QLatin1Char('\n'));
	for (qsizetype i = 0; i < logLines.size(); ++i) {
		if (logLines[i].contains(QStringLiteral("with no callbacks!")) &&
		    (i == 0 || !logLines[i - 1].contains(QStringLiteral("[obs-websocket] [obs_module_unload]")))) {
			lateCalls.append(logLines[i]);
		}
	}
	EXPECT_TRUE(lateCalls.isEmpty()) << lateCalls.join(QLatin1Char('\n')).toStdString();
	const QJsonObject saved = QJsonDocument::fromJson(readFile(config)).object();
	EXPECT_EQ(saved.value("v").toInt(), 1);
	EXPECT_EQ(saved.value("last_dir").toString(), QFileInfo(manifestOf(home, "orb-reel")).absolutePath());
	const QJsonArray tools = saved.value("tools").toArray();
	const QStringList order{"orb-dice-tumble", "orb-dice-flick", "orb-dice-spin", "orb-reel"};
	ASSERT_EQ(tools.size(), order.size());
	for (int i = 0; i < order.size(); ++i) {
		EXPECT_EQ(tools[i].toObject().value("manifest").toString(), manifestOf(home, order[i]));
		EXPECT_EQ(tools[i].toObject().value("collapsed").toBool(), i == 1);
	}
	// The reel sits centred at half the canvas width, 70 % of its height down.
	const QString scenes = collectionWith(obs.configDir(), QStringLiteral("orb_reel_source"));
	ASSERT_FALSE(scenes.isEmpty());
	const QSettings video(obs.configDir() + QStringLiteral("/basic/profiles/Untitled/basic.ini"),
			      QSettings::IniFormat);
	const double width = video.value("Video/BaseCX", 1920).toDouble();
	const double height = video.value("Video/BaseCY", 1080).toDouble();
	const QString reelName = sourceOfType(QJsonDocument::fromJson(readFile(scenes)).object(), "orb_reel_source")
					 .value("name")
					 .toString();
	bool placed = false;
	for (const QJsonValue &source : QJsonDocument::fromJson(readFile(scenes)).object().value("sources").toArray()) {
		for (const QJsonValue &item : source.toObject().value("settings").toObject().value("items").toArray()) {
			const QJsonObject it = item.toObject();
			if (it.value("name").toString() == reelName) {
				placed = true;
				EXPECT_EQ(it.value("align").toInt(), 0);
				EXPECT_DOUBLE_EQ(it.value("pos").toObject().value("x").toDouble(), width * 0.5);
				EXPECT_NEAR(it.value("pos").toObject().value("y").toDouble(), height * 0.7, 0.01);
			}
		}
	}
	EXPECT_TRUE(placed) << "no scene item of " << reelName.toStdString();

	// A restart restores the rows in order with their collapsed flags, and
	// the finished loading sets the add buttons.
	const QJsonObject restored = obs.start();
	EXPECT_EQ(idsOf(restored), order);
	EXPECT_EQ(collapsedOf(restored), (QList<bool>{false, true, false, false}));
	QJsonObject widgets = obs.widgets();
	EXPECT_FALSE(shownIn(widgets, "orbDiceTumbleAddToScene"));
	EXPECT_FALSE(shownIn(widgets, "orbReelAddToScene"));
	EXPECT_TRUE(shownIn(widgets, "orbDiceSpinAddToScene"));
	// Scene collections: an empty one offers every add button, and going back
	// hides those whose tool has a source there.
	EXPECT_TRUE(obs.driver("new_collection Second").value("ok").toBool());
	widgets = obs.widgets();
	for (const char *name : {"orbDiceTumbleAddToScene", "orbDiceSpinAddToScene", "orbReelAddToScene"}) {
		EXPECT_TRUE(shownIn(widgets, name) && enabledIn(widgets, name)) << name;
	}
	EXPECT_TRUE(obs.driver("collection Untitled").value("ok").toBool());
	widgets = obs.widgets();
	EXPECT_FALSE(shownIn(widgets, "orbDiceTumbleAddToScene"));
	EXPECT_FALSE(shownIn(widgets, "orbReelAddToScene"));
	EXPECT_TRUE(shownIn(widgets, "orbDiceSpinAddToScene") && enabledIn(widgets, "orbDiceSpinAddToScene"));
	EXPECT_TRUE(obs.command("remove orb-dice-spin").value("ok").toBool());
	EXPECT_EQ(obs.stop(), 0);
	// OBS 30.2 itself reports one leak on every later start of a profile, and
	// one more for the switch back to a saved collection, with no plug-in of
	// ours installed; the dock and its tools must add none.
	const int restartLeaks = leakCount(obs.newestLog());
	EXPECT_TRUE(restartLeaks >= 0 && restartLeaks <= 2) << restartLeaks;

	// A scene that holds a spin source while the spin tool is not in the dock:
	// OBS makes that source without the tool's callbacks. Adding the tool back
	// says the source works after a restart, and its panel still rolls.
	ASSERT_TRUE(addSourceToCollection(scenes, "orb_dice_tumble_source", "orb_dice_spin_source",
					  QStringLiteral("Left-over spin")));
	EXPECT_EQ(idsOf(obs.start()), (QStringList{"orb-dice-tumble", "orb-dice-flick", "orb-reel"}));
	const QJsonObject readded = obs.command("add " + manifestOf(home, "orb-dice-spin"));
	EXPECT_TRUE(readded.value("ok").toBool());
	EXPECT_EQ(readded.value("detail").toString(),
		  QStringLiteral("Dice (spin) is back in the dock. 1 of its sources were made while it was missing; "
				 "they show nothing until you restart OBS."));
	widgets = obs.widgets();
	EXPECT_TRUE(shownIn(widgets, "orbDiceSpinAddToScene")) << "the left-over source cannot draw";
	const QString spinState = obs.selftestDir() + "/orb-dice-spin-state.json";
	EXPECT_TRUE(obs.command("click orbDiceSpinRoll").value("ok").toBool());
	ASSERT_TRUE(obs.waitForFile(spinState));
	EXPECT_EQ(QJsonDocument::fromJson(readFile(spinState)).object().value("phase").toString(),
		  QStringLiteral("shown"));
	widgets = obs.widgets();
	EXPECT_TRUE(textIn(widgets, "orbDiceSpinResult").startsWith(QStringLiteral("Result: ")));
	EXPECT_TRUE(enabledIn(widgets, "orbDiceSpinCount1"));
	EXPECT_EQ(obs.stop(), 0);

	// A broken config.json is set aside, the dock starts empty and says where
	// the old file went.
	saveFile(config, "{ broken");
	const QJsonObject empty = obs.start();
	EXPECT_EQ(empty.value("cmd").toString(), QStringLiteral("ready"));
	EXPECT_TRUE(empty.value("panels").toArray().isEmpty());
	EXPECT_EQ(readFile(config + QStringLiteral(".bad")), QByteArray("{ broken"));
	const QString notice = QStringLiteral("The dock's settings file could not be read, so the dock starts empty. "
					      "The old file was kept as ") +
			       config + QStringLiteral(".bad.");
	EXPECT_TRUE(obs.driver("widgets").value("labels").toArray().contains(notice));

	// A copy of a tool whose look file is broken: its panel says so and its
	// row is failed.
	const QString copy = temp.filePath("broken/orb-dice-flick");
	ASSERT_TRUE(QDir().mkpath(copy + "/data"));
	const QString original = QFileInfo(manifestOf(home, "orb-dice-flick")).absolutePath();
	for (const QString &file :
	     QStringList{"orb-dice-flick.orbtool", "orb-dice-flick.so", "data/locale/en-US.ini"}) {
		QDir().mkpath(QFileInfo(copy + "/" + file).absolutePath());
		ASSERT_TRUE(QFile::copy(original + "/" + file, copy + "/" + file)) << file.toStdString();
	}
	ASSERT_TRUE(saveFile(copy + "/orb-dice-flick-look.so", "not a library"));
	EXPECT_TRUE(obs.command("add " + copy + "/orb-dice-flick.orbtool").value("ok").toBool());
	dump = obs.command("dump");
	ASSERT_EQ(dump.value("panels").toArray().size(), 1);
	EXPECT_EQ(dump.value("panels").toArray()[0].toObject().value("state").toString(),
		  QStringLiteral("load_failed"));
	const QJsonObject report = obs.driver("widgets");
	widgets = report.value("widgets").toObject();
	EXPECT_EQ(textIn(widgets, "orbDiceFlickLookFailed"),
		  QStringLiteral("This tool's look could not be loaded (code 1), so it cannot run. The OBS log has the "
				 "details."));
	EXPECT_FALSE(widgets.contains("orbDiceFlickRoll"));
	EXPECT_FALSE(report.value("labels").toArray().contains(notice)) << "the first tool added ends the notice";
	EXPECT_EQ(obs.stop(), 0);
	log = obs.newestLog();
	EXPECT_TRUE(log.contains(QStringLiteral("[orbelin] こわれた設定を別名で残しました: ") + config +
				 QStringLiteral(".bad")));
	EXPECT_TRUE(log.contains(QStringLiteral("[orb-dice-flick] 見た目の部品を使えませんでした（番号 1）")));
	const int brokenLeaks = leakCount(log);
	EXPECT_TRUE(brokenLeaks == 0 || brokenLeaks == 1) << brokenLeaks;
}

} // namespace

// Every orbelin source draws only the painted part of its tool's frame, from
// one texture its tool shares; the program output must show the very pixels
// that the plain way (each source uploading every frame whole) shows for the
// same frame, while the dice roll and the reel spins.
TEST(ProductInObs, AnimatingSourcesShowThePixelsOfThePlainWay)
{
	QTemporaryDir temp(runFolderTemplate("pixels"));
	const QString home = temp.filePath("home");
	ASSERT_NO_FATAL_FAILURE(prepareHome(temp, home));
	PrivateDisplay display;
	ASSERT_TRUE(display.valid());
	ObsRun obs(home, temp.filePath("selftest"), display.name);
	ASSERT_EQ(obs.start().value("cmd").toString(), QStringLiteral("ready"));
	for (const QString &id :
	     {QStringLiteral("orb-dice-tumble"), QStringLiteral("orb-dice-flick"), QStringLiteral("orb-reel")}) {
		ASSERT_TRUE(obs.command("add " + manifestOf(home, id)).value("ok").toBool()) << id.toStdString();
	}
	for (const char *button : {"orbDiceTumbleAddToScene", "orbDiceFlickAddToScene", "orbReelAddToScene"}) {
		EXPECT_TRUE(obs.command(QStringLiteral("click ") + QLatin1String(button)).value("ok").toBool())
			<< button;
	}
	// A second tumble source shares the first one's texture.
	ASSERT_TRUE(obs.driver(QStringLiteral("add_source orb_dice_tumble_source")).value("ok").toBool());
	ASSERT_TRUE(obs.driver(QStringLiteral("reference")).value("ok").toBool());

	EXPECT_TRUE(obs.command("click orbDiceTumbleCount3").value("ok").toBool());
	EXPECT_TRUE(obs.command("click orbReelSpin").value("ok").toBool());
	QSet<QString> frames;
	int compared = 0;
	QElapsedTimer timer;
	timer.start();
	while (timer.elapsed() < 12000 && frames.size() < 12) {
		// The dice roll again whenever they come to rest.
		obs.command("click orbDiceTumbleRoll");
		obs.command("click orbDiceTumbleNext");
		obs.command("click orbDiceFlickRoll");
		obs.command("click orbDiceFlickNext");
		const QString dir = temp.filePath(QStringLiteral("pair-%1").arg(compared));
		QDir().mkpath(dir);
		const QJsonObject pair = obs.driver(QStringLiteral("program_pair ") + dir);
		ASSERT_TRUE(pair.value("ok").toBool());
		if (!pair.value("same_frame").toBool() || pair.value("painted").toInt() == 0) {
			continue; // a new frame came between the renders, or nothing shows yet
		}
		++compared;
		frames.insert(pair.value("key").toString());
		EXPECT_EQ(pair.value("differing").toInt(), 0) << "pictures in " << dir.toStdString();
	}
	EXPECT_GE(frames.size(), 5) << "the sources should have moved while compared";
	EXPECT_EQ(obs.stop(), 0);
	EXPECT_EQ(leakCount(obs.newestLog()), 0);
}

int main(int argc, char **argv)
{
	QCoreApplication app(argc, argv);
	testing::InitGoogleTest(&argc, argv);
	return RUN_ALL_TESTS();
}
