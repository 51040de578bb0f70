// Locale text of the calling OBS module, and the dock's tool-error log line.
// Linked into the dock and both tool modules; each module's own
// obs_module_text (from its locale declaration) answers the lookup.
#pragma once

#include <QString>

namespace orb {

// The text of a locale key in the calling module's locale; a missing text
// shows the key itself.
QString moduleText(const char *key);

// Writes the warning "[orbelin] <manifest path>: <message>".
void logToolError(const QString &manifestPath, const QString &message);

} // namespace orb
