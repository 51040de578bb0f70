// Entry of the reel tool module: finds the settings folder through the dock
// module, loads the look beside this module, starts the renderer host and its
// tick, hooks the front end and registers the reel source type.
#include "Panel.h"
#include "ReelAccess.h"
#include "ReelHost.h"
#include "ReelIdentity.h"
#include "ReelSource.h"

#include "orb/FrontendHook.h"
#include "orb/LookHost.h"
#include "orb/ToolLook.h"
#include "orb/ToolSources.h"

#include <obs-frontend-api.h>
#include <obs-module.h>

#include <QString>

#include <memory>
#include <system_error>

OBS_DECLARE_MODULE()
OBS_MODULE_USE_DEFAULT_LOCALE("orb-reel", "en-US")

namespace reel {
namespace {

// Build string shown in the load line; set once, in the tool's CMakeLists.txt.
constexpr char kBuild[] = ORB_REEL_BUILD;

void createReelHost()
{
	const QString configPath = orb::toolConfigPath(kDockModuleName, kToolId);
	if (configPath.isEmpty()) {
		blog(LOG_WARNING, "[orb-reel] ルーレットの設定場所を開けませんでした");
		return;
	}

	std::uint32_t code = orb::LookLoadOk;
	orb::LookHostPtr look =
		orb::loadToolLook(QString::fromUtf8(obs_get_module_binary_path(obs_current_module())), kToolId, code);
	if (!look) {
		blog(LOG_WARNING, "[orb-reel] 見た目の部品を使えませんでした（番号 %d）", static_cast<int>(code));
		setLookLoadFailure(code);
		return;
	}

	std::unique_ptr<ReelHost> host = makeReelHost(std::move(look), configPath);
	try {
		host->start();
	} catch (const std::system_error &) {
		blog(LOG_WARNING, "[orb-reel] 絵を描く作業を始められませんでした");
		return;
	}
	// A host replaced here must not stay behind a tick callback.
	if (ReelHost *old = reelHost()) {
		obs_remove_tick_callback(reel_tick, old);
	}
	// Published only now, so nothing reaches a host whose start is running.
	installReelHost(std::move(host));
	obs_add_tick_callback(reel_tick, reelHost());
	blog(LOG_INFO, "[orb-reel] 読みこみました（build %s）", kBuild);
}

// The panel's front-end events, for the module's lifetime.
orb::FrontendHook frontendHook(onFrontendEvent);

void hookFrontendEvents(bool add)
{
	if (add) {
		frontendHook.add();
	} else {
		frontendHook.remove();
	}
}

} // namespace
} // namespace reel

bool obs_module_load(void)
{
	reel::createReelHost();
	reel::hookFrontendEvents(true);
	const obs_source_info info = reel::reelSourceInfo();
	obs_register_source(&info);
	return true;
}

void obs_module_unload(void)
{
	reel::hookFrontendEvents(false);
	if (reel::ReelHost *host = reel::reelHost()) {
		obs_remove_tick_callback(reel::reel_tick, host);
	}
	// The host's destructor joins the worker and unloads the look last.
	reel::takeReelHost().reset();
}
