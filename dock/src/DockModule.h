// The dock module's lifetime: load, the front-end events that start the
// self-test channel and shut the dock down, and unload.
#pragma once

#include "DockWidget.h"
#include "ToolRegistry.h"

#include <obs-frontend-api.h>

#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

namespace dock {

// The two calls into the OBS front end, replaceable in tests.
struct DockFrontEnd {
	// Registers the dock; true when the front end accepted it (and owns it).
	std::function<bool(DockWidget *)> addDock;
	// Registers the module's front-end event callback.
	std::function<void()> watchEvents;
};

// The real front end: the dock "orbelin_main" titled by "Dock.Title".
DockFrontEnd obsFrontEnd(obs_frontend_event_cb callback);

class DockModule {
public:
	explicit DockModule(DockFrontEnd frontEnd);

	bool load();
	void unload();
	void onFrontendEvent(enum obs_frontend_event event);
	void shutdownModule();

private:
	DockFrontEnd frontEnd;
	std::unique_ptr<ToolRegistry> registry;
	QPointer<DockWidget> dock;      // owned by the front end once added
	QPointer<QTimer> selfTestTimer; // a child of the dock
	bool selfTestStarted = false;
	bool shutDown = false;
};

} // namespace dock
