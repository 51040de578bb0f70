/*
 * Keeps the single DiceHost in one owning slot and forwards calls to it. installDiceHost fills the
 * slot and takeDiceHost empties it; the forwarding functions look the host up on each call and
 * hold no pointer between calls.
 */
#include "DiceAccess.h"

#include "DiceHost.h"

#include <obs.h>

#include <optional>
#include <utility>

namespace dice {

namespace {

// Destroyed at library unload too, if unload never ran.
std::unique_ptr<DiceHost> g_host;
std::uint32_t g_lookLoadFailure = 0;

} // namespace

DiceHost *diceHost()
{
	return g_host.get();
}

void installDiceHost(std::unique_ptr<DiceHost> host)
{
	g_host = std::move(host);
}

std::unique_ptr<DiceHost> takeDiceHost()
{
	// Moving leaves g_host null, so diceHost() already returns null while the caller destroys the
	// host.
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

QByteArray diceStateJson()
{
	DiceHost *host = diceHost();
	return host ? host->stateJson() : QByteArray();
}

void saveDiceSettings(const QJsonObject &patch)
{
	if (DiceHost *host = diceHost()) {
		host->saveSettings(patch);
	}
}

void performDiceAction(const QByteArray &name, const QJsonArray &faces)
{
	if (DiceHost *host = diceHost()) {
		host->performAction(name, faces);
	}
}

void requestDiceFrame()
{
	if (DiceHost *host = diceHost()) {
		host->requestFrame(canvasSize(), std::nullopt);
	}
}

QSize canvasSize()
{
	obs_video_info info = {};
	if (!obs_get_video_info(&info)) {
		// A default QSize counts as empty, so DiceHost::requestFrame ignores a request made with
		// it.
		return QSize();
	}
	return QSize(static_cast<int>(info.base_width), static_cast<int>(info.base_height));
}

} // namespace dice
