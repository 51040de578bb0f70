// The shared clock and the one-shot request file.
#include "orb/ToolCommon.h"
#include "orb/test/HostileFiles.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>

#include <atomic>
#include <thread>
#include <vector>

// Checks that nowSeconds never runs backwards between threads and that takeRequestFile hands out a
// request once, removing the file, while a refused file yields nothing and stays in place.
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
				// Loaded before the clock is read; in the other order a later reading from another
				// thread would look like a step back.
				const double seen = latest.load();
				const double now = orb::nowSeconds();
				if (now < seen) {
					backwards.fetch_add(1);
				}
				double expected = seen;
				// Raises latest to the maximum. A failed exchange reloads expected: with now 1.2
				// and another thread's 1.3 already stored, expected becomes 1.3 and the loop ends.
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
		// Starts as Read, which is no refusal, so the check below proves that the call set it.
		orb::ReadStatus status = orb::ReadStatus::Read;
		EXPECT_TRUE(orb::takeRequestFile(path, &status).isEmpty());
		EXPECT_FALSE(rescue.blocked());
		EXPECT_TRUE(orb::isRefusal(status));
		// exists() follows links and is false for a dangling one, so the link itself is tested
		// too.
		EXPECT_TRUE(QFileInfo(path).exists() || QFileInfo(path).isSymLink());
	}
}
