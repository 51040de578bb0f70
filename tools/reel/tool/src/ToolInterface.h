// The tool interface entries of the reel tool module.
#pragma once

#include "orb/tool_api.h"

namespace reel {

// Null for a missing context, a context version below 2 (read unsigned) or a
// missing settings folder; otherwise a new panel under parent, with or
// without a renderer host.
QWidget *createPanel(const orb_tool_context *ctx, QWidget *parent);

} // namespace reel
