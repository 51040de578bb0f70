// What the tool harnesses share: a panel's force file taken, settings handed
// to a look, and the checks on a look's state text.
#pragma once

#include "FuzzSupport.h"

#include "orb/ToolCommon.h"
#include "orb/WholeFile.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace orb::fuzz {

inline QJsonObject stateObject(const char *text)
{
	check(text != nullptr, "state text");
	const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(text));
	check(doc.isObject(), "state text is an object");
	return doc.object();
}

// Writes bytes as the force file name in the scratch self-test folder and
// takes it the way a panel does; only a file too large to be a command stays.
inline QJsonObject takeForceFile(const char *name, const std::uint8_t *data, std::size_t size)
{
	const QString path = scratchDir() + QStringLiteral("/selftest/") + QLatin1String(name);
	writeFile(path, bytesOf(data, size));
	const QJsonObject request = orb::takeRequestFile(path);
	check(!QFile::exists(path) || qint64(size) > orb::commandFileMaxBytes, "a taken request file is gone");
	return request;
}

// object as the compact JSON text a look is configured with.
inline QByteArray compactJson(const QJsonObject &object)
{
	return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace orb::fuzz
