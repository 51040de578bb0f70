// The look-folder watch on a real folder with a real event loop.
#include "orb/LookFolderWatch.h"
#include "orb/test/Files.h"
#include "orb/test/Wait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <vector>

namespace {

// How long a change may take to be seen. A reload follows a change by the
// 200 ms debounce; the rest is room for a loaded machine (a sanitized build
// beside other builds), where 2 s proved too short. A wait ends as soon as
// the reload is there, so the room costs nothing while all is well.
constexpr int seenWithinMs = 20000;

// folder and every folder above it, sorted.
QStringList chainOf(const QString &folder)
{
	QStringList chain{folder};
	while (QFileInfo(chain.last()).absolutePath() != chain.last()) {
		chain.append(QFileInfo(chain.last()).absolutePath());
	}
	chain.sort();
	return chain;
}

QStringList sorted(QStringList list)
{
	list.sort();
	return list;
}

// Runs the look-folder watch on a temporary folder and stores the elapsed time of each reload
// callback in reloads. A test starts the watch, changes files on disk, then waits with waitFor
// until a callback has been recorded. A further settle leaves time for surplus callbacks to show,
// so the tests check both that a change is reported and that it is reported once. The watcher's
// own file and folder lists show what is watched at that moment.
class LookFolderWatchTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(temp.isValid());
		// Compared as a string with the entries of watcher->files(), so it has to be spelled the
		// way the watch spells it.
		lookJson = QDir(temp.path()).filePath(QStringLiteral("look.json"));
	}

	void start()
	{
		// The callback reads this clock, and elapsed() on a QElapsedTimer that was never started
		// is undefined, so it starts before the watch.
		clock.start();
		orb::startLookFolderWatch(QDir(temp.path()), watcher, debounce,
					  [this] { reloads.push_back(clock.elapsed()); });
	}

	void TearDown() override
	{
		// The callback captures this and writes to reloads, so the timer and watcher go while the
		// fixture is still whole.
		debounce.reset();
		watcher.reset();
	}

	QTemporaryDir temp;
	QString lookJson;
	QElapsedTimer clock;
	std::vector<qint64> reloads;
	std::unique_ptr<QFileSystemWatcher> watcher;
	std::unique_ptr<QTimer> debounce;
};

} // namespace

TEST_F(LookFolderWatchTest, BurstSettlesIntoOneReload)
{
	start();
	ASSERT_TRUE(watcher->directories().contains(temp.path()));
	// A loaded machine can stretch the burst past 150 ms, or hold the process
	// long enough for the debounce to run out inside it; such a try says
	// nothing about the debounce and is made again.
	for (int attempt = 0;; ++attempt) {
		ASSERT_LT(attempt, 10) << "no burst ran within 150 ms";
		orb::test::settle(400, 0);
		reloads.clear();
		const qint64 firstChange = clock.elapsed();
		qint64 lastChange = 0;
		for (int i = 0; i < 5; ++i) {
			ASSERT_TRUE(orb::test::writeFile(
				QDir(temp.path()).filePath(QStringLiteral("change%1-%2").arg(attempt).arg(i)), "x"));
			lastChange = clock.elapsed();
			orb::test::settle(20, 0);
		}
		// Every change was taken from the watcher within the burst, so no
		// two of them lay a debounce apart.
		if (clock.elapsed() - firstChange >= 150) {
			continue;
		}
		ASSERT_TRUE(orb::test::waitFor([this] { return !reloads.empty(); }, seenWithinMs, 0));
		EXPECT_GE(reloads[0] - lastChange, orb::lookFolderDebounceMs);
		orb::test::settle(400, 0);
		EXPECT_EQ(reloads.size(), 1u);
		break;
	}
}

TEST_F(LookFolderWatchTest, AtomicReplacementsAreSeenEachTime)
{
	ASSERT_TRUE(orb::test::writeFile(lookJson, R"({"v":1})"));
	start();
	ASSERT_TRUE(watcher->files().contains(lookJson));

	for (size_t round = 1; round <= 2; ++round) {
		SCOPED_TRACE(round);
		ASSERT_TRUE(
			orb::test::saveFile(lookJson, QByteArray(R"({"v":1,"n":)") + QByteArray::number(round) + "}"));
		ASSERT_TRUE(orb::test::waitFor([&] { return reloads.size() == round; }, seenWithinMs, 0));
		// The replaced file dropped out of the watch; the settle step put it back.
		EXPECT_TRUE(watcher->files().contains(lookJson));
		orb::test::settle(300, 0);
		EXPECT_EQ(reloads.size(), round);
	}
}

TEST_F(LookFolderWatchTest, LookJsonCreatedLaterIsWatched)
{
	start();
	EXPECT_FALSE(watcher->files().contains(lookJson));
	ASSERT_TRUE(orb::test::saveFile(lookJson, R"({"v":1})"));
	ASSERT_TRUE(orb::test::waitFor([this] { return reloads.size() == 1; }, seenWithinMs, 0));
	EXPECT_TRUE(watcher->files().contains(lookJson));
}

TEST_F(LookFolderWatchTest, DeletedAndRecreatedFolderIsWatchedAgain)
{
	// The tool's settings folder inside a parent, as "tools/<id>" is.
	const QString folder = QDir(temp.path()).filePath(QStringLiteral("tools/orb-x"));
	ASSERT_TRUE(QDir().mkpath(folder));
	const QString json = QDir(folder).filePath(QStringLiteral("look.json"));
	ASSERT_TRUE(orb::test::saveFile(json, R"({"v":1})"));
	clock.start();
	orb::startLookFolderWatch(QDir(folder), watcher, debounce, [this] { reloads.push_back(clock.elapsed()); });

	ASSERT_TRUE(QDir(folder).removeRecursively());
	ASSERT_TRUE(orb::test::waitFor([this] { return !reloads.empty(); }, seenWithinMs, 0));
	orb::test::settle(300, 0);
	EXPECT_FALSE(watcher->directories().contains(folder));

	// The settings program makes the folder again and saves into it, twice.
	size_t seen = reloads.size();
	ASSERT_TRUE(QDir().mkpath(folder));
	ASSERT_TRUE(orb::test::waitFor([&] { return reloads.size() > seen; }, seenWithinMs, 0));
	EXPECT_EQ(sorted(watcher->directories()), chainOf(folder));
	for (int round = 1; round <= 2; ++round) {
		SCOPED_TRACE(round);
		orb::test::settle(300, 0);
		seen = reloads.size();
		ASSERT_TRUE(orb::test::saveFile(json, QByteArray(R"({"v":1,"n":)") + QByteArray::number(round) + "}"));
		ASSERT_TRUE(orb::test::waitFor([&] { return reloads.size() > seen; }, seenWithinMs, 0));
		EXPECT_TRUE(watcher->files().contains(json));
	}
}

TEST_F(LookFolderWatchTest, FolderMadeTogetherWithItsParentIsFound)
{
	const QString parent = QDir(temp.path()).filePath(QStringLiteral("tools"));
	const QString folder = QDir(parent).filePath(QStringLiteral("orb-x"));
	ASSERT_TRUE(QDir().mkpath(folder));
	clock.start();
	orb::startLookFolderWatch(QDir(folder), watcher, debounce, [this] { reloads.push_back(clock.elapsed()); });

	ASSERT_TRUE(QDir(parent).removeRecursively());
	ASSERT_TRUE(orb::test::waitFor([this] { return !reloads.empty(); }, seenWithinMs, 0));
	orb::test::settle(300, 0);
	const size_t before = reloads.size();
	ASSERT_TRUE(QDir().mkpath(folder));
	ASSERT_TRUE(orb::test::waitFor([&] { return reloads.size() > before; }, seenWithinMs, 0));
	EXPECT_EQ(sorted(watcher->directories()), chainOf(folder));
	const size_t armed = reloads.size();
	ASSERT_TRUE(orb::test::saveFile(QDir(folder).filePath(QStringLiteral("look.json")), R"({"v":1})"));
	EXPECT_TRUE(orb::test::waitFor([&] { return reloads.size() > armed; }, seenWithinMs, 0));
}

// Moving to the trash is a rename; the watch follows the moved folder, so only
// re-arming by path finds a folder made again under the old name, or the one
// moved back, and lets the moved one go.
TEST_F(LookFolderWatchTest, MovedFolderOrParentIsWatchedAgainByPath)
{
	struct Case {
		const char *name;
		const char *moved; // inside the temporary folder
		bool movedBack;    // else a new folder is made at the old path
	};
	const Case cases[] = {
		{"folder, made again", "tools/orb-x", false}, {"folder, moved back", "tools/orb-x", true},
		{"parent, made again", "tools", false},       {"parent, moved back", "tools", true},
		{"grandparent, made again", "", false},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		QTemporaryDir base;
		ASSERT_TRUE(base.isValid());
		// For the grandparent, a folder of its own inside the temporary one.
		const QString top = QDir(base.path()).filePath(QStringLiteral("config"));
		const QString folder = QDir(top).filePath(QStringLiteral("tools/orb-x"));
		const QString json = QDir(folder).filePath(QStringLiteral("look.json"));
		ASSERT_TRUE(QDir().mkpath(folder));
		ASSERT_TRUE(orb::test::saveFile(json, R"({"v":1})"));
		reloads.clear();
		clock.start();
		orb::startLookFolderWatch(QDir(folder), watcher, debounce,
					  [this] { reloads.push_back(clock.elapsed()); });

		const QString moved = QDir::cleanPath(QDir(top).filePath(QString::fromLatin1(c.moved)));
		const QString trash = QDir(base.path()).filePath(QStringLiteral("trash"));
		ASSERT_TRUE(QDir().rename(moved, trash));
		ASSERT_TRUE(orb::test::waitFor([&] { return !reloads.empty(); }, seenWithinMs, 0))
			<< "the move went unseen";
		orb::test::settle(300, 0);

		size_t seen = reloads.size();
		if (c.movedBack) {
			ASSERT_TRUE(QDir().rename(trash, moved));
		} else {
			ASSERT_TRUE(QDir().mkpath(folder));
		}
		ASSERT_TRUE(orb::test::waitFor([&] { return reloads.size() > seen; }, seenWithinMs, 0));
		orb::test::settle(300, 0);
		EXPECT_EQ(sorted(watcher->directories()), chainOf(folder));

		// Saves at the old path are seen, replaced whole and written in place.
		for (const bool inPlace : {false, true}) {
			SCOPED_TRACE(inPlace ? "written in place" : "replaced");
			seen = reloads.size();
			const QByteArray text = inPlace ? R"({"v":1,"n":2})" : R"({"v":1,"n":1})";
			ASSERT_TRUE(inPlace ? orb::test::writeFile(json, text) : orb::test::saveFile(json, text));
			ASSERT_TRUE(orb::test::waitFor([&] { return reloads.size() > seen; }, seenWithinMs, 0));
			EXPECT_TRUE(watcher->files().contains(json));
			orb::test::settle(300, 0);
		}
		if (!c.movedBack) {
			// The moved folder is no longer the tool's.
			seen = reloads.size();
			const QString movedJson = QDir(trash).filePath(QDir(moved).relativeFilePath(json));
			ASSERT_TRUE(movedJson.startsWith(trash + QLatin1Char('/')));
			ASSERT_TRUE(orb::test::writeFile(movedJson, "{}"));
			orb::test::settle(400, 0);
			EXPECT_EQ(reloads.size(), seen);
		}
		debounce.reset();
		watcher.reset();
	}
}

// Folders above the settings folder are watched for moves only: the busy
// changes of a home or temporary folder neither reload nor put a reload off.
TEST_F(LookFolderWatchTest, ChangesAboveTheFolderAreNoLookChanges)
{
	const QString folder = QDir(temp.path()).filePath(QStringLiteral("tools/orb-x"));
	ASSERT_TRUE(QDir().mkpath(folder));
	clock.start();
	orb::startLookFolderWatch(QDir(folder), watcher, debounce, [this] { reloads.push_back(clock.elapsed()); });
	orb::test::settle(300, 0);
	reloads.clear();

	// A change above every 50 ms, on until the save's reload has come and
	// a while after: a reload that such changes put off could only come
	// after the last of them.
	qint64 lastBusy = -1;
	int afterReload = 0;
	for (int i = 0; afterReload < 6; ++i) {
		ASSERT_LT(i, 200) << "no reload while the changes above went on";
		ASSERT_TRUE(orb::test::saveFile(QDir(temp.path()).filePath(QStringLiteral("busy%1").arg(i)), "x"));
		lastBusy = clock.elapsed();
		if (i == 2) {
			ASSERT_TRUE(
				orb::test::saveFile(QDir(folder).filePath(QStringLiteral("look.json")), R"({"v":1})"));
		}
		orb::test::settle(50, 0);
		if (!reloads.empty()) {
			++afterReload;
		}
	}
	orb::test::settle(400, 0);
	ASSERT_EQ(reloads.size(), 1u);
	EXPECT_LT(reloads[0], lastBusy);
}

int main(int argc, char **argv)
{
	// QFileSystemWatcher and QTimer deliver through the event loop, which needs an application
	// object before the tests run.
	QCoreApplication app(argc, argv);
	::testing::InitGoogleTest(&argc, argv);
	return RUN_ALL_TESTS();
}
