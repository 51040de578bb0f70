// The dock host module: wires the settings file, the tool registry and the
// dock widget into OBS, and tears them down on the exit event and at unload.
#include "DockConfig.h"
#include "DockWidget.h"
#include "SelfTest.h"
#include "ToolRegistry.h"

#include <obs-frontend-api.h>
#include <obs-module.h>

#include <QPointer>
#include <QTimer>

#include <memory>

OBS_DECLARE_MODULE()
OBS_MODULE_USE_DEFAULT_LOCALE("orbelin", "en-US")

namespace {

constexpr const char *kBuild = "2026-11-29a";

// Module-wide state, touched on the UI thread only.
std::unique_ptr<ToolRegistry> registry;
QPointer<DockWidget> dock;
QPointer<QTimer> selfTestTimer;
bool selfTestStarted = false;
bool shutDown = false;

void shutdownModule()
{
	if (shutDown) {
		return;
	}
	shutDown = true;
	if (selfTestTimer) {
		selfTestTimer->stop();
	}
	if (dock) {
		dock->shutdown();
	}
}

void onFrontendEvent(enum obs_frontend_event event, void *)
{
	if (event == OBS_FRONTEND_EVENT_EXIT) {
		shutdownModule();
	} else if (event == OBS_FRONTEND_EVENT_FINISHED_LOADING) {
		if (!shutDown && !selfTestStarted && dock) {
			selfTestStarted = true;
			selfTestTimer = startSelfTest(dock);
		}
	}
}

} // namespace

bool obs_module_load(void)
{
	DockConfig config = readConfig();
	registry = std::make_unique<ToolRegistry>();
	const QList<ToolEntry> tools = loadTools(*registry, config.entries);
	auto *widget = new DockWidget(registry.get(), std::move(config), tools);
	if (!obs_frontend_add_dock_by_id("orbelin_main", obs_module_text("Dock.Title"), widget)) {
		blog(LOG_WARNING, "[orbelin] ドックを登録できませんでした");
		delete widget;
		return false;
	}
	dock = widget;
	obs_frontend_add_event_callback(onFrontendEvent, nullptr);
	blog(LOG_INFO, "[orbelin] 読みこみました（build %s）", kBuild);
	return true;
}

void obs_module_unload(void)
{
	shutdownModule();
	registry.reset();
}
