#include "orb/WholeFile.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orb {

namespace {

ReadStatus statusOfMissing(int error)
{
	return error == ENOENT || error == ENOTDIR ? ReadStatus::Missing : ReadStatus::Failed;
}

// Read when the file may be read whole: a regular file within the cap.
ReadStatus statusOfKind(const struct stat &info, qint64 maxBytes)
{
	if (!S_ISREG(info.st_mode)) {
		return ReadStatus::NotRegular;
	}
	return info.st_size > maxBytes ? ReadStatus::TooLarge : ReadStatus::Read;
}

// Closes the descriptor when the read is over, whichever way it ends.
class Descriptor {
public:
	explicit Descriptor(int fd) : fd(fd) {}
	~Descriptor()
	{
		if (fd >= 0) {
			::close(fd);
		}
	}
	Descriptor(const Descriptor &) = delete;
	Descriptor &operator=(const Descriptor &) = delete;

	int fd;
};

} // namespace

BoundedRead readBoundedFile(const QString &path, qint64 maxBytes)
{
	BoundedRead result;
	if (path.isEmpty() || maxBytes < 0) {
		return result;
	}
	const QByteArray name = QFile::encodeName(path);

	// Opening a device can have effects of its own, so anything that is not a
	// regular file is turned away before it is opened.
	struct stat info{};
	if (::stat(name.constData(), &info) != 0) {
		result.status = statusOfMissing(errno);
		return result;
	}
	result.status = statusOfKind(info, maxBytes);
	if (result.status != ReadStatus::Read) {
		return result;
	}

	// The path may have been replaced since: the open cannot block on a FIFO,
	// and what was opened is checked again.
	int fd = -1;
	do {
		fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
	} while (fd < 0 && errno == EINTR);
	if (fd < 0) {
		result.status = statusOfMissing(errno);
		return result;
	}
	const Descriptor file(fd);
	if (::fstat(file.fd, &info) != 0) {
		result.status = ReadStatus::Failed;
		return result;
	}
	result.status = statusOfKind(info, maxBytes);
	if (result.status != ReadStatus::Read) {
		return result;
	}

	// One byte past the cap tells a file that grew from one that fits.
	const qint64 limit = maxBytes + 1;
	QByteArray bytes(std::min<qint64>(qint64(info.st_size) + 1, limit), Qt::Uninitialized);
	qint64 have = 0;
	for (;;) {
		if (have == bytes.size()) {
			if (have >= limit) {
				break;
			}
			bytes.resize(std::min<qint64>(limit, std::max<qint64>(have * 2, 4096)));
		}
		const ssize_t count = ::read(file.fd, bytes.data() + have, size_t(bytes.size() - have));
		if (count < 0) {
			if (errno == EINTR) {
				continue;
			}
			result.status = ReadStatus::Failed;
			return result;
		}
		if (count == 0) {
			break;
		}
		have += count;
	}
	if (have > maxBytes) {
		result.status = ReadStatus::TooLarge;
		return result;
	}
	bytes.truncate(have);
	result.status = ReadStatus::Read;
	result.bytes = std::move(bytes);
	return result;
}

bool saveWholeFile(const QString &path, const QByteArray &bytes)
{
	// The save file renames its temporary over the path, or over the final
	// target of a link: whatever stood there is gone. Only a regular file may
	// be replaced that way; a FIFO, device, socket or folder stays as it is,
	// and so does a link that leads to one, to nothing or round in a loop,
	// since creating through it would put a file wherever the link points.
	const QByteArray name = QFile::encodeName(path);
	struct stat info{};
	if (::lstat(name.constData(), &info) == 0) {
		if (S_ISLNK(info.st_mode) && ::stat(name.constData(), &info) != 0) {
			return false;
		}
		if (!S_ISREG(info.st_mode)) {
			return false;
		}
	} else if (errno != ENOENT) {
		return false;
	}

	QSaveFile file(path);
	file.setDirectWriteFallback(false);
	if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
		file.cancelWriting();
		return false;
	}
	return file.commit();
}

} // namespace orb
