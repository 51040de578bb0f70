// The dock host module's OBS entries; the lifetime itself is DockModule's.
#include "DockModule.h"

#include <obs-frontend-api.h>
#include <obs-module.h>

OBS_DECLARE_MODULE()
OBS_MODULE_USE_DEFAULT_LOCALE("orbelin", "en-US")

namespace {

void onFrontendEvent(enum obs_frontend_event event, void *data);

// Module-wide state, touched on the UI thread only.
dock::DockModule dockModule(dock::obsFrontEnd(onFrontendEvent));

void onFrontendEvent(enum obs_frontend_event event, void *)
{
	dockModule.onFrontendEvent(event);
}

} // namespace

bool obs_module_load(void)
{
	return dockModule.load();
}

void obs_module_unload(void)
{
	dockModule.unload();
}
