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

// Slot of the watcher's signals for the settings folder and look.json:
// (re)starts the debounce timer.
void onLookFolderChanged(QTimer &debounce);

// Makes the parentless watcher and the single-shot 200 ms timer and watches
// configDir's absolute path, its look.json when that exists, and every folder
// above it. A change in the folder or look.json runs onLookFolderChanged; a
// change in a folder above runs it only when a folder on the way has moved
// or gone. Each timeout first arms the watch again, then runs settled.
//
// Arming goes by path: a watch follows its folder when that is renamed, so
// every watch whose path no longer names the file it was made on is dropped;
// while the settings folder is missing the nearest folder above it stands
// in; a folder or look.json that is there and not watched is added (the
// settings program replaces look.json by renaming a new file over it).
// The caller owns both and deletes the timer before the watcher.
void startLookFolderWatch(const QDir &configDir, std::unique_ptr<QFileSystemWatcher> &watcher,
			  std::unique_ptr<QTimer> &debounce, std::function<void()> settled);

} // namespace orb
