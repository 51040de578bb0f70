#include "orb/ToolCommon.h"

#include "orb/LookHost.h"

#include <QFile>
#include <QJsonDocument>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>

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

double nowSeconds()
{
	const auto since = std::chrono::steady_clock::now().time_since_epoch();
	return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count()) / 1e9;
}

void configureLook(const LookHost &look, const QJsonObject &config)
{
	if (!look.api || !look.handle) {
		return;
	}
	const QByteArray text = QJsonDocument(config).toJson(QJsonDocument::Compact);
	look.api->configure(look.handle, text.constData());
}

void applyChangedImages(const LookHost &look, const QMap<QString, QString> &applied,
			const QMap<QString, QString> &images)
{
	if (!look.api || !look.handle) {
		return;
	}
	std::int32_t count = 0;
	const LookItem *slotTable = look.api->image_slots(&count);
	const std::int32_t slotCount = slotTable ? std::max<std::int32_t>(count, 0) : 0;
	for (std::int32_t i = 0; i < slotCount; ++i) {
		if (!slotTable[i].key) {
			continue;
		}
		const QString key = QString::fromUtf8(slotTable[i].key);
		const QString path = images.value(key);
		if (path != applied.value(key)) {
			look.api->set_image(look.handle, slotTable[i].key, path.toUtf8().constData());
		}
	}
}

QString requestedSkin(const QJsonObject &saved)
{
	return saved.value(QStringLiteral("skin")).toString();
}

QJsonObject keepRequestedSkin(QJsonObject state, const QString &requested)
{
	if (!requested.isEmpty()) {
		state.insert(QStringLiteral("skin"), requested);
	}
	return state;
}

QJsonObject takeRequestFile(const QString &path, ReadStatus *status)
{
	const BoundedRead read = readBoundedFile(path, commandFileMaxBytes);
	if (status) {
		*status = read.status;
	}
	if (!read.ok() || !QFile::remove(path)) {
		return {};
	}
	const QJsonDocument doc = QJsonDocument::fromJson(read.bytes);
	return doc.isObject() ? doc.object() : QJsonObject();
}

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
