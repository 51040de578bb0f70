/*
 * Turns a look's folder into the image files and options that the look may use. loadLookFiles
 * reads look.json once and hands the parsed object to readLookImages and readLookOptions, so both
 * work from the same content. An image or option that fails its check is left out alone, while a
 * look.json that cannot be used leaves both maps empty.
 */
#include "orb/LookFolder.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonValue>
#include <QRegularExpression>
#include <QSet>

#include <utility>

namespace orb {

namespace {

// Canonical paths name the same file only when they are equal under the
// platform's rules: Windows file names ignore letter case, Linux ones do not.
bool samePath(const QString &a, const QString &b)
{
#if defined(_WIN32)
	return a.compare(b, Qt::CaseInsensitive) == 0;
#else
	return a == b;
#endif
}

const QRegularExpression &lookIdPattern()
{
	// \A and \z tie the match to the whole string; a $ at the end would also let a trailing
	// newline through.
	static const QRegularExpression pattern(QStringLiteral("\\A[A-Za-z0-9_-]{1,64}\\z"));
	return pattern;
}

const QRegularExpression &storedNamePattern()
{
	// The id may hold hyphens itself, so the twelve hex digits before the dot mark where it ends:
	// images/a-b-0123456789ab.png captures "a-b" and "png". The id admits no slash or dot, so a
	// match cannot name a subfolder or a parent folder.
	static const QRegularExpression pattern(
		QStringLiteral("\\Aimages/([A-Za-z0-9_-]{1,64})-[0-9a-f]{12}\\.([A-Za-z]+)\\z"));
	return pattern;
}

const QSet<QString> &imageSuffixes()
{
	static const QSet<QString> suffixes{QStringLiteral("png"),  QStringLiteral("jpg"), QStringLiteral("jpeg"),
					    QStringLiteral("webp"), QStringLiteral("gif"), QStringLiteral("bmp")};
	return suffixes;
}

} // namespace

bool isValidLookId(const QString &id)
{
	return lookIdPattern().match(id).hasMatch();
}

bool isAllowedImageSuffix(const QString &suffix)
{
	return imageSuffixes().contains(suffix.toLower());
}

bool isImagesDir(const QDir &lookDir, const QDir &imagesDir)
{
	const QString lookCanonical = lookDir.canonicalPath();
	// A folder that does not exist has an empty canonical path, and QDir would take an empty path
	// for the current folder.
	if (lookCanonical.isEmpty()) {
		return false;
	}
	const QString imagesCanonical = imagesDir.canonicalPath();
	if (imagesCanonical.isEmpty()) {
		return false;
	}
	// Links are resolved on the left side, so an images folder that is a link to somewhere else
	// compares unequal and is refused.
	return samePath(imagesCanonical, QDir(lookCanonical).filePath(QStringLiteral("images")));
}

LookJsonRead readLookJsonFile(const QDir &lookDir)
{
	LookJsonRead result;
	const BoundedRead read = readBoundedFile(lookDir.filePath(QStringLiteral("look.json")), settingsFileMaxBytes);
	result.status = read.status;
	if (!read.ok()) {
		return result;
	}
	const QJsonDocument document = QJsonDocument::fromJson(read.bytes);
	// The status is already set here, so a file that was read but holds no usable object can be
	// told from one that could not be read.
	if (!document.isObject()) {
		return result;
	}
	QJsonObject object = document.object();
	// A missing or non-numeric "v" counts as 0 and is refused like any other version.
	if (object.value(QStringLiteral("v")).toDouble(0) != 1.0) {
		return result;
	}
	result.valid = true;
	result.object = std::move(object);
	return result;
}

QJsonObject readLookJson(const QDir &lookDir, ReadStatus *status)
{
	LookJsonRead read = readLookJsonFile(lookDir);
	if (status) {
		*status = read.status;
	}
	return std::move(read.object);
}

QMap<QString, QString> readLookImages(const QDir &lookDir, const QJsonObject &lookJson)
{
	QMap<QString, QString> images;
	const QDir imagesDir(lookDir.filePath(QStringLiteral("images")));
	if (!isImagesDir(lookDir, imagesDir)) {
		return images;
	}
	const QDir canonicalImages(imagesDir.canonicalPath());
	const QJsonObject entries = lookJson.value(QStringLiteral("images")).toObject();
	for (auto it = entries.begin(); it != entries.end(); ++it) {
		const QString key = it.key();
		const QString value = it.value().toString();
		const QRegularExpressionMatch match = storedNamePattern().match(value);
		// The name must carry its own slot key: slot "a" cannot use images/b-0123456789ab.png.
		if (!match.hasMatch() || match.captured(1) != key || !isAllowedImageSuffix(match.captured(2))) {
			continue;
		}
		const QFileInfo file(lookDir.filePath(value));
		// exists and isFile follow links, so a link to a regular file is turned away only by
		// isSymLink.
		if (!file.exists() || !file.isFile() || file.isSymLink()) {
			continue;
		}
		// The real file must lie directly in the real images folder.
		if (!samePath(file.canonicalFilePath(), canonicalImages.filePath(file.fileName()))) {
			continue;
		}
		images.insert(key, file.absoluteFilePath());
	}
	return images;
}

QMap<QString, QString> readLookOptions(const QJsonObject &lookJson)
{
	QMap<QString, QString> options;
	const QJsonObject entries = lookJson.value(QStringLiteral("options")).toObject();
	for (auto it = entries.begin(); it != entries.end(); ++it) {
		const QString value = it.value().toString();
		// A value that is not a string becomes empty here, which the pattern refuses because it
		// needs at least one character.
		if (isValidLookId(it.key()) && isValidLookId(value)) {
			options.insert(it.key(), value);
		}
	}
	return options;
}

LookFiles loadLookFiles(const QString &lookDirPath)
{
	const QDir lookDir(lookDirPath);
	LookFiles files;
	const LookJsonRead lookJson = readLookJsonFile(lookDir);
	files.lookJson = lookJson.status;
	files.lookJsonValid = lookJson.valid;
	if (!lookJson.valid) {
		return files;
	}
	files.images = readLookImages(lookDir, lookJson.object);
	files.options = readLookOptions(lookJson.object);
	return files;
}

} // namespace orb
