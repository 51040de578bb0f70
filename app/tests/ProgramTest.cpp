// The real orbelin-settings program, driven through its self-test channel on
// real tool folders: exit codes, the result lines, opening tools, editing,
// saving to disk and the error texts of bad manifests.
#include "TestSupport.h"
#include "orb/test/FifoWriterRescue.h"
#include "orb/test/HostileFiles.h"

#include "orb/SkinFiles.h"
#include "orb/test/HeavyPictures.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <cstdio>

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

		// Read whole, the first line would run and end the program. Made
		// beside it and moved in, so no poll sees it half made.
		const QString cmd = st + "/cmd.txt";
		ASSERT_TRUE(orb::test::makeHostile(kind, cmd + ".part", "close"));
		ASSERT_EQ(::rename(QFile::encodeName(cmd + ".part").constData(), QFile::encodeName(cmd).constData()),
			  0);
		const bool oversized = kind == orb::test::Hostile::Oversized || kind == orb::test::Hostile::Sparse;
		if (oversized) {
			// Never read, but answered once and taken away, so a driver waits for nothing.
			EXPECT_EQ(program.waitLine(1), failLine("", text("CommandTooLarge")));
			EXPECT_FALSE(QFileInfo::exists(cmd));
		} else {
			const orb::test::FifoRescue cmdRescue(cmd);
			QThread::msleep(700);
			EXPECT_FALSE(cmdRescue.blocked());
		}
		EXPECT_EQ(lines(program.resultPath()).size(), oversized ? 2 : 1);
		orb::test::removeHostile(cmd);
		EXPECT_EQ(program.send("close"), okLine("close"));
		EXPECT_EQ(program.waitExit(), 0);
	}
}

TEST(SettingsProgram, ResultFileThatIsNoRegularFileIsNeverOpened)
{
	QTemporaryDir temp;
	const QString st = temp.filePath("st");
	const QString result = st + "/result.txt";
	// At the start: the first line cannot be written, so the program ends at once.
	ASSERT_TRUE(orb::test::makeHostile(orb::test::Hostile::Fifo, result));
	{
		const orb::test::FifoWriterRescue rescue(result, 5000);
		EXPECT_EQ(runToExit({"--config-dir", temp.filePath("obs"), "--selftest", st}), 1);
		EXPECT_FALSE(rescue.wrote());
	}
	orb::test::removeHostile(result);

	// Later: the commands still run, their lines are dropped, the window goes on.
	Program program(temp.filePath("obs"), st);
	ASSERT_EQ(program.waitLine(0), okLine("ready"));
	ASSERT_TRUE(orb::test::makeHostile(orb::test::Hostile::Fifo, result));
	{
		const orb::test::FifoWriterRescue rescue(result, 5000);
		const QString cmd = st + "/cmd.txt";
		ASSERT_TRUE(writeFile(cmd, "dump"));
		QElapsedTimer clock;
		clock.start();
		while (QFileInfo::exists(cmd) && clock.elapsed() < 15000) {
			QThread::msleep(20);
		}
		EXPECT_FALSE(QFileInfo::exists(cmd));
		QThread::msleep(500);
		EXPECT_FALSE(rescue.wrote());
	}
	orb::test::removeHostile(result);
	EXPECT_EQ(program.send("close"), okLine("close"));
	EXPECT_EQ(program.waitExit(), 0);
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

namespace {

// A plain JPEG of w x h, sequential or progressive, in the colour of a face
// picture the dice never show otherwise.
bool writeJpeg(const QString &path, int w, int h, bool progressive)
{
	QImage image(w, h, QImage::Format_RGB32);
	image.fill(QColor(220, 20, 180));
	QImageWriter writer(path, "jpeg");
	writer.setProgressiveScanWrite(progressive);
	return writer.write(image);
}

// The locale text that tells why the looks refuse a picture.
QString reasonText(orb::PictureFault fault)
{
	switch (fault) {
	case orb::PictureFault::None:
		return {};
	case orb::PictureFault::TooLarge:
		return text("ImageTooLarge");
	case orb::PictureFault::Svg:
		return text("ImageSvg");
	case orb::PictureFault::Unreadable:
		break;
	}
	return text("ImageInvalid");
}

} // namespace

TEST(SettingsProgram, AcceptsExactlyThePicturesTheLookShowsAndSaysWhyNot)
{
	ASSERT_TRUE(QFileInfo::exists(TUMBLE_MANIFEST));
	QTemporaryDir temp;
	const QString dir = temp.filePath("pictures");
	ASSERT_TRUE(QDir().mkpath(dir));
	const auto at = [&](const char *name) { return dir + "/" + name; };
	ASSERT_TRUE(writeImage(at("small.png"), 40, 30));
	ASSERT_TRUE(writeFile(at("8k.png"), orb::test::hugePng(7680, 4320)));
	ASSERT_TRUE(writeFile(at("over-8k.png"), orb::test::hugePng(7680, 4321)));
	ASSERT_TRUE(writeJpeg(at("phone.jpg"), 8000, 6000, false));
	ASSERT_TRUE(writeJpeg(at("phone-progressive.jpg"), 8000, 6000, true));
	ASSERT_TRUE(writeJpeg(at("8k-progressive.jpg"), 7680, 4320, true));
	const QByteArray svg = orb::test::svgDocument(R"(<rect width="100" height="100" fill="red"/>)");
	ASSERT_TRUE(writeFile(at("drawing.png"), svg));
	ASSERT_TRUE(writeFile(at("drawing.svg"), svg));
	ASSERT_TRUE(writeFile(at("junk.png"), "not a picture"));
	ASSERT_EQ(mkfifo(QFile::encodeName(at("fifo.png")).constData(), 0600), 0);
	ASSERT_TRUE(QDir().mkpath(temp.filePath("elsewhere")));
	ASSERT_TRUE(writeImage(temp.filePath("elsewhere/real.png"), 20, 20));
	ASSERT_TRUE(QFile::link(temp.filePath("elsewhere/real.png"), at("link.png")));
	ASSERT_TRUE(QFile::link(temp.filePath("elsewhere/gone.png"), at("dangling.png")));

	using F = orb::PictureFault;
	const struct {
		const char *name;
		F fault;
	} cases[] = {
		{"small.png", F::None},
		{"8k.png", F::None},
		{"over-8k.png", F::TooLarge},
		{"phone.jpg", F::None},
		{"phone-progressive.jpg", F::TooLarge},
		{"8k-progressive.jpg", F::None},
		{"drawing.png", F::Svg},
		{"drawing.svg", F::Svg},
		{"junk.png", F::Unreadable},
		{"fifo.png", F::Unreadable},
		{"link.png", F::None},
		{"dangling.png", F::Unreadable},
		{"missing.png", F::Unreadable},
	};
	Program program(temp.filePath("obs"), temp.filePath("st"));
	ASSERT_EQ(program.waitLine(0), okLine("ready"));
	ASSERT_EQ(program.send("open " + QByteArray(TUMBLE_MANIFEST)), okLine("open"));
	for (const auto &c : cases) {
		// What the dice look's loader makes of it as a face picture.
		const F look = orb::readRasterPicture(at(c.name), 512).fault;
		EXPECT_EQ(look, c.fault) << c.name;
		const QJsonObject answer = program.send("browse face1 " + at(c.name).toUtf8());
		if (look == F::None) {
			EXPECT_EQ(answer, okLine("browse")) << c.name;
		} else {
			EXPECT_EQ(answer, failLine("browse", reasonText(look))) << c.name;
		}
	}
	EXPECT_NE(text("ImageTooLarge"), text("ImageSvg"));
	EXPECT_NE(text("ImageTooLarge"), text("ImageInvalid"));
	EXPECT_EQ(program.send("close-discard"), okLine("close-discard"));
	EXPECT_EQ(program.waitExit(), 0);
}

// Counts the pixels of the phone picture's colour, shaded as a die face.
int facePictureDots(const QImage &frame)
{
	int dots = 0;
	for (int y = 0; y < frame.height(); y += 2) {
		for (int x = 0; x < frame.width(); x += 2) {
			const QColor c = frame.pixelColor(x, y);
			dots += c.alpha() == 255 && c.red() > 100 && c.green() < 60 && c.blue() > 80;
		}
	}
	return dots;
}

TEST(SettingsProgram, PhonePhotoAsEveryFaceShowsOnTheDieAfterSaving)
{
	ASSERT_TRUE(QFileInfo::exists(TUMBLE_MANIFEST));
	QTemporaryDir temp;
	const QString photo = temp.filePath("phone.jpg");
	ASSERT_TRUE(writeJpeg(photo, 8000, 6000, false));
	const QString lookDir = temp.filePath("obs/plugin_config/orbelin/tools/orb-dice-tumble");
	{
		Program program(temp.filePath("obs"), temp.filePath("st"));
		ASSERT_EQ(program.waitLine(0), okLine("ready"));
		ASSERT_EQ(program.send("open " + QByteArray(TUMBLE_MANIFEST)), okLine("open"));
		for (int face = 1; face <= 6; ++face) {
			EXPECT_EQ(program.send("browse face" + QByteArray::number(face) + " " + photo.toUtf8()),
				  okLine("browse"));
		}
		EXPECT_EQ(program.send("save"), okLine("save"));
		EXPECT_EQ(program.send("close"), okLine("close"));
		EXPECT_EQ(program.waitExit(), 0);
	}
	// A fresh program reads the stored copies back from the look folder, as
	// the running tool does, and its look paints them on the dice.
	Program program(temp.filePath("obs"), temp.filePath("st2"));
	ASSERT_EQ(program.waitLine(0), okLine("ready"));
	ASSERT_EQ(program.send("open " + QByteArray(TUMBLE_MANIFEST)), okLine("open"));
	const QJsonArray slotList = program.send("dump").value("slots").toArray();
	ASSERT_FALSE(slotList.isEmpty());
	EXPECT_TRUE(slotList.first().toObject().value("path").toString().startsWith(lookDir + "/images/face1-"));
	EXPECT_EQ(program.send("action roll"), okLine("action"));
	QThread::msleep(4000);
	const QString shot = temp.filePath("rolled.png");
	ASSERT_EQ(program.send("shot " + shot.toUtf8()), okLine("shot"));
	EXPECT_GT(facePictureDots(QImage(shot)), 500);

	// A stored copy that is a link leaving the images folder is not read,
	// by the settings program nor by the tool, which share the reader.
	const QString stored = slotList.first().toObject().value("path").toString();
	ASSERT_TRUE(QFile::remove(stored));
	ASSERT_TRUE(QFile::link(photo, stored));
	EXPECT_EQ(program.send("open " + QByteArray(TUMBLE_MANIFEST)), okLine("open"));
	const QJsonObject first = program.send("dump").value("slots").toArray().first().toObject();
	EXPECT_EQ(first.value("id").toString(), "face1");
	EXPECT_EQ(first.value("path").toString(), "");
	EXPECT_EQ(program.send("close-discard"), okLine("close-discard"));
	EXPECT_EQ(program.waitExit(), 0);
}
