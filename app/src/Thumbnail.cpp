/*
 * Sorts out pictures by suffix first and leaves the rest to the shared raster loader, bounded to
 * 64 pixels a side.
 */
#include "Thumbnail.h"

#include "orb/LookFolder.h"

#include <QFileInfo>

namespace orb {

namespace {

constexpr int kSide = 64;

} // namespace

RasterPicture readThumbnail(const QString &path)
{
	const QString suffix = QFileInfo(path).suffix();
	// Comes before the general suffix check so that an SVG gets its own reason.
	if (suffix.compare(u"svg", Qt::CaseInsensitive) == 0 || suffix.compare(u"svgz", Qt::CaseInsensitive) == 0) {
		return {QImage(), PictureFault::Svg};
	}
	if (path.isEmpty() || !isAllowedImageSuffix(suffix)) {
		return {};
	}
	return readRasterPicture(path, kSide);
}

QImage loadThumbnail(const QString &path)
{
	return readThumbnail(path).image;
}

const char *pictureFaultKey(PictureFault fault)
{
	switch (fault) {
	case PictureFault::None:
		return "";
	case PictureFault::TooLarge:
		return "ImageTooLarge";
	case PictureFault::Svg:
		return "ImageSvg";
	case PictureFault::Unreadable:
		// Unreadable shares the fallback key below the switch.
		break;
	}
	return "ImageInvalid";
}

} // namespace orb
