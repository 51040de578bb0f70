/*
 * Builds the look's path beside the module, so that the id "clock" gives clock-look.so, and loads
 * it; on failure the code stays set while the host is dropped.
 */
#include "orb/ToolLook.h"

#include "orb/DynamicLibrary.h"

#include <QDir>
#include <QFileInfo>

namespace orb {

LookHostPtr loadToolLook(const QString &moduleFile, const char *toolId, std::uint32_t &code)
{
	const QString baseDir = QFileInfo(moduleFile).absolutePath();
	const QString lookPath =
		QDir(baseDir).filePath(QString::fromUtf8(toolId) + QLatin1String("-look.") + moduleSuffix());

	LookHostPtr look(new LookHost());
	code = look->load(lookPath, baseDir);
	if (code != LookLoadOk) {
		look.reset();
	}
	return look;
}

} // namespace orb
