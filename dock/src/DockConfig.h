// The dock's settings file, config.json in the dock module's configuration
// folder: the remembered tools in row order and the last manifest folder.
#pragma once

#include <QList>
#include <QString>

namespace dock {

struct DockConfigEntry {
	QString manifest;
	bool collapsed = false;
};

struct DockConfig {
	QString lastDir;
	QList<DockConfigEntry> entries;
	// The file exists but could not be read, or was refused (not a regular
	// file, or too large). Its content is unknown, so the dock must not
	// replace it with its own (empty) list until the user changes the dock,
	// and then keeps it aside first (setConfigAside).
	bool unreadable = false;
	// Where an invalid file was moved to; empty when none was. The dock tells
	// the user, who would otherwise face an empty dock without a word.
	QString movedAside;
};

// config.json of the dock module; empty when OBS gives no path.
QString configPath();

DockConfig readConfig();
void writeConfig(const QString &lastDir, const QList<DockConfigEntry> &entries);

// Moves what is at path out of the way of a save: to path + ".bad", or
// ".bad.1", ".bad.2", ... when that is taken, with its warning. movedTo gets
// the new name, empty when nothing was at path. False only when something is
// there and could not be moved (warned too).
bool setConfigAside(const QString &path, QString &movedTo);

// The same on an explicit path.
DockConfig readConfigFile(const QString &path);
void writeConfigFile(const QString &path, const QString &lastDir, const QList<DockConfigEntry> &entries);

// The indented JSON text that writeConfigFile stores.
QByteArray configText(const QString &lastDir, const QList<DockConfigEntry> &entries);

} // namespace dock
