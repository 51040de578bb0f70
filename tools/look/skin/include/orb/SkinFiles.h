// Skin folders and pictures come from users, so everything here keeps a file
// inside its skin folder, never fails (each fault maps to a neutral result) and
// bounds the memory and time a file can cost.
#pragma once

#include "orb/RasterPicture.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPointF>
#include <QString>

#include <limits>
#include <optional>
#include <utility>

namespace orb {

// Largest skin.json accepted, in bytes.
inline constexpr qint64 skinJsonMaxBytes = 131072;
// Largest SVG picture accepted, in bytes.
inline constexpr qint64 svgMaxBytes = 2097152;
// Longest skin folder or picture file name, in UTF-16 code units.
inline constexpr int safeNameMaxLength = 100;

// True when s may name a skin folder or a skin picture: 1 to 100 units of
// letters, digits, "-", " ", "." and "_", with no "." or white space at either
// end, so it can never leave its folder or name a hidden file.
bool isSafeName(const QString &s);

// The value as a number clamped to [min, max]; def for a non-number or a
// non-finite number.
double readClamped(const QJsonValue &value, double def, double min, double max);

// The value as a colour string in Qt's syntax (#RGB, #RRGGBB, #AARRGGBB, ...,
// SVG names, "transparent"); def when it does not parse.
QColor readColor(const QJsonValue &value, const QColor &def);

// A two-element array read as a point, each coordinate by readClamped; def for
// anything else.
QPointF readPoint(const QJsonValue &value, const QPointF &def, double min, double max);

// True when the SVG document uses only the allowed subset: plain shapes and
// gradients, no DTD or processing instructions, no styles, filters or masks,
// and only references inside the document.
bool isSafeSvg(const QByteArray &bytes);

// True when path names a regular file (after links); FIFOs, devices and
// folders are refused before anything opens them.
bool isRegularFile(const QString &path);

// True when path, with every link resolved, lies inside folder.
bool isInsideFolder(const QString &path, const QString &folder);

// Where the looks' SVG rendering differs.
struct SvgRules {
	// A valid document whose default size is empty gives a null picture
	// (otherwise it is drawn at maxSide x maxSide).
	bool refuseEmptySize = false;
	bool antialias = false;
};

// Bounds on an SVG document's text, checked by one linear walk over its bytes
// before any XML reader runs (Qt's reader takes time quadratic in the
// attributes of one element, and Qt's parser is slow for each element and
// each number). Each is far above what drawing programs write for a skin
// picture: tens of elements with a handful of attributes each, a few hundred
// numbers of at most about twenty characters, groups a few deep. They keep
// Qt's parse of a document within about 15 ms, a number below the 255 digits
// at which Qt's SVG parser would split it in two, and the nesting far below
// the 2000 levels whose recursive drawing overflows a thread's 1 MiB stack.
inline constexpr int svgMaxElements = 10000;
inline constexpr int svgMaxDepth = 256; // elements inside one another, the root included
inline constexpr int svgMaxAttributesPerElement = 64;
inline constexpr int svgMaxNumbers = 100000;   // runs of digits and points in attribute values
inline constexpr int svgMaxNumberLength = 128; // digits and points in one run

// True when the bytes read as plain XML within the bounds above: elements,
// attributes with quoted values, comments, CDATA, processing instructions and
// declarations, every element closed. Anything else is refused here.
bool isBoundedSvgText(const QByteArray &bytes);

// The most an SVG skin picture may cost to draw, in estimated nanoseconds on
// one core. Skins are drawn inside configure and on option changes, under the
// host's look lock and during OBS's start-up, so a document that asks for
// more is refused rather than drawn. The budget is about 60 ms: hand-drawn
// skins stay far below it, the documents it stops take seconds to minutes.
inline constexpr double svgMaxDrawCost = 60e6;

// What drawing the document fitted to maxSide x maxSide (as loadSvgImage
// draws it) costs, in estimated nanoseconds on one core: Qt parses it and
// paints it into a device that draws nothing and adds up, for each primitive
// it is handed, its pen (width, caps, joins, dashes), brush, transform and
// the canvas pixels it covers, and the layers of translucent groups.
// Infinite for a document refused before that (isBoundedSvgText, isSafeSvg,
// not valid SVG) or one whose layers alone would hold too much memory.
double svgDrawCost(const QByteArray &bytes, int maxSide, const SvgRules &rules = {});

// True when the document's cost at maxSide is within svgMaxDrawCost.
bool isAffordableSvg(const QByteArray &bytes, int maxSide, const SvgRules &rules = {});

struct SvgPicture {
	QImage image; // null when refused
	// svgDrawCost of the document at the size it was drawn; infinite when
	// refused before counting.
	double cost = std::numeric_limits<double>::infinity();
};

// An SVG file of at most 2 MiB that passes isBoundedSvgText, isSafeSvg and
// isAffordableSvg, drawn at its default size scaled to fit maxSide x maxSide
// (up or down), at least 1 x 1, with its cost.
SvgPicture readSvgPicture(const QString &path, int maxSide, const SvgRules &rules = {});

// readSvgPicture's picture alone.
QImage loadSvgImage(const QString &path, int maxSide, const SvgRules &rules = {});

// A skin picture: value names a ".png" or ".svg" file (suffix in any case)
// inside skinFolder by a safe name; null for anything else. The file must be
// a regular file that stays inside the folder through any link; a ".png" is
// decoded as PNG only. A skin reader loads its pictures together through
// loadSkinPictures (SkinPictures.h), under the skin's budget.
QImage loadSkinImage(const QString &skinFolder, const QJsonValue &value, int maxSide, const SvgRules &rules = {});

// The first steps of every skin reader: the skin.json of skin name in the
// skins folder dir, at most 131072 bytes, whose "v" is the integer 1. The
// root object comes back (empty when the text is not an object); nothing when
// dir is empty, the name is unsafe, or the file is missing, not a regular
// file, reached through a link leaving the skin folder, too large or of
// another version.
std::optional<QJsonObject> readSkinDescription(const QString &dir, const QString &name);

// The picture names a skin.json "images" object holds: its strings and the
// strings of its arrays, in order.
QStringList skinPictureNames(const QJsonObject &images);

// The skin folder of name inside the skins folder dir.
QString skinFolderPath(const QString &dir, const QString &name);

// The built-in skins folder below a look's base folder; empty when base is.
QString builtinSkinsDir(const QString &baseDir);

// The (skins folder, skin name) pairs to try, in order: requested in the user
// folder, requested in the built-in folder, then the fallback in both; empty
// folders are left out and a requested name equal to the fallback is tried once.
QList<std::pair<QString, QString>> skinSearchOrder(const QString &baseDir, const QString &userSkinsDir,
						   const QString &requested, const QString &fallbackName);

// The skin search shared by the looks: reader(dir, name) returns a skin
// pointer or null; makeDefault() gives the look's built-in default skin.
template<typename Reader, typename MakeDefault>
auto findSkin(const QString &baseDir, const QString &userSkinsDir, const QString &requested,
	      const QString &fallbackName, Reader &&reader, MakeDefault &&makeDefault) -> decltype(makeDefault())
{
	for (const auto &[dir, name] : skinSearchOrder(baseDir, userSkinsDir, requested, fallbackName)) {
		if (auto skin = reader(dir, name)) {
			return skin;
		}
	}
	return makeDefault();
}

} // namespace orb
