// Small files read and written by tests.
#pragma once

#include <QByteArray>
#include <QString>

namespace orb::test {

// The whole file, or empty when it cannot be read.
QByteArray readFile(const QString &path);

// Writes bytes to path, making its folder first; true when all were written.
bool writeFile(const QString &path, const QByteArray &bytes);

// Writes bytes to path by replacing the file in one step (QSaveFile, no
// direct-write fallback).
bool saveFile(const QString &path, const QByteArray &bytes);

} // namespace orb::test
