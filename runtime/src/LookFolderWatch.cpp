#include "orb/LookFolderWatch.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>

#include <sys/stat.h>

namespace orb {

void onLookFolderChanged(QTimer &debounce)
{
	debounce.start();
}

namespace {

// The file a path names now, links followed as the watch follows them.
struct FileId {
	dev_t device = 0;
	ino_t inode = 0;

	bool operator==(const FileId &) const = default;
};

std::optional<FileId> fileIdOf(const QString &path)
{
	struct stat info{};
	if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
		return std::nullopt;
	}
	return FileId{info.st_dev, info.st_ino};
}

// The folder itself when it exists, else the nearest existing one above it.
QString nearestExisting(const QString &folder)
{
	QString dir = folder;
	while (!QFileInfo(dir).isDir()) {
		const QString up = QFileInfo(dir).absolutePath();
		if (up == dir) {
			break;
		}
		dir = up;
	}
	return dir;
}

// dir and every folder above it up to the root, dir first.
QStringList chainFrom(const QString &dir)
{
	QStringList chain{dir};
	for (;;) {
		const QString up = QFileInfo(chain.last()).absolutePath();
		if (up == chain.last()) {
			return chain;
		}
		chain.append(up);
	}
}

// What one watch stands for: the settings folder (or its stand-in) with every
// folder above it, and look.json, each path with the file it named when its
// watch was made. A rename moves the watched file away from its path without
// a word to the watcher, so only this record tells a stale watch.
class WatchedChain {
public:
	WatchedChain(QString folder, QString lookJson) : folder(std::move(folder)), lookJson(std::move(lookJson)) {}

	void arm(QFileSystemWatcher &watcher)
	{
		// A folder made or moved between the look and the watch is caught by
		// looking again; a tree that keeps changing is left to its next signal.
		for (int round = 0; round < 8; ++round) {
			deepest = nearestExisting(folder);
			const QStringList chain = chainFrom(deepest);
			for (const QString &dir : watcher.directories()) {
				if (!chain.contains(dir) || !namesItsFile(dir)) {
					unwatch(watcher, dir);
				}
			}
			// The watcher lets a deleted folder go by itself.
			const QStringList watched = watcher.directories();
			for (auto it = made.begin(); it != made.end();) {
				if (it.key() != lookJson && !watched.contains(it.key())) {
					it = made.erase(it);
				} else {
					++it;
				}
			}
			for (const QString &dir : chain) {
				if (!watched.contains(dir)) {
					watch(watcher, dir);
				}
			}
			if (chainIntact()) {
				break;
			}
		}

		if (watcher.files().contains(lookJson) && !namesItsFile(lookJson)) {
			unwatch(watcher, lookJson);
		}
		if (!watcher.files().contains(lookJson)) {
			made.remove(lookJson);
			if (QFileInfo::exists(lookJson)) {
				watch(watcher, lookJson);
			}
		}
	}

	// A change inside dir matters when dir is the deepest watched folder, or
	// when a folder of the chain has moved, gone or come back; any other
	// change above (a busy home or temporary folder) must not keep putting
	// the reload off.
	bool concerns(const QString &dir) const { return dir == deepest || !chainIntact(); }

private:
	bool namesItsFile(const QString &path) const
	{
		const auto it = made.constFind(path);
		return it != made.constEnd() && fileIdOf(path) == it.value();
	}

	bool chainIntact() const
	{
		if (nearestExisting(folder) != deepest) {
			return false;
		}
		for (const QString &dir : chainFrom(deepest)) {
			if (!namesItsFile(dir)) {
				return false;
			}
		}
		return true;
	}

	void watch(QFileSystemWatcher &watcher, const QString &path)
	{
		const std::optional<FileId> before = fileIdOf(path);
		if (!before || !watcher.addPath(path)) {
			return;
		}
		// Replaced while the watch was made: the watch may sit on the old one.
		if (fileIdOf(path) != before) {
			watcher.removePath(path);
			return;
		}
		made.insert(path, *before);
	}

	void unwatch(QFileSystemWatcher &watcher, const QString &path)
	{
		watcher.removePath(path);
		made.remove(path);
	}

	const QString folder;
	const QString lookJson;
	QString deepest; // the settings folder, or the nearest folder above it that exists
	QHash<QString, FileId> made;
};

} // namespace

void startLookFolderWatch(const QDir &configDir, std::unique_ptr<QFileSystemWatcher> &watcher,
			  std::unique_ptr<QTimer> &debounce, std::function<void()> settled)
{
	const QString folder = configDir.absolutePath();
	const auto chain = std::make_shared<WatchedChain>(folder, QDir(folder).filePath(QStringLiteral("look.json")));

	debounce = std::make_unique<QTimer>();
	debounce->setSingleShot(true);
	debounce->setInterval(lookFolderDebounceMs);
	// A coarse timer may fire up to 5 % early; the quiet time is a promise.
	debounce->setTimerType(Qt::PreciseTimer);
	watcher = std::make_unique<QFileSystemWatcher>();

	QTimer *timer = debounce.get();
	QFileSystemWatcher *watch = watcher.get();
	// Both objects die with the caller's pointers; the connections, and with
	// them the chain, go with them.
	QObject::connect(watch, &QFileSystemWatcher::directoryChanged, timer, [timer, chain](const QString &dir) {
		if (chain->concerns(dir)) {
			onLookFolderChanged(*timer);
		}
	});
	QObject::connect(watch, &QFileSystemWatcher::fileChanged, timer,
			 [timer](const QString &) { onLookFolderChanged(*timer); });
	QObject::connect(timer, &QTimer::timeout, watch, [watch, chain, settled = std::move(settled)]() {
		chain->arm(*watch);
		if (settled) {
			settled();
		}
	});

	chain->arm(*watcher);
}

} // namespace orb
