// The small picture of a slot row, decoded at reduced size where possible.
#pragma once

#include <QImage>
#include <QString>

namespace orb {

// At most 64x64, aspect kept, never enlarged; null unless path names an
// existing file with an allowed picture suffix that decodes.
QImage loadThumbnail(const QString &path);

} // namespace orb
