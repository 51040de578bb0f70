// Raster pictures from outside the process: skin PNGs and the pictures a host
// hands to set_image. Each is decoded only in the format its name promises,
// and only when what the decoder will really allocate is within bounds, judged
// from the file's header before any decoder runs.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace orb {

// Largest stored picture that a decoder which must decode it whole (PNG, GIF,
// BMP, WebP, a progressive JPEG) is given: an 8K UHD frame. A single-scan JPEG
// is read straight at its reduced size instead and is held to the byte bound
// alone.
inline constexpr qint64 rasterMaxStoredPixels = qint64(7680) * 4320;

// The most one picture may make its decoder and the scaling after it hold at
// once, in bytes: an 8K frame at five bytes a pixel, what the plainest 8-bit
// picture of the pixel limit really needs (its decoded rows and the 32-bit
// picture the scaler works on). 16-bit pictures count double; a JPEG counts
// the reduced size its decoder really reaches. The scaled picture comes on
// top: at most 2048 x 2048 at 12 bytes a pixel.
inline constexpr qint64 rasterMaxBytes = rasterMaxStoredPixels * 5;

// The most 8 x 8 blocks (all components together) a JPEG may make its decoder
// work through, reduced or not: as many as an 8K frame has pixels, about a
// quarter of a second. Real photographs have a few million.
inline constexpr qint64 rasterMaxJpegBlocks = rasterMaxStoredPixels;

// The largest side any slot fits a picture into. Acceptance is judged as if
// the picture were read for a slot at least this large, so that it does not
// depend on the slot: a host checking a picture at thumbnail size gets the
// same answer as the looks.
inline constexpr int rasterJudgedSide = 2048;

// Why a raster picture was refused.
enum class PictureFault {
	None,
	Unreadable, // missing, not a regular file, not in its name's format, or undecodable
	TooLarge,   // its decoder would allocate beyond the bounds above
	Svg,        // SVG content, which only skins may carry (after isSafeSvg)
};

struct RasterPicture {
	QImage image; // null unless fault is None
	PictureFault fault = PictureFault::Unreadable;
};

// What decoding a picture will cost, read from its header alone.
struct RasterPlan {
	PictureFault fault = PictureFault::Unreadable;
	QSize stored;     // the size the file declares
	qint64 bytes = 0; // the most the decoder and the scaling hold at once
};

// The image format a picture file's suffix promises, in Qt's naming ("png",
// "jpeg", "webp", "gif", "bmp"); empty for any other suffix.
QByteArray rasterFormatForSuffix(const QString &suffix);

// The bound the process really has: rasterMaxBytes, or less when the process
// lowered Qt's allocation limit, so that the refusal is ours and says why.
qint64 rasterByteBound();

// The plan for decoding path as format for a slot of maxSide, from the file's
// header: Unreadable when the header is not one of that format, TooLarge when
// the decoder would go beyond the bounds.
RasterPlan planRasterPicture(const QString &path, const QByteArray &format, int maxSide);

// The picture at path decoded as format, scaled down to fit maxSide x maxSide
// (never up), as premultiplied ARGB32; or the reason it cannot be used.
RasterPicture readRasterPictureAs(const QString &path, const QByteArray &format, int maxSide);

// A host picture: decoded in the format of its suffix (png, jpg, jpeg, webp,
// gif, bmp in any case); SVG content is refused with its own reason whatever
// the file is called.
RasterPicture readRasterPicture(const QString &path, int maxSide);

// readRasterPicture's picture alone (null when refused).
QImage loadRasterImage(const QString &path, int maxSide);

} // namespace orb
