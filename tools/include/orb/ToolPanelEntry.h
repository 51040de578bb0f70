// What the panel entries behind orb_tool_get_api share in every tool module:
// the context check of create_panel, destroy_panel itself, and the mark of a
// panel whose tool runs without its look.
#pragma once

#include "orb/tool_api.h"

#include <QWidget>

#include <cstdint>

namespace orb {

// Dynamic property that a panel carries as true when its tool could not load
// its look: the panel shows why in place of its controls, and the dock marks
// the row as failed to load.
inline constexpr char kPanelLookFailed[] = "orbLookFailed";

// True for a context create_panel may build a panel for: present, a version
// of 2 or more read as unsigned 32 bits (so one with the sign bit set passes),
// and a settings folder. The tools derive that folder themselves at module
// load, so its text and tool_dir are not read.
inline bool toolContextUsable(const orb_tool_context *ctx)
{
	return ctx && static_cast<std::uint32_t>(ctx->version) >= 2u && ctx->config_dir;
}

// destroy_panel of every tool: deletes a panel made by create_panel through
// its virtual destructor; null is ignored.
inline void destroyToolPanel(QWidget *panel)
{
	delete panel;
}

} // namespace orb
