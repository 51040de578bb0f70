// Files read or written whole: settings, state, manifests and command files.
// They come from outside the process, so a read takes only a regular file no
// larger than its format allows, never blocks on it and never reads without
// end; a save replaces the file in one step or leaves it as it was.
#pragma once

#include <QByteArray>
#include <QString>

namespace orb {

// Largest JSON settings or state file and largest tool manifest, in bytes.
inline constexpr qint64 settingsFileMaxBytes = 1048576;
// Largest self-test command or force file, in bytes: one line with a path.
inline constexpr qint64 commandFileMaxBytes = 8192;

enum class ReadStatus {
	Read,       // bytes hold the whole file
	Missing,    // nothing at the path, also a link that leads nowhere
	NotRegular, // a folder, FIFO, socket or device, also behind a link: never read
	TooLarge,   // more bytes than the cap
	Failed,     // it exists but could not be opened or read
};

// Turned away by the rule rather than by the file system.
inline bool isRefusal(ReadStatus status)
{
	return status == ReadStatus::NotRegular || status == ReadStatus::TooLarge;
}

struct BoundedRead {
	ReadStatus status = ReadStatus::Missing;
	QByteArray bytes; // the content when status is Read, else empty

	bool ok() const { return status == ReadStatus::Read; }
	bool refused() const { return isRefusal(status); }
};

// The whole content of a regular file of at most maxBytes bytes. Anything else
// is refused before a byte is read: a path that is not a regular file (after
// links) is never opened for reading data, the open cannot block, and at most
// maxBytes + 1 bytes are read, so a file that grows while it is read is caught.
BoundedRead readBoundedFile(const QString &path, qint64 maxBytes);

// Replaces the file whole through a save file without the direct-write
// fallback, so a reader sees the old content or the new one, never a part;
// false when it could not be written (the old file then stays). Only a
// regular file is replaced (through links, its final target) and a missing
// one created; anything else at the path, a link to anything else or a link
// that leads nowhere is left untouched and the save is false.
bool saveWholeFile(const QString &path, const QByteArray &bytes);

} // namespace orb
