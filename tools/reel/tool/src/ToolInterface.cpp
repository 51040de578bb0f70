#include "ToolInterface.h"

#include "Panel.h"

#include "orb/ToolPanelEntry.h"

namespace reel {

QWidget *createPanel(const orb_tool_context *ctx, QWidget *parent)
{
	// The settings folder was derived at module load; the context adds nothing.
	return orb::toolContextUsable(ctx) ? newPanel(parent) : nullptr;
}

} // namespace reel

namespace {

const orb_tool_api kToolApi = {ORB_TOOL_API_VERSION, 0, reel::createPanel, orb::destroyToolPanel};

} // namespace

extern "C" const orb_tool_api *orb_tool_get_api(void)
{
	return &kToolApi;
}
