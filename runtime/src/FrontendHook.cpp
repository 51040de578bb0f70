#include "orb/FrontendHook.h"

namespace orb {

FrontendHook::FrontendHook(obs_frontend_event_cb forward) : forward(forward) {}

void FrontendHook::add()
{
	if (state != State::Off) {
		return;
	}
	obs_frontend_add_event_callback(dispatch, this);
	state = State::Asked;
}

void FrontendHook::remove()
{
	// A hook the front end never called is held by none: OBS unloads modules
	// only after its front end is gone, or there never was one.
	if (state == State::Held) {
		obs_frontend_remove_event_callback(dispatch, this);
	}
	state = State::Off;
}

void FrontendHook::onEvent(enum obs_frontend_event event)
{
	if (state == State::Off) {
		return;
	}
	state = State::Held;
	forward(event, nullptr);
	// The last moment the front end still has its callbacks. It walks them from
	// the last one down, so one may take itself out while it is called.
	if (event == OBS_FRONTEND_EVENT_EXIT && state == State::Held) {
		obs_frontend_remove_event_callback(dispatch, this);
		state = State::Off;
	}
}

void FrontendHook::dispatch(enum obs_frontend_event event, void *data)
{
	static_cast<FrontendHook *>(data)->onEvent(event);
}

} // namespace orb
