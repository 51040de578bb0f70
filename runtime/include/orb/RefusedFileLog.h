// The warnings of the dock and the tools when a file they read whole was
// refused (not a regular file, or larger than its format allows), could not
// be read, or held nothing usable.
#pragma once

#include "orb/WholeFile.h"

#include <QString>

namespace orb {

// Writes "[<tag>] ...: <path>" at warning level, saying why the file was not
// read (refused or unreadable); nothing for a file that was read or is
// missing. tag is the product word or the tool id.
void logRefusedFile(const char *tag, const QString &path, ReadStatus status);

// The same for a file that is there but could not be used: logRefusedFile's
// line when it was not read, and for one read whole (status Read) that its
// content is not what its format allows. Nothing for a missing file.
void logUnusableFile(const char *tag, const QString &path, ReadStatus status);

} // namespace orb
