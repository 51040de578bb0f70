#include "DiceSource.h"

#include "DiceAccess.h"
#include "DiceHost.h"
#include "DiceIdentity.h"

#include "orb/SourceTexture.h"

#include <optional>

namespace dice {

namespace {

const char *dice_source_get_name(void *)
{
	return obs_module_text(kSourceNameKey);
}

uint32_t dice_source_get_width(void *)
{
	const QSize size = canvasSize();
	return size.isEmpty() ? 0 : static_cast<uint32_t>(size.width());
}

uint32_t dice_source_get_height(void *)
{
	const QSize size = canvasSize();
	return size.isEmpty() ? 0 : static_cast<uint32_t>(size.height());
}

void dice_source_video_tick(void *, float)
{
	if (DiceHost *host = diceHost()) {
		host->requestFrame(canvasSize(), obs_get_video_frame_time());
	}
}

// Uploads a newly taken visible frame; the texture is reused while the size stays.
void uploadFrame(orb::SourceTexture &s, const PublishedFrame &frame)
{
	const QSize size = frame.image.size();
	if (s.texture && s.size != size) {
		gs_texture_destroy(s.texture);
		s.texture = nullptr;
	}
	if (!s.texture) {
		s.texture = gs_texture_create(static_cast<uint32_t>(size.width()), static_cast<uint32_t>(size.height()),
					      GS_BGRA, 1, nullptr, GS_DYNAMIC);
		// shownSerial stays old, so the next render tries again.
		if (!s.texture) {
			return;
		}
	}
	// Premultiplied ARGB32 rows are the texture's BGRA bytes.
	gs_texture_set_image(s.texture, frame.image.constBits(), static_cast<uint32_t>(frame.image.bytesPerLine()),
			     false);
	s.size = size;
	s.shownSerial = frame.serial;
	s.visible = true;
}

void dice_source_video_render(void *data, gs_effect_t *)
{
	DiceHost *host = diceHost();
	if (!host || !data) {
		return;
	}
	auto &s = *static_cast<orb::SourceTexture *>(data);

	PublishedFrame frame;
	if (host->takeFrame(s.shownSerial, frame)) {
		if (!frame.visible) {
			s.visible = false;
			s.shownSerial = frame.serial;
			return;
		}
		uploadFrame(s, frame);
	}

	if (!s.visible || !s.texture || canvasSize() != s.size) {
		return;
	}
	gs_blend_state_push();
	gs_blend_function(GS_BLEND_ONE, GS_BLEND_INVSRCALPHA);
	obs_source_draw(s.texture, 0, 0, static_cast<uint32_t>(s.size.width()), static_cast<uint32_t>(s.size.height()),
			false);
	gs_blend_state_pop();
}

} // namespace

obs_source_info diceSourceInfo()
{
	obs_source_info info = {};
	info.id = kSourceId;
	info.type = OBS_SOURCE_TYPE_INPUT;
	info.output_flags = OBS_SOURCE_VIDEO;
	info.get_name = dice_source_get_name;
	info.create = orb::createSourceTexture;
	info.destroy = orb::destroySourceTexture;
	info.get_width = dice_source_get_width;
	info.get_height = dice_source_get_height;
	info.video_tick = dice_source_video_tick;
	info.video_render = dice_source_video_render;
	return info;
}

} // namespace dice
