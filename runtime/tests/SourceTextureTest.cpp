// The shared source texture record and the source-release guard against a
// real libobs with real graphics.
#include "orb/SourceTexture.h"

#include <obs.h>
#include <util/bmem.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

// Checks the life of a texture record that several sources can share, from the first user to the
// last. Each share adds a user and returns the record as the source's data pointer; each destroy
// takes one away, and the last one frees the textures and resets what was shown. The whole-frame
// setting instead gives a source a record of its own.
TEST(SourceTexture, StartsEmptyAndCountsItsSources)
{
	orb::SourceTexture record;
	EXPECT_EQ(record.texture, nullptr);
	EXPECT_EQ(record.spare, nullptr);
	EXPECT_EQ(record.size, QSize(-1, -1));
	EXPECT_TRUE(record.area.isNull());
	EXPECT_EQ(record.shownSerial, 0u);
	EXPECT_FALSE(record.visible);

	EXPECT_EQ(orb::shareSourceTexture(record, nullptr), &record);
	EXPECT_EQ(orb::shareSourceTexture(record, nullptr), &record);
	EXPECT_EQ(record.users.load(), 2);
	orb::destroySourceTexture(&record);
	orb::destroySourceTexture(&record);
	EXPECT_EQ(record.users.load(), 0);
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
	// Without this wait the destroy could run before the other thread holds the context, and the
	// test would prove nothing.
	entered.get_future().wait();

	orb::SourceTexture record;
	void *data = orb::shareSourceTexture(record, nullptr);
	auto destroyed = std::async(std::launch::async, [data] { orb::destroySourceTexture(data); });
	// EXPECT and not ASSERT: an early return would destroy a thread that is still joinable, which
	// ends the program.
	EXPECT_EQ(destroyed.wait_for(std::chrono::seconds(2)), std::future_status::ready);

	release = true;
	holder.join();
	destroyed.wait();
}

TEST(SourceTexture, OnlyTheLastSourceFreesTheTextureAndForgetsTheFrame)
{
	orb::SourceTexture record;
	void *first = orb::shareSourceTexture(record, nullptr);
	void *second = orb::shareSourceTexture(record, nullptr);
	// libobs creates textures only inside the graphics context.
	obs_enter_graphics();
	record.texture = gs_texture_create(16, 16, GS_BGRA, 1, nullptr, GS_DYNAMIC);
	record.spare = gs_texture_create(16, 16, GS_BGRA, 1, nullptr, GS_DYNAMIC);
	obs_leave_graphics();
	ASSERT_NE(record.texture, nullptr);
	record.size = QSize(64, 64);
	record.area = QRect(8, 8, 16, 16);
	record.shownSerial = 5;
	record.visible = true;

	orb::destroySourceTexture(first);
	EXPECT_NE(record.texture, nullptr) << "another source still draws it";
	EXPECT_EQ(record.shownSerial, 5u);

	// Counts live libobs allocations, taken after the first destroy so that the drop belongs to
	// the last one.
	const long before = bnum_allocs();
	orb::destroySourceTexture(second);
	EXPECT_LT(bnum_allocs(), before);
	EXPECT_EQ(record.texture, nullptr);
	EXPECT_EQ(record.spare, nullptr);
	// A source made later takes the newest frame again.
	EXPECT_EQ(record.shownSerial, 0u);
	EXPECT_FALSE(record.visible);
}

TEST(SourceTexture, TheWholeFrameSettingGivesASourceItsOwnRecord)
{
	orb::SourceTexture shared;
	obs_data_t *settings = obs_data_create();
	obs_data_set_bool(settings, orb::wholeFrameSetting, true);
	auto *own = static_cast<orb::SourceTexture *>(orb::shareSourceTexture(shared, settings));
	obs_data_release(settings);
	ASSERT_NE(own, nullptr);
	EXPECT_NE(own, &shared);
	EXPECT_TRUE(own->wholeFrame);
	// The shared record gains no user, so destroying the source's own record leaves it alone.
	EXPECT_EQ(shared.users.load(), 0);

	obs_enter_graphics();
	own->texture = gs_texture_create(16, 16, GS_BGRA, 1, nullptr, GS_DYNAMIC);
	obs_leave_graphics();
	const long before = bnum_allocs();
	// The pointer is not read after this call; the drop in allocations is what shows the release.
	orb::destroySourceTexture(own);
	EXPECT_LT(bnum_allocs(), before);
}

TEST(ReleaseSourceGuard, ReleasesTheHeldReference)
{
	obs_source_t *source = obs_source_create_private("orb_no_such_source", "guarded", nullptr);
	ASSERT_NE(source, nullptr);
	// A weak reference does not keep the source alive, so it yields null once the guard has
	// dropped the only strong one.
	obs_weak_source_t *weak = obs_source_get_weak_source(source);
	{
		auto guard = orb::releaseSourceGuard(source);
		EXPECT_EQ(guard.get(), source);
	}
	EXPECT_EQ(obs_weak_source_get_source(weak), nullptr);
	obs_weak_source_release(weak);

	// A null reference is fine.
	auto empty = orb::releaseSourceGuard(nullptr);
	EXPECT_EQ(empty.get(), nullptr);
}
