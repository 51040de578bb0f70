// Keeping a file aside: the first free ".bad" name, nothing replaced, nothing opened.
#include "orb/SetAside.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

bool writeFile(const QString &path, const QByteArray &bytes)
{
	// Opening for writing alone truncates, so earlier content does not linger behind shorter
	// bytes.
	QFile file(path);
	return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray contentOf(const QString &path)
{
	QFile file(path);
	return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(MoveAside, TakesTheFirstFreeNameAndReplacesNothing)
{
	QTemporaryDir dir;
	const QString path = dir.filePath(QStringLiteral("look.json"));
	ASSERT_TRUE(writeFile(path, "broken"));
	ASSERT_TRUE(writeFile(path + QStringLiteral(".bad"), "older"));
	// A link that leads nowhere takes its name all the same.
	ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("nowhere")), path + QStringLiteral(".bad.1")));

	// The plain ".bad" is held by a file and ".bad.1" by the dangling link, so the third name
	// tried, with n = 2, is the first free one.
	EXPECT_EQ(orb::moveAside(path), path + QStringLiteral(".bad.2"));
	EXPECT_FALSE(orb::occupiedPath(path));
	EXPECT_EQ(contentOf(path + QStringLiteral(".bad")), QByteArray("older"));
	EXPECT_TRUE(QFileInfo(path + QStringLiteral(".bad.1")).isSymLink());
	EXPECT_EQ(contentOf(path + QStringLiteral(".bad.2")), QByteArray("broken"));

	// Nothing is left at path. The name ".bad.3" is free, but the rename fails with ENOENT, which
	// ends the search with an empty result.
	EXPECT_TRUE(orb::moveAside(path).isEmpty());
	// Both names exist, so the rename must fail and leave both files in place.
	EXPECT_FALSE(orb::renameNoReplace(path + QStringLiteral(".bad.2"), path + QStringLiteral(".bad")));
	EXPECT_EQ(contentOf(path + QStringLiteral(".bad")), QByteArray("older"));
}

TEST(MoveAside, MovesAFifoWithoutOpeningIt)
{
	QTemporaryDir dir;
	const QString path = dir.filePath(QStringLiteral("config.json"));
	ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
	// Opening the FIFO would block this test with no writer.
	const QString moved = orb::moveAside(path);
	ASSERT_EQ(moved, path + QStringLiteral(".bad"));
	struct stat info{};
	// lstat does not open the entry, so checking the moved FIFO cannot block either.
	ASSERT_EQ(::lstat(QFile::encodeName(moved).constData(), &info), 0);
	EXPECT_TRUE(S_ISFIFO(info.st_mode));
	EXPECT_FALSE(orb::occupiedPath(path));
}
