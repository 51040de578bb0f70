/*
 * Owns the host pointer and the load-failure code behind the module's accessors. Neither has a
 * lock, so they may change only while no other thread reads them; calls forwarded to the host take
 * its locks.
 */
#include "ReelAccess.h"

#include "ReelHost.h"

#include <utility>

namespace reel {

namespace {

// Torn down at library unload too, should the module unload never run.
std::unique_ptr<ReelHost> g_host;
std::uint32_t g_lookLoadFailure = 0;

} // namespace

ReelHost *reelHost()
{
	return g_host.get();
}

void installReelHost(std::unique_ptr<ReelHost> host)
{
	// The new host is in place before the old one's destructor joins its worker.
	std::unique_ptr<ReelHost> old = std::exchange(g_host, std::move(host));
	old.reset();
}

std::unique_ptr<ReelHost> takeReelHost()
{
	return std::move(g_host);
}

std::uint32_t lookLoadFailure()
{
	return g_lookLoadFailure;
}

void setLookLoadFailure(std::uint32_t code)
{
	g_lookLoadFailure = code;
}

QByteArray reelStateJson()
{
	ReelHost *host = reelHost();
	return host ? host->stateJson() : QByteArray();
}

void saveReelSettings(const QJsonObject &patch)
{
	if (ReelHost *host = reelHost()) {
		host->saveSettings(patch);
	}
}

void performReelAction(const char *name, int forced)
{
	if (ReelHost *host = reelHost()) {
		host->performAction(name, forced);
	}
}

} // namespace reel
