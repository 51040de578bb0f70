/*
 * Reads and writes whole files for tests, reporting failure as an empty result or false.
 */
#include "orb/test/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace orb::test {

QByteArray readFile(const QString &path)
{
	QFile file(path);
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
	file.setDirectWriteFallback(false);
	// A return before commit() leaves the old file at path as it was, since QSaveFile writes to a
	// temporary file until then.
	return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

} // namespace orb::test
