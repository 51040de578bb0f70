// The reel panel's self-test force file ("reel-force.json"): the winner the
// next stop is to land on.
#pragma once

#include <QJsonObject>

namespace reel {

// The request's "result" when it is a whole number, else 0 (no forced winner).
int forcedResultOf(const QJsonObject &request);

} // namespace reel
