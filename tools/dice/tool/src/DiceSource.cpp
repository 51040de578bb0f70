#include "DiceSource.h"

#include "DiceAccess.h"
#include "DiceHost.h"
#include "DiceIdentity.h"

#include "orb/SourceTexture.h"
#include "orb/ToolSources.h"

namespace dice {

namespace {

// The one texture all of this tool's sources draw.
orb::SourceTexture sharedTexture;

const char *dice_source_get_name(void *)
{
	return obs_module_text(kSourceNameKey);
}

void *dice_source_create(obs_data_t *settings, obs_source_t *)
{
	return orb::shareSourceTexture(sharedTexture, settings);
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

void dice_source_video_render(void *data, gs_effect_t *)
{
	DiceHost *host = diceHost();
	if (!host || !data) {
		return;
	}
	auto &s = *static_cast<orb::SourceTexture *>(data);

	orb::PublishedFrame frame;
	if (host->takeFrame(s.shownSerial, frame)) {
		// An invisible frame hides the source and draws nothing this time.
		orb::showTakenFrame(s, frame.image, frame.box, frame.serial, frame.shown);
	}
	orb::drawSourceTexture(s, canvasSize());
}

} // namespace

obs_source_info diceSourceInfo()
{
	obs_source_info info = {};
	info.id = kSourceId;
	info.type = OBS_SOURCE_TYPE_INPUT;
	info.output_flags = OBS_SOURCE_VIDEO;
	// Our own id string as type data marks the sources made through this
	// registration, the only ones that can draw (orb::sourceCanDraw).
	info.type_data = const_cast<char *>(kSourceId);
	info.get_name = dice_source_get_name;
	info.create = dice_source_create;
	info.destroy = orb::destroySourceTexture;
	info.get_width = dice_source_get_width;
	info.get_height = dice_source_get_height;
	info.video_tick = dice_source_video_tick;
	info.video_render = dice_source_video_render;
	return info;
}

} // namespace dice
