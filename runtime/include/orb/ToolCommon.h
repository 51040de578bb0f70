// Small pieces shared by both tools and the settings program: the clock that
// gives every time a look sees, and handing a configuration to a look.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QString>

namespace orb {

struct LookHost;

// Seconds on the platform's monotonic clock; never goes backwards, callable
// from any thread.
double nowSeconds();

// Hands the object as compact UTF-8 JSON to the look's configure. Takes no
// lock: the caller holds its look lock, or no other thread can reach the look
// yet. Does nothing when the host has no instance.
void configureLook(const LookHost &look, const QJsonObject &config);

// Hands the look every picture of its image slots that differs between the
// applied map and images (slot key to file path; a slot missing from images is
// cleared). Takes no lock, like configureLook.
void applyChangedImages(const LookHost &look, const QMap<QString, QString> &applied,
			const QMap<QString, QString> &images);

// Replaces the file whole through a save file; false when it could not be
// written. Without the direct-write fallback a reader never sees half a file.
bool saveWholeFile(const QString &path, const QByteArray &bytes, bool directWriteFallback = false);

// The JSON object of a one-shot request file (a self-test force file), taken
// only once the file has been deleted, so one file cannot act twice. Empty when
// there is no file, it cannot be deleted or it holds no object.
QJsonObject takeRequestFile(const QString &path);

} // namespace orb
