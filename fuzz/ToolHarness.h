// What the tool harnesses check in a look's state text.
#pragma once

#include "FuzzSupport.h"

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

} // namespace orb::fuzz
