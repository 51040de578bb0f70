#include "LookFolderWriter.h"

#include "EditedTool.h"

#include "orb/LookFolder.h"
#include "orb/SetAside.h"
#include "orb/WholeFile.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QSet>
#include <QTemporaryFile>

#include <sys/stat.h>

namespace orb {

namespace {

constexpr qint64 kChunkSize = 65536;

// A lock file older than this whose holder is gone (or that names none, as
// one left empty by a killed program) is taken over. A live holder keeps its
// lock however long its save runs: the library removes a stale-looking lock
// only when no process holds the file's native lock.
constexpr int kStaleLockMs = 1000;

// How the look.json in place may be replaced.
enum class OldLook {
	Absent,     // nothing there: written fresh
	Usable,     // read and valid: replaced, and it tells which pictures may go
	Unreadable, // there but not usable: kept aside first, and no picture goes
	Folder,     // a folder: left alone, the save fails
};

OldLook oldLook(const QDir &lookDir)
{
	const LookJsonRead read = readLookJsonFile(lookDir);
	if (!isUnusableLookJson(lookDir, read.status, read.valid)) {
		return read.valid ? OldLook::Usable : OldLook::Absent;
	}
	struct stat info{};
	const QByteArray name = QFile::encodeName(lookDir.filePath(QStringLiteral("look.json")));
	if (::lstat(name.constData(), &info) == 0 && S_ISDIR(info.st_mode)) {
		return OldLook::Folder;
	}
	return OldLook::Unreadable;
}

// SHA-256 of a whole file; empty when it cannot be read to its end.
QByteArray hashFile(const QString &path)
{
	QFile file(path);
	if (!file.open(QIODevice::ReadOnly)) {
		return {};
	}
	QCryptographicHash hash(QCryptographicHash::Sha256);
	QByteArray buffer(kChunkSize, Qt::Uninitialized);
	for (;;) {
		const qint64 count = file.read(buffer.data(), kChunkSize);
		if (count < 0) {
			return {};
		}
		if (count == 0) {
			break;
		}
		hash.addData(QByteArrayView(buffer.constData(), count));
	}
	return hash.result();
}

void removeAll(const QStringList &files)
{
	for (const QString &path : files) {
		QFile::remove(path);
	}
}

} // namespace

bool isUnusableLookJson(const QDir &lookDir, ReadStatus status, bool valid)
{
	if (status == ReadStatus::Missing) {
		// Also a link that leads nowhere, which is there all the same.
		return occupiedPath(lookDir.filePath(QStringLiteral("look.json")));
	}
	return status != ReadStatus::Read || !valid;
}

QString storeImageCopy(const QDir &imagesDir, const QString &slot, const QString &sourcePath, QStringList &created)
{
	const QFileInfo source(sourcePath);
	const QString suffix = source.suffix();
	// The slot id and the suffix become parts of a file name, so both are checked before a path is
	// built from them. isFile also turns away a folder or a missing source.
	if (!isValidLookId(slot) || !isAllowedImageSuffix(suffix) || !source.isFile()) {
		return {};
	}

	QFile input(sourcePath);
	if (!input.open(QIODevice::ReadOnly)) {
		return {};
	}
	// Removed automatically on every path but a successful rename.
	QTemporaryFile copy(imagesDir.filePath(QStringLiteral(".copy-XXXXXX")));
	if (!copy.open()) {
		return {};
	}

	QCryptographicHash hash(QCryptographicHash::Sha256);
	QByteArray buffer(kChunkSize, Qt::Uninitialized);
	for (;;) {
		const qint64 count = input.read(buffer.data(), kChunkSize);
		if (count < 0) {
			return {};
		}
		if (count == 0) {
			break;
		}
		if (copy.write(buffer.constData(), count) != count) {
			return {};
		}
		// The digest is taken from the very bytes written to the copy, so it describes the copy
		// even if the source file changes meanwhile.
		hash.addData(QByteArrayView(buffer.constData(), count));
	}
	// Buffered bytes may still fail to reach the disk, so the error has to surface before the file
	// gets its final name.
	if (!copy.flush()) {
		return {};
	}
	const QByteArray digest = hash.result();

	// Slot "bg", suffix "png" and a digest starting 3fa90c12de47 give "bg-3fa90c12de47.png". The
	// suffix keeps the letter case of the source.
	const QString name =
		slot + QLatin1Char('-') + QString::fromLatin1(digest.toHex().left(12)) + QLatin1Char('.') + suffix;
	const QString target = imagesDir.filePath(name);
	const QFileInfo existing(target);
	// exists() follows links and is false for a link whose target is gone, so isSymLink is asked
	// as well.
	if (!existing.exists() && !existing.isSymLink()) {
		copy.close();
		if (!copy.rename(target)) {
			return {};
		}
		// After the rename the object stands for the target file, and its destructor would delete
		// the stored picture if this were left on.
		copy.setAutoRemove(false);
		created.append(target);
		return name;
	}
	// Only an identical plain file under that name may stand for the copy.
	if (!existing.isFile() || existing.isSymLink()) {
		return {};
	}
	const QByteArray existingDigest = hashFile(target);
	// The name holds only 12 digits of the digest, so the whole digests are compared. An empty one
	// means the file couldn't be read, which counts as a mismatch.
	if (existingDigest.isEmpty() || existingDigest != digest) {
		return {};
	}
	return name;
}

SaveResult rollbackCopies(const QStringList &created, std::int32_t kind)
{
	// Only files new in this save are listed, so a reused copy that the present look.json may
	// still name survives the rollback.
	removeAll(created);
	SaveResult result;
	result.kind = kind;
	return result;
}

SaveResult writeLookFolder(const QString &lookDirPath, const QMap<QString, QString> &images,
			   const QMap<QString, QString> &options)
{
	SaveResult result;
	if (!QDir().mkpath(lookDirPath)) {
		result.kind = SaveDirectoryFailed;
		return result;
	}
	const QDir lookDir(lookDirPath);

	// One try without waiting; held until this function returns. Only a lock
	// held by another save is "busy"; a lock file that cannot be made (a full
	// disk, a folder without write permission) is a write failure.
	QLockFile lock(lookDir.filePath(QLatin1String(kLookSaveLock)));
	lock.setStaleLockTime(kStaleLockMs);
	if (!lock.tryLock(0)) {
		result.kind = lock.error() == QLockFile::LockFailedError ? SaveBusyLocked : SaveWriteFailed;
		return result;
	}

	const QString imagesPath = lookDir.filePath(QStringLiteral("images"));
	const QDir imagesDir(imagesPath);
	if (!imagesDir.exists() && !lookDir.mkdir(QStringLiteral("images"))) {
		result.kind = SaveDirectoryFailed;
		return result;
	}
	if (!isImagesDir(lookDir, imagesDir)) {
		result.kind = SaveDirectoryFailed;
		return result;
	}

	// A look.json that cannot be read is never replaced unseen: it is kept
	// aside, and since nobody knows which pictures it names, none is removed.
	const QString lookJsonPath = lookDir.filePath(QStringLiteral("look.json"));
	const OldLook old = oldLook(lookDir);
	if (old == OldLook::Folder) {
		result.kind = SaveWriteFailed;
		return result;
	}

	QStringList created;
	QSet<QString> referenced;
	QJsonObject imagesObject;
	QMap<QString, QString> stored;
	for (auto it = images.constBegin(); it != images.constEnd(); ++it) {
		const QString name = storeImageCopy(imagesDir, it.key(), it.value(), created);
		if (name.isEmpty()) {
			return rollbackCopies(created, SaveCopyFailed);
		}
		referenced.insert(name.toCaseFolded());
		imagesObject.insert(it.key(), QStringLiteral("images/") + name);
		stored.insert(it.key(), imagesDir.filePath(name));
	}

	QJsonObject optionsObject;
	for (auto it = options.constBegin(); it != options.constEnd(); ++it) {
		if (isValidLookId(it.key()) && isValidLookId(it.value())) {
			optionsObject.insert(it.key(), it.value());
		}
	}

	QJsonObject document;
	document.insert(QStringLiteral("v"), 1);
	document.insert(QStringLiteral("images"), imagesObject);
	if (!optionsObject.isEmpty()) {
		document.insert(QStringLiteral("options"), optionsObject);
	}
	const QByteArray bytes = QJsonDocument(document).toJson(QJsonDocument::Indented);

	QString aside;
	if (old == OldLook::Unreadable) {
		aside = moveAside(lookJsonPath);
		if (aside.isEmpty()) {
			return rollbackCopies(created, SaveWriteFailed);
		}
	}
	// Replaced whole or not at all; never written in place.
	if (!saveWholeFile(lookJsonPath, bytes)) {
		if (!aside.isEmpty()) {
			renameNoReplace(aside, lookJsonPath);
		}
		return rollbackCopies(created, SaveWriteFailed);
	}
	result.movedAside = aside;
	if (old == OldLook::Unreadable) {
		result.kind = SaveOk;
		result.storedImages = stored;
		return result;
	}

	// Only after look.json names the new copies may the old ones go.
	const QFileInfoList files = imagesDir.entryInfoList(
		QDir::Files | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot, QDir::Unsorted);
	for (const QFileInfo &file : files) {
		if (referenced.contains(file.fileName().toCaseFolded())) {
			continue;
		}
		if (!QFile::remove(file.filePath())) {
			result.cleanupFailed = true;
		}
	}

	result.kind = SaveOk;
	result.storedImages = stored;
	return result;
}

SaveResult saveLookFolder(const EditedTool &tool)
{
	return writeLookFolder(tool.lookDir, tool.currentImages, tool.currentOptions);
}

} // namespace orb
