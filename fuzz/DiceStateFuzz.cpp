// A dice tool's state.json on arbitrary content, read the way the renderer
// host reads it at start and handed to the real dice look, which then rolls
// and paints.
#include "ToolHarness.h"

#include "DiceHost.h"
#include "dice/DiceLook.h"

#include <QJsonArray>

#include <vector>

using namespace orb::fuzz;

namespace {

QString g_config;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
	startApp(AppKind::Gui);
	g_config = scratchDir() + QStringLiteral("/config/orb-dice-tumble");
	writeFile(scratchDir() + QStringLiteral("/base/data/skins/pop/skin.json"), R"({"v":1})");
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
	writeFile(g_config + QStringLiteral("/state.json"), bytesOf(data, size));
	const std::optional<QJsonObject> saved = dice::readSavedDiceState(QDir(g_config));
	check(saved.has_value(), "an existing state file is read");
	for (auto it = saved->begin(); it != saved->end(); ++it) {
		check(it.key() == QLatin1String("v") || it.key() == QLatin1String("count") ||
			      it.key() == QLatin1String("skin"),
		      "only the kept keys");
	}
	// One look for the process, as in OBS, on a clock that only goes
	// forward; every input starts from idle with the same settings.
	static dice::DiceLook look(dice::RollKind::Tumble, scratchDir() + QStringLiteral("/base"));
	static double t = 0.0;
	std::vector<std::uint8_t> pixels(48 * 32 * 4);
	t += 100.0;
	look.command("clear", t);
	look.render(t + 50.0, pixels.data(), 48, 32, 48 * 4);
	look.configure(R"({"count":1,"skin":"pop"})");
	look.configure(compactJson(*saved).constData());
	const QJsonObject state = stateObject(look.stateJson());
	const int count = state.value(QStringLiteral("count")).toInt(0);
	check(count >= 1 && count <= 3, "one to three dice");
	look.command("roll", t + 60.0);
	look.render(t + 60.5, pixels.data(), 48, 32, 48 * 4);
	return 0;
}
