// A tool's state file saved into real folders: one deleted under it, and a
// small file system that runs full.
#include "orb/StateFile.h"
#include "orb/test/Files.h"
#include "orb/test/UnreadableFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Gives each test a fresh temporary folder and a count of the warnings its state files raise.
class StateFileTest : public ::testing::Test {
protected:
	void SetUp() override { ASSERT_TRUE(temp.isValid()); }

	orb::StateFile stateFileIn(const QString &folder)
	{
		// The callback holds this, so the state file must not outlive the fixture; as a local of
		// the test body it ends first.
		return orb::StateFile(folder, [this] { ++warnings; });
	}

	QTemporaryDir temp;
	int warnings = 0;
};

} // namespace

TEST_F(StateFileTest, FolderDeletedWhileTheToolRunsIsMadeAgain)
{
	const QString folder = QDir(temp.path()).filePath(QStringLiteral("tools/orb-x"));
	orb::StateFile state = stateFileIn(folder);
	EXPECT_EQ(state.path(), QDir(folder).filePath(QStringLiteral("state.json")));
	ASSERT_TRUE(state.save("{}"));
	// Removing tools, the parent, takes both folder levels away, so the next save has to make
	// tools and orb-x anew, not just the file.
	ASSERT_TRUE(QDir(QDir(temp.path()).filePath(QStringLiteral("tools"))).removeRecursively());

	EXPECT_TRUE(state.save(R"({"v": 1})"));
	EXPECT_EQ(orb::test::readFile(state.path()), QByteArray(R"({"v": 1})"));
	EXPECT_EQ(warnings, 0);
}

TEST_F(StateFileTest, FullDiskWarnsOncePerRunOfFailures)
{
	orb::test::SmallFilesystem disk(QDir(temp.path()).filePath(QStringLiteral("disk")));
	if (!disk.mounted()) {
		GTEST_SKIP() << "mounting a tmpfs was refused here";
	}
	orb::StateFile state = stateFileIn(QDir(temp.path()).filePath(QStringLiteral("disk/tools/orb-x")));
	ASSERT_TRUE(state.save("old"));

	ASSERT_TRUE(disk.fill());
	// Five failures in a row may add one warning only, and the file must still hold "old": a
	// failed save must not cut it short.
	for (int i = 0; i < 5; ++i) {
		EXPECT_FALSE(state.save(QByteArray(8192, 'n')));
	}
	EXPECT_EQ(warnings, 1);
	EXPECT_EQ(orb::test::readFile(state.path()), QByteArray("old"));

	// A success ends the run; the next failure is news again.
	disk.makeRoom();
	EXPECT_TRUE(state.save("new"));
	EXPECT_EQ(warnings, 1);
	ASSERT_TRUE(disk.fill());
	// Two more failures after the success take the count from 1 to 2, not 3.
	EXPECT_FALSE(state.save(QByteArray(8192, 'n')));
	EXPECT_FALSE(state.save(QByteArray(8192, 'n')));
	EXPECT_EQ(warnings, 2);
	EXPECT_EQ(orb::test::readFile(state.path()), QByteArray("new"));
}
