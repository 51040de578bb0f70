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
	QObject::connect(timer, &QTimer::timeout, watch, [watch, lookJson, settled = std::move(settled)]() {
		rewatchLookJson(*watch, lookJson);
		if (settled) {
			settled();
		}
	});

	watcher->addPath(folder);
	if (QFileInfo::exists(lookJson)) {
		watcher->addPath(lookJson);
	}
}

} // namespace orb
