// The reel panel in the dock's tool row: spin, stop, again, clear, the
// remove-winner choice, restore, add to scene, the result and the remaining
// items. It keeps no reel state; every refresh reads the look state through
// the renderer host.
#pragma once

#include <obs-frontend-api.h>
#include <obs.h>

class QWidget;

namespace reel {

// A new reel panel under parent; it becomes the live panel.
QWidget *newPanel(QWidget *parent);

// Panel::refresh on the live panel, if any. The host calls it on the UI thread
// after it released the look lock, since a refresh takes that lock.
void refreshLivePanel();

// Front-end events that can change whether a source can be added queue an
// add-button update on the live panel.
void onFrontendEvent(enum obs_frontend_event event, void *data);

// "source_create", "source_remove" and "source_destroy", with the panel as
// data; any thread.
void onSourceSignal(void *panel, calldata_t *data);

bool isReelSource(obs_source_t *source);
// A reel source exists that can draw (orb::sourceCanDraw).
bool reelSourceExists();
// Adds a reel source to the current scene, centred at half the canvas width
// and 70 % of its height; nothing when a reel source exists.
void addReelToScene();

} // namespace reel
