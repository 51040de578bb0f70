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

// Makes folder a skin drawn from one plain 8x8 picture, p.png, with skinJson
// (which names p.png for every image) as its skin.json; true when both were
// written.
bool writeOnePictureSkin(const QString &folder, const QByteArray &skinJson);

} // namespace orb::test
