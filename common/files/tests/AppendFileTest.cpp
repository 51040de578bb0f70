// Appends to a result file: a regular file made or extended, anything else refused.
#include "orb/AppendFile.h"
#include "orb/test/FifoWriterRescue.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray contentOf(const QString &path)
{
	QFile file(path);
	return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(AppendToRegularFile, MakesOrExtendsARegularFile)
{
	QTemporaryDir dir;
	const QString path = dir.filePath(QStringLiteral("result.txt"));
	EXPECT_TRUE(orb::appendToRegularFile(path, "first\n"));
	EXPECT_TRUE(orb::appendToRegularFile(path, "second\n"));
	EXPECT_EQ(contentOf(path), QByteArray("first\nsecond\n"));
	// A link to a regular file is followed and stays a link.
	const QString link = dir.filePath(QStringLiteral("link.txt"));
	ASSERT_TRUE(QFile::link(path, link));
	EXPECT_TRUE(orb::appendToRegularFile(link, "third\n"));
	EXPECT_EQ(contentOf(path), QByteArray("first\nsecond\nthird\n"));
	EXPECT_TRUE(QFileInfo(link).isSymLink());
	EXPECT_FALSE(orb::appendToRegularFile(QString(), "x\n"));
}

TEST(AppendToRegularFile, RefusesAnythingElseWithoutBlocking)
{
	QTemporaryDir dir;
	const QString fifo = dir.filePath(QStringLiteral("pipe"));
	ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
	const QString toFifo = dir.filePath(QStringLiteral("to-pipe.txt"));
	ASSERT_TRUE(QFile::link(fifo, toFifo));
	const QString folder = dir.filePath(QStringLiteral("folder.txt"));
	ASSERT_TRUE(QDir().mkpath(folder));
	const QString nowhere = dir.filePath(QStringLiteral("gone/made.txt"));
	ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("gone"))));
	const QString toNowhere = dir.filePath(QStringLiteral("to-nowhere.txt"));
	ASSERT_TRUE(QFile::link(nowhere, toNowhere));

	const struct {
		const char *name;
		QString path;
	} cases[] = {
		{"a FIFO", fifo}, {"a link to a FIFO", toFifo}, {"a folder", folder}, {"a link to nothing", toNowhere}};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		const orb::test::FifoWriterRescue rescue(fifo);
		EXPECT_FALSE(orb::appendToRegularFile(c.path, "line\n"));
		EXPECT_FALSE(rescue.wrote());
	}
	// Nothing was made where the link points.
	EXPECT_FALSE(QFileInfo::exists(nowhere));

	// A FIFO that a reader holds open would not block; it is refused all the same.
	const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
	ASSERT_GE(reader, 0);
	EXPECT_FALSE(orb::appendToRegularFile(fifo, "line\n"));
	char byte = 0;
	EXPECT_LE(::read(reader, &byte, 1), 0);
	::close(reader);
}
