// The real orbelin-settings program, driven through its self-test channel on
// real tool folders: exit codes, the result lines, opening tools, editing,
// saving to disk and the error texts of bad manifests.
#include "TestSupport.h"
#include "orb/test/FifoWriterRescue.h"
#include "orb/test/HostileFiles.h"

#include "orb/SkinFiles.h"
#include "orb/test/HeavyPictures.h"
#include "orb/test/MeasuredChild.h"

#include <QCoreApplication>
#include <QCryptographicHash>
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

#include <cerrno>
#include <cstring>
#include <ctime>
#include <functional>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

using settings_test::makeTool;
using settings_test::readJson;
using settings_test::writeFile;
using settings_test::writeImage;

namespace {

// The locale file is opened on the first call and kept. A key it lacks gives an empty text here,
// while the program falls back to the key itself, so such a comparison fails instead of passing by
// accident.
QString text(const char *key)
{
	static QSettings locale(SETTINGS_LOCALE, QSettings::IniFormat);
	return locale.value(key).toString();
}

// A file that cannot be opened gives an empty list, so a result file that does not exist yet
// simply counts as zero lines for the waiting callers.
QByteArrayList lines(const QString &path)
{
	QFile file(path);
	if (!file.open(QIODevice::ReadOnly)) {
		return {};
	}
	QByteArrayList result = file.readAll().split('\n');
	// The newline that ends the last record leaves an empty element after the split: "a\nb\n"
	// becomes three parts, of which two are lines.
	if (!result.isEmpty() && result.last().isEmpty()) {
		result.removeLast();
	}
	return result;
}

// Takes root's file-override rights (DAC override, read-search, owner) from
// the child for good, before it runs the program: out of its bounding,
// inheritable and ambient sets, so the program never regains them.
void dropFileOverrideForGood()
{
	// The numbers of these rights are all below 32, so their bits lie in the first of the two data
	// words used below.
	const unsigned caps[] = {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER};
	for (const unsigned cap : caps) {
		::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0);
	}
	::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
	__user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
	// Version 3 of the interface moves each set as two 32-bit words, so the kernel reads and
	// writes two elements; a single one would be overrun.
	__user_cap_data_struct data[2] = {};
	if (::syscall(SYS_capget, &header, data) == 0) {
		for (const unsigned cap : caps) {
			// When root runs a program, the kernel builds its permitted set from the inheritable
			// and bounding sets. A right left in either would come back at that moment, so
			// clearing the effective set alone would not last.
			data[0].inheritable &= ~(1u << cap);
			data[0].effective &= ~(1u << cap);
		}
		::syscall(SYS_capset, &header, data);
	}
}

// True when the running process pid has no file-override right in effect.
bool runsWithoutFileOverride(qint64 pid)
{
	QFile status(QStringLiteral("/proc/%1/status").arg(pid));
	if (!status.open(QIODevice::ReadOnly)) {
		return false;
	}
	for (const QByteArray &line : status.readAll().split('\n')) {
		if (line.startsWith("CapEff:")) {
			bool ok = false;
			// The mask is hexadecimal and the three rights are bits 1 to 3, together 0xe. A value
			// ending in f1 passes, one ending in ff does not, and a number that cannot be parsed
			// counts as rights still held.
			const quint64 effective = line.mid(7).trimmed().toULongLong(&ok, 16);
			const quint64 override =
				(1ull << CAP_DAC_OVERRIDE) | (1ull << CAP_DAC_READ_SEARCH) | (1ull << CAP_FOWNER);
			return ok && (effective & override) == 0;
		}
	}
	return false;
}

// One run of the program with a self-test folder.
class Program {
public:
	enum class Rights { AsTheTest, WithoutFileOverride };

	// With a workDir the program gets testDir as written, possibly relative, while testDir_ holds
	// the same folder joined to workDir for the test's own file access. An absolute testDir is
	// left as it is by filePath. The constructor does not wait for the start; a program that fails
	// to start shows up as a missing line in the first waitLine.
	Program(const QString &configDir, const QString &testDir, const QString &program = SETTINGS_PROGRAM,
		const QString &workDir = QString(), Rights rights = Rights::AsTheTest)
	    : testDir_(workDir.isEmpty() ? testDir : QDir(workDir).filePath(testDir))
	{
		if (rights == Rights::WithoutFileOverride) {
			// The modifier runs in the child between fork and exec, so the test process keeps its
			// own rights.
			process_.setChildProcessModifier(dropFileOverrideForGood);
		}
		process_.setProgram(program);
		process_.setArguments({"--config-dir", configDir, "--selftest", testDir});
		if (!workDir.isEmpty()) {
			process_.setWorkingDirectory(workDir);
		}
		process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
		process_.start();
	}

	// An ASSERT that fails leaves the test function early with the program still running; it is
	// ended here so that it does not outlive its temporary folder.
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
		// Polls for at most 15 seconds. The newest line is returned, not the one at index count,
		// so callers send one command at a time and pass the number of lines they have already
		// seen.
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

	// Sends one command and returns its answer. It relies on the program to delete cmd.txt when it
	// takes the command and to append one line for it.
	QJsonObject send(const QByteArray &line)
	{
		const QString cmd = testDir_ + "/cmd.txt";
		QElapsedTimer clock;
		clock.start();
		// An earlier command file may still wait for its poll, and QFile::rename does not replace
		// an existing file, so the name has to be free first.
		while (QFileInfo::exists(cmd) && clock.elapsed() < 15000) {
			QThread::msleep(20);
		}
		// Counted before the command is put in place. Counted afterwards, a quick answer could
		// already be included and the wait would run out.
		const qsizetype before = lines(resultPath()).size();
		// The poll looks only at cmd.txt, so the text is completed under another name and then
		// renamed; the program cannot read half a command.
		EXPECT_TRUE(writeFile(cmd + ".part", line));
		QFile::rename(cmd + ".part", cmd);
		return waitLine(before);
	}

	qint64 processId() const { return process_.processId(); }

	int waitExit()
	{
		EXPECT_TRUE(process_.waitForFinished(15000));
		// A crash is reported as -1, so it cannot be taken for the exit code 0 of an ordinary
		// close.
		return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
	}

	qint64 pid() const { return process_.processId(); }

private:
	QString testDir_;
	QProcess process_;
};

// The tests compare whole objects, so an answer with an additional member, such as a detail beside
// ok, fails as well.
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
	// A program that wrongly goes on running is killed after 15 seconds and gives -1, which fails
	// a test that expects 1 instead of hanging it.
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
	// A regular file where the last case needs a folder: no folder can be created below it,
	// whatever rights the test has.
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
	// Refused command lines leave nothing behind. In the last two cases the config folder is given
	// properly, and it must still not be created.
	EXPECT_FALSE(QFileInfo::exists(temp.filePath("st")));
	EXPECT_FALSE(QFileInfo::exists(obs));
}

TEST(SettingsProgram, AnswersTheChannelAndClosesWhenNothingIsUnsaved)
{
	QTemporaryDir temp;
	const QString st = temp.filePath("st");
	ASSERT_TRUE(QDir().mkpath(st));
	// The channel appends to what is there. With this line present the ready line is the second,
	// hence waitLine(1) below.
	ASSERT_TRUE(writeFile(st + "/result.txt", "earlier run\n"));
	Program program(temp.filePath("obs"), st);
	EXPECT_EQ(program.waitLine(1), okLine("ready"));
	EXPECT_EQ(lines(program.resultPath()).first(), "earlier run");

	// The full state before a tool is opened. The comparison is exact, so a member added to the
	// dump has to be added here too.
	EXPECT_EQ(program.send("dump"), QJsonObject({{"cmd", "dump"},
						     {"ok", true},
						     {"id", ""},
						     {"manifest", ""},
						     {"slots", QJsonArray()},
						     {"unsaved", false},
						     {"options", QJsonObject()},
						     {"optionItems", QJsonArray()}}));
	const QString bad = text("BadCommand");
	// Known words with an unfit argument, a word in the wrong case and a browse without a path
	// share one text, and cmd repeats the word as it was sent.
	EXPECT_EQ(program.send("save now"), failLine("save", bad));
	EXPECT_EQ(program.send("open"), failLine("open", bad));
	EXPECT_EQ(program.send("DUMP"), failLine("DUMP", bad));
	EXPECT_EQ(program.send("browse face"), failLine("browse", bad));
	// An empty line is a command too: it gets an answer with an empty word, so the driver is not
	// left waiting.
	EXPECT_EQ(program.send("\n"), failLine("", bad));
	// Well formed this time, so the command reaches the window and the refusal comes from there:
	// no tool is open.
	EXPECT_EQ(program.send("save"), failLine("save", text("NoTool")));
	EXPECT_EQ(program.send("shot " + temp.filePath("a.png").toUtf8()), failLine("shot", text("NoTool")));
	// Only the first line runs; blanks and a carriage return are trimmed.
	EXPECT_EQ(program.send("  clear face \r\ndump\n"), failLine("clear", text("NoTool")));
	EXPECT_EQ(program.send("close"), okLine("close"));
	EXPECT_EQ(program.waitExit(), 0);
}

// For each kind of hostile file the same kind is put in two places: first as the settings file the
// program finds at its start, then as cmd.txt while it runs.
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
		// These two kinds exceed the size cap, the one refusal that pollCommandFile answers and
		// clears away. The others stay in place without a line and are looked at again on the next
		// tick.
		const bool oversized = kind == orb::test::Hostile::Oversized || kind == orb::test::Hostile::Sparse;
		if (oversized) {
			// Never read, but answered once and taken away, so a driver waits for nothing.
			EXPECT_EQ(program.waitLine(1), failLine("", text("CommandTooLarge")));
			EXPECT_FALSE(QFileInfo::exists(cmd));
		} else {
			const orb::test::FifoRescue cmdRescue(cmd);
			// Long enough for at least three ticks of the 200 ms poll to meet the file.
			QThread::msleep(700);
			EXPECT_FALSE(cmdRescue.blocked());
		}
		// The ready line plus one refusal, or the ready line alone; a second refusal for the same
		// file would show up here.
		EXPECT_EQ(lines(program.resultPath()).size(), oversized ? 2 : 1);
		// send waits until cmd.txt is gone, so a file the program left in place has to be removed
		// first. The close then proves that the poll still works.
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
		// startTestChannel returns false when the ready line cannot be appended, and the program
		// is expected to end with code 1 rather than wait for a reader of the FIFO.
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
		// Not sent through send, which would wait for a result line that cannot come while the
		// FIFO is there.
		ASSERT_TRUE(writeFile(cmd, "dump"));
		QElapsedTimer clock;
		clock.start();
		// With no result line to read, the disappearance of cmd.txt is the sign that the program
		// took the command.
		while (QFileInfo::exists(cmd) && clock.elapsed() < 15000) {
			QThread::msleep(20);
		}
		EXPECT_FALSE(QFileInfo::exists(cmd));
		// The command file is deleted before the command runs, so the attempt to append its line
		// may still lie ahead when the file is gone.
		QThread::msleep(500);
		EXPECT_FALSE(rescue.wrote());
	}
	orb::test::removeHostile(result);
	// With the FIFO removed, the append creates a new regular file. The close also needs that: it
	// is carried out only when its line was written.
	EXPECT_EQ(program.send("close"), okLine("close"));
	EXPECT_EQ(program.waitExit(), 0);
}

// Walks one tool through a whole session: edits and refusals, a refused close, saving, a picture
// of the frame, and a discarded last change. Later steps build on the state earlier ones left, so
// their order matters.
TEST(SettingsProgram, EditsAndSavesARealDiceTool)
{
	ASSERT_TRUE(QFileInfo::exists(TUMBLE_MANIFEST));
	QTemporaryDir temp;
	const QString st = temp.filePath("st");
	const QString lookDir = temp.filePath("obs/plugin_config/orbelin/tools/orb-dice-tumble");
	// Both the folder and the file name contain a blank, to prove that browse splits only after
	// the slot and takes the rest as one path.
	ASSERT_TRUE(QDir().mkpath(temp.filePath("my pictures")));
	const QString picture = temp.filePath("my pictures/face one.png");
	ASSERT_TRUE(writeImage(picture, 40, 40));

	Program program(temp.filePath("obs"), st);
	ASSERT_EQ(program.waitLine(0), okLine("ready"));
	ASSERT_EQ(program.send("open " + QByteArray(TUMBLE_MANIFEST)), okLine("open"));
	EXPECT_EQ(program.send("browse face1 " + picture.toUtf8()), okLine("browse"));
	EXPECT_EQ(program.send("browse mat " + temp.filePath("missing.png").toUtf8()),
		  failLine("browse", text("ImageInvalid")));
	// Slot names, option values and actions are matched by exact case; the capitalised forms here
	// and below must be refused.
	EXPECT_EQ(program.send("browse FACE1 " + picture.toUtf8()), failLine("browse", text("SlotMissing")));
	EXPECT_EQ(program.send("option corner square"), okLine("option"));
	EXPECT_EQ(program.send("option corner Square"), failLine("option", text("OptionValue")));
	EXPECT_EQ(program.send("option edge round"), failLine("option", text("OptionMissing")));
	EXPECT_EQ(program.send("action roll"), okLine("action"));
	EXPECT_EQ(program.send("action Roll"), failLine("action", text("ActionMissing")));

	QJsonObject dump = program.send("dump");
	EXPECT_EQ(dump.value("id").toString(), "orb-dice-tumble");
	EXPECT_TRUE(dump.value("unsaved").toBool());
	// Until a save the slot shows the path the user chose; after it, the copy inside the look
	// folder, as checked further down.
	EXPECT_EQ(dump.value("slots").toArray().first().toObject(), QJsonObject({{"id", "face1"}, {"path", picture}}));
	EXPECT_EQ(dump.value("options").toObject(), QJsonObject({{"corner", "square"}}));
	// The refusal has no detail, only the unsaved flag, and the program goes on running.
	EXPECT_EQ(program.send("close"), QJsonObject({{"cmd", "close"}, {"ok", false}, {"unsaved", true}}));

	EXPECT_EQ(program.send("save"), okLine("save"));
	const QJsonObject look = readJson(lookDir + "/look.json");
	const QString stored = look.value("images").toObject().value("face1").toString();
	// A stored name is the slot, a dash, twelve hexadecimal digits and the suffix. The anchors
	// cover the whole string, whereas a plain dollar sign would also accept a newline at the end.
	EXPECT_TRUE(QRegularExpression("\\Aimages/face1-[0-9a-f]{12}\\.png\\z").match(stored).hasMatch())
		<< stored.toStdString();
	EXPECT_EQ(look.value("options").toObject(), QJsonObject({{"corner", "square"}}));
	// Dropping seven characters removes "images/" and leaves the bare file name. It has to be the
	// folder's only file, so a leftover temporary file would fail the test.
	EXPECT_EQ(QDir(lookDir + "/images").entryList(QDir::Files), QStringList({stored.mid(7)}));
	dump = program.send("dump");
	EXPECT_FALSE(dump.value("unsaved").toBool());
	EXPECT_EQ(dump.value("slots").toArray().first().toObject().value("path").toString(), lookDir + "/" + stored);

	// The picture of the frame is PNG whatever its name says.
	const QString shot = temp.filePath("frame.jpg");
	EXPECT_EQ(program.send("shot " + shot.toUtf8()), okLine("shot"));
	QImageReader reader(shot);
	// Makes the reader go by the bytes. Otherwise the .jpg suffix would take part in choosing the
	// format, and the point of this check is that suffix and content differ.
	reader.setDecideFormatFromContent(true);
	EXPECT_EQ(reader.format(), "png");
	EXPECT_EQ(reader.size(), QSize(1920, 1080));

	// Unsaved changes are dropped only on request.
	EXPECT_EQ(program.send("option corner"), okLine("option"));
	EXPECT_EQ(program.send("close-discard"), okLine("close-discard"));
	EXPECT_EQ(program.waitExit(), 0);
	// The last option change was accepted but not saved, so the file on disk must still hold the
	// value from the save.
	EXPECT_EQ(readJson(lookDir + "/look.json").value("options").toObject(), QJsonObject({{"corner", "square"}}));
}

TEST(SettingsProgram, ReportsBadManifestsInItsLocale)
{
	QTemporaryDir temp;
	const QString tools = temp.filePath("tools");
	const QString old = makeTool(tools, "old-tool", FAKE_FAKE_LOOK, 1);
	const QString lookless = makeTool(tools, "lookless-tool", QString());
	const QString broken = tools + "/broken.orbtool";
	// Valid JSON, but an array where a manifest has to be an object, so it gets the same text as a
	// file that is no JSON.
	ASSERT_TRUE(writeFile(broken, "[1, 2]"));
	const QString unsafe = makeTool(tools, "unsafe-tool", FAKE_FAKE_LOOK);
	QJsonObject manifest = readJson(unsafe);
	// The edited path climbs out of the tool's folder. It must be refused as a path, not reported
	// as a library that is missing.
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
	// Five refused manifests in a row leave no tool open, and so nothing unsaved that would hold
	// up the close.
	EXPECT_EQ(program.send("dump").value("id").toString(), "");
	EXPECT_EQ(program.send("close"), okLine("close"));
	EXPECT_EQ(program.waitExit(), 0);
}

TEST(SettingsProgram, WithoutLocaleFileShowsKeysAndKeepsARelativeFolderAbsolute)
{
	QTemporaryDir temp;
	const QString copy = temp.filePath("bin/orbelin-settings");
	ASSERT_TRUE(QDir().mkpath(temp.filePath("bin")));
	// Only the program file is copied, so it runs without its locale file. The details below are
	// therefore bare keys and are compared as such, without text().
	ASSERT_TRUE(QFile::copy(SETTINGS_PROGRAM, copy));
	const QString manifest = makeTool(temp.filePath("tools"), "fake-tool", FAKE_FAKE_LOOK);

	// Both folders are relative and mean something only against the working directory given last.
	Program program("rel/obs", "st", copy, temp.path());
	ASSERT_EQ(program.waitLine(0), okLine("ready"));
	EXPECT_EQ(program.send("bogus"), failLine("bogus", "BadCommand"));
	EXPECT_EQ(program.send("open " + manifest.toUtf8()), okLine("open"));
	// A refused value does not count as a change; the plain close that follows is granted.
	EXPECT_EQ(program.send("option tint green"), failLine("option", "OptionValue"));
	EXPECT_EQ(program.send("close"), okLine("close"));
	EXPECT_EQ(program.waitExit(), 0);
	// The settings file is found under the working directory the program was started in, and the
	// folder it remembers is the absolute one of the manifest.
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
	// RGB32 has no alpha channel, which suits JPEG, and the plain fill gives one colour that
	// facePictureDots can look for later.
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
	// Unreadable leaves the switch for the final return, so a value outside the enum also gets the
	// general text.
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
	// The PNG pair lies on either side of a bound: 7680 x 4320 is accepted, and one more row is
	// refused.
	ASSERT_TRUE(writeFile(at("8k.png"), orb::test::hugePng(7680, 4320)));
	ASSERT_TRUE(writeFile(at("over-8k.png"), orb::test::hugePng(7680, 4321)));
	ASSERT_TRUE(writeJpeg(at("phone.jpg"), 8000, 6000, false));
	ASSERT_TRUE(writeJpeg(at("phone-progressive.jpg"), 8000, 6000, true));
	ASSERT_TRUE(writeJpeg(at("8k-progressive.jpg"), 7680, 4320, true));
	const QByteArray svg = orb::test::svgDocument(R"(<rect width="100" height="100" fill="red"/>)");
	// The same drawing is stored under two names. Both must be refused as SVG, so the decision
	// rests on the content and not on the suffix.
	ASSERT_TRUE(writeFile(at("drawing.png"), svg));
	ASSERT_TRUE(writeFile(at("drawing.svg"), svg));
	ASSERT_TRUE(writeFile(at("junk.png"), "not a picture"));
	// A FIFO without a writer would block a plain open for reading. The loader has to refuse it
	// instead, both here in the test and in the program.
	ASSERT_EQ(mkfifo(QFile::encodeName(at("fifo.png")).constData(), 0600), 0);
	ASSERT_TRUE(QDir().mkpath(temp.filePath("elsewhere")));
	ASSERT_TRUE(writeImage(temp.filePath("elsewhere/real.png"), 20, 20));
	// A link to a real picture outside this folder is accepted when the user picks it, while one
	// whose target does not exist counts as unreadable.
	ASSERT_TRUE(QFile::link(temp.filePath("elsewhere/real.png"), at("link.png")));
	ASSERT_TRUE(QFile::link(temp.filePath("elsewhere/gone.png"), at("dangling.png")));

	using F = orb::PictureFault;
	// The JPEG rows show that the bound depends on the coding as well as on the size: 8000 x 6000,
	// or 48 million pixels, passes as sequential and fails as progressive, while a progressive
	// 7680 x 4320, about 33 million, passes.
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
	// Each picture is judged twice: the loader called here must give the fault in the table, and
	// the program's answer must match the loader. A change to just one side therefore shows up.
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
	// The loop compares texts only. If two reasons had the same text, a wrong reason would go
	// unnoticed.
	EXPECT_NE(text("ImageTooLarge"), text("ImageSvg"));
	EXPECT_NE(text("ImageTooLarge"), text("ImageInvalid"));
	EXPECT_EQ(program.send("close-discard"), okLine("close-discard"));
	EXPECT_EQ(program.waitExit(), 0);
}

// A field of a running process's status ("VmHWM", "VmRSS"), in KiB.
long statusKiB(qint64 pid, const char *field)
{
	// Gives -1 when the process is gone or the field is missing, so callers can tell that from a
	// real size.
	QFile status(QString("/proc/%1/status").arg(pid));
	if (!status.open(QIODevice::ReadOnly)) {
		return -1;
	}
	for (const QByteArray &line : status.readAll().split('\n')) {
		if (line.startsWith(QByteArray(field) + ':')) {
			// For "VmRSS:   51200 kB" the name and its colon are cut off, the blanks are trimmed,
			// and the part before the next blank is 51200.
			return line.mid(qsizetype(std::strlen(field)) + 1).trimmed().split(' ').value(0).toLong();
		}
	}
	return -1;
}

// Pictures at each bound and just past it, a picture of another format under
// a .png name and a tiny JPEG that declares a huge one: the program answers
// as the look's loader does, and neither its thumbnail nor the look's own
// reading grows it by more than 300 MB.
TEST(SettingsProgram, HostilePicturesAreRefusedWithinBoundsAndSayWhy)
{
	ASSERT_TRUE(QFileInfo::exists(TUMBLE_MANIFEST));
	QTemporaryDir temp;
	// Sixteen-bit RGBA takes 8 bytes a pixel, so 5760 x 3600 unpacks to 165,888,000 bytes, and one
	// more row adds 46,080. The files themselves give no hint of that size, and the tiny JPEGs
	// only declare theirs.
	const struct {
		const char *name;
		QByteArray bytes;
	} pictures[] = {
		{"rgba16-at.png", orb::test::zeroPng(5760, 3600, 16, 6)},
		{"rgba16-over.png", orb::test::zeroPng(5760, 3601, 16, 6)},
		{"palette-at.png", orb::test::zeroPng(7680, 4320, 8, 3)},
		{"mng16.png", orb::test::zeroMng(8190, 8190, 16, 6)},
		{"tiny-65500.jpg", orb::test::tinyJpeg(65500, 65500)},
		{"tiny-at.jpg", orb::test::tinyJpeg(61440, 28800)},
		{"tiny-over.jpg", orb::test::tinyJpeg(61440, 28808)},
	};
	for (const auto &p : pictures) {
		const QString path = temp.filePath(p.name);
		ASSERT_TRUE(writeFile(path, p.bytes));
		const orb::PictureFault look = orb::readRasterPicture(path, 512).fault;
		// Each picture gets a program of its own because VmHWM is the peak since the process
		// started; an earlier picture's peak would hide the growth of a later one. The separate
		// channel folder keeps the line count starting at zero.
		Program program(temp.filePath("obs"), temp.filePath(QString("st-") + p.name));
		ASSERT_EQ(program.waitLine(0), okLine("ready"));
		ASSERT_EQ(program.send("open " + QByteArray(TUMBLE_MANIFEST)), okLine("open"));
		// Taken once the tool is open, so that loading the look is part of the starting point. The
		// peak read afterwards covers the whole life of the process, so the difference may
		// overstate what the picture cost but does not understate it.
		const long before = statusKiB(program.pid(), "VmRSS");
		const QJsonObject answer = program.send("browse face1 " + path.toUtf8());
		const long peak = statusKiB(program.pid(), "VmHWM");
		if (look == orb::PictureFault::None) {
			EXPECT_EQ(answer, okLine("browse")) << p.name;
		} else {
			EXPECT_EQ(answer, failLine("browse", reasonText(look))) << p.name;
		}
		// A failed reading is -1 and would make the difference below meaningless.
		ASSERT_GT(before, 0);
		// The limit is 307,200 KiB. It is judged only where the flag allows, while the measured
		// figure is printed in every case.
		if (orb::test::judgesGrowth) {
			EXPECT_LE(peak - before, 300 * 1024) << p.name;
		}
		std::printf("[ measured ] settings browse %s: %ld MiB\n", p.name, (peak - before) / 1024);
		EXPECT_EQ(program.send("close-discard"), okLine("close-discard"));
		EXPECT_EQ(program.waitExit(), 0);
	}
	// The loop only asks that program and loader agree. These three pin the loader itself, so a
	// change that moved both together would still be noticed.
	EXPECT_EQ(orb::readRasterPicture(temp.filePath("rgba16-at.png"), 512).fault, orb::PictureFault::None);
	EXPECT_EQ(orb::readRasterPicture(temp.filePath("tiny-65500.jpg"), 512).fault, orb::PictureFault::TooLarge);
	EXPECT_EQ(orb::readRasterPicture(temp.filePath("mng16.png"), 512).fault, orb::PictureFault::Unreadable);
}

// Counts the pixels of the phone picture's colour, shaded as a die face.
int facePictureDots(const QImage &frame)
{
	int dots = 0;
	// Looks at every second pixel in both directions, so one dot stands for about four pixels, and
	// the 500 asked for below are roughly 2000.
	for (int y = 0; y < frame.height(); y += 2) {
		for (int x = 0; x < frame.width(); x += 2) {
			const QColor c = frame.pixelColor(x, y);
			// Adds 0 or 1. The photo's colour is 220, 20, 180; shaded to half brightness it is
			// 110, 10, 90 and still counts, while grey or white fails the green limit.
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
		// All six faces get the photo, so the check on the frame does not depend on which ones the
		// roll turns towards the viewer.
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
	// The second program uses its own channel folder. In the first one's, waitLine(0) would return
	// at once with a line of the earlier run.
	ASSERT_EQ(program.waitLine(0), okLine("ready"));
	ASSERT_EQ(program.send("open " + QByteArray(TUMBLE_MANIFEST)), okLine("open"));
	const QJsonArray slotList = program.send("dump").value("slots").toArray();
	ASSERT_FALSE(slotList.isEmpty());
	EXPECT_TRUE(slotList.first().toObject().value("path").toString().startsWith(lookDir + "/images/face1-"));
	EXPECT_EQ(program.send("action roll"), okLine("action"));
	// The roll plays in real time; the frame is taken after it had four seconds to run.
	QThread::msleep(4000);
	const QString shot = temp.filePath("rolled.png");
	ASSERT_EQ(program.send("shot " + shot.toUtf8()), okLine("shot"));
	EXPECT_GT(facePictureDots(QImage(shot)), 500);

	// A stored copy that is a link leaving the images folder is not read,
	// by the settings program nor by the tool, which share the reader.
	const QString stored = slotList.first().toObject().value("path").toString();
	ASSERT_TRUE(QFile::remove(stored));
	// The link takes the stored copy's exact name and leads to a picture that was accepted before.
	// Only its leaving the images folder can be the reason for the refusal.
	ASSERT_TRUE(QFile::link(photo, stored));
	// Opening the tool again makes the program read the look folder anew. The open succeeds and
	// the slot stays listed, but with an empty path.
	EXPECT_EQ(program.send("open " + QByteArray(TUMBLE_MANIFEST)), okLine("open"));
	const QJsonObject first = program.send("dump").value("slots").toArray().first().toObject();
	EXPECT_EQ(first.value("id").toString(), "face1");
	EXPECT_EQ(first.value("path").toString(), "");
	EXPECT_EQ(program.send("close-discard"), okLine("close-discard"));
	EXPECT_EQ(program.waitExit(), 0);
}

namespace {

// The fake tool's look folder with face stored from picture and tint red,
// as a save leaves it. Returns the stored copy's path.
QString saveLookByHand(const QString &lookDir, const QString &picture)
{
	QFile source(picture);
	if (!QDir().mkpath(lookDir + "/images") || !source.open(QIODevice::ReadOnly)) {
		return {};
	}
	const QByteArray bytes = source.readAll();
	// Follows the naming of a real save: the slot, a dash, the first twelve hexadecimal digits of
	// the content's SHA-256, and the suffix.
	const QString name =
		"face-" +
		QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().left(12)) +
		".png";
	const QJsonObject look{{"v", 1},
			       {"images", QJsonObject{{"face", "images/" + name}}},
			       {"options", QJsonObject{{"tint", "red"}}}};
	// The picture is written before the look that names it. Any failure gives an empty path, which
	// the caller has to check.
	if (!writeFile(lookDir + "/images/" + name, bytes) ||
	    !writeFile(lookDir + "/look.json", QJsonDocument(look).toJson())) {
		return {};
	}
	return lookDir + "/images/" + name;
}

bool makeLink(const QString &to, const QString &at)
{
	// The target need not exist. The loop case depends on that, since its first link points to a
	// name that is created only by the second.
	return ::symlink(QFile::encodeName(to).constData(), QFile::encodeName(at).constData()) == 0;
}

} // namespace

TEST(SettingsProgram, UnreadableSavedLookIsSaidAndNeverReplacedUnseen)
{
	using Rights = Program::Rights;
	// Each row spoils a valid look.json in a different way and names the rights the program runs
	// with. The rows with a FIFO or a link loop leave an entry whose content cannot be copied,
	// only moved.
	const struct {
		const char *name;
		std::function<bool(const QString &)> damage;
		Rights rights;
	} cases[] = {
		{"cut short",
		 [](const QString &json) {
			 // ReadWrite does not truncate on opening, so the resize keeps the first half of the
			 // text: a file that opens and reads normally but is no longer complete JSON.
			 QFile file(json);
			 return file.open(QIODevice::ReadWrite) && file.resize(file.size() / 2);
		 },
		 Rights::AsTheTest},
		{"FIFO",
		 [](const QString &json) {
			 return QFile::remove(json) && ::mkfifo(QFile::encodeName(json).constData(), 0600) == 0;
		 },
		 Rights::AsTheTest},
		{"over the size cap",
		 [](const QString &json) {
			 return orb::test::makeHostile(orb::test::Hostile::Oversized, json, R"({"v":1})");
		 },
		 Rights::AsTheTest},
		{"link loop",
		 [](const QString &json) {
			 return QFile::remove(json) && makeLink(json + ".loop", json) && makeLink(json, json + ".loop");
		 },
		 Rights::AsTheTest},
		{"no read permission",
		 [](const QString &json) { return QFile::setPermissions(json, QFileDevice::WriteOwner); },
		 Rights::WithoutFileOverride},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		QTemporaryDir temp;
		const QString manifest = makeTool(temp.filePath("tools"), "fake-tool", FAKE_FAKE_LOOK);
		const QString lookDir = temp.filePath("obs/plugin_config/orbelin/tools/fake-tool");
		const QString json = lookDir + "/look.json";
		ASSERT_TRUE(writeImage(temp.filePath("red.png"), 8, 8, "PNG", Qt::red));
		ASSERT_TRUE(writeImage(temp.filePath("blue.png"), 8, 8, "PNG", Qt::blue));
		// The undamaged look holds a picture for face. The dump must not show it after the damage,
		// and its file must survive the save.
		const QString stored = saveLookByHand(lookDir, temp.filePath("red.png"));
		ASSERT_FALSE(stored.isEmpty());
		ASSERT_TRUE(c.damage(json));
		struct stat damaged{};
		// lstat describes the entry itself. stat would follow the links and fail on the loop.
		ASSERT_EQ(::lstat(QFile::encodeName(json).constData(), &damaged), 0);

		const orb::test::FifoRescue rescue(json);
		Program program(temp.filePath("obs"), temp.filePath("st"), SETTINGS_PROGRAM, QString(), c.rights);
		ASSERT_EQ(program.waitLine(0), okLine("ready"));
		// Root's override rights would let the program read the file in spite of its mode, so the
		// case means something only if they are really gone. GTEST_SKIP leaves the whole test
		// function; as this row is the last, the others have run by then.
		if (c.rights == Rights::WithoutFileOverride && !runsWithoutFileOverride(program.processId())) {
			GTEST_SKIP() << "the program cannot be started without root's file-override rights here";
		}
		// A damaged look does not keep the tool from opening. The notice in the dump is how the
		// user hears of it.
		ASSERT_EQ(program.send("open " + manifest.toUtf8()), okLine("open"));
		QJsonObject dump = program.send("dump");
		EXPECT_EQ(dump.value("notice").toString(), text("LookUnreadable"));
		EXPECT_EQ(dump.value("slots").toArray().first().toObject().value("path").toString(), "");

		// A different slot from the one in the damaged look, so the new file cannot be mistaken
		// for the old one: its images must be back alone.
		EXPECT_EQ(program.send("browse back " + temp.filePath("blue.png").toUtf8()), okLine("browse"));
		EXPECT_EQ(program.send("save"), okLine("save"));
		// The damaged entry is kept as it was, and the picture it named too.
		struct stat kept{};
		ASSERT_EQ(::lstat(QFile::encodeName(json + ".bad").constData(), &kept), 0);
		// The same inode proves that the entry was renamed and not rewritten or copied; the mode
		// shows that its type and permissions were left as they were.
		EXPECT_EQ(kept.st_ino, damaged.st_ino);
		EXPECT_EQ(kept.st_mode, damaged.st_mode);
		EXPECT_TRUE(QFileInfo(stored).isFile());
		const QJsonObject look = readJson(json);
		EXPECT_EQ(look.value("images").toObject().keys(), QStringList({"back"}));
		dump = program.send("dump");
		// The save has put a readable look in place, so the notice must be gone from then on.
		EXPECT_FALSE(dump.contains("notice"));
		EXPECT_FALSE(dump.value("unsaved").toBool());
		EXPECT_EQ(program.send("close"), okLine("close"));
		EXPECT_EQ(program.waitExit(), 0);
		EXPECT_FALSE(rescue.blocked());
	}
}

// A small file system mounted on a folder of the test, gone with the guard.
class SmallDisk {
public:
	// Mounting needs administrator rights. A failure is only recorded, so that the test can skip
	// itself and say why.
	explicit SmallDisk(const QString &folder) : folder_(QFile::encodeName(folder))
	{
		mounted_ =
			::mount("tmpfs", folder_.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0700") == 0;
		// errno is copied at once because later library calls may overwrite it before error() is
		// asked.
		error_ = mounted_ ? 0 : errno;
	}
	~SmallDisk()
	{
		// Unmounted only if the mount succeeded; the detaching form takes the folder out of the
		// tree even while files on it are still open.
		if (mounted_) {
			::umount2(folder_.constData(), MNT_DETACH);
		}
	}
	// A copy would unmount the same folder a second time when it is destroyed.
	SmallDisk(const SmallDisk &) = delete;
	SmallDisk &operator=(const SmallDisk &) = delete;

	bool mounted() const { return mounted_; }
	const char *error() const { return std::strerror(error_); }

private:
	QByteArray folder_;
	bool mounted_ = false;
	int error_ = 0;
};

// Writes into path until the file system is full; true when it is.
bool fillUp(const QString &path)
{
	QFile file(path);
	if (!file.open(QIODevice::WriteOnly)) {
		return false;
	}
	const QByteArray block(4096, 'x');
	// Stops after 1024 blocks of 4 KiB, that is 4 MiB. Should the small disk not be there, the
	// function returns false instead of filling the disk of the machine.
	for (int i = 0; i < 1024; ++i) {
		// QFile buffers its writes, so write alone may report success on a full disk; flush hands
		// the block to the system and brings the error to light.
		if (file.write(block) != block.size() || !file.flush()) {
			return true;
		}
	}
	return false;
}

TEST(SettingsProgram, FullDiskSaysTheWriteFailedNotThatAnotherSaveRuns)
{
	QTemporaryDir temp;
	const QString manifest = makeTool(temp.filePath("tools"), "fake-tool", FAKE_FAKE_LOOK);
	const QString lookDir = temp.filePath("obs/plugin_config/orbelin/tools/fake-tool");
	ASSERT_TRUE(QDir().mkpath(lookDir));
	ASSERT_TRUE(writeImage(temp.filePath("red.png"), 8, 8, "PNG", Qt::red));
	// Declared after temp and before the program, so on every way out the program ends first, then
	// the disk is unmounted, and only then is the temporary folder removed.
	const SmallDisk disk(lookDir);
	if (!disk.mounted()) {
		GTEST_SKIP() << "a small tmpfs cannot be mounted here: " << disk.error();
	}
	ASSERT_TRUE(fillUp(lookDir + "/filler"));

	Program program(temp.filePath("obs"), temp.filePath("st"));
	ASSERT_EQ(program.waitLine(0), okLine("ready"));
	ASSERT_EQ(program.send("open " + manifest.toUtf8()), okLine("open"));
	// Choosing a picture needs no room in the look folder, so it works on the full disk; the save
	// is the first step to fail.
	EXPECT_EQ(program.send("browse face " + temp.filePath("red.png").toUtf8()), okLine("browse"));
	EXPECT_EQ(program.send("save"), failLine("save", text("SaveWrite")));
	// A failed save keeps the changes, so the user can try again.
	EXPECT_TRUE(program.send("dump").value("unsaved").toBool());
	EXPECT_FALSE(QFileInfo::exists(lookDir + "/look.json"));

	ASSERT_TRUE(QFile::remove(lookDir + "/filler"));
	// The same program saves without a new browse once there is room, so the failed attempt left
	// nothing behind that stands in the way.
	EXPECT_EQ(program.send("save"), okLine("save"));
	EXPECT_EQ(readJson(lookDir + "/look.json").value("images").toObject().keys(), QStringList({"face"}));
	EXPECT_EQ(program.send("close"), okLine("close"));
	EXPECT_EQ(program.waitExit(), 0);
}

TEST(SettingsProgram, LockLeftEmptyByAKilledProgramDoesNotBlockSaving)
{
	QTemporaryDir temp;
	const QString manifest = makeTool(temp.filePath("tools"), "fake-tool", FAKE_FAKE_LOOK);
	const QString lookDir = temp.filePath("obs/plugin_config/orbelin/tools/fake-tool");
	const QString lock = lookDir + "/look-save.lock";
	ASSERT_TRUE(QDir().mkpath(lookDir));
	// An empty lock file says nothing about who holds it, so the program has no owner to look up
	// and must decide by other signs.
	ASSERT_TRUE(writeFile(lock, QByteArray()));
	// Left a few seconds ago, well before the user presses Save.
	const struct timespec times[2] = {{std::time(nullptr) - 3, 0}, {std::time(nullptr) - 3, 0}};
	// Sets both access and modification time three seconds back. A lock created this instant could
	// belong to a save that is just starting.
	ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(lock).constData(), times, 0), 0);

	Program program(temp.filePath("obs"), temp.filePath("st"));
	ASSERT_EQ(program.waitLine(0), okLine("ready"));
	ASSERT_EQ(program.send("open " + manifest.toUtf8()), okLine("open"));
	EXPECT_EQ(program.send("option tint blue"), okLine("option"));
	EXPECT_EQ(program.send("save"), okLine("save"));
	// The lock was taken over and then given back; left behind, it would face the next save again.
	EXPECT_FALSE(QFileInfo::exists(lock));
	EXPECT_EQ(program.send("close"), okLine("close"));
	EXPECT_EQ(program.waitExit(), 0);
}

TEST(SettingsProgram, SaveChecksEveryPictureAgainAsTheLooksWould)
{
	QTemporaryDir temp;
	const QString manifest = makeTool(temp.filePath("tools"), "fake-tool", FAKE_FAKE_LOOK);
	const QString lookDir = temp.filePath("obs/plugin_config/orbelin/tools/fake-tool");
	const QString picture = temp.filePath("face.png");
	ASSERT_TRUE(writeImage(picture, 8, 8, "PNG", Qt::red));
	ASSERT_TRUE(writeImage(temp.filePath("blue.png"), 8, 8, "PNG", Qt::blue));

	Program program(temp.filePath("obs"), temp.filePath("st"));
	ASSERT_EQ(program.waitLine(0), okLine("ready"));
	ASSERT_EQ(program.send("open " + manifest.toUtf8()), okLine("open"));
	// This picture stays valid throughout. It shows whether a save stopped by the other slot still
	// stores part of the look.
	EXPECT_EQ(program.send("browse back " + temp.filePath("blue.png").toUtf8()), okLine("browse"));
	EXPECT_EQ(program.send("browse face " + picture.toUtf8()), okLine("browse"));

	// Replaced after it was chosen by one the looks refuse.
	const std::function<bool()> replacements[] = {
		[&] { return writeFile(picture, orb::test::hugePng(7680, 4321)); },
		[&] { return orb::test::makeHostile(orb::test::Hostile::Sparse, picture); },
	};
	// The wanted reason comes from the loader at run time, so the test holds for whichever fault
	// it reports, as long as it is not None.
	for (const auto &replace : replacements) {
		ASSERT_TRUE(replace());
		const orb::PictureFault fault = orb::readRasterPicture(picture, 512).fault;
		ASSERT_NE(fault, orb::PictureFault::None);
		// The text has two places to fill: the slot's display name, which is "Face" and not the id
		// "face", and the reason the looks give.
		EXPECT_EQ(program.send("save"), failLine("save", text("SaveImage").arg("Face", reasonText(fault))));
		EXPECT_FALSE(QFileInfo::exists(lookDir + "/look.json"));
		// The picture of the back slot is fine and still must not be stored: nothing is written
		// unless every picture passes. The check also holds when the images folder does not exist.
		EXPECT_TRUE(QDir(lookDir + "/images").isEmpty());
		EXPECT_TRUE(program.send("dump").value("unsaved").toBool());
	}

	orb::test::removeHostile(picture);
	// A good picture is back at the chosen path, and no new browse is sent. The save reads the
	// path again and does not remember the earlier refusal.
	ASSERT_TRUE(writeImage(picture, 8, 8, "PNG", Qt::red));
	EXPECT_EQ(program.send("save"), okLine("save"));
	// QJsonObject returns its keys in sorted order, so back comes before face whatever the order
	// of the browses.
	EXPECT_EQ(readJson(lookDir + "/look.json").value("images").toObject().keys(), QStringList({"back", "face"}));
	EXPECT_EQ(program.send("close"), okLine("close"));
}

// Hostile SVG documents of every family the looks guard against, each at the
// edge of its limit: the program refuses each at once, as a picture the looks
// never take from a host, whatever the file is called.
TEST(SettingsProgram, RefusesHostileSvgPicturesAtOnce)
{
	ASSERT_TRUE(QFileInfo::exists(TUMBLE_MANIFEST));
	QTemporaryDir temp;
	const QString dir = temp.filePath("pictures");
	ASSERT_TRUE(QDir().mkpath(dir));
	using namespace orb::test;
	// The two long-number rows lie on either side of a limit, yet both expect the same refusal:
	// being an SVG is enough, and the limits for drawing play no part here.
	const std::pair<const char *, QByteArray> pictures[] = {
		{"long-number", longNumberPathSvg(orb::svgMaxNumberLength, 10000)},
		{"long-number-over", longNumberPathSvg(orb::svgMaxNumberLength + 1, 10000)},
		{"attributes", manyAttributesSvg(180000)},
		{"elements", manyElementsSvg(orb::svgMaxElements)},
		{"round-dashes", roundDashesSvg("0.01")},
		{"zero-length-subpaths", zeroLengthSubpathsSvg(49990)},
		{"nested-layers", nestedLayersSvg(60, 100)},
		{"huge-size", hugeDeclaredSizeSvg(false)},
		{"huge-view-box", hugeDeclaredSizeSvg(true)},
	};
	Program program(temp.filePath("obs"), temp.filePath("st"));
	ASSERT_EQ(program.waitLine(0), okLine("ready"));
	ASSERT_EQ(program.send("open " + QByteArray(TUMBLE_MANIFEST)), okLine("open"));
	// Covers nine documents sent twice. With a poll every 200 ms the 18 commands may spend up to
	// about 3.6 of the 5 seconds on waiting alone, which leaves little room for drawing.
	QElapsedTimer clock;
	clock.start();
	for (const auto &[name, svg] : pictures) {
		const QString svgPath = dir + "/" + name + ".svg";
		const QString pngPath = dir + "/" + name + ".png";
		ASSERT_TRUE(writeFile(svgPath, svg));
		ASSERT_TRUE(writeFile(pngPath, svg));
		EXPECT_EQ(program.send("browse face1 " + svgPath.toUtf8()), failLine("browse", text("ImageSvg")))
			<< name;
		// Under the .png name only a refusal is asked for, not a particular reason.
		const QJsonObject disguised = program.send("browse face1 " + pngPath.toUtf8());
		EXPECT_EQ(disguised.value("cmd").toString(), "browse") << name;
		// The default of true makes an answer without an ok member fail the check as well.
		EXPECT_FALSE(disguised.value("ok").toBool(true)) << name;
	}
	// Drawing any of them would take seconds; a bound this loose only
	// catches a program that does.
	EXPECT_LT(clock.elapsed(), 5000);
	EXPECT_EQ(program.send("close-discard"), okLine("close-discard"));
	EXPECT_EQ(program.waitExit(), 0);
}
