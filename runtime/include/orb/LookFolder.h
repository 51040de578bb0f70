// Reading a tool's look folder: look.json and the stored pictures in images/.
// Nothing in the folder is trusted: every picture must be a plain file directly
// inside the real images folder, and every key and value a valid look id.
#pragma once

#include "orb/WholeFile.h"

#include <QDir>
#include <QJsonObject>
#include <QMap>
#include <QString>

namespace orb {

// What a tool's look folder holds, both maps sorted by key.
struct LookFiles {
	QMap<QString, QString> images;  // slot key -> absolute path of the stored picture
	QMap<QString, QString> options; // option key -> value
	// How look.json was read, and whether what was read is a JSON object of
	// version 1. Both maps are empty unless it is.
	ReadStatus lookJson = ReadStatus::Missing;
	bool lookJsonValid = false;

	bool refused() const { return isRefusal(lookJson); }
	// look.json is there but gives nothing to use: refused, unreadable, or not
	// a version-1 JSON object. Only a missing look.json means no pictures and
	// every option at its default; over anything else a running tool keeps
	// what it applied before.
	bool unusable() const { return lookJson != ReadStatus::Missing && !lookJsonValid; }
};

// look.json as a reader found it.
struct LookJsonRead {
	ReadStatus status = ReadStatus::Missing; // how the file was read
	bool valid = false;                      // read whole, a JSON object of version 1
	QJsonObject object;                      // that object when valid, else empty

	// As LookFiles::unusable.
	bool unusable() const { return status != ReadStatus::Missing && !valid; }
};

// 1 to 64 characters, each an ASCII letter, digit, '_' or '-'.
bool isValidLookId(const QString &id);

// png, jpg, jpeg, webp, gif or bmp, in any letter case.
bool isAllowedImageSuffix(const QString &suffix);

// True when imagesDir is really the "images" folder inside lookDir (no link
// leading elsewhere) and both exist.
bool isImagesDir(const QDir &lookDir, const QDir &imagesDir);

// lookDir's look.json, read through the bounded reader and checked to be a
// JSON object of version 1.
LookJsonRead readLookJsonFile(const QDir &lookDir);

// The content of lookDir's look.json, or an empty object when it is missing,
// unreadable, refused, not an object or not of version 1. status, when given,
// tells how the file was read (NotRegular or TooLarge: refused).
QJsonObject readLookJson(const QDir &lookDir, ReadStatus *status = nullptr);

// The pictures that look.json names and that pass every rule.
QMap<QString, QString> readLookImages(const QDir &lookDir, const QJsonObject &lookJson);

// The options whose key and value are both valid look ids.
QMap<QString, QString> readLookOptions(const QJsonObject &lookJson);

// look.json read once, then its images and options.
LookFiles loadLookFiles(const QString &lookDirPath);

} // namespace orb
