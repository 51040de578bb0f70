#include "ToolInterface.h"

#include "Panel.h"

#include <QWidget>

#include <cstdint>

namespace reel {

QWidget *createPanel(const orb_tool_context *ctx, QWidget *parent)
{
	if (!ctx || static_cast<std::uint32_t>(ctx->version) < 2u || !ctx->config_dir) {
		return nullptr;
	}
	// The settings folder was derived at module load; the context adds nothing.
	return newPanel(parent);
}

void destroyPanel(QWidget *panel)
{
	delete panel;
}

} // namespace reel

namespace {

const orb_tool_api kToolApi = {ORB_TOOL_API_VERSION, 0, reel::createPanel, reel::destroyPanel};

} // namespace

extern "C" const orb_tool_api *orb_tool_get_api(void)
{
	return &kToolApi;
}
