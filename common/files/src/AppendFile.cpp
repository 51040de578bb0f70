#include "orb/AppendFile.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orb {

namespace {

// A descriptor open for appending to a regular file at name, or -1.
int openRegularForAppend(const QByteArray &name)
{
	// Twice at most: a file made by someone else between the look and the
	// making is looked at again.
	for (int attempt = 0; attempt < 2; ++attempt) {
		struct stat info{};
		if (::lstat(name.constData(), &info) != 0) {
			if (errno != ENOENT) {
				return -1;
			}
			// Made only where nothing is, not even a link, so a link cannot
			// lead the new file elsewhere.
			int fd = -1;
			do {
				fd = ::open(name.constData(),
					    O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
			} while (fd < 0 && errno == EINTR);
			if (fd >= 0 || errno != EEXIST) {
				return fd;
			}
			continue;
		}
		// Opening anything but a regular file can block or act on a device.
		if (::stat(name.constData(), &info) != 0 || !S_ISREG(info.st_mode)) {
			return -1;
		}
		int fd = -1;
		do {
			fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
		} while (fd < 0 && errno == EINTR);
		// The path may have been replaced since it was looked at.
		if (fd >= 0 && (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
			::close(fd);
			return -1;
		}
		return fd;
	}
	return -1;
}

} // namespace

bool appendToRegularFile(const QString &path, const QByteArray &bytes)
{
	if (path.isEmpty()) {
		return false;
	}
	const int fd = openRegularForAppend(QFile::encodeName(path));
	if (fd < 0) {
		return false;
	}
	qsizetype written = 0;
	while (written < bytes.size()) {
		const ssize_t count = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
		if (count < 0 && errno == EINTR) {
			continue;
		}
		if (count <= 0) {
			break;
		}
		written += count;
	}
	const bool closed = ::close(fd) == 0;
	return written == bytes.size() && closed;
}

} // namespace orb
