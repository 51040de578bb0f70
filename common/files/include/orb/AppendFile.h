// Lines appended to a file in a folder that others write to (a self-test
// result file). The same rule as the whole-file reads and saves: only a
// regular file is touched, and nothing can block the caller.
#pragma once

#include <QByteArray>
#include <QString>

namespace orb {

// Appends bytes to the regular file at path, made when nothing is there. The
// caller is the UI thread, so anything else is refused before it is opened and
// nothing can block: a FIFO, device, socket or folder (also behind a link),
// and a link that leads nowhere. True only when every byte was written.
bool appendToRegularFile(const QString &path, const QByteArray &bytes);

} // namespace orb
