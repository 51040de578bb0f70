// The reel skin reader on arbitrary skin.json text, in a skin folder that
// holds pictures of every kind a skin may name.
#include "FuzzSupport.h"

#include "ReelSkin.h"

#include <initializer_list>

using namespace orb::fuzz;

namespace {

// The pictures and the skins folder are made once, and each input replaces skin.json in the skin
// "fz" before loadSkin reads it by that name. A skin that loads must have a bounded design size
// and finite numbers.
QString g_skins;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
	startApp(AppKind::Gui);
	g_skins = writeSkinFolder({"frame", "card", "hit"});
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
	writeFile(g_skins + QStringLiteral("/fz/skin.json"), bytesOf(data, size));
	const reel::SkinPtr skin = reel::loadSkin(g_skins, QStringLiteral("fz"));
	// Refusing the text is a valid outcome, with no skin left to check.
	if (!skin) {
		return 0;
	}
	const reel::Skin &s = *skin;
	check(s.width >= 1 && s.height >= 1 && s.width <= 8192 && s.height <= 8192, "design size bounded");
	// One infinite or NaN value fails the whole list, and the message does not tell which.
	check(allFinite({s.window.x,     s.window.y,       s.window.w,      s.window.h,  s.windowRadius,
			 s.shadeHeight,  s.shadeAlpha,     s.cardHeight,    s.cardGap,   s.cardInset,
			 s.textSize,     s.spinSpeed,      s.spinAccel,     s.spinBlur,  s.autoStop,
			 s.stopDuration, s.stopCurve,      s.stopTail,      s.overshoot, s.bounceDuration,
			 s.minCards,     s.hitDuration,    s.hitRestAlpha,  s.hitGrow,   s.growDuration,
			 s.dimOthers,    s.enter.duration, s.leave.duration}),
	      "skin numbers finite");
	return 0;
}
