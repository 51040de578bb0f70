/*
 * Gives the module's translated texts as QString and writes tool errors to the OBS log as
 * warnings.
 */
#include "orb/ModuleText.h"

#include <obs-module.h>

namespace orb {

QString moduleText(const char *key)
{
	return QString::fromUtf8(obs_module_text(key));
}

void logToolError(const QString &manifestPath, const QString &message)
{
	blog(LOG_WARNING, "[orbelin] %s: %s", manifestPath.toUtf8().constData(), message.toUtf8().constData());
}

} // namespace orb
