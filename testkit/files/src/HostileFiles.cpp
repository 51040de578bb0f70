/*
 * Puts files on disk that stall or swamp a reader, and frees a reader stuck on a FIFO. makeHostile
 * clears the path through removeHostile before it creates anything, and takes its oversized
 * content from padded. FifoRescue polls on a thread of its own and shares two atomic flags with
 * its owner: one ends the loop, the other reports a rescue.
 */
#include "orb/test/HostileFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orb::test {

namespace {

constexpr qint64 oversizedBytes = 2 * 1024 * 1024;
constexpr qint64 sparseBytes = 300 * 1000 * 1000;

} // namespace

QList<Hostile> allHostile()
{
	return {Hostile::Fifo, Hostile::DevZeroLink, Hostile::Folder, Hostile::Oversized, Hostile::Sparse};
}

const char *hostileName(Hostile kind)
{
	switch (kind) {
	case Hostile::Fifo:
		return "fifo";
	case Hostile::DevZeroLink:
		return "link to /dev/zero";
	case Hostile::Folder:
		return "folder";
	case Hostile::Oversized:
		return "2 MiB of valid content";
	case Hostile::Sparse:
		return "300 MB sparse file";
	}
	return "?";
}

QByteArray padded(const QByteArray &valid, qint64 size)
{
	QJsonParseError error{};
	const QJsonDocument doc = QJsonDocument::fromJson(valid, &error);
	if (error.error == QJsonParseError::NoError && doc.isObject()) {
		QJsonObject object = doc.object();
		// The 10 leaves room for the key, its quotes and colon, and a comma. For {} and a size of
		// 2097152, base is 2, the pad gets 2097140 characters and the result is 2097150 bytes.
		const qint64 base = QJsonDocument(object).toJson(QJsonDocument::Compact).size();
		object.insert(QStringLiteral("pad"), QString(qMax<qint64>(0, size - base - 10), QLatin1Char('x')));
		return QJsonDocument(object).toJson(QJsonDocument::Compact);
	}
	QByteArray out = valid;
	if (!out.endsWith('\n')) {
		out += '\n';
	}
	// The 1 is the closing newline: abc with size 10 becomes abc, a newline, five x and a newline.
	out += QByteArray(qMax<qint64>(0, size - out.size() - 1), 'x');
	out += '\n';
	return out;
}

void removeHostile(const QString &path)
{
	const QFileInfo info(path);
	// isDir follows links, so a link to a folder must go to unlink, or the target folder's
	// contents would be deleted.
	if (info.isDir() && !info.isSymLink()) {
		QDir(path).removeRecursively();
	} else {
		::unlink(QFile::encodeName(path).constData());
	}
}

bool makeHostile(Hostile kind, const QString &path, const QByteArray &valid)
{
	// mkfifo and symlink fail on an existing path, and opening a leftover FIFO for writing could
	// block.
	removeHostile(path);
	QDir().mkpath(QFileInfo(path).absolutePath());
	const QByteArray name = QFile::encodeName(path);
	switch (kind) {
	case Hostile::Fifo:
		return ::mkfifo(name.constData(), 0600) == 0;
	case Hostile::DevZeroLink:
		return ::symlink("/dev/zero", name.constData()) == 0;
	case Hostile::Folder:
		return QDir().mkpath(path);
	case Hostile::Oversized: {
		QFile file(path);
		const QByteArray bytes = padded(valid, oversizedBytes);
		return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
	}
	case Hostile::Sparse: {
		QFile file(path);
		return file.open(QIODevice::WriteOnly) && file.resize(sparseBytes);
	}
	}
	return false;
}

FifoRescue::FifoRescue(const QString &path, int graceMs)
{
	const QByteArray name = QFile::encodeName(path);
	thread = std::thread([this, name, graceMs] {
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(graceMs);
		while (!done.load()) {
			struct stat info{};
			// Only a FIFO can hold a reader; any other file would open too.
			if (std::chrono::steady_clock::now() >= deadline && ::stat(name.constData(), &info) == 0 &&
			    S_ISFIFO(info.st_mode)) {
				// Succeeds only while someone has the FIFO open for reading,
				// which includes a reader waiting in open().
				const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK);
				if (fd >= 0) {
					// Set before the close, so blocked() already holds when the freed reader sees
					// end of file.
					freed.store(true);
					::close(fd);
				}
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(20));
		}
	});
}

FifoRescue::~FifoRescue()
{
	// Must come before join, which would otherwise wait forever for the loop to end.
	done.store(true);
	thread.join();
}

} // namespace orb::test
