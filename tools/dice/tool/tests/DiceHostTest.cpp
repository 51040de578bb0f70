// The renderer host driving the real dice look in this process.
#include "DiceHost.h"

#include "orb/LookHost.h"
#include "orb/PaintedArea.h"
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

#include <climits>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

using dice::DiceHost;

namespace {

using orb::test::settle;
using orb::test::waitFor;

// Text that is not JSON, or whose root is not an object, gives an empty object; a missing key then
// reads as 0 or an empty string and the comparison fails.
QJsonObject parse(const QByteArray &text)
{
	return QJsonDocument::fromJson(text).object();
}

// Gives every test its own temporary settings folder, so no state.json or look.json carries over
// from another test. Tests that need a file write it before or after makeHost, depending on
// whether the start or the running host should see it.
class DiceHostTest : public testing::Test {
protected:
	void SetUp() override
	{
		// The host owns a QTimer and a QFileSystemWatcher, which need an application object to
		// work, so it is made before any host.
		orb::test::guiApplication("dice-host-test");
		ASSERT_TRUE(dir.isValid());
		configDir = dir.filePath(QStringLiteral("tools/orb-dice-tumble"));
	}

	// Loads the look and starts a host on configDir. EXPECT is used because ASSERT cannot return
	// from a function with a result; a failed load gives null instead, which each test checks
	// before going on.
	std::unique_ptr<DiceHost> makeHost()
	{
		const QString lookPath = QStringLiteral(DICE_LOOK_PATH);
		orb::LookHostPtr look(new orb::LookHost());
		const std::uint32_t code = look->load(lookPath, QFileInfo(lookPath).absolutePath());
		EXPECT_EQ(code, 0u);
		if (code != 0) {
			return nullptr;
		}
		auto host = std::make_unique<DiceHost>(std::move(look), configDir);
		host->start();
		return host;
	}

	// ASSERT_TRUE leaves only this helper: a failed write is recorded as a fatal failure, but the
	// calling test runs on.
	void writeFile(const QString &path, const QByteArray &bytes) { ASSERT_TRUE(orb::test::writeFile(path, bytes)); }

	// Requests frames until the look stops animating.
	void renderToRest(DiceHost &host, QSize size)
	{
		// Rises with each request, because a repeated frame time paints nothing.
		std::uint64_t t = 1000;
		ASSERT_TRUE(waitFor([&] {
			host.requestFrame(size, ++t);
			QThread::msleep(10);
			// All three flags must be clear, so no paint is due or waiting when a test goes on to
			// compare frames. The phase must also be "shown", which an idle look never reaches, so
			// a roll has to come before this call.
			const orb::FrameStatus s = host.status();
			return !s.animating && !s.dirty && !s.requested &&
			       parse(host.stateJson()).value("phase").toString() == QLatin1String("shown");
		}));
	}

	QTemporaryDir dir;
	QString configDir;
};

// An idle look has nothing to show, yet the first request still publishes a frame, so a source
// learns that it has to stay hidden.
TEST_F(DiceHostTest, FirstRequestPublishesOneInvisibleFrameForAnIdleLook)
{
	auto host = makeHost();
	ASSERT_TRUE(host);
	host->requestFrame(QSize(64, 48), 1);
	ASSERT_TRUE(waitFor([&] { return host->status().serial == 1; }));
	orb::FrameStatus s = host->status();
	EXPECT_FALSE(s.shown);
	EXPECT_EQ(s.frameSize, QSize(64, 48));

	// Nothing changed and the look rests: later requests paint nothing.
	host->requestFrame(QSize(64, 48), 2);
	host->requestFrame(QSize(64, 48), std::nullopt);
	// That nothing is painted can only be seen by giving the render thread time to do it wrongly.
	settle(100);
	EXPECT_EQ(host->status().serial, 1u);
}

// QSize() is -1 by -1 and invalid, while 0 by 10 counts as valid but empty, so the two calls cover
// different cases.
TEST_F(DiceHostTest, EmptySizeIsIgnored)
{
	auto host = makeHost();
	ASSERT_TRUE(host);
	host->requestFrame(QSize(), 1);
	host->requestFrame(QSize(0, 10), 2);
	settle(50);
	const orb::FrameStatus s = host->status();
	EXPECT_EQ(s.serial, 0u);
	EXPECT_FALSE(s.requested);
	// A recorded 0 by 10 would be valid, so an invalid size shows that neither request was stored.
	EXPECT_FALSE(s.size.isValid());
}

// Several sources in one video tick ask with the same frame time and must cost one paint, not one
// each. Here time 5 paints serial 1, the second 5 paints nothing although the host is dirty, and 6
// paints serial 2.
TEST_F(DiceHostTest, RepeatedFrameTimeRendersOnce)
{
	auto host = makeHost();
	ASSERT_TRUE(host);
	host->requestFrame(QSize(64, 48), 5);
	ASSERT_TRUE(waitFor([&] { return host->status().serial == 1; }));

	host->markDirty();
	host->requestFrame(QSize(64, 48), 5);
	settle(100);
	EXPECT_EQ(host->status().serial, 1u);
	// The skipped request must not use up the mark, or the change would never be painted.
	EXPECT_TRUE(host->status().dirty);

	host->requestFrame(QSize(64, 48), 6);
	EXPECT_TRUE(waitFor([&] { return host->status().serial == 2; }));
}

// Traces a resize that arrives in the middle of a paint: 160x90 publishes serial 1, the second
// 160x90 request is taken but held up, and 128x72 comes in before it can paint. The held paint
// then finds its size outdated, so the next published frame is 128x72 with serial 2.
TEST_F(DiceHostTest, CanvasChangeDuringRenderDropsThatFrame)
{
	auto host = makeHost();
	ASSERT_TRUE(host);
	const QSize before(160, 90);
	const QSize after(128, 72);
	host->requestFrame(before, 1);
	ASSERT_TRUE(waitFor([&] { return host->status().serial == 1; }));

	host->markDirty();
	{
		// The render thread takes the request, then waits for the look.
		auto hold = host->holdLook();
		// While this thread holds the look lock it must not call into the look, for example
		// through stateJson, or it would wait for itself. requestFrame and status go only to the
		// frame publisher and can be used here.
		host->requestFrame(before, 2);
		ASSERT_TRUE(waitFor([&] {
			const orb::FrameStatus s = host->status();
			// Both flags clear means that the render thread has taken the request; only then is
			// the new size sure to arrive during that paint.
			return !s.requested && !s.dirty;
		}));
		host->requestFrame(after, 3);
	}
	ASSERT_TRUE(waitFor([&] {
		const orb::FrameStatus s = host->status();
		return s.frameSize == after && !s.requested && !s.dirty;
	}));
	// Only the frame at the new size was published.
	EXPECT_EQ(host->status().serial, 2u);
}

// A paint that cannot get an image publishes nothing, but the change it was meant to show must
// survive until a request that can succeed.
TEST_F(DiceHostTest, FailedImageKeepsTheFrameDue)
{
	auto host = makeHost();
	ASSERT_TRUE(host);
	// No image of this size can be made.
	host->requestFrame(QSize(INT_MAX, INT_MAX), 1);
	EXPECT_TRUE(waitFor([&] {
		const orb::FrameStatus s = host->status();
		// requested is clear while dirty is set again, so the thread waits for the next request
		// instead of trying the same size over and over.
		return !s.requested && s.dirty;
	}));
	EXPECT_EQ(host->status().serial, 0u);

	host->requestFrame(QSize(64, 48), 2);
	EXPECT_TRUE(waitFor([&] { return host->status().serial == 1; }));
}

// The forced faces must be in place when the roll command runs, as the result is already in the
// state while the phase is still "rolling". Two sixes with a count of 2 would be a rare outcome by
// chance.
TEST_F(DiceHostTest, ForcedFacesReachTheLookBeforeTheRoll)
{
	auto host = makeHost();
	ASSERT_TRUE(host);
	host->saveSettings(QJsonObject{{"count", 2}});
	host->performAction("roll", QJsonArray{6, 6});
	const QJsonObject state = parse(host->stateJson());
	EXPECT_EQ(state.value("phase").toString(), QStringLiteral("rolling"));
	EXPECT_EQ(state.value("result").toArray(), (QJsonArray{6, 6}));
	// No frame was requested in this test, so no paint can have cleared the mark.
	EXPECT_TRUE(host->status().dirty);
}

// Starts one host for each saved text. Unknown keys and a missing skin do no harm, while an array
// root or text that is not JSON leaves the count at its default of 1, even though the array holds
// an object with count 3.
TEST_F(DiceHostTest, SavedStateConfiguresTheLook)
{
	struct Case {
		const char *stateJson;
		int count;
	};
	const Case cases[] = {
		{R"({"count": 3, "skin": "pop", "v": 1, "extra": 7})", 3},
		{R"({"count": 2})", 2},
		{R"([{"count": 3}])", 1},
		{"not json", 1},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.stateJson);
		writeFile(QDir(configDir).filePath("state.json"), c.stateJson);
		// The host of the previous case is destroyed at the end of its loop pass, so each one
		// reads the file just written.
		auto host = makeHost();
		ASSERT_TRUE(host);
		EXPECT_EQ(parse(host->stateJson()).value("count").toInt(), c.count);
	}
}

// The patch names only the count, yet the file gets skin and v as well, because the host saves the
// look's resulting state rather than the patch.
TEST_F(DiceHostTest, SaveSettingsWritesOnlyTheKeptKeys)
{
	auto host = makeHost();
	ASSERT_TRUE(host);
	host->saveSettings(QJsonObject{{"count", 3}});
	QFile file(QDir(configDir).filePath("state.json"));
	ASSERT_TRUE(file.open(QIODevice::ReadOnly));
	const QByteArray text = file.readAll();
	const QJsonObject saved = parse(text);
	// QJsonObject returns its keys sorted, so the expected list is in alphabetical order.
	EXPECT_EQ(saved.keys(), (QStringList{"count", "skin", "v"}));
	EXPECT_EQ(saved.value("count").toInt(), 3);
	// Pins the indented layout with four spaces, which a check of the parsed values alone would
	// miss.
	EXPECT_TRUE(text.contains("\n    \"count\": 3"));
}

// The file asks for skin "mine", whose folder does not exist yet, so the look falls back to "pop".
// Saving a new count must write "mine" back and not the fallback, or the user's choice would be
// lost by changing something else.
TEST_F(DiceHostTest, RememberedSkinOutlivesAFailedLoad)
{
	const QString state = QDir(configDir).filePath("state.json");
	writeFile(state, R"({"count": 2, "skin": "mine", "v": 1})");
	auto host = makeHost();
	ASSERT_TRUE(host);
	// In use: the fallback; remembered: the user's skin.
	EXPECT_EQ(parse(host->stateJson()).value("skin").toString(), QStringLiteral("pop"));
	host->saveSettings(QJsonObject{{"count", 3}});
	EXPECT_EQ(parse(orb::test::readFile(state)), (QJsonObject{{"count", 3}, {"skin", "mine"}, {"v", 1}}));
	// The first host must be gone before the skin is made, so that finding it is the work of the
	// next start.
	host.reset();

	// Once the skin folder is mended, the next start finds the skin again.
	const QString skin = QDir(configDir).filePath(QStringLiteral("skins/mine"));
	ASSERT_TRUE(orb::test::writeOnePictureSkin(skin, R"({"v": 1, "images": {"face": "p.png", "mat": "p.png",
		"focus": "p.png", "pips": ["p.png", "p.png", "p.png", "p.png", "p.png", "p.png"]}})"));
	host = makeHost();
	ASSERT_TRUE(host);
	EXPECT_EQ(parse(host->stateJson()).value("skin").toString(), QStringLiteral("mine"));
	EXPECT_EQ(parse(host->stateJson()).value("count").toInt(), 3);
}

// Each kind of file is built around a valid text with count 3, so a count of 1 shows that its
// content was not used. The start must neither fail nor hang, and must say why just once.
TEST_F(DiceHostTest, RefusedStateFileStartsFromDefaultsWithOneWarning)
{
	orb::test::installLogRecorder();
	const QString state = QDir(configDir).filePath("state.json");
	for (const orb::test::Hostile kind : orb::test::allHostile()) {
		SCOPED_TRACE(orb::test::hostileName(kind));
		ASSERT_TRUE(orb::test::makeHostile(kind, state, R"({"count": 3, "v": 1})"));
		// A new capture for each kind, so that the single warning is counted per start and not
		// over the whole loop.
		const orb::test::LogCapture log;
		std::unique_ptr<DiceHost> host;
		{
			const orb::test::FifoRescue rescue(state);
			host = makeHost();
			// Checked on its own because a start that hung on opening the file and was then freed
			// would otherwise look like a pass.
			EXPECT_FALSE(rescue.blocked());
		}
		ASSERT_TRUE(host);
		EXPECT_EQ(parse(host->stateJson()).value("count").toInt(), 1);
		EXPECT_EQ(orb::test::linesContaining(log.lines(), state).size(), 1);
		host.reset();
		orb::test::removeHostile(state);
	}
	orb::test::removeLogRecorder();
}

// As with refused files, the text inside holds count 3, so reading it in spite of everything would
// show up as 3 instead of the default 1.
TEST_F(DiceHostTest, UnreadableStateFileStartsFromDefaultsWithOneWarning)
{
	orb::test::installLogRecorder();
	const QString state = QDir(configDir).filePath("state.json");
	for (const orb::test::Unreadable kind : orb::test::allUnreadable()) {
		SCOPED_TRACE(orb::test::unreadableName(kind));
		ASSERT_TRUE(orb::test::makeUnreadable(kind, state, R"({"count": 3, "v": 1})"));
		const orb::test::LogCapture log;
		std::unique_ptr<DiceHost> host;
		{
			const orb::test::NoFileOverride reader;
			// Without an active reader the file might still open and the case would prove nothing,
			// so the test stops here. The inner scope limits the restriction to the start itself.
			ASSERT_TRUE(reader.active());
			host = makeHost();
		}
		ASSERT_TRUE(host);
		EXPECT_EQ(parse(host->stateJson()).value("count").toInt(), 1);
		EXPECT_EQ(orb::test::linesContaining(log.lines(), state).size(), 1);
		host.reset();
		QFile::remove(state);
	}
	orb::test::removeLogRecorder();
}

// Both the tool's folder and its parent are gone, so the save has to create two levels again. It
// must do so silently, which the empty log checks.
TEST_F(DiceHostTest, StateIsSavedIntoAFolderMadeAgain)
{
	orb::test::installLogRecorder();
	const orb::test::LogCapture log;
	auto host = makeHost();
	ASSERT_TRUE(host);
	// Deleted while the tool runs, with the folder above it.
	ASSERT_TRUE(QDir(QFileInfo(configDir).absolutePath()).removeRecursively());
	host->saveSettings(QJsonObject{{"count", 2}});
	EXPECT_EQ(parse(orb::test::readFile(QDir(configDir).filePath("state.json"))).value("count").toInt(), 2);
	EXPECT_TRUE(log.lines().isEmpty());
	orb::test::removeLogRecorder();
}

// Four failing saves in a row give one warning, and a save that succeeds makes the next failure
// count as new. The second run repeats this and must warn once again; without it, a host that
// warns only once in its life would pass.
TEST_F(DiceHostTest, SavesThatKeepFailingWarnOncePerRun)
{
	orb::test::installLogRecorder();
	orb::test::LogCapture log;
	auto host = makeHost();
	ASSERT_TRUE(host);
	const QString state = QDir(configDir).filePath("state.json");
	// The leading 200 is the value of LOG_WARNING in libobs.
	const QString warning = QStringLiteral("200 [orb-dice-tumble] サイコロの設定を保存できませんでした");
	for (const int run : {1, 2}) {
		SCOPED_TRACE(run);
		// A folder in the file's place makes every commit fail, also for root.
		QFile::remove(state);
		ASSERT_TRUE(QDir().mkpath(state));
		// Neighbouring counts differ, so each call brings a real change to save.
		for (const int count : {1, 2, 3, 2}) {
			host->saveSettings(QJsonObject{{"count", count}});
		}
		EXPECT_EQ(log.takeLinesWithLevel(), QStringList{warning});
		// With the folder gone the same path can be written again, and the save below ends the
		// failing run.
		ASSERT_TRUE(QDir(state).removeRecursively());
		host->saveSettings(QJsonObject{{"count", 3}});
		EXPECT_EQ(parse(orb::test::readFile(state)).value("count").toInt(), 3);
		EXPECT_TRUE(log.takeLinesWithLevel().isEmpty());
	}
	orb::test::removeLogRecorder();
}

// The filter goes by key and leaves values as they are: the text "three" passes through as count.
// Keys that are absent are not filled in, so a state with only "dice" becomes an empty object.
TEST(FilterDiceStateKeys, KeepsVersionCountAndSkinOnly)
{
	const QJsonObject state{{"v", 1}, {"count", "three"}, {"phase", "idle"}, {"build", "x"}, {"skin", "pop"}};
	const QJsonObject kept = dice::filterDiceStateKeys(state);
	EXPECT_EQ(kept, (QJsonObject{{"v", 1}, {"count", "three"}, {"skin", "pop"}}));
	EXPECT_TRUE(dice::filterDiceStateKeys(QJsonObject{{"dice", QJsonArray()}}).isEmpty());
}

TEST_F(DiceHostTest, NewPictureInLookJsonReachesTheLook)
{
	auto host = makeHost();
	ASSERT_TRUE(host);
	const QSize size(320, 180);
	// Face 1 is forced because the test replaces the picture of that face; with another face up,
	// the change might not be visible.
	host->performAction("roll", QJsonArray{1});
	renderToRest(*host, size);
	orb::PublishedFrame before;
	// Serial 0 is older than any published frame, so this takes whatever is newest.
	ASSERT_TRUE(host->takeFrame(0, before));
	ASSERT_TRUE(before.shown);
	// The frame comes with the box of what the look painted, which sources upload.
	EXPECT_FALSE(before.box.isEmpty());
	EXPECT_EQ(before.box, orb::paintedBox(before.image));

	QImage picture(64, 64, QImage::Format_ARGB32);
	picture.fill(QColor(255, 0, 255));
	const QString name = QStringLiteral("images/face1-0123456789ab.png");
	QDir().mkpath(QDir(configDir).filePath("images"));
	// The picture is saved before look.json names it, so it is there when the watcher reacts to
	// the new file.
	ASSERT_TRUE(picture.save(QDir(configDir).filePath(name)));
	writeFile(QDir(configDir).filePath("look.json"),
		  QJsonDocument(QJsonObject{{"v", 1}, {"images", QJsonObject{{"face1", name}}}}).toJson());

	// The watcher's settle step marks the frame dirty after the debounce.
	ASSERT_TRUE(waitFor([&] { return host->status().dirty; }, 3000));
	// Well away from the times renderToRest counted up from 1000, as a repeated time would not
	// paint.
	host->requestFrame(size, 5000);
	ASSERT_TRUE(waitFor([&] { return host->status().serial == before.serial + 1; }));
	orb::PublishedFrame after;
	ASSERT_TRUE(host->takeFrame(before.serial, after));
	EXPECT_NE(after.image, before.image);
}

// Only a missing look.json takes the user's pictures away; over one that is
// there but gives nothing, the look keeps what it has, with one warning.
TEST_F(DiceHostTest, UnusableLookJsonKeepsTheAppliedLook)
{
	orb::test::installLogRecorder();
	auto host = makeHost();
	ASSERT_TRUE(host);
	const QSize size(320, 180);
	host->performAction("roll", QJsonArray{1});
	renderToRest(*host, size);

	QImage picture(64, 64, QImage::Format_ARGB32);
	picture.fill(QColor(255, 0, 255));
	const QString name = QStringLiteral("images/face1-0123456789ab.png");
	QDir().mkpath(QDir(configDir).filePath("images"));
	ASSERT_TRUE(picture.save(QDir(configDir).filePath(name)));
	const QString lookJson = QDir(configDir).filePath("look.json");
	const QByteArray valid =
		QJsonDocument(QJsonObject{{"v", 1}, {"images", QJsonObject{{"face1", name}}}}).toJson();
	writeFile(lookJson, valid);
	// The magenta picture has reached the look at this point; the frame painted next is the one
	// later frames are compared with.
	ASSERT_TRUE(waitFor([&] { return host->status().dirty; }, 3000));
	std::uint64_t t = 10000;
	const auto renderOnce = [&] {
		const std::uint64_t serial = host->status().serial;
		host->requestFrame(size, ++t);
		// Waiting for dirty to clear matters as much as the new serial: a leftover mark would
		// satisfy the later waits for a change before it happened.
		return waitFor([&] { return host->status().serial > serial && !host->status().dirty; });
	};
	ASSERT_TRUE(renderOnce());
	orb::PublishedFrame withPicture;
	ASSERT_TRUE(host->takeFrame(0, withPicture));

	// Each would clear the picture if it counted as an empty look.
	const auto keptOver = [&](const std::function<bool()> &make, bool withoutOverride) {
		// Capturing starts before the file is replaced, so a quick warning is not missed.
		const orb::test::LogCapture log;
		std::optional<orb::test::NoFileOverride> reader;
		if (withoutOverride) {
			reader.emplace();
			ASSERT_TRUE(reader->active());
		}
		ASSERT_TRUE(make());
		const orb::test::FifoRescue rescue(lookJson);
		ASSERT_TRUE(
			waitFor([&] { return !orb::test::linesContaining(log.lines(), lookJson).isEmpty(); }, 3000));
		// The first warning has arrived; this pause gives a second one, or a late change to the
		// look, time to show itself.
		orb::test::settle(400);
		EXPECT_FALSE(rescue.blocked());
		EXPECT_EQ(orb::test::linesContaining(log.lines(), lookJson).size(), 1);
		EXPECT_FALSE(host->status().dirty) << "the look was changed";
	};
	for (const orb::test::UnusableLookJson &way : orb::test::unusableLookJsons()) {
		SCOPED_TRACE(way.name);
		keptOver([&] { return way.make(lookJson); }, way.withoutOverride);
	}
	// Nothing has changed, so no paint is due; the mark forces one that shows what the look holds
	// now.
	host->markDirty();
	ASSERT_TRUE(renderOnce());
	orb::PublishedFrame kept;
	ASSERT_TRUE(host->takeFrame(withPicture.serial, kept));
	// An equal image shows that the picture is still applied after all the unusable files, not
	// merely that the old frame is still published.
	EXPECT_EQ(kept.image, withPicture.image);

	// Gone for good: the picture goes too, without a word.
	const orb::test::LogCapture log;
	orb::test::removeHostile(lookJson);
	ASSERT_TRUE(waitFor([&] { return host->status().dirty; }, 3000));
	ASSERT_TRUE(renderOnce());
	orb::PublishedFrame cleared;
	ASSERT_TRUE(host->takeFrame(kept.serial, cleared));
	EXPECT_NE(cleared.image, withPicture.image);
	EXPECT_TRUE(orb::test::linesContaining(log.lines(), lookJson).isEmpty());
	orb::test::removeLogRecorder();
}

// A source on the graphics thread takes the newest frame and reads it while
// the render thread paints on; the next paint takes that buffer out of
// publication, and a later one may paint into it again once it is handed
// back. The pixels never change while held, and the race checker sees the
// reads ordered before the repaint: the hand-back is the only sync after them.
TEST_F(DiceHostTest, HeldFrameIsRepaintedOnlyAfterItIsHandedBack)
{
	auto host = makeHost();
	ASSERT_TRUE(host);
	const QSize size(96, 64);
	host->performAction("roll", QJsonArray{2});
	// Waits for a higher serial rather than an exact one, and fails if the request paints nothing.
	const auto paint = [&](std::uint64_t t) {
		const std::uint64_t serial = host->status().serial;
		host->requestFrame(size, t);
		return waitFor([&] { return host->status().serial > serial; });
	};
	ASSERT_TRUE(paint(1));
	ASSERT_TRUE(paint(2));

	// Declared before the reader, whose two callbacks fill and reset it by reference, so it
	// outlives the reader. The test itself must not touch it while the reader runs.
	orb::PublishedFrame frame;
	orb::test::HeldFrameReader graphics(
		[&]() -> const QImage * { return host->takeFrame(0, frame) ? &frame.image : nullptr; },
		[&] { frame.reset(); });
	// Painting on starts only once the frame is held; otherwise the repaints could be over before
	// anyone reads.
	ASSERT_TRUE(waitFor([&] { return graphics.held(); }));
	// The dice still roll, so every request paints a new frame.
	for (std::uint64_t t = 3; t < 15; ++t) {
		EXPECT_TRUE(paint(t));
		// Times 3 to 14 give twelve paints, and the pauses let reading and painting overlap.
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
	EXPECT_TRUE(graphics.finish());
}

// A destructor that fails to wake the thread would block in the join, so a fault shows up as a
// test that never ends and not as a failed check.
TEST_F(DiceHostTest, DestructorEndsAWaitingThread)
{
	auto host = makeHost();
	ASSERT_TRUE(host);
	host->requestFrame(QSize(32, 32), 1);
	ASSERT_TRUE(waitFor([&] { return host->status().serial == 1; }));
	// The thread now waits for the next request; destruction must wake it.
	host.reset();
	SUCCEED();
}

} // namespace
