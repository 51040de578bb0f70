#include "orb/ToolCommon.h"

#include "orb/LookHost.h"

#include <QJsonDocument>

#include <chrono>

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

} // namespace orb
