// Loading the look plug-in that a tool module ships beside its own file.
#pragma once

#include "orb/LookHost.h"

#include <QString>

#include <cstdint>

namespace orb {

// Loads "<toolId>-look.<suffix>" from the folder of moduleFile, with that
// folder's absolute path as the look's base folder. code receives the result
// of LookHost::load; on any code but LookLoadOk the half-loaded look is
// unloaded and null is returned, so the caller only logs.
LookHostPtr loadToolLook(const QString &moduleFile, const char *toolId, std::uint32_t &code);

} // namespace orb
