/*
 * Whole-file reads and writes for tests, with a plain write that creates parent folders and an
 * atomic one that replaces the target only on commit.
 */
#include "orb/test/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSaveFile>

namespace orb::test {

QByteArray readFile(const QString &path)
{
	QFile file(path);
	// A file that cannot be opened and an empty file give the same result.
	return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
	QDir().mkpath(QFileInfo(path).absolutePath());
	QFile file(path);
	return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

bool saveFile(const QString &path, const QByteArray &bytes)
{
	QSaveFile file(path);
	// Without the fallback, open fails where no temporary file can be created, instead of
	// overwriting the target in place.
	file.setDirectWriteFallback(false);
	return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

bool writeOnePictureSkin(const QString &folder, const QByteArray &skinJson)
{
	QImage picture(8, 8, QImage::Format_ARGB32);
	picture.fill(Qt::white);
	const QDir skin(folder);
	return QDir().mkpath(skin.path()) && picture.save(skin.filePath(QStringLiteral("p.png"))) &&
	       writeFile(skin.filePath(QStringLiteral("skin.json")), skinJson);
}

} // namespace orb::test
