// A tool's look folder on arbitrary look.json text, beside stored pictures,
// a link leading out of the folder and a picture outside it.
#include "FuzzSupport.h"

#include "orb/LookFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace orb::fuzz;

namespace {

// The folder is built once at start and its path kept in g_look; after that each input replaces
// only look.json. What loadLookFiles returns is checked entry by entry, and empty maps pass.
QString g_look;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
	startApp(AppKind::Core);
	g_look = scratchDir() + QStringLiteral("/config/orb-x");
	const QString images = g_look + QStringLiteral("/images/");
	// All of these get PNG bytes whatever their suffix; skin.svg is the one whose suffix must not
	// be accepted.
	for (const char *name : {"face.png", "mat.jpg", "hit.webp", "card.gif", "pip.bmp", "skin.svg", "FACE.PNG"}) {
		writePng(images + QLatin1String(name));
	}
	QDir().mkpath(images + QStringLiteral("sub"));
	writePng(images + QStringLiteral("sub/face.png"));
	writePng(scratchDir() + QStringLiteral("/config/outside.png"));
	QFile::link(scratchDir() + QStringLiteral("/config/outside.png"), images + QStringLiteral("link.png"));
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
	writeFile(g_look + QStringLiteral("/look.json"), bytesOf(data, size));
	const orb::LookFiles files = orb::loadLookFiles(g_look);
	// Resolved here because canonicalPath() below resolves links too; the plain path would differ
	// if a folder above it were a link.
	const QString images = QFileInfo(g_look + QStringLiteral("/images")).canonicalFilePath();
	for (auto it = files.images.cbegin(); it != files.images.cend(); ++it) {
		check(orb::isValidLookId(it.key()), "slot key is a look id");
		const QFileInfo picture(it.value());
		check(picture.isFile() && !picture.isSymLink(), "picture is a plain file");
		// For images/sub/face.png this folder is images/sub, so that picture would fail although
		// it lies below images.
		check(picture.canonicalPath() == images, "picture directly inside images");
		check(orb::isAllowedImageSuffix(picture.suffix()), "picture suffix allowed");
	}
	for (auto it = files.options.cbegin(); it != files.options.cend(); ++it) {
		check(orb::isValidLookId(it.key()) && orb::isValidLookId(it.value()), "option is look ids");
	}
	return 0;
}
