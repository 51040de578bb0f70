// Watching a tool's settings folder for look changes. A burst of changes
// settles into one reload, 200 ms after the last change. Everything here runs
// on the thread that made the watcher and the timer (the OBS UI thread).
#pragma once

#include <QDir>
#include <QFileSystemWatcher>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

namespace orb {

inline constexpr int lookFolderDebounceMs = 200;

// Slot of the watcher's directoryChanged and fileChanged: (re)starts the
// debounce timer.
void onLookFolderChanged(QTimer &debounce);

// First half of the settle step: a look.json replaced by an atomic save has
// dropped out of the watch list, so it is added again when it exists.
void rewatchLookJson(QFileSystemWatcher &watcher, const QString &lookJsonPath);

// Keeps the settings folder watched. A deleted folder drops out of the watch
// and a folder made again under its name is a new one, so while it is missing
// the nearest folder above it that exists is watched instead, and once it is
// back it is watched again and the stand-in is let go.
void rewatchLookFolder(QFileSystemWatcher &watcher, const QString &folder);

// Makes the parentless watcher and the single-shot 200 ms timer, connects both
// watcher signals to onLookFolderChanged, and on each timeout runs
// rewatchLookFolder, rewatchLookJson and then settled. Watches configDir's
// absolute path (by rewatchLookFolder) and its look.json when that exists.
// The caller owns both and deletes the timer before the watcher.
void startLookFolderWatch(const QDir &configDir, std::unique_ptr<QFileSystemWatcher> &watcher,
			  std::unique_ptr<QTimer> &debounce, std::function<void()> settled);

} // namespace orb
