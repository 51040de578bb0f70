// The look-folder watch on a real folder with a real event loop.
#include "orb/LookFolderWatch.h"
#include "orb/test/Files.h"
#include "orb/test/Wait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QTemporaryDir>

#include <vector>

namespace {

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
	qint64 lastChange = 0;
	// Every pass creates a new name, change0 to change4, so the folder's own listing changes each
	// time.
	for (int i = 0; i < 5; ++i) {
		ASSERT_TRUE(orb::test::writeFile(QDir(temp.path()).filePath(QStringLiteral("change%1").arg(i)), "x"));
		lastChange = clock.elapsed();
		orb::test::settle(25, 0);
	}
	// Four settle(25, 0) calls precede the last mark, so about 100 is normal. A machine slow
	// enough to pass 150 fails here instead of as an unexplained second reload.
	ASSERT_LT(lastChange, 150);
	ASSERT_TRUE(orb::test::waitFor([this] { return !reloads.empty(); }, 2000, 0));
	EXPECT_GE(reloads[0] - lastChange, orb::lookFolderDebounceMs);
	orb::test::settle(400, 0);
	EXPECT_EQ(reloads.size(), 1u);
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
		ASSERT_TRUE(orb::test::waitFor([&] { return reloads.size() == round; }, 2000, 0));
		// The replaced file dropped out of the watch; the settle step put it back.
		EXPECT_TRUE(watcher->files().contains(lookJson));
		// One replacement can signal through both the folder and the file; the pause shows that
		// they still end in a single reload.
		orb::test::settle(300, 0);
		EXPECT_EQ(reloads.size(), round);
	}
}

TEST_F(LookFolderWatchTest, LookJsonCreatedLaterIsWatched)
{
	start();
	// QFileSystemWatcher cannot watch a path that does not exist, so the folder watch has to
	// notice the new file.
	EXPECT_FALSE(watcher->files().contains(lookJson));
	ASSERT_TRUE(orb::test::saveFile(lookJson, R"({"v":1})"));
	ASSERT_TRUE(orb::test::waitFor([this] { return reloads.size() == 1; }, 2000, 0));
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
	ASSERT_TRUE(orb::test::waitFor([this] { return !reloads.empty(); }, 2000, 0));
	orb::test::settle(300, 0);
	EXPECT_FALSE(watcher->directories().contains(folder));

	// The settings program makes the folder again and saves into it, twice.
	size_t seen = reloads.size();
	ASSERT_TRUE(QDir().mkpath(folder));
	ASSERT_TRUE(orb::test::waitFor([&] { return reloads.size() > seen; }, 2000, 0));
	// Equality rather than contains: a folder watched in place of the missing one must be dropped
	// by now.
	EXPECT_EQ(watcher->directories(), QStringList{folder});
	for (int round = 1; round <= 2; ++round) {
		SCOPED_TRACE(round);
		// Lets late reloads land before the count is taken, so that the next increase comes from
		// the save.
		orb::test::settle(300, 0);
		seen = reloads.size();
		ASSERT_TRUE(orb::test::saveFile(json, QByteArray(R"({"v":1,"n":)") + QByteArray::number(round) + "}"));
		ASSERT_TRUE(orb::test::waitFor([&] { return reloads.size() > seen; }, 2000, 0));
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

	// Both levels vanish, so the nearest folder left is temp. mkpath then makes tools and orb-x in
	// quick succession, and the watch must find the inner one although temp itself only gains
	// tools.
	ASSERT_TRUE(QDir(parent).removeRecursively());
	ASSERT_TRUE(orb::test::waitFor([this] { return !reloads.empty(); }, 2000, 0));
	orb::test::settle(300, 0);
	const size_t before = reloads.size();
	ASSERT_TRUE(QDir().mkpath(folder));
	ASSERT_TRUE(orb::test::waitFor([&] { return reloads.size() > before; }, 2000, 0));
	EXPECT_EQ(watcher->directories(), QStringList{folder});
	const size_t armed = reloads.size();
	ASSERT_TRUE(orb::test::saveFile(QDir(folder).filePath(QStringLiteral("look.json")), R"({"v":1})"));
	EXPECT_TRUE(orb::test::waitFor([&] { return reloads.size() > armed; }, 2000, 0));
}

int main(int argc, char **argv)
{
	// QFileSystemWatcher and QTimer deliver through the event loop, which needs an application
	// object before the tests run.
	QCoreApplication app(argc, argv);
	::testing::InitGoogleTest(&argc, argv);
	return RUN_ALL_TESTS();
}
