/*
 * Takes only a JSON number: 3 or 3.0 gives 3, while 2.5, "3" or a missing key gives 0.
 */
#include "ForcedResult.h"

#include <QJsonValue>

namespace reel {

int forcedResultOf(const QJsonObject &request)
{
	const QJsonValue value = request.value(QStringLiteral("result"));
	if (!value.isDouble()) {
		return 0;
	}
	const int i = value.toInt(0);
	return static_cast<double>(i) == value.toDouble() ? i : 0;
}

} // namespace reel
