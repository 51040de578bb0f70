// The source texture record and the source-release guard against a real
// libobs with real graphics.
#include "orb/SourceTexture.h"

#include <obs-nix-platform.h>
#include <obs.h>
#include <util/bmem.h>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

class ObsGraphics : public ::testing::Environment {
public:
	void SetUp() override
	{
		display = XOpenDisplay(nullptr);
		ASSERT_NE(display, nullptr) << "needs a display";
		obs_set_nix_platform(OBS_NIX_PLATFORM_X11_EGL);
		obs_set_nix_platform_display(display);
		ASSERT_TRUE(config.isValid());
		ASSERT_TRUE(obs_startup("en-US", config.path().toUtf8().constData(), nullptr));
		obs_video_info ovi = {};
		ovi.graphics_module = "libobs-opengl";
		ovi.fps_num = 30;
		ovi.fps_den = 1;
		ovi.base_width = ovi.output_width = 64;
		ovi.base_height = ovi.output_height = 64;
		ovi.output_format = VIDEO_FORMAT_BGRA;
		ovi.gpu_conversion = true;
		ovi.colorspace = VIDEO_CS_DEFAULT;
		ovi.range = VIDEO_RANGE_DEFAULT;
		ovi.scale_type = OBS_SCALE_BICUBIC;
		ASSERT_EQ(obs_reset_video(&ovi), OBS_VIDEO_SUCCESS);
	}

	void TearDown() override
	{
		obs_shutdown();
		if (display) {
			XCloseDisplay(display);
		}
	}

private:
	Display *display = nullptr;
	QTemporaryDir config;
};

} // namespace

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
	entered.get_future().wait();

	void *record = orb::createSourceTexture(nullptr, nullptr);
	auto destroyed = std::async(std::launch::async, [record] { orb::destroySourceTexture(record); });
	EXPECT_EQ(destroyed.wait_for(std::chrono::seconds(2)), std::future_status::ready);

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
	EXPECT_EQ(obs_weak_source_get_source(weak), nullptr);
	obs_weak_source_release(weak);

	// A null reference is fine.
	auto empty = orb::releaseSourceGuard(nullptr);
	EXPECT_EQ(empty.get(), nullptr);
}

int main(int argc, char **argv)
{
	::testing::InitGoogleTest(&argc, argv);
	::testing::AddGlobalTestEnvironment(new ObsGraphics());
	return RUN_ALL_TESTS();
}
