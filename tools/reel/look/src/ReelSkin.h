// The reel's skin: everything about its look and motion, read from a skin
// folder's skin.json and images, or the built-in defaults.
#pragma once

#include <QColor>
#include <QImage>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <memory>

namespace reel {

// A slide-in or slide-out of the whole picture.
struct Transition {
	int side = 1; // 0 left, 1 right, 2 top, 3 bottom
	double duration = 0.25;
	bool fade = true;
};

struct WindowRect {
	double x = 0.18;
	double y = 0.14;
	double w = 0.64;
	double h = 0.72;
};

// Immutable once loaded; shared between a look's machine and renderer.
struct Skin {
	QString name = QStringLiteral("kin");
	int width = 960;
	int height = 240;

	QImage frameImage;
	QImage cardImage;
	QImage hitImage;

	WindowRect window;
	double windowRadius = 0.06;
	QColor windowColor = QColor(31, 30, 39, 255);
	double shadeHeight = 0.32;
	QColor shadeColor = QColor(12, 11, 20, 255);
	double shadeAlpha = 0.75;

	double cardHeight = 0.62;
	double cardGap = 0.06;
	double cardInset = 0.04;
	QColor textColor = QColor(50, 43, 57, 255);
	double textSize = 0.55;

	double spinSpeed = 11.0;
	bool spinUp = true;
	double spinAccel = 0.15;
	double spinBlur = 0.5;
	double autoStop = 20.0;

	double stopDuration = 0.9;
	double stopCurve = 5.0;
	double stopTail = 0.0;
	double overshoot = 0.0;
	double bounceDuration = 0.15;
	double minCards = 2.0;

	double hitDuration = 0.35;
	double hitRestAlpha = 0.7;
	double hitGrow = 1.1;
	double growDuration = 0.25;
	double dimOthers = 0.45;

	Transition enter{1, 0.25, true};
	Transition leave{1, 0.3, true};
};

using SkinPtr = std::shared_ptr<const Skin>;

// The name a reel falls back to, and that the built-in default skin bears.
inline constexpr const char *kFallbackSkinName = "kin";

// The rect to store: taken only from an array of exactly four entries.
WindowRect readWindowRect(const QJsonValue &value, const WindowRect &current);

// Updates the transition from a section object; sideKey is "from" or "to".
void readTransition(const QJsonObject &section, const QString &sideKey, Transition &transition);

// A skin picture by file name inside the skin folder (PNG or checked SVG).
QImage loadSkinImage(const QString &skinDir, const QJsonValue &name, int maxSide);

// The skin of that name inside a skins folder, or null when it does not pass.
SkinPtr loadSkin(const QString &skinsDir, const QString &name);

// The requested skin, else the fallback, else the built-in default skin.
SkinPtr findSkin(const QString &baseDir, const QString &userSkinsDir, const QString &requested);

} // namespace reel
