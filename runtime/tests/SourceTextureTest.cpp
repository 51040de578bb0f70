// The source texture record and the source-release guard against a real
// libobs with real graphics.
#include "orb/SourceTexture.h"

#include <obs.h>
#include <util/bmem.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

// Checks the lifetime of the record kept for a source: createSourceTexture returns it as a void
// pointer, and destroySourceTexture frees it together with its texture. Textures belong to the
// graphics context, which one thread holds at a time, so it matters when destroy enters it. The
// last test covers the guard that releases a source reference at the end of its scope.
TEST(SourceTexture, StartsEmpty)
{
	auto *record = static_cast<orb::SourceTexture *>(orb::createSourceTexture(nullptr, nullptr));
	ASSERT_NE(record, nullptr);
	EXPECT_EQ(record->texture, nullptr);
	EXPECT_EQ(record->size, QSize(-1, -1));
	EXPECT_EQ(record->shownSerial, 0u);
	EXPECT_FALSE(record->visible);
	orb::destroySourceTexture(record);
}

TEST(SourceTexture, DestroyWithoutTextureStaysOutOfTheGraphicsContext)
{
	// Another thread holds the graphics context; a destroy that tried to
	// enter it would wait for that thread.
	std::promise<void> entered;
	std::atomic<bool> release{false};
	std::thread holder([&] {
		obs_enter_graphics();
		entered.set_value();
		while (!release.load()) {
			std::this_thread::sleep_for(std::chrono::milliseconds(5));
		}
		obs_leave_graphics();
	});
	// Without this wait, destroy could run before the holder has the context and prove nothing.
	entered.get_future().wait();

	void *record = orb::createSourceTexture(nullptr, nullptr);
	// Runs on its own thread so that a blocked destroy shows as a timeout instead of hanging the
	// test.
	auto destroyed = std::async(std::launch::async, [record] { orb::destroySourceTexture(record); });
	EXPECT_EQ(destroyed.wait_for(std::chrono::seconds(2)), std::future_status::ready);

	// Must come before the join, since the holder loops until it is set.
	release = true;
	holder.join();
	destroyed.wait();
}

TEST(SourceTexture, DestroyFreesTheTexture)
{
	auto *record = static_cast<orb::SourceTexture *>(orb::createSourceTexture(nullptr, nullptr));
	ASSERT_NE(record, nullptr);
	obs_enter_graphics();
	record->texture = gs_texture_create(16, 16, GS_BGRA, 1, nullptr, GS_DYNAMIC);
	obs_leave_graphics();
	ASSERT_NE(record->texture, nullptr);
	record->size = QSize(16, 16);

	const long before = bnum_allocs();
	orb::destroySourceTexture(record);
	EXPECT_LT(bnum_allocs(), before);
}

TEST(ReleaseSourceGuard, ReleasesTheHeldReference)
{
	obs_source_t *source = obs_source_create_private("orb_no_such_source", "guarded", nullptr);
	ASSERT_NE(source, nullptr);
	obs_weak_source_t *weak = obs_source_get_weak_source(source);
	{
		auto guard = orb::releaseSourceGuard(source);
		EXPECT_EQ(guard.get(), source);
	}
	// A weak reference does not keep the source alive, so null here means the guard dropped the
	// last strong one.
	EXPECT_EQ(obs_weak_source_get_source(weak), nullptr);
	obs_weak_source_release(weak);

	// A null reference is fine.
	auto empty = orb::releaseSourceGuard(nullptr);
	EXPECT_EQ(empty.get(), nullptr);
}
