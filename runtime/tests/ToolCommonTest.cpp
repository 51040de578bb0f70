// The shared clock, the one-shot request file and the result-line appends.
#include "orb/ToolCommon.h"
#include "orb/test/FifoWriterRescue.h"
#include "orb/test/HostileFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>

#include <atomic>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TEST(NowSeconds, NeverGoesBackAcrossThreads)
{
	// Each thread publishes its latest reading; a reading taken after another
	// thread's published one must not be smaller.
	constexpr int threads = 4;
	constexpr int rounds = 20000;
	std::atomic<double> latest{orb::nowSeconds()};
	std::atomic<int> backwards{0};
	std::vector<std::thread> workers;
	for (int t = 0; t < threads; ++t) {
		workers.emplace_back([&] {
			for (int i = 0; i < rounds; ++i) {
				const double seen = latest.load();
				const double now = orb::nowSeconds();
				if (now < seen) {
					backwards.fetch_add(1);
				}
				double expected = seen;
				while (expected < now && !latest.compare_exchange_weak(expected, now)) {
				}
			}
		});
	}
	for (std::thread &w : workers) {
		w.join();
	}
	EXPECT_EQ(backwards.load(), 0);
	EXPECT_GT(orb::nowSeconds(), 0.0);
}

TEST(TakeRequestFile, TakesAPlainFileOnce)
{
	QTemporaryDir dir;
	const QString path = dir.filePath(QStringLiteral("force.json"));
	QFile file(path);
	ASSERT_TRUE(file.open(QIODevice::WriteOnly));
	file.write(R"({"faces": [3, 4]})");
	file.close();
	orb::ReadStatus status = orb::ReadStatus::Missing;
	EXPECT_EQ(orb::takeRequestFile(path, &status).value("faces").toArray(), (QJsonArray{3, 4}));
	EXPECT_EQ(status, orb::ReadStatus::Read);
	EXPECT_FALSE(QFile::exists(path));
	EXPECT_TRUE(orb::takeRequestFile(path, &status).isEmpty());
	EXPECT_EQ(status, orb::ReadStatus::Missing);
}

TEST(TakeRequestFile, RefusedFileActsNeverAndStays)
{
	QTemporaryDir dir;
	const QString path = dir.filePath(QStringLiteral("force.json"));
	for (const orb::test::Hostile kind : orb::test::allHostile()) {
		SCOPED_TRACE(orb::test::hostileName(kind));
		ASSERT_TRUE(orb::test::makeHostile(kind, path, R"({"faces": [6]})"));
		const orb::test::FifoRescue rescue(path);
		orb::ReadStatus status = orb::ReadStatus::Read;
		EXPECT_TRUE(orb::takeRequestFile(path, &status).isEmpty());
		EXPECT_FALSE(rescue.blocked());
		EXPECT_TRUE(orb::isRefusal(status));
		EXPECT_TRUE(QFileInfo(path).exists() || QFileInfo(path).isSymLink());
	}
}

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
