// The bounded reader and the whole-file save on real files.
#include "orb/WholeFile.h"
#include "orb/test/FileOverride.h"
#include "orb/test/HostileFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

using orb::ReadStatus;
using orb::test::Hostile;

namespace {

// Each test gets its own instance, so its files live in a fresh temporary folder that goes away
// with the fixture.
class WholeFileTest : public testing::Test {
protected:
	void SetUp() override { ASSERT_TRUE(dir.isValid()); }

	QString path(const char *name) const { return QDir(dir.path()).filePath(QLatin1String(name)); }

	// The file closes on return, so the content is on the path before the test's next step opens
	// it.
	static bool write(const QString &path, const QByteArray &bytes)
	{
		QFile file(path);
		return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
	}

	QTemporaryDir dir;
};

} // namespace

// One path serves every kind in turn, since makeHostile replaces what the previous round left
// there.
TEST_F(WholeFileTest, HostileFilesAreRefusedWithoutBlockingOrReading)
{
	struct Case {
		Hostile kind;
		ReadStatus status;
	};
	// The last two are regular files, refused by size alone: about 2 MiB and 300,000,000 bytes
	// against a cap of 1,048,576.
	const Case cases[] = {
		{Hostile::Fifo, ReadStatus::NotRegular},   {Hostile::DevZeroLink, ReadStatus::NotRegular},
		{Hostile::Folder, ReadStatus::NotRegular}, {Hostile::Oversized, ReadStatus::TooLarge},
		{Hostile::Sparse, ReadStatus::TooLarge},
	};
	const QString file = path("settings.json");
	for (const Case &c : cases) {
		SCOPED_TRACE(orb::test::hostileName(c.kind));
		ASSERT_TRUE(orb::test::makeHostile(c.kind, file, R"({"v":1})"));
		// Made after the FIFO exists and alive during the read: a reader that blocks in open() is
		// let go after 3 seconds, so the test fails instead of hanging.
		const orb::test::FifoRescue rescue(file);
		const orb::BoundedRead read = orb::readBoundedFile(file, orb::settingsFileMaxBytes);
		EXPECT_FALSE(rescue.blocked());
		EXPECT_EQ(read.status, c.status);
		EXPECT_TRUE(read.refused());
		EXPECT_TRUE(read.bytes.isEmpty());
	}
}

TEST_F(WholeFileTest, CapIsInclusive)
{
	const QString file = path("cmd.txt");
	ASSERT_TRUE(write(file, QByteArray(orb::commandFileMaxBytes, 'a')));
	const orb::BoundedRead fits = orb::readBoundedFile(file, orb::commandFileMaxBytes);
	EXPECT_EQ(fits.status, ReadStatus::Read);
	EXPECT_EQ(fits.bytes.size(), orb::commandFileMaxBytes);

	// One byte more, 8193 against a cap of 8192, turns the same path from Read into TooLarge.
	ASSERT_TRUE(write(file, QByteArray(orb::commandFileMaxBytes + 1, 'a')));
	EXPECT_EQ(orb::readBoundedFile(file, orb::commandFileMaxBytes).status, ReadStatus::TooLarge);
}

TEST_F(WholeFileTest, PlainFilesAndLinksToThemAreRead)
{
	const QString file = path("state.json");
	ASSERT_TRUE(write(file, R"({"count": 2})"));
	const QString link = path("link.json");
	ASSERT_EQ(::symlink(QFile::encodeName(file).constData(), QFile::encodeName(link).constData()), 0);
	const QString empty = path("empty.json");
	ASSERT_TRUE(write(empty, QByteArray()));

	for (const QString &p : {file, link}) {
		const orb::BoundedRead read = orb::readBoundedFile(p, orb::settingsFileMaxBytes);
		EXPECT_TRUE(read.ok());
		EXPECT_EQ(read.bytes, QByteArray(R"({"count": 2})"));
	}
	// An empty file is a successful read of no bytes, not a missing one: the first read() returns
	// 0 and ends the loop.
	EXPECT_EQ(orb::readBoundedFile(empty, orb::settingsFileMaxBytes).status, ReadStatus::Read);
}

TEST_F(WholeFileTest, MissingAndUnreadableAreNotRefusals)
{
	EXPECT_EQ(orb::readBoundedFile(path("absent.json"), 10).status, ReadStatus::Missing);
	const QString dangling = path("dangling.json");
	// The relative target is looked up in the link's own folder, where no absent.json exists, so
	// stat() follows the link and fails with ENOENT.
	ASSERT_EQ(::symlink("absent.json", QFile::encodeName(dangling).constData()), 0);
	EXPECT_EQ(orb::readBoundedFile(dangling, 10).status, ReadStatus::Missing);
	EXPECT_EQ(orb::readBoundedFile(QString(), 10).status, ReadStatus::Missing);

	const QString locked = path("locked.json");
	ASSERT_TRUE(write(locked, "{}"));
	// Without read permission stat() still succeeds and 2 bytes fit the cap of 10, so it is open()
	// that fails and gives Failed.
	ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::WriteOwner));
	ASSERT_TRUE(orb::test::setFileOverride(false));
	// The result is kept and checked only after the override is back on, so a failed expectation
	// cannot leave it off.
	const orb::BoundedRead read = orb::readBoundedFile(locked, 10);
	orb::test::setFileOverride(true);
	EXPECT_EQ(read.status, ReadStatus::Failed);
	EXPECT_FALSE(read.refused());
}

TEST_F(WholeFileTest, SaveReplacesTheFileWhole)
{
	const QString file = path("state.json");
	ASSERT_TRUE(write(file, "old"));
	ASSERT_TRUE(orb::saveWholeFile(file, "new content"));
	EXPECT_EQ(orb::readBoundedFile(file, 100).bytes, QByteArray("new content"));
}

TEST_F(WholeFileTest, SaveNeverWritesInPlace)
{
	// A folder that takes no new file leaves the save file nowhere to go; a
	// direct write would put half a file in front of every reader.
	const QString file = path("state.json");
	ASSERT_TRUE(write(file, "old"));
	// The folder can still be searched but takes no new entry, while state.json itself stays
	// writable: a direct write would succeed here, which is what the test must catch.
	ASSERT_TRUE(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
	ASSERT_TRUE(orb::test::setFileOverride(false));
	const bool saved = orb::saveWholeFile(file, "new content");
	orb::test::setFileOverride(true);
	// Removing the temporary folder's content needs write permission on it, so this is restored
	// before the checks.
	QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
	EXPECT_FALSE(saved);
	EXPECT_EQ(orb::readBoundedFile(file, 100).bytes, QByteArray("old"));
}
