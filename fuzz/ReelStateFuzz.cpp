// The reel tool's state.json on arbitrary content, read the way the renderer
// host reads it at start and handed to the real reel look, which then spins,
// stops and paints.
#include "ToolHarness.h"

#include "Panel.h"
#include "ReelHost.h"
#include "ReelLook.h"
#include "ReelMachine.h"

#include <QJsonArray>

#include <vector>

using namespace orb::fuzz;

namespace reel {

// The host asks the live panel to refresh; this process has none.
void refreshLivePanel() {}

} // namespace reel

namespace {

QString g_config;

void checkState(const QJsonObject &state)
{
	const int total = state.value(QStringLiteral("total")).toInt(-1);
	check(total >= 0, "a total");
	const int result = state.value(QStringLiteral("result")).toInt(-1);
	check(result >= 0 && result <= total, "result within the items");
	// The last winner is history: it may name an item the reel has no more.
	const int last = state.value(QStringLiteral("last_result")).toInt(-1);
	check(last >= 0 && last <= reel::kMaxItems, "last result 0 to 30");
	check(reel::designSizeOf(state).isValid(), "a design size");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
	startApp(AppKind::Gui);
	g_config = scratchDir() + QStringLiteral("/config/orb-reel");
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
	writeFile(g_config + QStringLiteral("/state.json"), bytesOf(data, size));
	QJsonObject config = reel::readSavedReelState(QDir(g_config));
	check(reel::filterReelStateKeys(config) == config, "only the kept keys");
	config.insert(QStringLiteral("user_skins_dir"), g_config + QStringLiteral("/skins"));
	reel::ReelLook look(scratchDir() + QStringLiteral("/base"));
	look.configure(compactJson(config).constData());
	checkState(stateObject(look.stateJson()));
	look.command("spin", 1.0);
	look.command("stop", 1.2);
	std::vector<std::uint8_t> pixels(40 * 10 * 4);
	look.render(4.0, pixels.data(), 40, 10, 40 * 4);
	checkState(stateObject(look.stateJson()));
	return 0;
}
