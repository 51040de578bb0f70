/*
 * Wraps dlopen, dlsym and dlclose so that an empty path, a null library or a null name ends in
 * null or in no call.
 */
#include "orb/DynamicLibrary.h"

#include <QFile>

#include <dlfcn.h>

namespace orb {

QString moduleSuffix()
{
	return QStringLiteral("so");
}

LibraryHandle openLibrary(const QString &path)
{
	if (path.isEmpty()) {
		return nullptr;
	}
	QString native = path;
	native.replace(QLatin1Char('\\'), QLatin1Char('/'));
	// RTLD_NOW makes a library with unresolved functions fail here instead of at a later call.
	return dlopen(QFile::encodeName(native).constData(), RTLD_NOW | RTLD_LOCAL);
}

void *findSymbol(LibraryHandle library, const char *name)
{
	if (!library || !name) {
		return nullptr;
	}
	return dlsym(library, name);
}

void closeLibrary(LibraryHandle library)
{
	if (library) {
		dlclose(library);
	}
}

} // namespace orb
