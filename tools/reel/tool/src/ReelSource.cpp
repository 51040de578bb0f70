#include "ReelSource.h"

#include "ReelAccess.h"
#include "ReelHost.h"
#include "ReelIdentity.h"

#include "orb/SourceTexture.h"
#include "orb/ToolSources.h"

#include <obs-module.h>

#include <algorithm>

namespace reel {

namespace {

// The one texture all of this tool's sources draw.
orb::SourceTexture sharedTexture;

const char *reel_get_name(void *)
{
	return obs_module_text("Reel.Source");
}

void *reel_create(obs_data_t *settings, obs_source_t *)
{
	return orb::shareSourceTexture(sharedTexture, settings);
}

uint32_t reel_get_width(void *)
{
	const ReelHost *host = reelHost();
	return host ? static_cast<uint32_t>(std::max(host->frameSize().width(), 0)) : 0;
}

uint32_t reel_get_height(void *)
{
	const ReelHost *host = reelHost();
	return host ? static_cast<uint32_t>(std::max(host->frameSize().height(), 0)) : 0;
}

void reel_video_render(void *data, gs_effect_t *)
{
	const ReelHost *host = reelHost();
	if (!host || !data) {
		return;
	}
	auto &s = *static_cast<orb::SourceTexture *>(data);

	orb::PublishedFrame frame;
	if (host->takeFrame(s.shownSerial, frame)) {
		// An idle frame hides the source; the copy keeps its pixels alive even
		// if the worker publishes meanwhile.
		orb::showTakenFrame(s, frame.image, frame.box, frame.serial, frame.shown);
	}
	orb::drawSourceTexture(s, host->frameSize());
}

} // namespace

void reel_tick(void *param, float)
{
	if (auto *host = static_cast<ReelHost *>(param)) {
		host->tick();
	}
}

obs_source_info reelSourceInfo()
{
	obs_source_info info = {};
	info.id = kSourceId;
	info.type = OBS_SOURCE_TYPE_INPUT;
	info.output_flags = OBS_SOURCE_VIDEO;
	// Our own id string as type data marks the sources made through this
	// registration, the only ones that can draw (orb::sourceCanDraw).
	info.type_data = const_cast<char *>(kSourceId);
	info.get_name = reel_get_name;
	info.create = reel_create;
	info.destroy = orb::destroySourceTexture;
	info.get_width = reel_get_width;
	info.get_height = reel_get_height;
	info.video_render = reel_video_render;
	return info;
}

} // namespace reel
