// Keeping a file that could not be used out of the way of a save, so the
// user's data is never replaced unseen (config.json, look.json). Nothing here
// opens a file, so a FIFO, a device or a link loop moves like any other entry.
#pragma once

#include <QString>

namespace orb {

// True when something, a link that leads nowhere included, stands at path.
bool occupiedPath(const QString &path);

// Renames from to to only while nothing stands at to.
bool renameNoReplace(const QString &from, const QString &to);

// Moves what is at path to path + ".bad", or ".bad.1", ".bad.2", ... the first
// free name; the new path, or empty when it could not be moved.
QString moveAside(const QString &path);

} // namespace orb
