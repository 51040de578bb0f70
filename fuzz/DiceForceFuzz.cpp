// A dice panel's self-test force file on arbitrary content, taken the way the
// panel takes it and handed to the real dice look the way the renderer host
// hands forced faces on.
#include "ToolHarness.h"

#include "PanelView.h"
#include "dice/DiceLook.h"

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
	const QJsonArray faces = dice::forcedFacesOf(takeForceFile("orb-dice-flick-force.json", data, size));
	// One look for the process, as in OBS, on a clock that only goes
	// forward; every input rolls three dice from idle.
	static dice::DiceLook look(dice::RollKind::Flick, QString{});
	static double t = 0.0;
	std::vector<std::uint8_t> pixels(32 * 32 * 4);
	t += 100.0;
	look.command("clear", t);
	look.render(t + 50.0, pixels.data(), 32, 32, 32 * 4);
	look.configure(R"({"count":3})");
	if (!faces.isEmpty()) {
		look.configure(compactJson(QJsonObject{{QStringLiteral("next_faces"), faces}}).constData());
	}
	look.command("roll", t + 60.0);
	look.render(t + 69.0, pixels.data(), 32, 32, 32 * 4);
	const QJsonObject state = stateObject(look.stateJson());
	for (const QJsonValue &face : state.value(QStringLiteral("result")).toArray()) {
		check(face.toInt(0) >= 1 && face.toInt(0) <= 6, "faces 1 to 6");
	}
	return 0;
}
