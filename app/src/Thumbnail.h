// The small picture of a slot row, read with the looks' own picture rules.
#pragma once

#include "orb/SkinFiles.h"

#include <QImage>
#include <QString>

namespace orb {

// At most 64x64, aspect kept, never enlarged, or the reason the picture is
// refused: a suffix the look folder cannot store, or whatever the looks'
// picture loader refuses, so a picture shown here is one the look shows.
RasterPicture readThumbnail(const QString &path);

// readThumbnail's picture alone (null when refused).
QImage loadThumbnail(const QString &path);

// The locale key that tells the user why a picture was refused.
const char *pictureFaultKey(PictureFault fault);

} // namespace orb
