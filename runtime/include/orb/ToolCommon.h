// Small pieces shared by both tools and the settings program: the clock that
// gives every time a look sees, handing a configuration to a look, the skin
// a state file keeps and the one-shot request file. saveWholeFile comes with
// WholeFile.h.
#pragma once

#include "orb/WholeFile.h"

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

// The skin a tool's saved state asks for: its "skin" when that is a non-empty
// string, else empty.
QString requestedSkin(const QJsonObject &saved);

// state with its "skin" set to requested, unless requested is empty. The look
// reports the skin it loaded, the fallback while the requested one cannot be
// loaded; state.json keeps the user's choice, so mending the skin brings it back.
QJsonObject keepRequestedSkin(QJsonObject state, const QString &requested);

// The JSON object of a one-shot request file (a self-test force file), taken
// only once the file has been deleted, so one file cannot act twice. Empty when
// there is no file, it cannot be deleted or it holds no object; also when it is
// refused as a command file (not a regular file, over commandFileMaxBytes),
// which leaves it in place. status, when given, tells how the read went.
QJsonObject takeRequestFile(const QString &path, ReadStatus *status = nullptr);

} // namespace orb
