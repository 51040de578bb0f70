// Reading back what a draw puts on the graphics card, for the tests that hold
// drawn pixels to a reference and for the end-to-end test's helper module.
#pragma once

#include <obs.h>

#include <QImage>
#include <QSize>

#include <functional>

namespace orb::test {

// Inside the graphics context: a texture of the given size cleared to
// background, draw run over it with a pixel-sized orthographic projection,
// and the result read back as BGRA bytes (premultiplied ARGB32 on this side).
// Red everywhere when it could not be read back.
QImage drawnImage(QSize size, const vec4 &background, const std::function<void()> &draw);

} // namespace orb::test
