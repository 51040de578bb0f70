// The tool manifest reader on arbitrary manifest text, inside a tool folder
// that holds everything a valid manifest may name, beside a folder it must not
// reach.
#include "FuzzSupport.h"

#include "orb/ToolManifest.h"

#include <QDir>
#include <QFileInfo>

using namespace orb::fuzz;

namespace {

// Set once at start and then compared with the reader's toolDir as plain text, so both must spell
// the path alike.
QString g_tool;

// The folder itself or anything below it.
bool below(const QString &path, const QString &folder)
{
	// Resolves links and "..", and gives an empty string for a path that does not exist, so a
	// missing file never counts as below.
	const QString real = QFileInfo(path).canonicalFilePath();
	const QString root = QFileInfo(folder).canonicalFilePath();
	// The added slash keeps siblings out: "/tools/orb-x2" starts with "/tools/orb-x" but is not
	// inside it.
	return !real.isEmpty() && (real == root || real.startsWith(root + QLatin1Char('/')));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
	startApp(AppKind::Core);
	g_tool = scratchDir() + QStringLiteral("/tools/orb-x");
	writeFile(g_tool + QStringLiteral("/orb-x.so"), "module");
	writeFile(g_tool + QStringLiteral("/orb-x-look.so"), "look");
	writeFile(g_tool + QStringLiteral("/bin/orb-x.so"), "module");
	writeFile(g_tool + QStringLiteral("/data/locale/en-US.ini"), "");
	// Same file names as in the tool folder, so a manifest that points to "../outside/orb-x.so"
	// names a file that exists and cannot be refused merely as missing.
	writeFile(scratchDir() + QStringLiteral("/tools/outside/orb-x.so"), "module");
	writeFile(scratchDir() + QStringLiteral("/tools/outside/orb-x-look.so"), "look");
	QDir().mkpath(scratchDir() + QStringLiteral("/tools/outside/data"));
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
	const QString path = g_tool + QStringLiteral("/orb-x.orbtool");
	writeFile(path, bytesOf(data, size));
	const orb::ToolManifest m = orb::readManifest(path);
	check(m.manifestPath == path, "manifest path kept");
	check(m.toolDir == g_tool, "tool folder kept");
	// Holds one way only: a failed read may still carry a module path, which then has to pass the
	// folder checks below.
	check(m.error != orb::ManifestOk || !m.dllPath.isEmpty(), "module path set on success");
	check(m.lookPath.isEmpty() || m.error == orb::ManifestOk, "look path set only on success");
	check(orb::manifestErrorKey(m.error) != nullptr, "every code has a key");
	if (!m.dllPath.isEmpty()) {
		check(below(m.dllPath, g_tool), "module inside the tool folder");
		// An empty data path fails here, so a module path must come with an existing data folder.
		check(below(m.dataPath, g_tool), "data inside the tool folder");
	}
	if (!m.lookPath.isEmpty()) {
		check(below(m.lookPath, g_tool), "look inside the tool folder");
	}
	return 0;
}
