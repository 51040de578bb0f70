/*
 * Turns a skin folder into a Skin: loadSkin reads the description, loads the three pictures, then
 * lets one reader per JSON section overwrite the struct's built-in values. The readers hand the
 * value already in the Skin to the orb helpers as the default, so a key left out keeps the
 * built-in look, and numbers are held to the range written at the call. An unsafe name, an
 * unreadable description or a picture fault gives null instead of a half-filled skin, and findSkin
 * goes on from that null to the next choice.
 */
#include "ReelSkin.h"

#include "orb/SkinFiles.h"
#include "orb/SkinPictures.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace reel {

namespace {

// The reel draws SVG pictures antialiased and refuses one without a size.
const orb::SvgRules kSvgRules{true, true};

constexpr int kFrameMaxSide = 2048;
constexpr int kCardMaxSide = 1024;
constexpr int kHitMaxSide = 1024;

// A missing section, or one that is not an object, becomes an empty object, so the readers need no
// check of their own and simply find none of their keys.
QJsonObject section(const QJsonObject &root, const char *key)
{
	const QJsonValue value = root.value(QLatin1String(key));
	return value.isObject() ? value.toObject() : QJsonObject();
}

double num(const QJsonObject &obj, const char *key, double def, double min, double max)
{
	return orb::readClamped(obj.value(QLatin1String(key)), def, min, max);
}

QColor color(const QJsonObject &obj, const char *key, const QColor &def)
{
	return orb::readColor(obj.value(QLatin1String(key)), def);
}

// Takes JSON true and false alone; a number such as 1 or a string leaves def in place.
bool flag(const QJsonObject &obj, const char *key, bool def)
{
	const QJsonValue value = obj.value(QLatin1String(key));
	return value.isBool() ? value.toBool() : def;
}

// Anything but an array of two leaves both sides as they were. The clamp comes before the cast, so
// a huge number cannot overflow int, and fractions are cut: 400.9 becomes 400.
void readSize(const QJsonValue &value, Skin &skin)
{
	if (!value.isArray()) {
		return;
	}
	const QJsonArray size = value.toArray();
	if (size.size() != 2) {
		return;
	}
	skin.width = int(std::trunc(orb::readClamped(size.at(0), skin.width, 1, 4096)));
	skin.height = int(std::trunc(orb::readClamped(size.at(1), skin.height, 1, 4096)));
}

void readWindow(const QJsonObject &window, Skin &skin)
{
	skin.window = readWindowRect(window.value(QLatin1String("rect")), skin.window);
	skin.windowRadius = num(window, "radius", skin.windowRadius, 0.0, 0.5);
	skin.windowColor = color(window, "color", skin.windowColor);
	skin.shadeHeight = num(window, "shade_height", skin.shadeHeight, 0.0, 0.5);
	skin.shadeColor = color(window, "shade_color", skin.shadeColor);
	skin.shadeAlpha = num(window, "shade_alpha", skin.shadeAlpha, 0.0, 1.0);
}

void readCard(const QJsonObject &card, const QJsonObject &cardText, Skin &skin)
{
	skin.cardHeight = num(card, "height", skin.cardHeight, 0.1, 1.0);
	skin.cardGap = num(card, "gap", skin.cardGap, 0.0, 0.5);
	skin.cardInset = num(card, "inset", skin.cardInset, 0.0, 0.45);
	// "card_text" wins over the older keys inside "card".
	skin.textColor = color(card, "text_color", skin.textColor);
	// The second read takes the first one's result as its default, which is what gives "card_text"
	// its precedence; swapping the two lines would reverse it. The text size below works the same
	// way.
	skin.textColor = color(cardText, "color", skin.textColor);
	skin.textSize = num(card, "text_size", skin.textSize, 0.1, 0.9);
	skin.textSize = num(cardText, "size", skin.textSize, 0.1, 0.9);
}

void readSpin(const QJsonObject &spin, Skin &skin)
{
	skin.spinSpeed = num(spin, "speed", skin.spinSpeed, 1.0, 60.0);
	// Unlike its neighbours this does not fall back to the present value: a missing key, a
	// non-string or an unknown word all mean up.
	skin.spinUp = spin.value(QLatin1String("direction")).toString() != QLatin1String("down");
	skin.spinAccel = num(spin, "accel", skin.spinAccel, 0.0, 2.0);
	skin.spinBlur = num(spin, "blur", skin.spinBlur, 0.0, 1.0);
	skin.autoStop = num(spin, "auto_stop", skin.autoStop, 0.1, 20.0);
}

void readStop(const QJsonObject &stop, Skin &skin)
{
	skin.stopDuration = num(stop, "duration", skin.stopDuration, 0.2, 8.0);
	skin.stopCurve = num(stop, "curve", skin.stopCurve, 2.0, 24.0);
	skin.stopTail = num(stop, "tail", skin.stopTail, 0.0, 0.8);
	skin.overshoot = num(stop, "overshoot", skin.overshoot, 0.0, 0.5);
	skin.bounceDuration = num(stop, "bounce_duration", skin.bounceDuration, 0.0, 2.0);
	skin.minCards = num(stop, "min_cards", skin.minCards, 0.0, 20.0);
}

void readHit(const QJsonObject &hit, Skin &skin)
{
	skin.hitDuration = num(hit, "duration", skin.hitDuration, 0.0, 2.0);
	skin.hitRestAlpha = num(hit, "rest_alpha", skin.hitRestAlpha, 0.0, 1.0);
	skin.hitGrow = num(hit, "grow", skin.hitGrow, 1.0, 1.5);
	skin.growDuration = num(hit, "grow_duration", skin.growDuration, 0.0, 2.0);
	skin.dimOthers = num(hit, "dim_others", skin.dimOthers, 0.0, 1.0);
}

} // namespace

WindowRect readWindowRect(const QJsonValue &value, const WindowRect &current)
{
	if (!value.isArray()) {
		return current;
	}
	const QJsonArray rect = value.toArray();
	if (rect.size() != 4) {
		return current;
	}
	WindowRect out;
	out.x = orb::readClamped(rect.at(0), current.x, 0.0, 0.95);
	out.y = orb::readClamped(rect.at(1), current.y, 0.0, 0.95);
	// The width's upper limit comes from the x just read, so x must be read first: x = 0.5 with w
	// = 0.9 gives w = 0.5, ending at the right edge. The inner max keeps the upper limit from
	// dropping under the lower one of 0.05 through rounding when x is 0.95.
	out.w = orb::readClamped(rect.at(2), current.w, 0.05, std::max(1.0 - out.x, 0.05));
	out.h = orb::readClamped(rect.at(3), current.h, 0.05, std::max(1.0 - out.y, 0.05));
	return out;
}

void readTransition(const QJsonObject &sectionObj, const QString &sideKey, Transition &transition)
{
	// The position in this table is the number stored in Transition::side, so the order must match
	// the one given there. An unknown name matches nothing and leaves the side unchanged.
	static const char *const sides[] = {"left", "right", "top", "bottom"};
	const QJsonValue side = sectionObj.value(sideKey);
	if (side.isString()) {
		const QString name = side.toString();
		for (int i = 0; i < 4; ++i) {
			if (name == QLatin1String(sides[i])) {
				transition.side = i;
			}
		}
	}
	transition.duration = num(sectionObj, "duration", transition.duration, 0.0, 2.0);
	transition.fade = flag(sectionObj, "fade", transition.fade);
}

QImage loadSkinImage(const QString &skinDir, const QJsonValue &name, int maxSide)
{
	return orb::loadSkinImage(skinDir, name, maxSide, kSvgRules);
}

SkinPtr loadSkin(const QString &skinsDir, const QString &name)
{
	// The name becomes part of a folder path, so it is checked before any file is touched;
	// "../later" is refused here.
	if (skinsDir.isEmpty() || !orb::isSafeName(name)) {
		return nullptr;
	}
	const std::optional<QJsonObject> root = orb::readSkinDescription(skinsDir, name);
	if (!root) {
		return nullptr;
	}
	// Filled through a non-const pointer and returned as a pointer to const, so holders of the
	// result cannot change it through that pointer.
	auto skin = std::make_shared<Skin>();
	skin->name = name;
	readSize(root->value(QLatin1String("size")), *skin);

	const QString folder = orb::skinFolderPath(skinsDir, name);
	const QJsonObject images = section(*root, "images");
	// All three are required and loaded together under the skin's budget.
	const orb::SkinPictures pictures = orb::loadSkinPictures(folder,
								 {{images.value(QLatin1String("frame")), kFrameMaxSide},
								  {images.value(QLatin1String("card")), kCardMaxSide},
								  {images.value(QLatin1String("hit")), kHitMaxSide}},
								 kSvgRules);
	if (pictures.fault != orb::SkinPicturesFault::None) {
		return nullptr;
	}
	// The indices follow the order of the list passed to the loader: frame, card, hit.
	skin->frameImage = pictures.images.at(0);
	skin->cardImage = pictures.images.at(1);
	skin->hitImage = pictures.images.at(2);

	readWindow(section(*root, "window"), *skin);
	readCard(section(*root, "card"), section(*root, "card_text"), *skin);
	readSpin(section(*root, "spin"), *skin);
	readStop(section(*root, "stop"), *skin);
	readHit(section(*root, "hit"), *skin);
	readTransition(section(*root, "enter"), QStringLiteral("from"), skin->enter);
	readTransition(section(*root, "leave"), QStringLiteral("to"), skin->leave);
	return skin;
}

SkinPtr findSkin(const QString &baseDir, const QString &userSkinsDir, const QString &requested)
{
	// The last callback builds the default skin without reading a folder. It has no pictures but
	// bears the fallback name, so a reel on it reports "kin" just as one that loaded the "kin"
	// folder does.
	return orb::findSkin(
		baseDir, userSkinsDir, requested, QString::fromLatin1(kFallbackSkinName),
		[](const QString &dir, const QString &name) -> SkinPtr { return loadSkin(dir, name); },
		[]() -> SkinPtr { return std::make_shared<const Skin>(); });
}

} // namespace reel
