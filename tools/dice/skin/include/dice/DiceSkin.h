// The dice skin: pictures, die colours and corners, light, and every timing and
// layout number of the three motions, as read from a skin folder's skin.json.
#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QString>
#include <QVector3D>

#include <array>
#include <cstdint>
#include <memory>

namespace dice {

// Die centres or rest positions for 1, 2 and 3 dice: row n - 1 holds n points,
// the points past n are zero.
using SpotTable = std::array<std::array<QPointF, 3>, 3>;

// Side the tumbling dice come in from.
enum class TumbleSide : std::int32_t {
	Right = 0,
	Left = 1,
	Bottom = 2,
	Top = 3,
};

// The flick and the spin motions read the same block of numbers.
struct MotionBlock {
	double duration = 1.4;
	double size = 0.3;
	double tiltX = 10.0;
	double tiltY = 8.0;
	SpotTable spots;
};

SpotTable flickSpotDefaults();
SpotTable tumbleSpotDefaults();
QVector3D defaultLight();

// A skin in memory. Immutable once built and shared through SkinPtr: the look,
// each roll plan and the painter's caches hold references; a changed option
// makes a new object rather than changing one in place. The default
// constructor gives the built-in default skin ("pop", no pictures).
struct Skin {
	QString name = QStringLiteral("pop");

	QImage facePicture;
	std::array<QImage, 6> pipPictures;
	QImage matPicture;
	QImage focusPicture;

	QColor dieEdgeColor = QColor(95, 82, 112, 255);
	double dieCorner = 0.18;
	double dieImageInset = 0.14;
	bool dieImageFill = true;
	double dieFaceSize = 0.5;
	double dieShade = 0.35;
	QVector3D light = defaultLight();
	QColor shadowColor = QColor(22, 14, 41, 255);
	double shadowAlpha = 0.35;

	MotionBlock flick = {1.4, 0.3, 10.0, 8.0, flickSpotDefaults()};
	MotionBlock spin = {1.8, 0.28, 18.0, 14.0, flickSpotDefaults()};
	double spinTurns = 3.0;
	double spinLift = 0.04;

	double tumbleDuration = 2.2;
	std::int32_t tumbleBounces = 3;
	double tumbleRestitution = 0.45;
	double tumbleStartHeight = 2.5;
	TumbleSide tumbleFrom = TumbleSide::Right;
	double tumbleCameraPitch = 50.0;
	double tumbleFov = 30.0;
	double tumbleMatCenterX = 0.5;
	double tumbleMatCenterY = 0.58;
	double tumbleMatWidth = 0.62;
	double tumbleMatDepth = 0.42;
	double tumbleDieSize = 0.13;
	double tumbleRollFactor = 0.8;
	double tumbleSettle = 6.0;
	double tumbleJitter = 0.06;
	SpotTable tumbleSpots = tumbleSpotDefaults();

	double focusDelay = 0.3;
	double focusDuration = 0.35;
	double focusGrow = 1.15;
	bool focusRing = false;
	double focusDim = 0.45;
	double focusCenterX = 0.5;
	double focusCenterY = 0.36;
	double focusSize = 0.3;
	double focusGap = 0.12;

	double clearDuration = 0.35;
};

// The name used in some of the other dice code.
using DiceSkin = Skin;
using SkinPtr = std::shared_ptr<const Skin>;

// The fallback skin name of the dice looks: "pop".
QString fallbackSkinName();

// Largest picture sides of a skin's pictures.
inline constexpr int faceMaxSide = 384;
inline constexpr int pipMaxSide = 384;
inline constexpr int focusMaxSide = 384;
inline constexpr int matMaxSide = 1536;

// Reads the skin named name from the skins folder dir; null when the folder is
// empty, skin.json is missing, unreadable, too large or not version 1, or a
// required picture is missing.
SkinPtr loadSkin(const QString &dir, const QString &name);

// Finds the skin to use: the requested name in the user folder, then in
// baseDir/data/skins, then "pop" in both, then the built-in default. Never null.
SkinPtr findSkin(const QString &baseDir, const QString &userSkinsDir, const QString &requested);

// "square" removes the corners, any other non-empty option ("round") gives
// rounded corners where the skin had none; the empty option returns the skin
// itself. A changed skin is a new object; the given one stays untouched.
SkinPtr applyCornerOption(const SkinPtr &skin, const QString &option);

} // namespace dice
