// The settings program's settings-app.json on arbitrary content, read by the
// real window as it starts and written back by a save of the remembered folder.
#include "FuzzSupport.h"

#include "SettingsWindow.h"

#include <QDir>

using namespace orb::fuzz;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
	startApp(AppKind::Widgets);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
	const QString product = scratchDir() + QStringLiteral("/obs-studio/plugin_config/orbelin");
	writeFile(orb::SettingsWindow::settingsAppPath(product), bytesOf(data, size));
	orb::SettingsWindow window(product, nullptr, true);
	check(window.tool() == nullptr, "no tool open at start");
	return 0;
}
