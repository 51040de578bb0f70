/*
 * Gives the tools a clock, pushes settings and changed pictures into a look, carries the requested
 * skin name over into saved state, and takes one-shot request files. The calls into a look do
 * nothing unless both its table and its instance are set.
 */
#include "orb/ToolCommon.h"

#include "orb/LookHost.h"

#include <QFile>
#include <QJsonDocument>

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace orb {

double nowSeconds()
{
	// steady_clock does not run backwards, but its zero point is arbitrary, so only the difference
	// between two results has a meaning.
	const auto since = std::chrono::steady_clock::now().time_since_epoch();
	return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count()) / 1e9;
}

void configureLook(const LookHost &look, const QJsonObject &config)
{
	if (!look.api || !look.handle) {
		return;
	}
	const QByteArray text = QJsonDocument(config).toJson(QJsonDocument::Compact);
	look.api->configure(look.handle, text.constData());
}

void applyChangedImages(const LookHost &look, const QMap<QString, QString> &applied,
			const QMap<QString, QString> &images)
{
	if (!look.api || !look.handle) {
		return;
	}
	std::int32_t count = 0;
	const LookItem *slotTable = look.api->image_slots(&count);
	const std::int32_t slotCount = slotTable ? std::max<std::int32_t>(count, 0) : 0;
	for (std::int32_t i = 0; i < slotCount; ++i) {
		if (!slotTable[i].key) {
			continue;
		}
		const QString key = QString::fromUtf8(slotTable[i].key);
		const QString path = images.value(key);
		// Both lookups give an empty string for a missing key. A slot whose picture went away
		// therefore gets an empty path, and an unchanged slot gets no call.
		if (path != applied.value(key)) {
			look.api->set_image(look.handle, slotTable[i].key, path.toUtf8().constData());
		}
	}
}

QString requestedSkin(const QJsonObject &saved)
{
	return saved.value(QStringLiteral("skin")).toString();
}

QJsonObject keepRequestedSkin(QJsonObject state, const QString &requested)
{
	if (!requested.isEmpty()) {
		state.insert(QStringLiteral("skin"), requested);
	}
	return state;
}

QJsonObject takeRequestFile(const QString &path, ReadStatus *status)
{
	const BoundedRead read = readBoundedFile(path, commandFileMaxBytes);
	if (status) {
		*status = read.status;
	}
	// The request is returned only once its file is gone, so one that cannot be deleted is not
	// handed out again on each read. Broken JSON is removed too and gives an empty object.
	if (!read.ok() || !QFile::remove(path)) {
		return {};
	}
	const QJsonDocument doc = QJsonDocument::fromJson(read.bytes);
	return doc.isObject() ? doc.object() : QJsonObject();
}

} // namespace orb
