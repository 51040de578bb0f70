#include "orb/LookFolderWatch.h"

#include <QFileInfo>

namespace orb {

void onLookFolderChanged(QTimer &debounce)
{
	debounce.start();
}

void rewatchLookJson(QFileSystemWatcher &watcher, const QString &lookJsonPath)
{
	if (QFileInfo::exists(lookJsonPath) && !watcher.files().contains(lookJsonPath)) {
		watcher.addPath(lookJsonPath);
	}
}

namespace {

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

} // namespace

void rewatchLookFolder(QFileSystemWatcher &watcher, const QString &folder)
{
	// A folder made between the look and the watch is caught by looking
	// again; a tree that keeps changing is left to its next signal.
	for (int round = 0; round < 8; ++round) {
		const QString target = nearestExisting(folder);
		for (const QString &dir : watcher.directories()) {
			if (dir != target) {
				watcher.removePath(dir);
			}
		}
		if (!watcher.directories().contains(target)) {
			watcher.addPath(target);
		}
		if (nearestExisting(folder) == target) {
			return;
		}
	}
}

void startLookFolderWatch(const QDir &configDir, std::unique_ptr<QFileSystemWatcher> &watcher,
			  std::unique_ptr<QTimer> &debounce, std::function<void()> settled)
{
	const QString folder = configDir.absolutePath();
	const QString lookJson = QDir(folder).filePath(QStringLiteral("look.json"));

	debounce = std::make_unique<QTimer>();
	debounce->setSingleShot(true);
	debounce->setInterval(lookFolderDebounceMs);
	// A coarse timer may fire up to 5 % early; the quiet time is a promise.
	debounce->setTimerType(Qt::PreciseTimer);
	watcher = std::make_unique<QFileSystemWatcher>();

	QTimer *timer = debounce.get();
	QFileSystemWatcher *watch = watcher.get();
	// Both objects die with the caller's pointers; the connections go with them.
	QObject::connect(watch, &QFileSystemWatcher::directoryChanged, timer,
			 [timer](const QString &) { onLookFolderChanged(*timer); });
	QObject::connect(watch, &QFileSystemWatcher::fileChanged, timer,
			 [timer](const QString &) { onLookFolderChanged(*timer); });
	QObject::connect(timer, &QTimer::timeout, watch, [watch, folder, lookJson, settled = std::move(settled)]() {
		rewatchLookFolder(*watch, folder);
		rewatchLookJson(*watch, lookJson);
		if (settled) {
			settled();
		}
	});

	rewatchLookFolder(*watcher, folder);
	if (QFileInfo::exists(lookJson)) {
		watcher->addPath(lookJson);
	}
}

} // namespace orb
