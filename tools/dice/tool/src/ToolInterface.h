// The tool interface entries of the dice tool module.
#pragma once

#include "orb/tool_api.h"

namespace dice {

// Null for a missing context, a context version below 2 (read unsigned) or a
// missing settings folder; otherwise a new panel under parent.
QWidget *createPanel(const orb_tool_context *ctx, QWidget *parent);

} // namespace dice
