// Starting pieces of libobs in a test process.
#pragma once

#include <obs.h>

#include <QString>

#include <cstdint>

namespace orb::test {

// For tests that need an X display (libobs does on X11): false, after one
// line on stderr naming the test, when DISPLAY is unset. Checked first, so
// that nothing starts that would fall over at tear-down.
bool displayAvailable(const char *testName);

// Opens the X display (libX11 loaded at run time, the display kept for the
// process) and hands it to libobs, which needs it on X11. False without one.
bool useX11Display();
// Closes the display of useX11Display, after obs_shutdown.
void closeX11Display();

// Resets OBS video to a width x height canvas on OpenGL at 30 fps.
bool resetObsVideo(std::uint32_t width, std::uint32_t height, video_format format);

// obs_open_module on file with its data folder, then obs_init_module.
bool openModule(const QString &file, const QString &data, obs_module_t **module);

} // namespace orb::test
