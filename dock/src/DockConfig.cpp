/*
 * Loads, checks and stores the dock's JSON settings. A read ends in one of four ways: defaults
 * when there is no path or file, a config flagged unreadable with the file left in place, an empty
 * config after a file of the wrong format was handed to keepAside, or the parsed entries. Writing
 * builds the whole text first and then stores it; a failure is only logged. setConfigAside lets
 * the caller move an unreadable file away before the first save over it.
 */
#include "DockConfig.h"

#include <orb/RefusedFileLog.h>
#include <orb/SetAside.h>
#include <orb/WholeFile.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <obs-module.h>
#include <util/bmem.h>

namespace dock {

namespace {

// Parses the content; false when any rule of the format is broken.
bool parseConfig(const QByteArray &bytes, DockConfig &config)
{
	// Broken JSON gives an empty object, whose absent "v" fails the check below.
	const QJsonObject top = QJsonDocument::fromJson(bytes).object();
	const QJsonValue version = top.value(QLatin1String("v"));
	const QJsonValue tools = top.value(QLatin1String("tools"));
	const QJsonValue lastDir = top.value(QLatin1String("last_dir"));
	if (!version.isDouble() || version.toDouble() != 1.0 || !tools.isArray() || !lastDir.isString()) {
		return false;
	}
	QList<DockConfigEntry> entries;
	for (const QJsonValue &element : tools.toArray()) {
		const QJsonObject tool = element.toObject();
		const QJsonValue manifest = tool.value(QLatin1String("manifest"));
		const QJsonValue collapsed = tool.value(QLatin1String("collapsed"));
		// One bad entry rejects the whole file; no partial list is returned.
		if (!element.isObject() || !manifest.isString() || manifest.toString().isEmpty() ||
		    !collapsed.isBool()) {
			return false;
		}
		entries.append(DockConfigEntry{manifest.toString(), collapsed.toBool()});
	}
	// Assigned only once everything passed, so a false result leaves config untouched.
	config.lastDir = lastDir.toString();
	config.entries = entries;
	return true;
}

// The new name of the file, or empty when it could not be moved.
QString keepAside(const QString &path)
{
	const QString target = orb::moveAside(path);
	if (!target.isEmpty()) {
		blog(LOG_WARNING, "[orbelin] こわれた設定を別名で残しました: %s", target.toUtf8().constData());
		return target;
	}
	blog(LOG_WARNING, "[orbelin] こわれた設定を別名で残せませんでした: %s", path.toUtf8().constData());
	return QString();
}

} // namespace

bool setConfigAside(const QString &path, QString &movedTo)
{
	movedTo.clear();
	// Nothing in the way counts as success; movedTo stays empty to tell the caller no file was
	// moved.
	if (path.isEmpty() || !orb::occupiedPath(path)) {
		return true;
	}
	movedTo = keepAside(path);
	return !movedTo.isEmpty();
}

QString configPath()
{
	char *path = obs_module_get_config_path(obs_current_module(), "config.json");
	// Copied before the free; a null path becomes an empty string, which the callers treat as no
	// path.
	const QString result = QString::fromUtf8(path);
	bfree(path);
	return result;
}

DockConfig readConfig()
{
	return readConfigFile(configPath());
}

void writeConfig(const QString &lastDir, const QList<DockConfigEntry> &entries)
{
	writeConfigFile(configPath(), lastDir, entries);
}

DockConfig readConfigFile(const QString &path)
{
	DockConfig config;
	if (path.isEmpty()) {
		return config;
	}
	const orb::BoundedRead read = orb::readBoundedFile(path, orb::settingsFileMaxBytes);
	if (read.status == orb::ReadStatus::Missing) {
		return config;
	}
	if (!read.ok()) {
		// A refused file is kept like an unreadable one, not moved aside.
		if (read.refused()) {
			orb::logRefusedFile("orbelin", path, read.status);
		} else {
			blog(LOG_WARNING, "[orbelin] 設定を読めませんでした: %s", path.toUtf8().constData());
		}
		// Lets the dock hold back its own saves, which would replace content it has not seen.
		config.unreadable = true;
		return config;
	}
	if (!parseConfig(read.bytes, config)) {
		DockConfig empty;
		empty.movedAside = keepAside(path);
		return empty;
	}
	return config;
}

QByteArray configText(const QString &lastDir, const QList<DockConfigEntry> &entries)
{
	// An array keeps the row order. The keys and types must match what parseConfig demands, or the
	// next start refuses the file.
	QJsonArray tools;
	for (const DockConfigEntry &entry : entries) {
		QJsonObject tool;
		tool.insert(QLatin1String("manifest"), entry.manifest);
		tool.insert(QLatin1String("collapsed"), entry.collapsed);
		tools.append(tool);
	}
	QJsonObject top;
	top.insert(QLatin1String("v"), 1);
	top.insert(QLatin1String("last_dir"), lastDir);
	top.insert(QLatin1String("tools"), tools);
	return QJsonDocument(top).toJson(QJsonDocument::Indented);
}

void writeConfigFile(const QString &path, const QString &lastDir, const QList<DockConfigEntry> &entries)
{
	const QByteArray text = configText(lastDir, entries);
	bool saved = false;
	// The folder may not exist before the first save.
	if (!path.isEmpty() && QDir().mkpath(QFileInfo(path).absolutePath())) {
		saved = orb::saveWholeFile(path, text);
	}
	if (!saved) {
		blog(LOG_WARNING, "[orbelin] 設定を保存できませんでした: %s", path.toUtf8().constData());
	}
}

} // namespace dock
