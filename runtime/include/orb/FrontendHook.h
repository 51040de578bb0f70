// A tool module's front-end event callback: added at module load, removed
// once, and only while the front end still holds it.
#pragma once

#include <obs-frontend-api.h>

namespace orb {

// OBS drops every front-end callback right after its exit event, before it
// unloads the modules, and logs an error for each front-end call made after
// that (as for every call in a process without a front end). So the callback
// takes itself out on the exit event, and the unload removes it only while
// the front end is known to hold it: it has delivered an event, not the exit.
// UI thread only, like the front end's events and the module's load and unload.
class FrontendHook {
public:
	// forward gets every event, with a null data pointer.
	explicit FrontendHook(obs_frontend_event_cb forward);
	FrontendHook(const FrontendHook &) = delete;
	FrontendHook &operator=(const FrontendHook &) = delete;

	// Module load: asks the front end for its events; once.
	void add();
	// Module unload.
	void remove();
	// One event from the front end: forwarded, and the exit ends the hook.
	void onEvent(enum obs_frontend_event event);

private:
	static void dispatch(enum obs_frontend_event event, void *data);

	enum class State {
		Off,   // not added, or removed
		Asked, // added; no front end has called it yet
		Held,  // the front end calls it
	};
	obs_frontend_event_cb forward;
	State state = State::Off;
};

} // namespace orb
