// The shared clock.
#include "orb/ToolCommon.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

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
