// The warning of the dock and the tools when a file they read whole was
// refused (not a regular file, or larger than its format allows).
#pragma once

#include "orb/WholeFile.h"

#include <QString>

// Writes "[<tag>] ...: <path>" at warning level, saying why; nothing for a
// status that is no refusal. tag is the product word or the tool id.
void logRefusedFile(const char *tag, const QString &path, orb::ReadStatus status);
