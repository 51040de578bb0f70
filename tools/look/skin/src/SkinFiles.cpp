#include "orb/SkinFiles.h"

#include "orb/WholeFile.h"

#include "SvgDrawCost.h"
#include "SvgTextBounds.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QSvgRenderer>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <utility>

namespace orb {

namespace {

bool isNameUnit(QChar c)
{
	return c.isLetter() || c.isDigit() || c == u'-' || c == u' ' || c == u'.' || c == u'_';
}

bool isAllowedSvgElement(QStringView name)
{
	static const QStringView allowed[] = {
		u"svg",      u"defs",    u"g",    u"rect",           u"circle",         u"ellipse", u"line",
		u"polyline", u"polygon", u"path", u"linearGradient", u"radialGradient", u"stop",
	};
	for (QStringView a : allowed) {
		if (name == a) {
			return true;
		}
	}
	return false;
}

bool isSafeSvgAttribute(const QXmlStreamAttribute &attr)
{
	const QStringView name = attr.name();
	const QString v = attr.value().trimmed().toString();
	if (name == u"filter" || name == u"mask" || name == u"class" || name == u"style") {
		return false;
	}
	if (name == u"href" && !(v.size() > 0 && v.startsWith(u'#'))) {
		return false;
	}
	if (v.contains(u"url(", Qt::CaseInsensitive)) {
		return v.startsWith(u"url(#") && v.endsWith(u')') && v.count(u'(') == 1;
	}
	return true;
}

// The whole of a regular file of at most limit bytes, by the one rule for
// every file read whole.
std::optional<QByteArray> readCapped(const QString &path, qint64 limit)
{
	BoundedRead read = readBoundedFile(path, limit);
	if (!read.ok()) {
		return std::nullopt;
	}
	return std::move(read.bytes);
}

QSize fitWithin(const QSize &size, int maxSide)
{
	return size.scaled(maxSide, maxSide, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

// Qt's JPEG reader scales while it decodes, holding only the reduced picture,
// but a progressive or multi-scan JPEG keeps every coefficient of the whole
// picture (2 bytes a sample) until its last scan. True for a sequential JPEG
// whose first scan carries every component, so that it is its only scan.
bool isSingleScanJpeg(const QString &path)
{
	QFile device(path);
	if (!device.open(QIODevice::ReadOnly)) {
		return false;
	}
	const auto byte = [&]() -> int {
		char c = 0;
		return device.getChar(&c) ? int(quint8(c)) : -1;
	};
	if (byte() != 0xff || byte() != 0xd8) {
		return false;
	}
	int components = 0;
	// Headers hold a few segments; a file that never reaches its first scan
	// within these is not worth the walk.
	for (int segment = 0; segment < 1000; ++segment) {
		int marker = byte();
		if (marker != 0xff) {
			return false;
		}
		while (marker == 0xff) {
			marker = byte();
		}
		if (marker < 0 || marker == 0xd9) {
			return false;
		}
		if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {
			continue; // markers without a length
		}
		const int high = byte();
		const int low = byte();
		if (high < 0 || low < 0 || (high << 8 | low) < 2) {
			return false;
		}
		const int length = (high << 8 | low) - 2;
		const QByteArray body = device.read(length);
		if (body.size() != length) {
			return false;
		}
		if (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc) {
			// Frames: only the Huffman sequential ones decode in one pass.
			if ((marker != 0xc0 && marker != 0xc1) || body.size() < 6) {
				return false;
			}
			components = quint8(body.at(5));
		} else if (marker == 0xda) {
			return components > 0 && !body.isEmpty() && quint8(body.at(0)) == components;
		}
	}
	return false;
}

// SVG text that no image plug-in claimed: refused with its own reason.
bool looksLikeSvg(const QString &path)
{
	QFile device(path);
	return device.open(QIODevice::ReadOnly) && device.read(4096).contains("<svg");
}

} // namespace

bool isSafeName(const QString &s)
{
	if (s.isEmpty() || s.size() > safeNameMaxLength) {
		return false;
	}
	if (s.front() == u'.' || s.back() == u'.' || s.front().isSpace() || s.back().isSpace()) {
		return false;
	}
	for (QChar c : s) {
		if (!isNameUnit(c)) {
			return false;
		}
	}
	return true;
}

double readClamped(const QJsonValue &value, double def, double min, double max)
{
	const double x = value.isDouble() ? value.toDouble() : def;
	if (!std::isfinite(x)) {
		return def;
	}
	if (x > max) {
		return max;
	}
	if (x < min) {
		return min;
	}
	return x;
}

QColor readColor(const QJsonValue &value, const QColor &def)
{
	const QColor c = QColor::fromString(value.toString());
	return c.isValid() ? c : def;
}

QPointF readPoint(const QJsonValue &value, const QPointF &def, double min, double max)
{
	if (!value.isArray()) {
		return def;
	}
	const QJsonArray a = value.toArray();
	if (a.size() != 2) {
		return def;
	}
	return QPointF(readClamped(a.at(0), def.x(), min, max), readClamped(a.at(1), def.y(), min, max));
}

bool isSafeSvg(const QByteArray &bytes)
{
	QXmlStreamReader xml(bytes);
	xml.setNamespaceProcessing(true);
	while (!xml.atEnd()) {
		switch (xml.readNext()) {
		case QXmlStreamReader::DTD:
		case QXmlStreamReader::ProcessingInstruction:
		case QXmlStreamReader::EntityReference:
			return false;
		case QXmlStreamReader::StartElement:
			if (!isAllowedSvgElement(xml.name())) {
				return false;
			}
			for (const QXmlStreamAttribute &attr : xml.attributes()) {
				if (!isSafeSvgAttribute(attr)) {
					return false;
				}
			}
			break;
		default:
			break;
		}
	}
	return !xml.hasError();
}

bool isRegularFile(const QString &path)
{
	if (path.isEmpty()) {
		return false;
	}
	// QFileInfo follows links, so a link to a FIFO or a device is refused too.
	const QFileInfo info(path);
	return info.exists() && info.isFile();
}

bool isInsideFolder(const QString &path, const QString &folder)
{
	const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
	const QString canonicalPath = QFileInfo(path).canonicalFilePath();
	if (canonicalFolder.isEmpty() || canonicalPath.isEmpty()) {
		return false;
	}
	const QString prefix = canonicalFolder.endsWith(u'/') ? canonicalFolder : canonicalFolder + u'/';
	return canonicalPath.startsWith(prefix) && canonicalPath.size() > prefix.size();
}

qint64 rasterMaxDecodedPixels()
{
	// Qt refuses to allocate beyond its limit (in MiB, 0 for none); 8 bytes a
	// pixel covers 16-bit decoding, so the refusal is ours and says why.
	const qint64 limitMiB = QImageReader::allocationLimit();
	if (limitMiB <= 0) {
		return rasterMaxStoredPixels;
	}
	return std::min(rasterMaxStoredPixels, limitMiB * 1024 * 1024 / 8);
}

RasterPicture readRasterPicture(const QString &path, int maxSide)
{
	const RasterPicture unreadable;
	if (path.isEmpty() || maxSide < 1 || !isRegularFile(path)) {
		return unreadable;
	}
	QFile file(path);
	if (!file.open(QIODevice::ReadOnly)) {
		return unreadable;
	}
	// Reading from the device lets the reader pick its decoder by content
	// alone. SVG must never reach a decoder without the allow-list check, so a
	// document detected as SVG or SVGZ is refused whatever the file is called.
	QImageReader reader(&file);
	reader.setDecideFormatFromContent(true);
	reader.setAutoTransform(true);
	const QByteArray format = reader.format().toLower();
	if (format == "svg" || format == "svgz" || (format.isEmpty() && looksLikeSvg(path))) {
		return {QImage(), PictureFault::Svg};
	}
	if (format.isEmpty()) {
		return unreadable;
	}
	const QSize stored = reader.size();
	if (stored.isValid() && (stored.width() > maxSide || stored.height() > maxSide)) {
		// Other decoders (PNG among them) decode the whole picture before
		// scaling it, so a picture too large to decode whole is refused.
		const bool reduced = format == "jpeg" && isSingleScanJpeg(path);
		if (!reduced && qint64(stored.width()) * stored.height() > rasterMaxDecodedPixels()) {
			return {QImage(), PictureFault::TooLarge};
		}
		reader.setScaledSize(fitWithin(stored, maxSide));
	}
	QImage image = reader.read();
	if (image.isNull()) {
		return unreadable;
	}
	if (image.width() > maxSide || image.height() > maxSide) {
		image = image.scaled(fitWithin(image.size(), maxSide), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
		if (image.isNull()) {
			return unreadable;
		}
	}
	return {image.convertToFormat(QImage::Format_ARGB32_Premultiplied), PictureFault::None};
}

QImage loadRasterImage(const QString &path, int maxSide)
{
	return readRasterPicture(path, maxSide).image;
}

SvgPicture readSvgPicture(const QString &path, int maxSide, const SvgRules &rules)
{
	if (maxSide < 1) {
		return {};
	}
	const std::optional<QByteArray> bytes = readCapped(path, svgMaxBytes);
	if (!bytes) {
		return {};
	}
	// The text's bounds come first: they cost one step a byte, while the
	// allow-list's XML reader and Qt's parser take far longer on a document
	// far beyond them.
	const SvgTextShape shape = readSvgTextShape(*bytes);
	if (!shape.bounded || !isSafeSvg(*bytes)) {
		return {};
	}
	QSvgRenderer renderer(*bytes);
	if (!renderer.isValid()) {
		return {};
	}
	if (rules.refuseEmptySize && renderer.defaultSize().isEmpty()) {
		return {};
	}
	const QSize size = svgCanvasSize(renderer, maxSide);
	SvgPicture picture;
	picture.cost = countSvgDrawCost(*bytes, shape, renderer, size, rules.antialias);
	if (!(picture.cost <= svgMaxDrawCost)) {
		return picture;
	}
	QImage image(size, QImage::Format_ARGB32_Premultiplied);
	if (image.isNull()) {
		return picture;
	}
	image.fill(Qt::transparent);
	QPainter painter(&image);
	if (rules.antialias) {
		painter.setRenderHint(QPainter::Antialiasing, true);
	}
	renderer.render(&painter);
	painter.end();
	picture.image = std::move(image);
	return picture;
}

QImage loadSvgImage(const QString &path, int maxSide, const SvgRules &rules)
{
	return readSvgPicture(path, maxSide, rules).image;
}

QImage loadSkinImage(const QString &skinFolder, const QJsonValue &value, int maxSide, const SvgRules &rules)
{
	const QString name = value.toString();
	if (skinFolder.isEmpty() || !isSafeName(name)) {
		return {};
	}
	const QString file = QDir(skinFolder).filePath(name);
	const QString suffix = name.section(u'.', -1);
	const bool png = suffix.compare(u"png", Qt::CaseInsensitive) == 0;
	const bool svg = suffix.compare(u"svg", Qt::CaseInsensitive) == 0;
	if ((!png && !svg) || !name.contains(u'.')) {
		return {};
	}
	// Skins are downloaded: a picture that is a link out of its folder or not
	// a plain file is never opened.
	if (!isRegularFile(file) || !isInsideFolder(file, skinFolder)) {
		return {};
	}
	if (png) {
		return loadRasterImage(QFileInfo(file).absoluteFilePath(), maxSide);
	}
	return loadSvgImage(file, maxSide, rules);
}

QString skinFolderPath(const QString &dir, const QString &name)
{
	return QDir(dir).filePath(name);
}

std::optional<QJsonObject> readSkinDescription(const QString &dir, const QString &name)
{
	if (dir.isEmpty() || !isSafeName(name)) {
		return std::nullopt;
	}
	const QString folder = skinFolderPath(dir, name);
	const QString path = QDir(folder).filePath(QStringLiteral("skin.json"));
	if (!isRegularFile(path) || !isInsideFolder(path, folder)) {
		return std::nullopt;
	}
	const std::optional<QByteArray> bytes = readCapped(path, skinJsonMaxBytes);
	if (!bytes) {
		return std::nullopt;
	}
	const QJsonObject root = QJsonDocument::fromJson(*bytes).object();
	if (root.value(QStringLiteral("v")).toInt(0) != 1) {
		return std::nullopt;
	}
	return root;
}

QString builtinSkinsDir(const QString &baseDir)
{
	if (baseDir.isEmpty()) {
		return {};
	}
	return QDir(baseDir).filePath(QStringLiteral("data/skins"));
}

QList<std::pair<QString, QString>> skinSearchOrder(const QString &baseDir, const QString &userSkinsDir,
						   const QString &requested, const QString &fallbackName)
{
	const QString builtin = builtinSkinsDir(baseDir);
	QList<std::pair<QString, QString>> order;
	for (const QString &candidate : {requested, fallbackName}) {
		if (!userSkinsDir.isEmpty()) {
			order.append({userSkinsDir, candidate});
		}
		if (!builtin.isEmpty()) {
			order.append({builtin, candidate});
		}
		if (candidate == fallbackName) {
			break;
		}
	}
	return order;
}

} // namespace orb
