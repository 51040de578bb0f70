// The dock's self-test channel: command lines in, result lines out.
#include "DockTestHelpers.h"
#include "SelfTest.h"
#include "orb/WholeFile.h"
#include "orb/test/FifoWriterRescue.h"
#include "orb/test/UnreadableFiles.h"
#include "orb/test/HostileFiles.h"
#include "orb/test/ObsLog.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// Writes command lines to cmd.txt, calls selfTestTick directly instead of waiting for the timer,
// and reads the answers from result.txt, one JSON object a line. SetUp sets ORB_SELFTEST_DIR
// before startSelfTest, which reads it and writes the ready line, so each test begins with one
// result line and a dock of two working rows. Answers are found by comparing the number of lines
// before and after a tick.
class SelfTestChannel : public ::testing::Test {
protected:
	void SetUp() override
	{
		// A file left by an earlier test would spoil the checks that a command did not save.
		QFile::remove(dockConfigFile());
		qputenv("ORB_SELFTEST_DIR", channel.path().toUtf8());
		dock = makeDock({makeToolFolder(QDir(tools.path()), "st-tool", FAKE_TOOL_GOOD),
				 makeToolFolder(QDir(tools.path()), "st-other", FAKE_TOOL_GOOD)});
		timer = dock::startSelfTest(dock.get());
		ASSERT_NE(timer, nullptr);
	}
	void TearDown() override { qunsetenv("ORB_SELFTEST_DIR"); }

	// Writes cmd.txt, runs one tick and returns the new result line (empty object when none).
	QJsonObject run(const QByteArray &content)
	{
		// Without the count, a tick that writes nothing would hand back the previous answer as if
		// it were new.
		const qsizetype before = resultLines().size();
		QFile cmd(channel.filePath("cmd.txt"));
		cmd.open(QIODevice::WriteOnly);
		cmd.write(content);
		// Closing flushes the content, so the tick sees the whole command.
		cmd.close();
		dock::selfTestTick(timer, dock.get(), QDir(channel.path()));
		const QList<QByteArray> lines = resultLines();
		return lines.size() > before ? QJsonDocument::fromJson(lines.last()).object() : QJsonObject();
	}
	QList<QByteArray> resultLines() const
	{
		QByteArray all = orb::test::readFile(channel.filePath("result.txt"));
		EXPECT_TRUE(all.isEmpty() || all.endsWith('\n'));
		QList<QByteArray> lines = all.split('\n');
		// Splitting "a\nb\n" gives "a", "b" and an empty piece, which goes here. An empty file
		// gives just the empty piece and so ends as no lines.
		lines.removeLast();
		return lines;
	}

	QTemporaryDir channel;
	QTemporaryDir tools;
	// Declared after the folders, so it is destroyed before they are deleted.
	std::unique_ptr<dock::DockWidget> dock;
	QTimer *timer = nullptr;
};

TEST_F(SelfTestChannel, ReadyLineListsTheRows)
{
	const QList<QByteArray> lines = resultLines();
	ASSERT_EQ(lines.size(), 1);
	// The line is compared byte for byte. QJsonObject writes its keys in sorted order, so a new
	// field in the answer has to be added here at its sorted place.
	EXPECT_EQ(lines[0], QByteArray(R"({"cmd":"ready","ok":true,"panels":[)"
				       R"({"collapsed":false,"id":"st-tool","name":"Tool st-tool","state":"ok"},)"
				       R"({"collapsed":false,"id":"st-other","name":"Tool st-other","state":"ok"}]})"));
	EXPECT_TRUE(timer->isActive());
	EXPECT_EQ(timer->interval(), 200);
}

TEST_F(SelfTestChannel, CommandLines)
{
	// Line ends are dropped, then the name stops at the first space and the rest is the argument
	// as written. So "dump " has an empty argument and passes, "dump  " has a space as its
	// argument and fails, and "remove  st-tool" looks for an id that begins with a space.
	struct Case {
		QByteArray line;
		QString cmd;
		bool ok;
		QString detail;
	} cases[] = {
		{"dump\r\n", "dump", true, ""},
		{"dump\n\n\r\r", "dump", true, ""},
		{"dump ", "dump", true, ""},
		{"dump  ", "dump", false, "Test.BadCommand"},
		{"", "", false, "Test.BadCommand"},
		{"ready", "ready", false, ""},
		{"Dump", "Dump", false, "Test.BadCommand"},
		{"remove  st-tool", "remove", false, "Error.ToolNotFound"},
		{"remove nothing", "remove", false, "Error.ToolNotFound"},
		{"remove", "remove", false, "Test.BadCommand"},
		{"add ", "add", false, "Test.BadCommand"},
		{"add /no/such.orbtool", "add", false, "Error.ManifestMissing"},
		{"collapse st-tool 1 ", "collapse", false, "Test.BadCommand"},
		{"collapse st-tool", "collapse", false, "Test.BadCommand"},
		{"collapse  st-tool 1", "collapse", false, "Test.BadCommand"},
		{"collapse st-tool 2", "collapse", false, "Test.BadCommand"},
		{"collapse st-tool true", "collapse", false, "Test.BadCommand"},
		{"collapse nothing 1", "collapse", false, "Error.ToolNotFound"},
		{"click fakeOff", "click", false, "Test.ButtonMissing"},
		{"click nothing", "click", false, "Test.ButtonMissing"},
		{"click ", "click", false, "Test.BadCommand"},
		{"shot", "shot", false, "Test.BadCommand"},
		{"shot /no/such/folder/x.png", "shot", false, "shot failed"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.line.constData());
		const QJsonObject result = run(c.line);
		// The file goes after a failed command too, or the next tick would run it again.
		EXPECT_FALSE(QFile::exists(channel.filePath("cmd.txt")));
		EXPECT_EQ(result.value("cmd").toString(), c.cmd);
		EXPECT_EQ(result.value("ok").toBool(), c.ok);
		if (c.cmd == QLatin1String("ready")) {
			// A missing value also reads as an empty string, so the absence of the field has to be
			// checked by itself.
			EXPECT_FALSE(result.contains("detail"));
		} else {
			EXPECT_EQ(result.value("detail").toString(), c.detail);
		}
		EXPECT_EQ(result.value("panels").toArray().size(), 2);
	}
	// None of the cases changed the dock, so nothing was saved.
	EXPECT_FALSE(QFile::exists(dockConfigFile()));
}

TEST_F(SelfTestChannel, CommandFileThatIsNoRegularFileRunsNothingAndWarnsOnce)
{
	const QString cmd = channel.filePath("cmd.txt");
	for (const orb::test::Hostile kind :
	     {orb::test::Hostile::Fifo, orb::test::Hostile::DevZeroLink, orb::test::Hostile::Folder}) {
		SCOPED_TRACE(orb::test::hostileName(kind));
		// Without the cap the first line alone would run.
		ASSERT_TRUE(orb::test::makeHostile(kind, cmd, "dump"));
		orb::test::LogCapture log;
		// The caller keeps this flag between ticks, which is what limits three refusals to one
		// warning. Each kind starts with a new flag and so warns again.
		bool refusalLogged = false;
		for (int tick = 0; tick < 3; ++tick) {
			// Opening a FIFO for reading normally waits for a writer, which would hang the UI
			// thread; the rescue shows whether the tick got stuck.
			const orb::test::FifoRescue rescue(cmd);
			dock::selfTestTick(timer, dock.get(), QDir(channel.path()), &refusalLogged);
			EXPECT_FALSE(rescue.blocked());
		}
		// Only the ready line from SetUp is there.
		EXPECT_EQ(resultLines().size(), 1);
		EXPECT_TRUE(timer->isActive());
		EXPECT_EQ(orb::test::linesContaining(log.lines(), cmd).size(), 1)
			<< log.lines().join('\n').toStdString();
		orb::test::removeHostile(cmd);
	}
	// The channel goes on once the file is a plain one again.
	EXPECT_TRUE(run("dump").value("ok").toBool());
}

// A command file that is there but cannot be read stays, with one warning.
TEST_F(SelfTestChannel, UnreadableCommandFileWarnsOnce)
{
	const QString cmd = channel.filePath("cmd.txt");
	const orb::test::NoFileOverride noOverride;
	for (const orb::test::Unreadable kind : orb::test::allUnreadable()) {
		SCOPED_TRACE(orb::test::unreadableName(kind));
		// Where file permissions can be overridden, the tick would read the file after all and run
		// the command, so this kind is left out.
		if (kind == orb::test::Unreadable::NoPermission && !noOverride.active()) {
			continue;
		}
		ASSERT_TRUE(orb::test::makeUnreadable(kind, cmd, "dump"));
		const qsizetype before = resultLines().size();
		orb::test::LogCapture log;
		bool refusalLogged = false;
		for (int tick = 0; tick < 3; ++tick) {
			dock::selfTestTick(timer, dock.get(), QDir(channel.path()), &refusalLogged);
		}
		EXPECT_EQ(resultLines().size(), before);
		EXPECT_TRUE(timer->isActive());
		EXPECT_EQ(orb::test::linesContaining(log.lines(), cmd).size(), 1)
			<< log.lines().join('\n').toStdString();
		// The ticks leave the file in place, so the test clears it for the next kind.
		QFile::remove(cmd);
	}
}

// A command file over the cap is never read, but the driver gets its answer.
TEST_F(SelfTestChannel, OversizedCommandFileIsAnsweredOnceAndGoes)
{
	const QString cmd = channel.filePath("cmd.txt");
	for (const orb::test::Hostile kind : {orb::test::Hostile::Oversized, orb::test::Hostile::Sparse}) {
		SCOPED_TRACE(orb::test::hostileName(kind));
		// Read whole, its first line would remove a row.
		ASSERT_TRUE(orb::test::makeHostile(kind, cmd, "remove st-other"));
		const qsizetype before = resultLines().size();
		orb::test::LogCapture log;
		bool refusalLogged = false;
		for (int tick = 0; tick < 3; ++tick) {
			dock::selfTestTick(timer, dock.get(), QDir(channel.path()), &refusalLogged);
		}
		const QList<QByteArray> lines = resultLines();
		// The first tick answers and deletes the file; the other two find nothing to do.
		ASSERT_EQ(lines.size(), before + 1);
		const QJsonObject refused = QJsonDocument::fromJson(lines.last()).object();
		// The content is not read, so the answer cannot name the command.
		EXPECT_EQ(refused.value("cmd").toString(), QString());
		EXPECT_FALSE(refused.value("ok").toBool());
		EXPECT_EQ(refused.value("detail").toString(), QStringLiteral("Test.CommandTooLarge"));
		EXPECT_EQ(refused.value("panels").toArray().size(), 2);
		EXPECT_FALSE(QFileInfo::exists(cmd));
		EXPECT_TRUE(timer->isActive());
		EXPECT_EQ(orb::test::linesContaining(log.lines(), cmd).size(), 1)
			<< log.lines().join('\n').toStdString();
	}

	// At the cap the command runs; one byte more and it is refused.
	const QByteArray atCap = "dump\n" + QByteArray(orb::commandFileMaxBytes - 5, 'x');
	// "dump\n" is 5 bytes and the padding is the cap less 5, so the file is exactly at the cap.
	// The padding sits on the second line, which does not run.
	EXPECT_EQ(run(atCap).value("cmd").toString(), QStringLiteral("dump"));
	EXPECT_EQ(run(atCap + 'x').value("detail").toString(), QStringLiteral("Test.CommandTooLarge"));
	EXPECT_EQ(dock->panelsJson().size(), 2);
}

// The driver's result.txt replaced by what no append may open: the UI thread
// goes on, the command still runs once and the channel keeps going.
TEST_F(SelfTestChannel, ResultFileThatIsNoRegularFileIsNotWritten)
{
	const QString result = channel.filePath("result.txt");
	const QString cmd = channel.filePath("cmd.txt");
	for (const orb::test::Hostile kind : {orb::test::Hostile::Fifo, orb::test::Hostile::Folder}) {
		SCOPED_TRACE(orb::test::hostileName(kind));
		ASSERT_TRUE(orb::test::makeHostile(kind, result));
		ASSERT_TRUE(orb::test::writeFile(cmd, "collapse st-tool 1"));
		orb::test::LogCapture log;
		{
			// Opening a FIFO for writing can wait for a reader, so the tick runs under a rescue
			// here as well.
			const orb::test::FifoWriterRescue rescue(result);
			dock::selfTestTick(timer, dock.get(), QDir(channel.path()));
			EXPECT_FALSE(rescue.wrote());
		}
		EXPECT_TRUE(log.contains(QStringLiteral("[orbelin] 試験の返事を書けませんでした")));
		// The command is used up even though its answer was lost, so it cannot run a second time.
		EXPECT_FALSE(QFileInfo::exists(cmd));
		EXPECT_TRUE(dock->panelsJson()[0].toObject().value("collapsed").toBool());
		EXPECT_TRUE(timer->isActive());
		orb::test::removeHostile(result);
		// Also opens the row again, so that collapsing it is a real change for the next kind.
		EXPECT_TRUE(run("collapse st-tool 0").value("ok").toBool());
		// The ready line went when result.txt was replaced, so the new file holds this answer
		// alone.
		EXPECT_EQ(resultLines().size(), 1);
		QFile::remove(result);
	}
}

TEST_F(SelfTestChannel, CommandsDriveTheDock)
{
	EXPECT_TRUE(run("collapse st-tool 1").value("ok").toBool());
	EXPECT_TRUE(run("dump").value("panels").toArray()[0].toObject().value("collapsed").toBool());
	// The row is collapsed already, so the same command succeeds without saving; only the change
	// back to 0 writes the file.
	QFile::remove(dockConfigFile());
	EXPECT_TRUE(run("collapse st-tool 1").value("ok").toBool());
	EXPECT_FALSE(QFile::exists(dockConfigFile()));
	EXPECT_TRUE(run("collapse st-tool 0").value("ok").toBool());
	EXPECT_TRUE(QFile::exists(dockConfigFile()));

	// The module stays loaded between tests and its counters go on, so counts are compared with an
	// earlier reading and not with a fixed number.
	const int clicks = fakeCount(moduleOf("st-tool"), "orb_fake_click_count");
	EXPECT_TRUE(run("click fakeGo").value("ok").toBool());
	EXPECT_EQ(fakeCount(moduleOf("st-tool"), "orb_fake_click_count"), clicks + 1);

	const int destroyed = fakeCount(moduleOf("st-other"), "orb_fake_destroy_count");
	const QJsonObject removed = run("remove st-other");
	EXPECT_TRUE(removed.value("ok").toBool());
	EXPECT_EQ(removed.value("panels").toArray().size(), 1);
	EXPECT_EQ(fakeCount(moduleOf("st-other"), "orb_fake_destroy_count"), destroyed + 1);

	// Only the first line of cmd.txt runs.
	const QJsonObject first = run("dump\nremove st-tool\n");
	EXPECT_EQ(first.value("cmd").toString(), QStringLiteral("dump"));
	// The ready line and the seven commands run above make 8.
	EXPECT_EQ(resultLines().size(), 8);
	EXPECT_EQ(dock->panelsJson().size(), 1);
}

TEST_F(SelfTestChannel, ShotOfAHiddenDock)
{
	const QString png = channel.filePath("dock.png");
	EXPECT_TRUE(run(("shot " + png).toUtf8()).value("ok").toBool());
	const QImage image(png);
	// The dock was not shown, so no window gave it a size; the shot uses 360 by 520 and the dock
	// keeps that size afterwards.
	EXPECT_EQ(image.size(), QSize(360, 520));
	EXPECT_EQ(dock->size(), QSize(360, 520));
}

TEST_F(SelfTestChannel, NoResultWhenTheShutdownStoppedTheTimer)
{
	// A stopped timer marks the channel as ended: a tick that still comes leaves cmd.txt unread
	// and in place.
	timer->stop();
	EXPECT_TRUE(run("dump").isEmpty());
	EXPECT_TRUE(QFile::exists(channel.filePath("cmd.txt")));
}

// Stands outside the fixture, whose SetUp would set the variable and start a channel.
TEST(SelfTestStart, UnsetOrMissingFolder)
{
	auto dock = makeDock({});
	qunsetenv("ORB_SELFTEST_DIR");
	{
		orb::test::LogCapture log;
		// An unset variable is the normal case and stays silent; a folder that is named but
		// missing is logged, and is not created.
		EXPECT_EQ(dock::startSelfTest(dock.get()), nullptr);
		EXPECT_TRUE(log.lines().isEmpty());
	}
	QTemporaryDir temp;
	const QString missing = temp.filePath("none");
	qputenv("ORB_SELFTEST_DIR", missing.toUtf8());
	orb::test::LogCapture log;
	EXPECT_EQ(dock::startSelfTest(dock.get()), nullptr);
	EXPECT_TRUE(log.contains(QStringLiteral("[orbelin] 試験用のフォルダーが見つかりません")));
	EXPECT_FALSE(QFileInfo::exists(missing));
	qunsetenv("ORB_SELFTEST_DIR");
}

} // namespace
