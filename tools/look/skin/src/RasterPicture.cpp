#include "orb/RasterPicture.h"

#include "orb/SkinFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QList>
#include <QtNumeric>

#include <algorithm>
#include <limits>
#include <optional>

namespace orb {

namespace {

// Headers hold a few segments or blocks; a file that has not said its size
// within these is not worth the walk.
constexpr int kHeaderSteps = 1000;

QSize fitWithin(const QSize &size, int maxSide)
{
	return size.scaled(maxSide, maxSide, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

bool exceeds(const QSize &size, int maxSide)
{
	return size.width() > maxSide || size.height() > maxSide;
}

quint32 be16(const QByteArray &b, qsizetype at)
{
	return quint32(quint8(b.at(at))) << 8 | quint8(b.at(at + 1));
}

quint32 be32(const QByteArray &b, qsizetype at)
{
	return be16(b, at) << 16 | be16(b, at + 2);
}

quint32 le16(const QByteArray &b, qsizetype at)
{
	return quint32(quint8(b.at(at + 1))) << 8 | quint8(b.at(at));
}

quint32 le24(const QByteArray &b, qsizetype at)
{
	return quint32(quint8(b.at(at + 2))) << 16 | le16(b, at);
}

quint32 le32(const QByteArray &b, qsizetype at)
{
	return le16(b, at + 2) << 16 | le16(b, at);
}

// What a decoder produces, before the bytes are counted.
struct Decoded {
	QSize stored;
	QSize output;        // what the decoder allocates its picture at
	qint64 perPixel = 0; // bytes a pixel of output, the scaler's copy included
	qint64 extra = 0;    // bytes held beside the output (a JPEG's coefficients)
	qint64 blocks = 0;   // 8 x 8 blocks a JPEG decoder works through, each component's
	bool whole = true;   // decoded whole, so held to the pixel limit too
};

// Qt decodes PNG rows straight into the picture: 16-bit colour into 64-bit
// pixels and 8-bit colour into 32-bit ones, both scaled after an in-place
// conversion; grey and palette pictures into 16-bit, 8-bit or 1-bit pixels
// that are converted to 64-bit or 32-bit ones for scaling.
std::optional<Decoded> pngHeader(QFile &file)
{
	const QByteArray b = file.read(33);
	if (b.size() < 33 || !b.startsWith("\x89PNG\r\n\x1a\n") || be32(b, 8) != 13 || b.mid(12, 4) != "IHDR") {
		return std::nullopt;
	}
	const quint32 w = be32(b, 16);
	const quint32 h = be32(b, 20);
	const int depth = quint8(b.at(24));
	const int colour = quint8(b.at(25));
	if (w < 1 || h < 1 || w > 0x7fffffffu || h > 0x7fffffffu) {
		return std::nullopt;
	}
	Decoded d;
	d.stored = d.output = QSize(int(w), int(h));
	if (depth == 16) {
		d.perPixel = colour == 0 ? 2 + 8 : 8;
	} else if (colour == 2 || colour == 4 || colour == 6) {
		d.perPixel = 4;
	} else {
		d.perPixel = 1 + 4;
	}
	return d;
}

// Qt asks libjpeg for a reduced picture, by 1/2, 1/4 or at most 1/8, and
// scales the rest of the way itself. A single-scan JPEG is then decoded at the
// reduced size only; a progressive or multi-scan one first holds every
// coefficient of the whole picture, two bytes a sample. Either way every block
// of the whole picture is decoded, which is what its time follows.
std::optional<Decoded> jpegHeader(QFile &file, int side)
{
	const auto byte = [&]() -> int {
		char c = 0;
		return file.getChar(&c) ? int(quint8(c)) : -1;
	};
	if (byte() != 0xff || byte() != 0xd8) {
		return std::nullopt;
	}
	std::optional<Decoded> frame;
	bool sequential = false;
	int components = 0;
	qint64 coefficients = 0;
	for (int step = 0; step < kHeaderSteps; ++step) {
		int marker = byte();
		if (marker != 0xff) {
			return std::nullopt;
		}
		while (marker == 0xff) {
			marker = byte();
		}
		if (marker < 0 || marker == 0xd9) {
			return std::nullopt;
		}
		if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {
			continue; // markers without a length
		}
		const int high = byte();
		const int low = byte();
		if (high < 0 || low < 0 || (high << 8 | low) < 2) {
			return std::nullopt;
		}
		const int length = (high << 8 | low) - 2;
		const QByteArray body = file.read(length);
		if (body.size() != length) {
			return std::nullopt;
		}
		if (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc) {
			if (frame || body.size() < 6) {
				return std::nullopt;
			}
			sequential = marker == 0xc0 || marker == 0xc1;
			const int h = int(be16(body, 1));
			const int w = int(be16(body, 3));
			components = quint8(body.at(5));
			if (w < 1 || h < 1 || components < 1 || body.size() < 6 + 3 * components) {
				return std::nullopt;
			}
			int hMax = 1;
			int vMax = 1;
			for (int c = 0; c < components; ++c) {
				const int sampling = quint8(body.at(6 + 3 * c + 1));
				hMax = std::max(hMax, sampling >> 4);
				vMax = std::max(vMax, sampling & 15);
			}
			// Whole MCUs of 8 x 8 blocks, 64 samples of 2 bytes each.
			const qint64 mcuW = (w + 8 * hMax - 1) / (8 * hMax);
			const qint64 mcuH = (h + 8 * vMax - 1) / (8 * vMax);
			for (int c = 0; c < components; ++c) {
				const int sampling = quint8(body.at(6 + 3 * c + 1));
				coefficients +=
					mcuW * std::max(1, sampling >> 4) * mcuH * std::max(1, sampling & 15) * 128;
			}
			Decoded d;
			d.stored = QSize(w, h);
			d.output = d.stored;
			if (exceeds(d.stored, side)) {
				const QSize wanted = fitWithin(d.stored, side);
				const int ratio = std::min(w / wanted.width(), h / wanted.height());
				const int denominator = ratio < 2 ? 1 : ratio < 4 ? 2 : ratio < 8 ? 4 : 8;
				d.output =
					QSize((w + denominator - 1) / denominator, (h + denominator - 1) / denominator);
			}
			// Colour JPEGs decode straight to 32-bit pixels; grey ones to
			// 8-bit pixels, which Qt's scaler copies and then converts.
			d.perPixel = components == 1 ? 1 + 1 + 4 : 4;
			frame = d;
		} else if (marker == 0xda) {
			if (!frame || body.isEmpty()) {
				return std::nullopt;
			}
			frame->whole = !(sequential && quint8(body.at(0)) == components);
			frame->extra = frame->whole ? coefficients : 0;
			frame->blocks = coefficients / 128;
			return frame;
		}
	}
	return std::nullopt;
}

// Qt's GIF reader draws the first frame into a 32-bit picture of the logical
// screen, and keeps a second one to restore from when the frame asks for it.
std::optional<Decoded> gifHeader(QFile &file)
{
	const QByteArray b = file.read(13);
	if (b.size() < 13 || !(b.startsWith("GIF87a") || b.startsWith("GIF89a"))) {
		return std::nullopt;
	}
	int w = int(le16(b, 6));
	int h = int(le16(b, 8));
	const int flags = quint8(b.at(10));
	if ((flags & 0x80) && !file.skip(3 << ((flags & 7) + 1))) {
		return std::nullopt;
	}
	bool restores = false;
	for (int step = 0; step < kHeaderSteps; ++step) {
		char kind = 0;
		if (!file.getChar(&kind)) {
			return std::nullopt;
		}
		if (kind == 0x2c) {
			const QByteArray d = file.read(8);
			if (d.size() < 8) {
				return std::nullopt;
			}
			// A frame reaching past the screen is drawn on a larger one.
			w = std::max<int>(w, int(le16(d, 0) + le16(d, 4)));
			h = std::max<int>(h, int(le16(d, 2) + le16(d, 6)));
			if (w < 1 || h < 1) {
				return std::nullopt;
			}
			Decoded out;
			out.stored = out.output = QSize(w, h);
			out.perPixel = restores ? 4 + 4 : 4;
			return out;
		}
		char label = 0;
		if (kind != 0x21 || !file.getChar(&label)) {
			return std::nullopt;
		}
		for (int block = 0; block < kHeaderSteps; ++block) {
			char size = 0;
			if (!file.getChar(&size)) {
				return std::nullopt;
			}
			if (size == 0) {
				break;
			}
			const QByteArray data = file.read(quint8(size));
			if (data.size() != quint8(size)) {
				return std::nullopt;
			}
			// Graphic control: disposal 3 restores the previous picture.
			if (quint8(label) == 0xf9 && block == 0 && ((quint8(data.at(0)) >> 2) & 7) == 3) {
				restores = true;
			}
		}
	}
	return std::nullopt;
}

// BMP pictures of up to 8 bits a pixel decode to 8-bit pixels that the scaler
// copies; deeper ones straight to 32-bit pixels.
std::optional<Decoded> bmpHeader(QFile &file)
{
	const QByteArray b = file.read(30);
	if (b.size() < 26 || !b.startsWith("BM")) {
		return std::nullopt;
	}
	qint64 w = 0;
	qint64 h = 0;
	int bits = 0;
	const quint32 info = le32(b, 14);
	if (info == 12) {
		w = le16(b, 18);
		h = le16(b, 20);
		bits = int(le16(b, 24));
	} else if (info >= 40 && b.size() >= 30) {
		w = qint32(le32(b, 18));
		h = qint32(le32(b, 22));
		h = h < 0 ? -h : h; // stored top-down
		bits = int(le16(b, 28));
	}
	if (w < 1 || h < 1 || w > 0x7fffffff || h > 0x7fffffff) {
		return std::nullopt;
	}
	Decoded d;
	d.stored = d.output = QSize(int(w), int(h));
	d.perPixel = bits <= 8 ? 1 + 4 : 4;
	return d;
}

// WebP decodes straight into a 32-bit picture; an animated one is composed
// on a canvas of its own beside it.
std::optional<Decoded> webpHeader(QFile &file)
{
	const QByteArray b = file.read(30);
	if (b.size() < 30 || !b.startsWith("RIFF") || b.mid(8, 4) != "WEBP") {
		return std::nullopt;
	}
	const QByteArray chunk = b.mid(12, 4);
	qint64 w = 0;
	qint64 h = 0;
	bool animated = false;
	if (chunk == "VP8X") {
		animated = quint8(b.at(20)) & 0x02;
		w = qint64(le24(b, 24)) + 1;
		h = qint64(le24(b, 27)) + 1;
	} else if (chunk == "VP8L") {
		if (quint8(b.at(20)) != 0x2f) {
			return std::nullopt;
		}
		const quint32 bits = le32(b, 21);
		w = qint64(bits & 0x3fff) + 1;
		h = qint64((bits >> 14) & 0x3fff) + 1;
	} else if (chunk == "VP8 ") {
		if (b.mid(23, 3) != "\x9d\x01\x2a") {
			return std::nullopt;
		}
		w = le16(b, 26) & 0x3fff;
		h = le16(b, 28) & 0x3fff;
	}
	if (w < 1 || h < 1) {
		return std::nullopt;
	}
	Decoded d;
	d.stored = d.output = QSize(int(w), int(h));
	d.perPixel = animated ? 4 + 4 : 4;
	return d;
}

std::optional<Decoded> readHeader(QFile &file, const QByteArray &format, int side)
{
	if (format == "png") {
		return pngHeader(file);
	}
	if (format == "jpeg") {
		return jpegHeader(file, side);
	}
	if (format == "gif") {
		return gifHeader(file);
	}
	if (format == "bmp") {
		return bmpHeader(file);
	}
	if (format == "webp") {
		return webpHeader(file);
	}
	return std::nullopt;
}

// SVG text that no raster decoder reads: refused with its own reason.
bool looksLikeSvg(QFile &file)
{
	return file.seek(0) && file.read(4096).contains("<svg");
}

bool looksLikeSvg(const QString &path)
{
	QFile file(path);
	return file.open(QIODevice::ReadOnly) && looksLikeSvg(file);
}

// Qt's smooth scaler works on 32-bit or 64-bit premultiplied pixels and
// converts any other picture after copying it whole; grey pictures it then
// converts back. Converting here does the same without the copy: in place
// where the depth stays, else into a new picture while the old one goes. The
// pixels are the scaler's own.
void scaleDown(QImage &image, int maxSide)
{
	if (!exceeds(image.size(), maxSide)) {
		return;
	}
	const QImage::Format stored = image.format();
	bool back = false;
	switch (stored) {
	case QImage::Format_ARGB32:
		image.convertTo(QImage::Format_ARGB32_Premultiplied);
		break;
	case QImage::Format_RGBA64:
		image.convertTo(QImage::Format_RGBA64_Premultiplied);
		break;
	case QImage::Format_Mono:
	case QImage::Format_MonoLSB:
	case QImage::Format_Indexed8:
		image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
								      : QImage::Format_RGB32);
		break;
	case QImage::Format_Grayscale8:
		image = image.convertToFormat(QImage::Format_RGB32);
		back = true;
		break;
	case QImage::Format_Grayscale16:
		image = image.convertToFormat(QImage::Format_RGBA64_Premultiplied);
		back = true;
		break;
	default:
		break;
	}
	image = image.scaled(fitWithin(image.size(), maxSide), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
	if (back) {
		image = image.convertToFormat(stored);
	}
}

// The plan for the open file, read from its start.
RasterPlan planFrom(QFile &file, const QByteArray &format, int maxSide)
{
	RasterPlan plan;
	const std::optional<Decoded> d = readHeader(file, format, std::max(maxSide, rasterJudgedSide));
	if (!d) {
		return plan;
	}
	plan.stored = d->stored;
	// A header may declare sides of up to 2^31: their bytes saturate rather
	// than overflow, and are refused all the same.
	const qint64 pixels = qint64(d->output.width()) * d->output.height();
	if (qMulOverflow(pixels, d->perPixel, &plan.bytes) || qAddOverflow(plan.bytes, d->extra, &plan.bytes)) {
		plan.bytes = std::numeric_limits<qint64>::max();
	}
	const bool overPixels = d->whole && qint64(d->stored.width()) * d->stored.height() > rasterMaxStoredPixels;
	const bool overBlocks = d->blocks > rasterMaxJpegBlocks;
	const bool overBytes = plan.bytes > rasterByteBound();
	plan.fault = overPixels || overBlocks || overBytes ? PictureFault::TooLarge : PictureFault::None;
	return plan;
}

} // namespace

QByteArray rasterFormatForSuffix(const QString &suffix)
{
	const QString s = suffix.toLower();
	if (s == u"png") {
		return "png";
	}
	if (s == u"jpg" || s == u"jpeg") {
		return "jpeg";
	}
	if (s == u"webp" || s == u"gif" || s == u"bmp") {
		return s.toLatin1();
	}
	return {};
}

qint64 rasterByteBound()
{
	// Qt refuses to allocate beyond its limit (in MiB, 0 for none).
	const qint64 limitMiB = QImageReader::allocationLimit();
	if (limitMiB <= 0) {
		return rasterMaxBytes;
	}
	return std::min(rasterMaxBytes, limitMiB * 1024 * 1024);
}

RasterPlan planRasterPicture(const QString &path, const QByteArray &format, int maxSide)
{
	if (path.isEmpty() || maxSide < 1 || !isRegularFile(path)) {
		return {};
	}
	QFile file(path);
	if (!file.open(QIODevice::ReadOnly)) {
		return {};
	}
	return planFrom(file, format, maxSide);
}

RasterPicture readRasterPictureAs(const QString &path, const QByteArray &format, int maxSide)
{
	if (path.isEmpty() || maxSide < 1 || !isRegularFile(path)) {
		return {};
	}
	// One open file for the header and the decoder, so the file judged is
	// the file decoded.
	QFile file(path);
	if (!file.open(QIODevice::ReadOnly)) {
		return {};
	}
	const RasterPlan plan = planFrom(file, format, maxSide);
	if (plan.fault == PictureFault::Unreadable && looksLikeSvg(file)) {
		return {QImage(), PictureFault::Svg};
	}
	if (plan.fault != PictureFault::None || !file.seek(0)) {
		return {QImage(), plan.fault};
	}
	QImage image;
	{
		// Only the decoder of the promised format reads the file: a file of
		// another format fails rather than reaching a decoder whose size
		// nothing checked.
		QImageReader reader(&file, format);
		reader.setDecideFormatFromContent(false);
		reader.setAutoDetectImageFormat(false);
		reader.setAutoTransform(true);
		if (format == "jpeg") {
			const QSize stored = reader.size();
			if (stored.isValid() && exceeds(stored, maxSide)) {
				reader.setScaledSize(fitWithin(stored, maxSide));
			}
		}
		image = reader.read();
		// The reader goes first, so that nothing else shares the picture
		// while it is converted in place.
	}
	if (image.isNull()) {
		return {};
	}
	scaleDown(image, maxSide);
	if (image.isNull()) {
		return {};
	}
	image.convertTo(QImage::Format_ARGB32_Premultiplied);
	return {image, image.isNull() ? PictureFault::Unreadable : PictureFault::None};
}

RasterPicture readRasterPicture(const QString &path, int maxSide)
{
	const QByteArray format = rasterFormatForSuffix(QFileInfo(path).suffix());
	if (format.isEmpty()) {
		const bool svg = isRegularFile(path) && looksLikeSvg(path);
		return {QImage(), svg ? PictureFault::Svg : PictureFault::Unreadable};
	}
	return readRasterPictureAs(path, format, maxSide);
}

QImage loadRasterImage(const QString &path, int maxSide)
{
	return readRasterPicture(path, maxSide).image;
}

} // namespace orb
