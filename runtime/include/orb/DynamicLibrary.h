// The platform layer for loading shared libraries at run time. Everything that
// opens a look library goes through here, so the loader flags, the path rules
// and the module suffix live in one place.
#pragma once

#include <QString>

namespace orb {

// An opened library as the platform loader returns it; null when none.
using LibraryHandle = void *;

// The file suffix of loadable modules on this platform, without the dot.
QString moduleSuffix();

// Opens a library with all symbols bound now and kept local to it. Backslashes
// in the path count as folder separators. Null when the library cannot be
// opened.
LibraryHandle openLibrary(const QString &path);

// The address of an exported symbol, or null (also for a null handle).
void *findSymbol(LibraryHandle library, const char *name);

// Releases a library opened by openLibrary; null is ignored.
void closeLibrary(LibraryHandle library);

} // namespace orb
