/*
 * Prepares libobs for tests that need real video: it loads libX11 at run time, gives libobs an X
 * display and starts the video output. The library and display handles are shared by the whole
 * process, so useX11Display must succeed before resetObsVideo, and closeX11Display drops only the
 * display.
 */
#include "orb/test/ObsStart.h"

#include <obs-module.h>
#include <obs-nix-platform.h>

#include <QtGlobal>

#include <cstdio>

#include <dlfcn.h>

namespace orb::test {

namespace {

void *x11Library = nullptr;
void *x11Display = nullptr;

template<typename Fn>
Fn x11Function(const char *name)
{
	return x11Library ? reinterpret_cast<Fn>(dlsym(x11Library, name)) : nullptr;
}

} // namespace

bool displayAvailable(const char *testName)
{
	if (qEnvironmentVariableIsEmpty("DISPLAY")) {
		std::fprintf(stderr, "%s needs an X display, but DISPLAY is not set\n", testName);
		return false;
	}
	return true;
}

bool useX11Display()
{
	// A display already open is reused; after a failure the library handle stays, so another call
	// only retries the display.
	if (!x11Display) {
		if (!x11Library) {
			x11Library = dlopen("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
		}
		auto openDisplay = x11Function<void *(*)(const char *)>("XOpenDisplay");
		x11Display = openDisplay ? openDisplay(nullptr) : nullptr;
		if (!x11Display) {
			return false;
		}
	}
	obs_set_nix_platform(OBS_NIX_PLATFORM_X11_EGL);
	obs_set_nix_platform_display(x11Display);
	return true;
}

void closeX11Display()
{
	auto closeDisplay = x11Function<int (*)(void *)>("XCloseDisplay");
	if (x11Display && closeDisplay) {
		closeDisplay(x11Display);
	}
	// Cleared so that a second close does nothing and a later useX11Display opens a new display.
	x11Display = nullptr;
}

bool resetObsVideo(std::uint32_t width, std::uint32_t height, video_format format)
{
	obs_video_info ovi = {};
	ovi.graphics_module = "libobs-opengl";
	ovi.fps_num = 30;
	ovi.fps_den = 1;
	ovi.base_width = ovi.output_width = width;
	ovi.base_height = ovi.output_height = height;
	ovi.output_format = format;
	ovi.colorspace = VIDEO_CS_DEFAULT;
	ovi.range = VIDEO_RANGE_DEFAULT;
	ovi.scale_type = OBS_SCALE_BICUBIC;
	ovi.gpu_conversion = true;
	return obs_reset_video(&ovi) == OBS_VIDEO_SUCCESS;
}

bool openModule(const QString &file, const QString &data, obs_module_t **module)
{
	const QByteArray f = file.toUtf8();
	const QByteArray d = data.toUtf8();
	// The module is initialised only after a successful open, since *module is not usable before
	// that.
	return obs_open_module(module, f.constData(), d.constData()) == MODULE_SUCCESS && obs_init_module(*module);
}

} // namespace orb::test
