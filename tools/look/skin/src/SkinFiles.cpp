/*
 * Locates a skin's folder, reads its JSON description and draws its SVG pictures, turning down
 * input beyond set limits. skinSearchOrder lists the folder and name pairs to try,
 * readSkinDescription accepts a pair whose skin.json passes its name, location, size and version
 * checks, and loadSkinImage turns a picture value into pixels. Descriptions and SVG text both come
 * through readCapped, so their size is bounded before a parser sees them. A refusal is an empty
 * optional, a null image or the caller's default, and nothing is remembered between calls.
 */
#include "orb/SkinFiles.h"

#include "orb/SkinPictures.h"
#include "orb/WholeFile.h"

#include "SvgDrawCost.h"
#include "SvgTextBounds.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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

// Letters and digits of any script pass, but no slash, backslash or colon, so a name stays a
// single path component. Characters outside the basic plane arrive as two surrogates, which are
// neither letter nor digit, and are refused.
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
	// name() is the local name, so xlink:href is caught here as well. Only references within the
	// document pass: "#a" does, "a.svg" and an empty value do not.
	if (name == u"href" && !(v.size() > 0 && v.startsWith(u'#'))) {
		return false;
	}
	if (v.contains(u"url(", Qt::CaseInsensitive)) {
		// The single bracket limits the value to one local reference: "url(#g)" passes, while
		// "url(#g) url(x)" has two. "URL(#g)" is found by the case-blind search above but fails
		// the exact prefix, so it is refused.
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

} // namespace

bool isSafeName(const QString &s)
{
	if (s.isEmpty() || s.size() > safeNameMaxLength) {
		return false;
	}
	// Barring dots at the ends also rules out "." and "..", which the character check alone would
	// let through.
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

// The default is clamped as well: with def 5 and a range of 0 to 3, a missing value gives 3. Only
// a non-finite number returns def untouched.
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

// Both coordinates share one range, and a bad one falls back alone: ["x", 9] with def (1, 2) and a
// range of 0 to 3 gives (1, 3).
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
	// Malformed or truncated XML also ends the loop, since atEnd() turns true on an error; only
	// this test tells it from a finished document.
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
	// Canonical paths have links and ".." resolved, and are empty for a file that does not exist.
	const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
	const QString canonicalPath = QFileInfo(path).canonicalFilePath();
	if (canonicalFolder.isEmpty() || canonicalPath.isEmpty()) {
		return false;
	}
	// Without the closing slash, "/skins/ab/x.png" would count as inside "/skins/a". The root
	// folder already ends in one.
	const QString prefix = canonicalFolder.endsWith(u'/') ? canonicalFolder : canonicalFolder + u'/';
	return canonicalPath.startsWith(prefix) && canonicalPath.size() > prefix.size();
}

// A picture refused for its cost still carries that cost beside its null image. The checks run
// before the canvas is allocated, so a refused document costs no pixels.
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
	// Written as a negation so that a NaN cost is refused too.
	if (!(picture.cost <= svgMaxDrawCost)) {
		return picture;
	}
	QImage image(size, QImage::Format_ARGB32_Premultiplied);
	if (image.isNull()) {
		return picture;
	}
	// A new QImage holds uninitialised memory, which would show wherever the SVG paints nothing.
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
	const SkinPictureFile file = skinPictureFile(skinFolder, value);
	switch (file.kind) {
	case SkinPictureKind::Png:
		return readRasterPictureAs(file.path, "png", maxSide).image;
	case SkinPictureKind::Svg:
		return loadSvgImage(file.path, maxSide, rules);
	case SkinPictureKind::None:
		break;
	}
	return {};
}

QString skinFolderPath(const QString &dir, const QString &name)
{
	return QDir(dir).filePath(name);
}

// toArray() is empty for anything but an array, so a plain string is added once. An array element
// that is not text adds an empty name, which isSafeName refuses: "x.png" and ["y.png", 3] give
// three names.
QStringList skinPictureNames(const QJsonObject &images)
{
	QStringList names;
	for (const QJsonValue &value : images) {
		if (value.isString()) {
			names.append(value.toString());
		}
		for (const QJsonValue &element : value.toArray()) {
			names.append(element.toString());
		}
	}
	return names;
}

std::optional<QJsonObject> readSkinDescription(const QString &dir, const QString &name)
{
	if (dir.isEmpty() || !isSafeName(name)) {
		return std::nullopt;
	}
	const QString folder = skinFolderPath(dir, name);
	const QString path = QDir(folder).filePath(QStringLiteral("skin.json"));
	// Both paths are resolved, so the skin folder may itself be a link, but skin.json may not lead
	// out of it.
	if (!isRegularFile(path) || !isInsideFolder(path, folder)) {
		return std::nullopt;
	}
	const std::optional<QByteArray> bytes = readCapped(path, skinJsonMaxBytes);
	if (!bytes) {
		return std::nullopt;
	}
	// Broken JSON or a root that is no object becomes an empty object, whose absent "v" reads as
	// 0, so the version test refuses these too.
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
		// When the requested name is the fallback, a second round would repeat the same pairs.
		// Otherwise "a" with fallback "b" gives user a, built-in a, user b, built-in b.
		if (candidate == fallbackName) {
			break;
		}
	}
	return order;
}

} // namespace orb
