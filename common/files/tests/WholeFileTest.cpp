// The bounded reader and the whole-file save on real files.
#include "orb/WholeFile.h"
#include "orb/test/FileOverride.h"
#include "orb/test/HostileFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

using orb::ReadStatus;
using orb::test::Hostile;

namespace {

// Each test works in a fresh temporary folder. Files are set up with plain QFile writes, so a
// fault in saveWholeFile cannot hide in the preparation.
class WholeFileTest : public testing::Test {
protected:
	void SetUp() override { ASSERT_TRUE(dir.isValid()); }

	QString path(const char *name) const { return QDir(dir.path()).filePath(QLatin1String(name)); }

	static bool write(const QString &path, const QByteArray &bytes)
	{
		QFile file(path);
		return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
	}

	QTemporaryDir dir;
};

} // namespace

TEST_F(WholeFileTest, HostileFilesAreRefusedWithoutBlockingOrReading)
{
	struct Case {
		Hostile kind;
		ReadStatus status;
	};
	// Both refusals are covered: the first three are not regular files once links are followed,
	// the last two are regular but larger than the cap.
	const Case cases[] = {
		{Hostile::Fifo, ReadStatus::NotRegular},   {Hostile::DevZeroLink, ReadStatus::NotRegular},
		{Hostile::Folder, ReadStatus::NotRegular}, {Hostile::Oversized, ReadStatus::TooLarge},
		{Hostile::Sparse, ReadStatus::TooLarge},
	};
	const QString file = path("settings.json");
	for (const Case &c : cases) {
		SCOPED_TRACE(orb::test::hostileName(c.kind));
		ASSERT_TRUE(orb::test::makeHostile(c.kind, file, R"({"v":1})"));
		const orb::test::FifoRescue rescue(file);
		const orb::BoundedRead read = orb::readBoundedFile(file, orb::settingsFileMaxBytes);
		EXPECT_FALSE(rescue.blocked());
		EXPECT_EQ(read.status, c.status);
		EXPECT_TRUE(read.refused());
		// readBoundedFile hands over its buffer in its last step, after the size check, so no
		// other outcome carries part of a file.
		EXPECT_TRUE(read.bytes.isEmpty());
	}
}

TEST_F(WholeFileTest, CapIsInclusive)
{
	const QString file = path("cmd.txt");
	// Exactly 8192 bytes. The buffer is made one byte larger, 8193, so the read that follows the
	// content finds the end of the file instead of a full buffer.
	ASSERT_TRUE(write(file, QByteArray(orb::commandFileMaxBytes, 'a')));
	const orb::BoundedRead fits = orb::readBoundedFile(file, orb::commandFileMaxBytes);
	EXPECT_EQ(fits.status, ReadStatus::Read);
	EXPECT_EQ(fits.bytes.size(), orb::commandFileMaxBytes);

	// With 8193 bytes the size from stat is already above the cap, so the file is refused before
	// it is opened.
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
	// An empty file is a successful read of no bytes. Callers must go by the status, since empty
	// bytes alone do not tell it from a missing file.
	EXPECT_EQ(orb::readBoundedFile(empty, orb::settingsFileMaxBytes).status, ReadStatus::Read);
}

TEST_F(WholeFileTest, MissingAndUnreadableAreNotRefusals)
{
	EXPECT_EQ(orb::readBoundedFile(path("absent.json"), 10).status, ReadStatus::Missing);
	const QString dangling = path("dangling.json");
	// The relative target is resolved from the link's own folder, where absent.json does not
	// exist.
	ASSERT_EQ(::symlink("absent.json", QFile::encodeName(dangling).constData()), 0);
	EXPECT_EQ(orb::readBoundedFile(dangling, 10).status, ReadStatus::Missing);
	// An empty path returns before any system call, with the status a BoundedRead starts with.
	EXPECT_EQ(orb::readBoundedFile(QString(), 10).status, ReadStatus::Missing);

	const QString locked = path("locked.json");
	ASSERT_TRUE(write(locked, "{}"));
	// The owner may write but not read. stat needs no read permission on the file, so the failure
	// comes at the open.
	ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::WriteOwner));
	ASSERT_TRUE(orb::test::setFileOverride(false));
	// Kept in a variable and judged later, so that the two setFileOverride calls enclose nothing
	// but the read.
	const orb::BoundedRead read = orb::readBoundedFile(locked, 10);
	orb::test::setFileOverride(true);
	// A denied open is neither ENOENT nor ENOTDIR, so statusOfMissing reports Failed: the file is
	// there, and a caller must not treat it as absent.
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
	// The folder loses its write permission while state.json keeps its own, so writing into the
	// file directly would still work. That makes the unchanged content below a real proof.
	ASSERT_TRUE(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
	ASSERT_TRUE(orb::test::setFileOverride(false));
	const bool saved = orb::saveWholeFile(file, "new content");
	orb::test::setFileOverride(true);
	// Given back so that the temporary folder can be emptied and removed at the end.
	QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
	EXPECT_FALSE(saved);
	EXPECT_EQ(orb::readBoundedFile(file, 100).bytes, QByteArray("old"));
}

TEST_F(WholeFileTest, SaveReplacesOnlyARegularFile)
{
	// What stands at the path, and where a link leads; each is made fresh.
	const QString fifo = path("pipe");
	const QString folder = path("folder");
	const QString target = path("target.json");
	const QString loop = path("loop");
	enum class Kind { Fifo, Folder, LinkToFifo, LinkToFolder, LinkToFile, Dangling, LinkLoop, Missing };
	const struct {
		const char *name;
		Kind kind;
		bool saved;
	} cases[] = {
		{"FIFO", Kind::Fifo, false},
		{"folder", Kind::Folder, false},
		{"link to a FIFO", Kind::LinkToFifo, false},
		{"link to a folder", Kind::LinkToFolder, false},
		{"link to a regular file", Kind::LinkToFile, true},
		{"dangling link", Kind::Dangling, false},
		{"link loop", Kind::LinkLoop, false},
		{"nothing", Kind::Missing, true},
	};
	const QString file = path("state.json");
	const auto link = [](const QString &to, const QString &at) {
		return ::symlink(QFile::encodeName(to).constData(), QFile::encodeName(at).constData()) == 0;
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		// Clears what the previous case left. unlink does not remove a folder, so rmdir follows;
		// it needs the folder empty, which the checks of each round confirm. Names that do not
		// exist are simply passed over.
		for (const QString &p : {file, fifo, target, loop, folder}) {
			const QByteArray name = QFile::encodeName(p);
			if (::unlink(name.constData()) != 0) {
				::rmdir(name.constData());
			}
		}
		// The FIFO, the folder and the target file are made in each round, also where the case
		// does not link to them, because the closing checks look at all three.
		ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
		ASSERT_TRUE(QDir().mkdir(folder));
		ASSERT_TRUE(write(target, "old"));
		switch (c.kind) {
		case Kind::Fifo:
			ASSERT_EQ(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
			break;
		case Kind::Folder:
			ASSERT_TRUE(QDir().mkdir(file));
			break;
		case Kind::LinkToFifo:
			ASSERT_TRUE(link(fifo, file));
			break;
		case Kind::LinkToFolder:
			ASSERT_TRUE(link(folder, file));
			break;
		case Kind::LinkToFile:
			ASSERT_TRUE(link(target, file));
			break;
		case Kind::Dangling:
			ASSERT_TRUE(link(path("elsewhere.json"), file));
			break;
		case Kind::LinkLoop:
			// state.json leads to loop and loop back to state.json. lstat sees a link, stat then
			// fails, and the save must give up there.
			ASSERT_TRUE(link(loop, file));
			ASSERT_TRUE(link(file, loop));
			break;
		case Kind::Missing:
			break;
		}
		struct stat before{};
		// Records the link itself, not what it leads to. Nothing stands there in the Missing case,
		// and before is then not used.
		const bool existed = ::lstat(QFile::encodeName(file).constData(), &before) == 0;

		EXPECT_EQ(orb::saveWholeFile(file, "new"), c.saved);

		// The path itself is what it was, unless it was a regular file or
		// nothing; what a link leads to is replaced only when it was a file.
		struct stat after{};
		if (c.kind == Kind::Missing) {
			EXPECT_EQ(orb::readBoundedFile(file, 100).bytes, QByteArray("new"));
		} else {
			ASSERT_TRUE(existed);
			ASSERT_EQ(::lstat(QFile::encodeName(file).constData(), &after), 0);
			// Holds for the successful save through a link too: target.json is the file replaced,
			// while the link keeps its inode and still points there.
			EXPECT_EQ(after.st_ino, before.st_ino);
			EXPECT_EQ(after.st_mode, before.st_mode);
		}
		// A save through the link must show up in target.json; in the other cases the old content
		// proves that it was not reached.
		EXPECT_EQ(orb::readBoundedFile(target, 100).bytes,
			  QByteArray(c.kind == Kind::LinkToFile ? "new" : "old"));
		ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &after), 0);
		EXPECT_TRUE(S_ISFIFO(after.st_mode));
		// A temporary or saved file inside the linked folder would show here.
		EXPECT_TRUE(QDir(folder).isEmpty());
		// The target of the dangling link: creating through the link would have made it.
		EXPECT_FALSE(QFileInfo::exists(path("elsewhere.json")));
		// No temporary file is left beside it.
		EXPECT_TRUE(QDir(dir.path()).entryList({"*.json.*"}, QDir::Files | QDir::Hidden).isEmpty());
	}
}
