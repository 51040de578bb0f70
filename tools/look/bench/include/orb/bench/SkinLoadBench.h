// Skin load times: a look's configure loading the skin it ships (from a copy
// in a user skins folder) beside the same skin with every SVG picture
// replaced by one hostile document of each family the skin-picture checks
// stop, each at the edge of its limit. Each "frame" of these cases is one
// configure that loads a skin.
#pragma once

#include <QString>

#include <functional>
#include <string>

namespace orb::bench {

// Loads the skin named name from the user skins folder dir.
using SkinLoad = std::function<void(const QString &dir, const QString &name)>;

// Registers prefix + "skin_load/shipped" and prefix + "skin_load/<family>"
// for the skin shippedFolder; load is called with a fresh look's state each
// time only as far as the look keeps none between loads.
void registerSkinLoadCases(const std::string &prefix, const QString &shippedFolder, SkinLoad load);

} // namespace orb::bench
