// The module's one renderer host and the functions through which the panel
// and the source reach it. Every function does nothing when no host exists.
#pragma once

#include <QByteArray>
#include <QJsonObject>

#include <cstdint>
#include <memory>

namespace reel {

class ReelHost;

// The installed host, or null. Written only at module load and unload, on the
// UI thread, while no tick callback can see it.
ReelHost *reelHost();
// Installs host; a host already installed is torn down first.
void installReelHost(std::unique_ptr<ReelHost> host);
// Takes the host out (leaving null) for the caller to tear down.
std::unique_ptr<ReelHost> takeReelHost();

// The code of LookHost::load when the module could not load its look, else
// 0. Written only at module load, on the UI thread.
std::uint32_t lookLoadFailure();
void setLookLoadFailure(std::uint32_t code);

// A copy of the look's state text; empty without a host.
QByteArray reelStateJson();
// Configures the look with patch and persists the remembered keys.
void saveReelSettings(const QJsonObject &patch);
// Runs a look command; forced > 0 asks for that winner of a stop.
void performReelAction(const char *name, int forced);

} // namespace reel
