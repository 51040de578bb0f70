// The module's one renderer host and the accessors through which the panel and
// the source reach it. Every accessor does nothing when no host exists.
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QSize>

#include <cstdint>
#include <memory>

namespace dice {

class DiceHost;

// The installed host, or null. Written only at module load and unload.
DiceHost *diceHost();
// Installs host; a host already installed is destroyed first.
void installDiceHost(std::unique_ptr<DiceHost> host);
// Takes the host out (leaving null) for destruction by the caller.
std::unique_ptr<DiceHost> takeDiceHost();

// The code of LookHost::load when the module could not load its look, else
// 0. Written only at module load, on the UI thread.
std::uint32_t lookLoadFailure();
void setLookLoadFailure(std::uint32_t code);

// The look's state text; empty without a host.
QByteArray diceStateJson();
void saveDiceSettings(const QJsonObject &patch);
void performDiceAction(const QByteArray &name, const QJsonArray &faces);
// A frame request at the canvas size without a video frame time.
void requestDiceFrame();

// The OBS base canvas size; an invalid size when the video info is missing.
QSize canvasSize();

} // namespace dice
