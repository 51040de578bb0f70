/*
 * Renders a callback's drawing into an off-screen texture and copies the pixels to ordinary
 * memory, through a staging surface because the render target itself cannot be mapped for reading.
 * If the render or the map fails, the red fill made at the start is what the caller gets.
 */
#include "orb/test/DrawnImage.h"

#include <cstring>

namespace orb::test {

QImage drawnImage(QSize size, const vec4 &background, const std::function<void()> &draw)
{
	QImage out(size, QImage::Format_ARGB32_Premultiplied);
	out.fill(Qt::red);
	gs_texrender_t *target = gs_texrender_create(GS_BGRA, GS_ZS_NONE);
	gs_stagesurf_t *stage = gs_stagesurface_create(static_cast<uint32_t>(size.width()),
						       static_cast<uint32_t>(size.height()), GS_BGRA);
	if (gs_texrender_begin(target, static_cast<uint32_t>(size.width()), static_cast<uint32_t>(size.height()))) {
		gs_clear(GS_CLEAR_COLOR, &background, 0.0f, 0);
		gs_ortho(0.0f, static_cast<float>(size.width()), 0.0f, static_cast<float>(size.height()), -100.0f,
			 100.0f);
		draw();
		gs_texrender_end(target);
		gs_stage_texture(stage, gs_texrender_get_texture(target));
		uint8_t *data = nullptr;
		uint32_t linesize = 0;
		if (gs_stagesurface_map(stage, &data, &linesize)) {
			// Copied row by row because linesize may be larger than width times 4: a row of 3
			// pixels holds 12 bytes, but the next may start further on.
			for (int y = 0; y < size.height(); ++y) {
				std::memcpy(out.scanLine(y), data + static_cast<size_t>(y) * linesize,
					    static_cast<size_t>(size.width()) * 4);
			}
			gs_stagesurface_unmap(stage);
		}
	}
	gs_stagesurface_destroy(stage);
	gs_texrender_destroy(target);
	return out;
}

} // namespace orb::test
