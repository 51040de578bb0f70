// The dice skin reader on arbitrary skin.json text, in a skin folder that holds
// pictures of every kind a skin may name, through the corner option as the
// look applies it.
#include "FuzzSupport.h"

#include "dice/DiceSkin.h"

#include <initializer_list>

using namespace orb::fuzz;

namespace {

// Set once by the initializer and shared by every input. An input rewrites only fz/skin.json below
// it, so the pictures are drawn once and stay.
QString g_skins;

// A null image passes, since a skin may go without a picture. The limit is inclusive: with side
// 64, a 64 by 64 image fits and a 65 by 10 one does not.
bool fits(const QImage &image, int side)
{
	return image.isNull() || (image.width() <= side && image.height() <= side);
}

// Holds for a skin fresh from the reader and for one changed by a corner option, so both go
// through here. A broken rule aborts the process inside check.
void checkSkin(const dice::Skin &s)
{
	check(allFinite({s.dieCorner,         s.dieImageInset,     s.dieFaceSize,       s.dieShade,
			 s.shadowAlpha,       s.spinTurns,         s.spinLift,          s.tumbleDuration,
			 s.tumbleRestitution, s.tumbleStartHeight, s.tumbleCameraPitch, s.tumbleFov,
			 s.tumbleMatCenterX,  s.tumbleMatCenterY,  s.tumbleMatWidth,    s.tumbleMatDepth,
			 s.tumbleDieSize,     s.tumbleRollFactor,  s.tumbleSettle,      s.tumbleJitter,
			 s.focusDelay,        s.focusDuration,     s.focusGrow,         s.focusDim,
			 s.focusCenterX,      s.focusCenterY,      s.focusSize,         s.focusGap,
			 s.clearDuration,     s.light.x(),         s.light.y(),         s.light.z()}),
	      "skin numbers finite");
	for (const dice::MotionBlock *block : {&s.flick, &s.spin}) {
		check(allFinite({block->duration, block->size, block->tiltX, block->tiltY}), "motion numbers finite");
	}
	for (const dice::SpotTable *table : {&s.flick.spots, &s.spin.spots, &s.tumbleSpots}) {
		for (const auto &row : *table) {
			for (const QPointF &p : row) {
				check(allFinite({p.x(), p.y()}), "spots finite");
			}
		}
	}
	check(s.tumbleBounces >= 1, "at least one bounce");
	check(fits(s.facePicture, dice::faceMaxSide) && fits(s.matPicture, dice::matMaxSide) &&
		      fits(s.focusPicture, dice::focusMaxSide),
	      "pictures within their sides");
	for (const QImage &pip : s.pipPictures) {
		check(fits(pip, dice::pipMaxSide), "pips within their side");
	}
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
	startApp(AppKind::Gui);
	// Each name gets a .png and a .svg, so a skin text can name either kind and find a real file.
	g_skins = writeSkinFolder({"face", "mat", "focus", "p1", "p2", "p3", "p4", "p5", "p6"});
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
	writeFile(g_skins + QStringLiteral("/fz/skin.json"), bytesOf(data, size));
	const dice::SkinPtr skin = dice::loadSkin(g_skins, QStringLiteral("fz"));
	// No skin is an accepted outcome for arbitrary text, so the input ends here without a failure.
	if (!skin) {
		return 0;
	}
	checkSkin(*skin);
	// Both options start from the loaded skin, so "round" is not applied on top of the "square"
	// result.
	for (const char *option : {"square", "round"}) {
		const dice::SkinPtr changed = dice::applyCornerOption(skin, QLatin1String(option));
		check(changed != nullptr, "corner option gives a skin");
		checkSkin(*changed);
	}
	return 0;
}
