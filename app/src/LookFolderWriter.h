// Storing an edited look into a tool's look folder: one private copy of every
// slot's picture in images/, named after its content, then look.json, then the
// removal of every file in images/ that the new look.json no longer names. The
// order keeps a running tool that reads the folder meanwhile consistent.
#pragma once

#include "orb/WholeFile.h"

#include <QDir>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace orb {

struct EditedTool;

enum SaveKind : std::int32_t {
	SaveOk = 0,
	SaveDirectoryFailed = 1, // look folder or images/ not creatable, or images/ leads elsewhere
	SaveBusyLocked = 2,      // another save holds the lock file
	SaveCopyFailed = 3,      // a picture could not be stored
	SaveWriteFailed = 4,     // look.json could not be written and committed
};

struct SaveResult {
	std::int32_t kind = SaveOk;
	QMap<QString, QString> storedImages; // slot id -> path of its copy in images/; empty on failure
	bool cleanupFailed = false;          // an unreferenced file in images/ resisted deletion
	QString movedAside;                  // on success: where an unreadable look.json was kept, else empty
};

// True when lookDir's look.json is there but is no look: it could not be read,
// it was refused, it is not a valid look file, or it is a link that leads
// nowhere. status and valid are how the look-folder reader found it.
bool isUnusableLookJson(const QDir &lookDir, ReadStatus status, bool valid);

// Name of the lock file inside the look folder, held while a save runs.
inline constexpr const char *kLookSaveLock = "look-save.lock";

// Writes the look folder: images maps slot id -> chosen picture, options maps
// option id -> choice id ("" for the look's default, never written). A
// look.json in place that cannot be read or is not valid is first moved to
// "look.json.bad" (or ".bad.1", ...), and no picture in images/ is removed by
// that save.
SaveResult writeLookFolder(const QString &lookDir, const QMap<QString, QString> &images,
			   const QMap<QString, QString> &options);

// Stores one picture in imagesDir as "<slot>-<12 hex digits of its SHA-256>.<suffix>"
// and returns that name, or "" on failure. A new file is appended to created;
// an existing copy with the same content is reused and not listed.
QString storeImageCopy(const QDir &imagesDir, const QString &slot, const QString &sourcePath, QStringList &created);

// Deletes the files this save made (failures ignored) and reports kind.
SaveResult rollbackCopies(const QStringList &created, std::int32_t kind);

// writeLookFolder with the open tool's look folder, images and options.
SaveResult saveLookFolder(const EditedTool &tool);

} // namespace orb
