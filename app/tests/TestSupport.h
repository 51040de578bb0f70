// Helpers of the settings program's tests: tool folders laid out as they ship
// around a fake look, pictures and JSON files.
#pragma once

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

namespace settings_test {

// <root>/<id>/ with <id>.orbtool, a stand-in module file, data/ and the look
// copied in as <id>-look.so. Returns the manifest path.
inline QString makeTool(const QString &root, const QString &id, const QString &lookLibrary, int api = 2)
{
	QDir dir(root);
	dir.mkpath(id + QStringLiteral("/data"));
	dir.cd(id);
	QFile module(dir.filePath(id + QStringLiteral(".so")));
	module.open(QIODevice::WriteOnly);
	module.close();
	const QString look = id + QStringLiteral("-look.so");
	if (!lookLibrary.isEmpty()) {
		QFile::copy(lookLibrary, dir.filePath(look));
	}
	QJsonObject manifest{{"id", id},         {"name", QStringLiteral("Tool ") + id}, {"orb_api", api},
			     {"version", "1.0"}, {"dll", id + QStringLiteral(".so")},    {"data", "data"},
			     {"look", look}};
	const QString path = dir.filePath(id + QStringLiteral(".orbtool"));
	QFile file(path);
	file.open(QIODevice::WriteOnly);
	file.write(QJsonDocument(manifest).toJson());
	return path;
}

inline bool writeImage(const QString &path, int width, int height, const char *format = "PNG",
		       QColor color = QColor(20, 120, 220))
{
	QImage image(width, height, QImage::Format_ARGB32);
	image.fill(color);
	return image.save(path, format);
}

inline QJsonObject readJson(const QString &path)
{
	QFile file(path);
	if (!file.open(QIODevice::ReadOnly)) {
		return {};
	}
	return QJsonDocument::fromJson(file.readAll()).object();
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
	QFile file(path);
	return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace settings_test
