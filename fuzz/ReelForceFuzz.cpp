// The reel panel's self-test force file on arbitrary content, taken the way
// the panel takes it and handed to the real reel look the way the renderer
// host hands a forced winner on.
#include "ToolHarness.h"

#include "ForcedResult.h"
#include "ReelLook.h"

#include <QJsonArray>

#include <vector>

using namespace orb::fuzz;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
	startApp(AppKind::Gui);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
	const int forced = reel::forcedResultOf(takeForceFile("reel-force.json", data, size));
	reel::ReelLook look{QString()};
	look.command("spin", 1.0);
	if (forced > 0) {
		look.configure(compactJson(QJsonObject{{QStringLiteral("next_result"), forced}}).constData());
	}
	look.command("stop", 1.5);
	std::vector<std::uint8_t> pixels(40 * 10 * 4);
	look.render(6.0, pixels.data(), 40, 10, 40 * 4);
	const QJsonObject state = stateObject(look.stateJson());
	const int result = state.value(QStringLiteral("result")).toInt(-1);
	check(result >= 0 && result <= state.value(QStringLiteral("total")).toInt(-1), "result within the items");
	return 0;
}
