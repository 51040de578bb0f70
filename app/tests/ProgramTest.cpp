// The real orbelin-settings program, driven through its self-test channel on
// real tool folders: exit codes, the result lines, opening tools, editing,
// saving to disk and the error texts of bad manifests.
#include "TestSupport.h"
#include "orb/test/HostileFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using settings_test::makeTool;
using settings_test::readJson;
using settings_test::writeFile;
using settings_test::writeImage;

namespace {

QString text(const char *key)
{
	static QSettings locale(SETTINGS_LOCALE, QSettings::IniFormat);
	return locale.value(key).toString();
}

QByteArrayList lines(const QString &path)
{
	QFile file(path);
	if (!file.open(QIODevice::ReadOnly)) {
		return {};
	}
	QByteArrayList result = file.readAll().split('\n');
	if (!result.isEmpty() && result.last().isEmpty()) {
		result.removeLast();
	}
	return result;
}

// One run of the program with a self-test folder.
class Program {
public:
	Program(const QString &configDir, const QString &testDir, const QString &program = SETTINGS_PROGRAM,
		const QString &workDir = QString())
	    : testDir_(workDir.isEmpty() ? testDir : QDir(workDir).filePath(testDir))
	{
		process_.setProgram(program);
		process_.setArguments({"--config-dir", configDir, "--selftest", testDir});
		if (!workDir.isEmpty()) {
			process_.setWorkingDirectory(workDir);
		}
		process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
		process_.start();
	}

	~Program()
	{
		if (process_.state() != QProcess::NotRunning) {
			process_.kill();
			process_.waitForFinished();
		}
	}

	QString resultPath() const { return testDir_ + "/result.txt"; }

	// Waits until result.txt holds more than count lines; returns the newest.
	QJsonObject waitLine(qsizetype count)
	{
		QElapsedTimer clock;
		clock.start();
		while (clock.elapsed() < 15000) {
			const QByteArrayList all = lines(resultPath());
			if (all.size() > count) {
				EXPECT_FALSE(all.last().contains('\r'));
				return QJsonDocument::fromJson(all.last()).object();
			}
			QThread::msleep(20);
		}
		ADD_FAILURE() << "no result line";
		return {};
	}

	QJsonObject send(const QByteArray &line)
	{
		const QString cmd = testDir_ + "/cmd.txt";
		QElapsedTimer clock;
		clock.start();
		while (QFileInfo::exists(cmd) && clock.elapsed() < 15000) {
			QThread::msleep(20);
		}
		const qsizetype before = lines(resultPath()).size();
		EXPECT_TRUE(writeFile(cmd + ".part", line));
		QFile::rename(cmd + ".part", cmd);
		return waitLine(before);
	}

	int waitExit()
	{
		EXPECT_TRUE(process_.waitForFinished(15000));
		return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
	}

private:
	QString testDir_;
	QProcess process_;
};

QJsonObject okLine(const char *cmd)
{
	return QJsonObject{{"cmd", cmd}, {"ok", true}};
}

QJsonObject failLine(const char *cmd, const QString &detail)
{
	return QJsonObject{{"cmd", cmd}, {"ok", false}, {"detail", detail}};
}

int runToExit(const QStringList &arguments)
{
	QProcess process;
	process.start(SETTINGS_PROGRAM, arguments);
	if (!process.waitForFinished(15000)) {
		process.kill();
		process.waitForFinished();
		return -1;
	}
	return process.exitCode();
}

TEST(SettingsProgram, RefusesBadCommandLinesWithExitCodeOne)
{
	QTemporaryDir temp;
	const QString obs = temp.filePath("obs");
	ASSERT_TRUE(writeFile(temp.filePath("blocker"), "x"));
	const struct {
		const char *name;
		QStringList arguments;
	} cases[] = {
		{"selftest without config-dir", {"--selftest", temp.filePath("st")}},
		{"empty config-dir", {"--config-dir=", "--selftest", temp.filePath("st")}},
		{"empty selftest", {"--config-dir", obs, "--selftest="}},
		{"selftest folder not creatable", {"--config-dir", obs, "--selftest", temp.filePath("blocker/st")}},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(runToExit(c.arguments), 1);
	}
	EXPECT_FALSE(QFileInfo::exists(temp.filePath("st")));
	EXPECT_FALSE(QFileInfo::exists(obs));
}

TEST(SettingsProgram, AnswersTheChannelAndClosesWhenNothingIsUnsaved)
{
	QTemporaryDir temp;
	const QString st = temp.filePath("st");
	ASSERT_TRUE(QDir().mkpath(st));
	ASSERT_TRUE(writeFile(st + "/result.txt", "earlier run\n"));
	Program program(temp.filePath("obs"), st);
	EXPECT_EQ(program.waitLine(1), okLine("ready"));
	EXPECT_EQ(lines(program.resultPath()).first(), "earlier run");

	EXPECT_EQ(program.send("dump"), QJsonObject({{"cmd", "dump"},
						     {"ok", true},
						     {"id", ""},
						     {"manifest", ""},
						     {"slots", QJsonArray()},
						     {"unsaved", false},
						     {"options", QJsonObject()},
						     {"optionItems", QJsonArray()}}));
	const QString bad = text("BadCommand");
	EXPECT_EQ(program.send("save now"), failLine("save", bad));
	EXPECT_EQ(program.send("open"), failLine("open", bad));
	EXPECT_EQ(program.send("DUMP"), failLine("DUMP", bad));
	EXPECT_EQ(program.send("browse face"), failLine("browse", bad));
	EXPECT_EQ(program.send("\n"), failLine("", bad));
	EXPECT_EQ(program.send("save"), failLine("save", text("NoTool")));
	EXPECT_EQ(program.send("shot " + temp.filePath("a.png").toUtf8()), failLine("shot", text("NoTool")));
	// Only the first line runs; blanks and a carriage return are trimmed.
	EXPECT_EQ(program.send("  clear face \r\ndump\n"), failLine("clear", text("NoTool")));
	EXPECT_EQ(program.send("close"), okLine("close"));
	EXPECT_EQ(program.waitExit(), 0);
}

TEST(SettingsProgram, HostileFilesNeitherBlockNorRun)
{
	for (const orb::test::Hostile kind : orb::test::allHostile()) {
		SCOPED_TRACE(orb::test::hostileName(kind));
		QTemporaryDir temp;
		const QString st = temp.filePath("st");
		const QString app = temp.filePath("obs/plugin_config/orbelin/settings-app.json");
		ASSERT_TRUE(orb::test::makeHostile(kind, app, R"({"last_dir": "/"})"));
		const orb::test::FifoRescue appRescue(app);
		Program program(temp.filePath("obs"), st);
		ASSERT_EQ(program.waitLine(0), okLine("ready"));
		EXPECT_FALSE(appRescue.blocked());

		// Read whole, the first line would run.
		const QString cmd = st + "/cmd.txt";
		ASSERT_TRUE(orb::test::makeHostile(kind, cmd, "dump"));
		{
			const orb::test::FifoRescue cmdRescue(cmd);
			QThread::msleep(700);
			EXPECT_FALSE(cmdRescue.blocked());
		}
		EXPECT_EQ(lines(program.resultPath()).size(), 1);
		orb::test::removeHostile(cmd);
		EXPECT_EQ(program.send("close"), okLine("close"));
		EXPECT_EQ(program.waitExit(), 0);
	}
}

TEST(SettingsProgram, EditsAndSavesARealDiceTool)
{
	ASSERT_TRUE(QFileInfo::exists(TUMBLE_MANIFEST));
	QTemporaryDir temp;
	const QString st = temp.filePath("st");
	const QString lookDir = temp.filePath("obs/plugin_config/orbelin/tools/orb-dice-tumble");
	ASSERT_TRUE(QDir().mkpath(temp.filePath("my pictures")));
	const QString picture = temp.filePath("my pictures/face one.png");
	ASSERT_TRUE(writeImage(picture, 40, 40));

	Program program(temp.filePath("obs"), st);
	ASSERT_EQ(program.waitLine(0), okLine("ready"));
	ASSERT_EQ(program.send("open " + QByteArray(TUMBLE_MANIFEST)), okLine("open"));
	EXPECT_EQ(program.send("browse face1 " + picture.toUtf8()), okLine("browse"));
	EXPECT_EQ(program.send("browse mat " + temp.filePath("missing.png").toUtf8()),
		  failLine("browse", text("ImageInvalid")));
	EXPECT_EQ(program.send("browse FACE1 " + picture.toUtf8()), failLine("browse", text("SlotMissing")));
	EXPECT_EQ(program.send("option corner square"), okLine("option"));
	EXPECT_EQ(program.send("option corner Square"), failLine("option", text("OptionValue")));
	EXPECT_EQ(program.send("option edge round"), failLine("option", text("OptionMissing")));
	EXPECT_EQ(program.send("action roll"), okLine("action"));
	EXPECT_EQ(program.send("action Roll"), failLine("action", text("ActionMissing")));

	QJsonObject dump = program.send("dump");
	EXPECT_EQ(dump.value("id").toString(), "orb-dice-tumble");
	EXPECT_TRUE(dump.value("unsaved").toBool());
	EXPECT_EQ(dump.value("slots").toArray().first().toObject(), QJsonObject({{"id", "face1"}, {"path", picture}}));
	EXPECT_EQ(dump.value("options").toObject(), QJsonObject({{"corner", "square"}}));
	EXPECT_EQ(program.send("close"), QJsonObject({{"cmd", "close"}, {"ok", false}, {"unsaved", true}}));

	EXPECT_EQ(program.send("save"), okLine("save"));
	const QJsonObject look = readJson(lookDir + "/look.json");
	const QString stored = look.value("images").toObject().value("face1").toString();
	EXPECT_TRUE(QRegularExpression("\\Aimages/face1-[0-9a-f]{12}\\.png\\z").match(stored).hasMatch())
		<< stored.toStdString();
	EXPECT_EQ(look.value("options").toObject(), QJsonObject({{"corner", "square"}}));
	EXPECT_EQ(QDir(lookDir + "/images").entryList(QDir::Files), QStringList({stored.mid(7)}));
	dump = program.send("dump");
	EXPECT_FALSE(dump.value("unsaved").toBool());
	EXPECT_EQ(dump.value("slots").toArray().first().toObject().value("path").toString(), lookDir + "/" + stored);

	// The picture of the frame is PNG whatever its name says.
	const QString shot = temp.filePath("frame.jpg");
	EXPECT_EQ(program.send("shot " + shot.toUtf8()), okLine("shot"));
	QImageReader reader(shot);
	reader.setDecideFormatFromContent(true);
	EXPECT_EQ(reader.format(), "png");
	EXPECT_EQ(reader.size(), QSize(1920, 1080));

	// Unsaved changes are dropped only on request.
	EXPECT_EQ(program.send("option corner"), okLine("option"));
	EXPECT_EQ(program.send("close-discard"), okLine("close-discard"));
	EXPECT_EQ(program.waitExit(), 0);
	EXPECT_EQ(readJson(lookDir + "/look.json").value("options").toObject(), QJsonObject({{"corner", "square"}}));
}

TEST(SettingsProgram, ReportsBadManifestsInItsLocale)
{
	QTemporaryDir temp;
	const QString tools = temp.filePath("tools");
	const QString old = makeTool(tools, "old-tool", FAKE_FAKE_LOOK, 1);
	const QString lookless = makeTool(tools, "lookless-tool", QString());
	const QString broken = tools + "/broken.orbtool";
	ASSERT_TRUE(writeFile(broken, "[1, 2]"));
	const QString unsafe = makeTool(tools, "unsafe-tool", FAKE_FAKE_LOOK);
	QJsonObject manifest = readJson(unsafe);
	manifest.insert("look", "../unsafe-tool-look.so");
	ASSERT_TRUE(writeFile(unsafe, QJsonDocument(manifest).toJson()));

	Program program(temp.filePath("obs"), temp.filePath("st"));
	ASSERT_EQ(program.waitLine(0), okLine("ready"));
	EXPECT_EQ(program.send("open " + temp.filePath("none.orbtool").toUtf8()),
		  failLine("open", text("ManifestMissing")));
	EXPECT_EQ(program.send("open " + broken.toUtf8()), failLine("open", text("ManifestJson")));
	EXPECT_EQ(program.send("open " + old.toUtf8()), failLine("open", text("LookRequired")));
	EXPECT_EQ(program.send("open " + lookless.toUtf8()), failLine("open", text("LookMissing")));
	EXPECT_EQ(program.send("open " + unsafe.toUtf8()), failLine("open", text("LookPath")));
	EXPECT_EQ(program.send("dump").value("id").toString(), "");
	EXPECT_EQ(program.send("close"), okLine("close"));
	EXPECT_EQ(program.waitExit(), 0);
}

TEST(SettingsProgram, WithoutLocaleFileShowsKeysAndKeepsARelativeFolderAbsolute)
{
	QTemporaryDir temp;
	const QString copy = temp.filePath("bin/orbelin-settings");
	ASSERT_TRUE(QDir().mkpath(temp.filePath("bin")));
	ASSERT_TRUE(QFile::copy(SETTINGS_PROGRAM, copy));
	const QString manifest = makeTool(temp.filePath("tools"), "fake-tool", FAKE_FAKE_LOOK);

	Program program("rel/obs", "st", copy, temp.path());
	ASSERT_EQ(program.waitLine(0), okLine("ready"));
	EXPECT_EQ(program.send("bogus"), failLine("bogus", "BadCommand"));
	EXPECT_EQ(program.send("open " + manifest.toUtf8()), okLine("open"));
	EXPECT_EQ(program.send("option tint green"), failLine("option", "OptionValue"));
	EXPECT_EQ(program.send("close"), okLine("close"));
	EXPECT_EQ(program.waitExit(), 0);
	EXPECT_EQ(
		readJson(temp.filePath("rel/obs/plugin_config/orbelin/settings-app.json")).value("last_dir").toString(),
		QFileInfo(manifest).absolutePath());
}

} // namespace
