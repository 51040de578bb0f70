/*
 * Ties the dock to the OBS module's life. load reads the settings, loads the tools and hands the
 * widget to the front end; events then start the self-test or trigger shutdown, which runs once
 * whether exit or unload comes first.
 */
#include "DockModule.h"

#include "DockConfig.h"
#include "SelfTest.h"

#include <obs-module.h>

namespace dock {

namespace {

constexpr const char *kBuild = "2026-11-29a";

} // namespace

DockFrontEnd obsFrontEnd(obs_frontend_event_cb callback)
{
	// The title is looked up when the dock is added, not when this is built.
	return DockFrontEnd{[](DockWidget *widget) {
				    return obs_frontend_add_dock_by_id("orbelin_main", obs_module_text("Dock.Title"),
								       widget);
			    },
			    [callback] { obs_frontend_add_event_callback(callback, nullptr); }};
}

DockModule::DockModule(DockFrontEnd frontEnd) : frontEnd(std::move(frontEnd)) {}

bool DockModule::load()
{
	DockConfig config = readConfig();
	registry = std::make_unique<ToolRegistry>();
	const QList<ToolEntry> tools = loadTools(*registry, config.entries);
	// Ours until the front end takes it.
	auto widget = std::make_unique<DockWidget>(registry.get(), std::move(config), tools);
	if (!frontEnd.addDock(widget.get())) {
		blog(LOG_WARNING, "[orbelin] ドックを登録できませんでした");
		return false;
	}
	// Ownership passes here; on the refusal above the widget is destroyed with its unique_ptr.
	dock = widget.release();
	frontEnd.watchEvents();
	blog(LOG_INFO, "[orbelin] 読みこみました（build %s）", kBuild);
	return true;
}

void DockModule::unload()
{
	// Panels are destroyed through the tools' api, so before the registry goes.
	shutdownModule();
	registry.reset();
}

void DockModule::onFrontendEvent(enum obs_frontend_event event)
{
	if (event == OBS_FRONTEND_EVENT_EXIT) {
		shutdownModule();
	} else if (event == OBS_FRONTEND_EVENT_FINISHED_LOADING && !shutDown && !selfTestStarted && dock) {
		// Set first: the channel is tried once per module lifetime, whatever the outcome.
		selfTestStarted = true;
		selfTestTimer = startSelfTest(dock);
	}
}

void DockModule::shutdownModule()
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

} // namespace dock
