#include "orb/ToolCommon.h"

#include "orb/LookHost.h"

#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace orb {

double nowSeconds()
{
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
		if (path != applied.value(key)) {
			look.api->set_image(look.handle, slotTable[i].key, path.toUtf8().constData());
		}
	}
}

bool saveWholeFile(const QString &path, const QByteArray &bytes, bool directWriteFallback)
{
	QSaveFile file(path);
	file.setDirectWriteFallback(directWriteFallback);
	return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

QJsonObject takeRequestFile(const QString &path)
{
	QFile file(path);
	if (!file.open(QIODevice::ReadOnly)) {
		return {};
	}
	const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
	file.close();
	if (!file.remove()) {
		return {};
	}
	return doc.isObject() ? doc.object() : QJsonObject();
}

} // namespace orb
