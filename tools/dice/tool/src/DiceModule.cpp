// Entry of the dice tool module: finds the settings folder through the dock
// module, loads the look beside this module, starts the renderer host, hooks
// the front end and registers the dice source type.
#include "DiceAccess.h"
#include "DiceHost.h"
#include "DiceIdentity.h"
#include "DiceSource.h"
#include "Panel.h"

#include "orb/FrontendHook.h"
#include "orb/LookHost.h"
#include "orb/ToolLook.h"
#include "orb/ToolSources.h"

#include <obs-frontend-api.h>
#include <obs-module.h>

#include <QString>

#include <memory>
#include <new>
#include <system_error>

OBS_DECLARE_MODULE()
OBS_MODULE_USE_DEFAULT_LOCALE(ORB_DICE_TOOL_ID, "en-US")

namespace dice {
namespace {

void createDiceHost()
{
	const QString configDir = orb::toolConfigPath(kDockModuleName, kToolId);
	if (configDir.isEmpty()) {
		blog(LOG_WARNING, "[%s] サイコロの設定場所を開けませんでした", kToolId);
		return;
	}

	std::uint32_t code = orb::LookLoadOk;
	orb::LookHostPtr look =
		orb::loadToolLook(QString::fromUtf8(obs_get_module_binary_path(obs_current_module())), kToolId, code);
	if (!look) {
		blog(LOG_WARNING, "[%s] 見た目の部品を使えませんでした（番号 %d）", kToolId, static_cast<int>(code));
		setLookLoadFailure(code);
		return;
	}

	auto host = std::make_unique<DiceHost>(std::move(look), configDir);
	try {
		host->start();
	} catch (const std::system_error &) {
		blog(LOG_WARNING, "[%s] 絵を描く作業を始められませんでした", kToolId);
		return;
	}
	// Installed only now, so nothing reaches a host whose start is running.
	installDiceHost(std::move(host));
}

// The panel's front-end events, for the module's lifetime.
orb::FrontendHook frontendHook(onFrontendEvent);

void hookFrontendEvents(bool hook)
{
	if (hook) {
		frontendHook.add();
	} else {
		frontendHook.remove();
	}
}

} // namespace
} // namespace dice

bool obs_module_load(void)
{
	blog(LOG_INFO, "[%s] 読みこみました（build %s）", dice::kToolId, dice::kBuild);
	dice::createDiceHost();
	dice::hookFrontendEvents(true);
	const obs_source_info info = dice::diceSourceInfo();
	obs_register_source_s(&info, sizeof(info));
	return true;
}

void obs_module_unload(void)
{
	dice::hookFrontendEvents(false);
	// The host's destructor joins the render thread and unloads the look last.
	dice::takeDiceHost().reset();
}
