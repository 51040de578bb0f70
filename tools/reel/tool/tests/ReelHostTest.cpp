// The reel renderer host driving the real reel look in this process; the test
// plays OBS's video thread by calling the tick itself.
#include "ReelHost.h"

#include "PanelRefreshCounter.h"

#include "orb/LookHost.h"
#include "orb/test/Files.h"
#include "orb/test/HeldFrameReader.h"
#include "orb/test/HostileFiles.h"
#include "orb/test/ObsLog.h"
#include "orb/test/TestApp.h"
#include "orb/test/UnreadableFiles.h"
#include "orb/test/Wait.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

using reel::ReelHost;

namespace {

using orb::test::readFile;
using orb::test::settle;
using orb::test::waitFor;

QJsonObject parse(const QByteArray &text)
{
	return QJsonDocument::fromJson(text).object();
}

// Where pictureReachesItem03 puts the picture of card 3, in the tool's folder.
constexpr char kItem03Picture[] = "images/item03-0123456789ab.png";

class ReelHostTest : public testing::Test {
protected:
	void SetUp() override
	{
		orb::test::guiApplication("reel-host-test");
		orb::test::installLogRecorder();
		log = orb::test::LogCapture();
		ASSERT_TRUE(dir.isValid());
		configDir = dir.filePath(QStringLiteral("tools/orb-reel"));
	}
	void TearDown() override { orb::test::removeLogRecorder(); }

	std::unique_ptr<ReelHost> makeHost()
	{
		const QString lookPath = QStringLiteral(REEL_LOOK_PATH);
		orb::LookHostPtr look(new orb::LookHost());
		const std::uint32_t code = look->load(lookPath, QFileInfo(lookPath).absolutePath());
		EXPECT_EQ(code, 0u);
		if (code != 0) {
			return nullptr;
		}
		std::unique_ptr<ReelHost> host = reel::makeReelHost(std::move(look), configDir);
		host->start();
		return host;
	}

	void writeFile(const QString &name, const QByteArray &bytes)
	{
		ASSERT_TRUE(orb::test::writeFile(QDir(configDir).filePath(name), bytes));
	}

	QString statePath() const { return QDir(configDir).filePath(QStringLiteral("state.json")); }

	// Ticks like the video thread until the frame counter reaches count.
	bool tickUntilCounter(ReelHost &host, std::uint64_t count)
	{
		return waitFor([&] {
			host.tick();
			return host.status().serial >= count;
		});
	}

	// Ticks until the look rests in phase and no frame is due any more.
	bool tickToRest(ReelHost &host, const char *phase)
	{
		return waitFor([&] {
			host.tick();
			QThread::msleep(5);
			const orb::FrameStatus s = host.status();
			return !s.animating && !s.dirty && !s.requested &&
			       parse(host.stateJson()).value("phase").toString() == QLatin1String(phase);
		});
	}

	// Names a picture for card 3 in look.json; true once the look has it.
	bool pictureReachesItem03(ReelHost &host)
	{
		QImage picture(32, 32, QImage::Format_ARGB32);
		picture.fill(QColor(255, 0, 255));
		QDir().mkpath(QDir(configDir).filePath("images"));
		if (!picture.save(QDir(configDir).filePath(kItem03Picture))) {
			return false;
		}
		writeFile("look.json",
			  QJsonDocument(QJsonObject{{"v", 1}, {"images", QJsonObject{{"item03", kItem03Picture}}}})
				  .toJson());
		return waitFor([&] { return parse(host.stateJson()).value("items").toArray() == QJsonArray{3}; },
			       20000);
	}

	QTemporaryDir dir;
	QString configDir;
	orb::test::LogCapture log;
};

TEST_F(ReelHostTest, TicksPaintOnlyWhileAFrameIsDue)
{
	auto host = makeHost();
	ASSERT_TRUE(host);
	// The frame size is the skin's design size, known before the first tick.
	EXPECT_EQ(host->frameSize(), QSize(960, 240));
	EXPECT_EQ(host->status().serial, 0u);

	ASSERT_TRUE(tickUntilCounter(*host, 1));
	settle(30);
	orb::FrameStatus s = host->status();
	EXPECT_FALSE(s.shown) << "an idle reel hides its sources";
	EXPECT_EQ(s.frameSize, QSize(960, 240));

	// A resting idle reel costs no further frames.
	for (int i = 0; i < 5; ++i) {
		host->tick();
	}
	settle(60);
	EXPECT_EQ(host->status().serial, 1u);
	EXPECT_FALSE(host->status().requested);

	// A spin keeps every tick painting.
	host->performAction("spin", 0);
	ASSERT_TRUE(tickUntilCounter(*host, 5));
	s = host->status();
	EXPECT_TRUE(s.shown);
	EXPECT_TRUE(s.animating);
	orb::PublishedFrame frame;
	ASSERT_TRUE(host->takeFrame(0, frame));
	EXPECT_EQ(frame.image.format(), QImage::Format_ARGB32_Premultiplied);
	EXPECT_FALSE(host->takeFrame(frame.serial, frame)) << "no newer frame for the same serial";
}

TEST_F(ReelHostTest, FrameLockStaysFreeWhileTheWorkerWaitsForTheLook)
{
	auto host = makeHost();
	ASSERT_TRUE(host);
	ASSERT_TRUE(tickUntilCounter(*host, 1));
	host->performAction("spin", 0);
	{
		// The worker takes the wake-up, then waits for the look.
		auto hold = host->holdLook();
		host->tick();
		ASSERT_TRUE(waitFor([&] {
			const orb::FrameStatus s = host->status();
			return !s.requested && !s.dirty;
		}));
		// Video and graphics callbacks need only the frame lock.
		host->tick();
		EXPECT_EQ(host->frameSize(), QSize(960, 240));
		EXPECT_EQ(host->status().serial, 1u);
	}
	EXPECT_TRUE(tickUntilCounter(*host, 2));
}

// A source on the graphics thread takes the newest frame and reads it while
// the worker paints the spin on; the next paint takes that buffer out of
// publication, and a later one may paint into it again once it is handed
// back. The pixels never change while held, and the race checker sees the
// reads ordered before the repaint: the hand-back is the only sync after them.
TEST_F(ReelHostTest, HeldFrameIsRepaintedOnlyAfterItIsHandedBack)
{
	auto host = makeHost();
	ASSERT_TRUE(host);
	host->performAction("spin", 0);
	ASSERT_TRUE(tickUntilCounter(*host, 2));

	orb::PublishedFrame frame;
	orb::test::HeldFrameReader graphics(
		[&]() -> const QImage * { return host->takeFrame(0, frame) ? &frame.image : nullptr; },
		[&] { frame.reset(); });
	ASSERT_TRUE(waitFor([&] { return graphics.held(); }));
	for (int i = 0; i < 12; ++i) {
		EXPECT_TRUE(tickUntilCounter(*host, host->status().serial + 1));
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
	EXPECT_TRUE(graphics.finish());
	host->performAction("clear", 0);
}

TEST_F(ReelHostTest, UiCallsAndTicksFromOtherThreadsDoNotDeadlock)
{
	auto host = makeHost();
	ASSERT_TRUE(host);
	std::atomic<bool> done{false};
	// Plays the video thread at a high frame rate while the UI thread acts.
	std::thread video([&] {
		orb::PublishedFrame frame;
		while (!done) {
			host->tick();
			host->takeFrame(frame.serial, frame);
			std::this_thread::sleep_for(std::chrono::milliseconds(2));
		}
	});
	for (int i = 0; i < 4; ++i) {
		host->performAction("spin", 0);
		QThread::msleep(40);
		host->saveSettings(QJsonObject{{"remove_winner", i % 2 == 0}});
		host->stateJson();
		host->performAction("stop", 2);
		QThread::msleep(40);
		host->performAction("clear", 0);
	}
	done = true;
	video.join();
	EXPECT_GT(host->status().serial, 0u);
}

TEST_F(ReelHostTest, StateFileKeepsOnlyTheRememberedKeys)
{
	writeFile("state.json", R"({"v": 7, "skin": "nosuchskin", "remove_winner": true, "removed": [3, 5],
		"last_result": 4, "restore_all": true, "next_result": 2, "phase": "shown"})");
	const QByteArray before = readFile(statePath());
	auto host = makeHost();
	ASSERT_TRUE(host);
	const QJsonObject state = parse(host->stateJson());
	EXPECT_TRUE(state.value("remove_winner").toBool());
	// "restore_all" never reached the look, or nothing would be removed.
	EXPECT_EQ(state.value("removed").toArray(), (QJsonArray{3, 5}));
	EXPECT_EQ(state.value("last_result").toInt(), 4);
	EXPECT_EQ(state.value("phase").toString(), QStringLiteral("idle"));
	EXPECT_EQ(state.value("skin").toString(), QStringLiteral("kin"));
	// The look fell back to another skin, yet start writes nothing.
	EXPECT_EQ(readFile(statePath()), before);

	host->saveSettings(QJsonObject{{"remove_winner", false}});
	const QByteArray text = readFile(statePath());
	// The user's skin is remembered, not the fallback in use.
	EXPECT_EQ(parse(text), (QJsonObject{{"v", 1},
					    {"skin", "nosuchskin"},
					    {"remove_winner", false},
					    {"removed", QJsonArray{3, 5}},
					    {"last_result", 4}}));
	EXPECT_TRUE(text.startsWith("{\n    \"last_result\": 4,\n")) << text.constData();
	EXPECT_EQ(parse(host->stateJson()).value("skin").toString(), QStringLiteral("kin"));
}

TEST_F(ReelHostTest, SkinThatCouldNotLoadComesBackOnceMended)
{
	writeFile("state.json", R"({"v": 1, "skin": "mine"})");
	auto host = makeHost();
	ASSERT_TRUE(host);
	ASSERT_EQ(parse(host->stateJson()).value("skin").toString(), QStringLiteral("kin"));
	host->saveSettings(QJsonObject{{"remove_winner", true}});
	host.reset();

	// The skin folder is mended; the next start finds the skin again.
	ASSERT_TRUE(orb::test::writeOnePictureSkin(
		QDir(configDir).filePath(QStringLiteral("skins/mine")),
		R"({"v": 1, "images": {"frame": "p.png", "card": "p.png", "hit": "p.png"}})"));
	host = makeHost();
	ASSERT_TRUE(host);
	EXPECT_EQ(parse(host->stateJson()).value("skin").toString(), QStringLiteral("mine"));
	EXPECT_TRUE(parse(host->stateJson()).value("remove_winner").toBool());
}

TEST_F(ReelHostTest, UnchangedStateIsWrittenAtMostOnce)
{
	auto host = makeHost();
	ASSERT_TRUE(host);
	host->saveSettings(QJsonObject{{"remove_winner", true}});
	ASSERT_TRUE(QFile::remove(statePath()));
	host->saveSettings(QJsonObject{{"remove_winner", true}});
	host->performAction("nothing", 0);
	ASSERT_TRUE(tickUntilCounter(*host, 1));
	settle(30);
	EXPECT_FALSE(QFile::exists(statePath()));
}

TEST_F(ReelHostTest, FinishedStopReachesTheStateFile)
{
	auto host = makeHost();
	ASSERT_TRUE(host);
	host->performAction("spin", 0);
	ASSERT_TRUE(waitFor([&] {
		host->tick();
		return parse(host->stateJson()).value("phase").toString() == QLatin1String("spinning");
	}));
	host->performAction("stop", 6);
	EXPECT_EQ(parse(host->stateJson()).value("result").toInt(), 6);
	ASSERT_TRUE(tickToRest(*host, "shown"));
	EXPECT_EQ(parse(readFile(statePath())).value("last_result").toInt(), 6);
}

TEST_F(ReelHostTest, ForcedResultIsSentOnlyWhileSpinning)
{
	auto host = makeHost();
	ASSERT_TRUE(host);
	// Sent at rest, 5 would stay with the look and win the next stop. With
	// eight cards an unforced stop picks 5 one time in eight.
	int fives = 0;
	for (int round = 0; round < 3; ++round) {
		host->performAction("stop", 5);
		host->performAction("spin", 0);
		ASSERT_TRUE(waitFor([&] {
			host->tick();
			return parse(host->stateJson()).value("phase").toString() == QLatin1String("spinning");
		}));
		host->performAction("stop", 0);
		fives += parse(host->stateJson()).value("result").toInt() == 5 ? 1 : 0;
		ASSERT_TRUE(tickToRest(*host, "shown"));
	}
	EXPECT_LT(fives, 3);
}

TEST_F(ReelHostTest, FailedStateWriteWarnsAndIsTriedAgain)
{
	auto host = makeHost();
	ASSERT_TRUE(host);
	// A folder in the file's place makes every commit fail, also for root.
	ASSERT_TRUE(QDir().mkpath(statePath()));
	log.takeLinesWithLevel();
	host->saveSettings(QJsonObject{{"remove_winner", true}});
	EXPECT_EQ(log.takeLinesWithLevel(),
		  QStringList{QStringLiteral("200 [orb-reel] ルーレットの設定を保存できませんでした")});

	ASSERT_TRUE(QDir(statePath()).removeRecursively());
	host->saveSettings(QJsonObject{{"remove_winner", true}});
	EXPECT_TRUE(log.takeLinesWithLevel().isEmpty());
	EXPECT_TRUE(parse(readFile(statePath())).value("remove_winner").toBool());
}

TEST_F(ReelHostTest, LookFolderPicturesReachTheLook)
{
	auto host = makeHost();
	ASSERT_TRUE(host);
	ASSERT_TRUE(tickUntilCounter(*host, 1));
	EXPECT_EQ(parse(host->stateJson()).value("items").toArray().size(), 8) << "numbered default cards";
	const int refreshes = panelRefreshCount();

	ASSERT_TRUE(pictureReachesItem03(*host));
	EXPECT_EQ(panelRefreshCount(), refreshes + 1);
	EXPECT_TRUE(host->status().dirty);
	ASSERT_TRUE(tickUntilCounter(*host, 2));

	// A change that leaves the pictures as they were calls nothing.
	writeFile("look.json", QJsonDocument(QJsonObject{{"v", 1},
							 {"images", QJsonObject{{"item03", kItem03Picture}}},
							 {"options", QJsonObject{{"a", "b"}}}})
				       .toJson());
	settle(600);
	EXPECT_EQ(panelRefreshCount(), refreshes + 1);
	EXPECT_FALSE(host->status().dirty);

	// Taken out of look.json, the slot is cleared and the numbered cards return.
	ASSERT_TRUE(QFile::remove(QDir(configDir).filePath("look.json")));
	writeFile("look.json", QJsonDocument(QJsonObject{{"v", 1}, {"images", QJsonObject()}}).toJson());
	EXPECT_TRUE(waitFor([&] { return parse(host->stateJson()).value("items").toArray().size() == 8; }, 3000));
	EXPECT_EQ(panelRefreshCount(), refreshes + 2);
}

TEST_F(ReelHostTest, RefusedStateFileStartsFromDefaultsWithOneWarning)
{
	for (const orb::test::Hostile kind : orb::test::allHostile()) {
		SCOPED_TRACE(orb::test::hostileName(kind));
		ASSERT_TRUE(orb::test::makeHostile(kind, statePath(), R"({"v": 1, "remove_winner": true})"));
		log = orb::test::LogCapture();
		std::unique_ptr<ReelHost> host;
		{
			const orb::test::FifoRescue rescue(statePath());
			host = makeHost();
			EXPECT_FALSE(rescue.blocked());
		}
		ASSERT_TRUE(host);
		EXPECT_FALSE(parse(host->stateJson()).value("remove_winner").toBool());
		EXPECT_EQ(orb::test::linesContaining(log.lines(), statePath()).size(), 1);
		host.reset();
		orb::test::removeHostile(statePath());
	}
}

// Only a missing look.json takes the pictures away; over one that is there
// but gives nothing, the reel keeps them, with one warning.
TEST_F(ReelHostTest, UnusableLookJsonKeepsThePicturesInForce)
{
	auto host = makeHost();
	ASSERT_TRUE(host);
	ASSERT_TRUE(pictureReachesItem03(*host));
	const int refreshes = panelRefreshCount();

	const QString lookJson = QDir(configDir).filePath(QStringLiteral("look.json"));
	// Read whole as an empty look, each would take the picture away.
	const auto keptOver = [&](const std::function<bool()> &make, bool withoutOverride) {
		log = orb::test::LogCapture();
		std::optional<orb::test::NoFileOverride> reader;
		if (withoutOverride) {
			reader.emplace();
			ASSERT_TRUE(reader->active());
		}
		ASSERT_TRUE(make());
		const orb::test::FifoRescue rescue(lookJson);
		EXPECT_TRUE(
			waitFor([&] { return !orb::test::linesContaining(log.lines(), lookJson).isEmpty(); }, 3000));
		settle(400);
		EXPECT_FALSE(rescue.blocked());
		EXPECT_EQ(orb::test::linesContaining(log.lines(), lookJson).size(), 1);
		EXPECT_EQ(parse(host->stateJson()).value("items").toArray(), QJsonArray{3});
		EXPECT_EQ(panelRefreshCount(), refreshes);
	};
	for (const orb::test::UnusableLookJson &way : orb::test::unusableLookJsons()) {
		SCOPED_TRACE(way.name);
		keptOver([&] { return way.make(lookJson); }, way.withoutOverride);
	}

	// Gone for good: the numbered cards come back, without a word.
	log = orb::test::LogCapture();
	orb::test::removeHostile(lookJson);
	EXPECT_TRUE(waitFor([&] { return parse(host->stateJson()).value("items").toArray().size() == 8; }, 3000));
	EXPECT_TRUE(orb::test::linesContaining(log.lines(), lookJson).isEmpty());
}

// Moving the settings folder, or the one above it, to the trash takes the
// pictures away; a folder saved again at the old path brings them back.
TEST_F(ReelHostTest, LookFolderMovedAwayIsWatchedAgainAtItsPath)
{
	auto host = makeHost();
	ASSERT_TRUE(host);
	for (const char *moved : {"tools/orb-reel", "tools"}) {
		SCOPED_TRACE(moved);
		ASSERT_TRUE(pictureReachesItem03(*host));
		const QString trash = dir.filePath(QStringLiteral("trash"));
		ASSERT_TRUE(QDir().rename(dir.filePath(QString::fromLatin1(moved)), trash));
		// The reload needs the 200 ms debounce; the room is for a loaded machine.
		EXPECT_TRUE(
			waitFor([&] { return parse(host->stateJson()).value("items").toArray().size() == 8; }, 20000));
		settle(300);
		ASSERT_TRUE(QDir(trash).removeRecursively());
	}
}

TEST_F(ReelHostTest, StateIsSavedIntoAFolderMadeAgain)
{
	auto host = makeHost();
	ASSERT_TRUE(host);
	ASSERT_TRUE(QDir(QFileInfo(configDir).absolutePath()).removeRecursively());
	log.takeLinesWithLevel();
	host->saveSettings(QJsonObject{{"remove_winner", true}});
	EXPECT_TRUE(parse(readFile(statePath())).value("remove_winner").toBool());
	EXPECT_TRUE(log.takeLinesWithLevel().isEmpty());
}

// Every frame of a finished stop saves again while the save fails; the user
// hears of it once, and again only after a save got through in between.
TEST_F(ReelHostTest, FullDiskWarnsOncePerRunOfFailedSaves)
{
	orb::test::SmallFilesystem disk(dir.filePath(QStringLiteral("tools")));
	if (!disk.mounted()) {
		GTEST_SKIP() << "mounting a tmpfs was refused here";
	}
	auto host = makeHost();
	ASSERT_TRUE(host);
	const QString warning = QStringLiteral("200 [orb-reel] ルーレットの設定を保存できませんでした");
	for (const int result : {3, 6}) {
		SCOPED_TRACE(result);
		ASSERT_TRUE(disk.fill());
		log.takeLinesWithLevel();
		host->performAction("spin", 0);
		ASSERT_TRUE(waitFor([&] {
			host->tick();
			return parse(host->stateJson()).value("phase").toString() == QLatin1String("spinning");
		}));
		host->performAction("stop", result);
		ASSERT_TRUE(tickToRest(*host, "shown"));
		EXPECT_EQ(log.takeLinesWithLevel(), QStringList{warning});

		disk.makeRoom();
		host->saveSettings(QJsonObject{{"remove_winner", result == 3}});
		EXPECT_EQ(parse(readFile(statePath())).value("last_result").toInt(), result);
		EXPECT_TRUE(log.takeLinesWithLevel().isEmpty());
	}
}

TEST_F(ReelHostTest, UnreadableStateFileStartsFromDefaultsWithOneWarning)
{
	for (const orb::test::Unreadable kind : orb::test::allUnreadable()) {
		SCOPED_TRACE(orb::test::unreadableName(kind));
		ASSERT_TRUE(orb::test::makeUnreadable(kind, statePath(), R"({"v": 1, "remove_winner": true})"));
		log = orb::test::LogCapture();
		std::unique_ptr<ReelHost> host;
		{
			const orb::test::NoFileOverride reader;
			ASSERT_TRUE(reader.active());
			host = makeHost();
		}
		ASSERT_TRUE(host);
		EXPECT_FALSE(parse(host->stateJson()).value("remove_winner").toBool());
		EXPECT_EQ(orb::test::linesContaining(log.lines(), statePath()).size(), 1);
		host.reset();
		QFile::remove(statePath());
	}
}

TEST_F(ReelHostTest, SettingsPatchResizesAndDirtiesTheFrame)
{
	auto host = makeHost();
	ASSERT_TRUE(host);
	ASSERT_TRUE(tickUntilCounter(*host, 1));
	settle(20);
	ASSERT_FALSE(host->status().dirty);
	host->saveSettings(QJsonObject{{"remove_winner", true}});
	EXPECT_TRUE(host->status().dirty);
	EXPECT_EQ(host->frameSize(), QSize(960, 240));
}

TEST_F(ReelHostTest, DestructorEndsAWaitingWorker)
{
	auto host = makeHost();
	ASSERT_TRUE(host);
	ASSERT_TRUE(tickUntilCounter(*host, 1));
	settle(20);
	// The worker now waits for the next tick; teardown must wake and join it.
	host.reset();
	SUCCEED();
}

TEST(DesignSizeOf, TakesTwoPositiveIntegersOnly)
{
	struct Case {
		const char *json;
		QSize size;
	};
	const Case cases[] = {
		{R"({"size": [640, 160]})", QSize(640, 160)}, {R"({})", QSize()},
		{R"({"size": "640x160"})", QSize()},          {R"({"size": [640]})", QSize()},
		{R"({"size": [640, 160, 1]})", QSize()},      {R"({"size": [0, 160]})", QSize()},
		{R"({"size": [640, -1]})", QSize()},          {R"({"size": [640.5, 160]})", QSize()},
		{R"({"size": ["640", 160]})", QSize()},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.json);
		EXPECT_EQ(reel::designSizeOf(parse(c.json)), c.size);
	}
}

TEST(FilterReelStateKeys, KeepsTheFiveKeysUnchanged)
{
	const QJsonObject state{{"v", 1},
				{"skin", 3},
				{"remove_winner", "yes"},
				{"removed", QJsonArray{9}},
				{"last_result", 2},
				{"phase", "shown"},
				{"result", 2},
				{"size", QJsonArray{1, 2}},
				{"next_result", 4}};
	EXPECT_EQ(reel::filterReelStateKeys(state), (QJsonObject{{"v", 1},
								 {"skin", 3},
								 {"remove_winner", "yes"},
								 {"removed", QJsonArray{9}},
								 {"last_result", 2}}));
	EXPECT_TRUE(reel::filterReelStateKeys(QJsonObject{{"items", QJsonArray()}}).isEmpty());
}

} // namespace
