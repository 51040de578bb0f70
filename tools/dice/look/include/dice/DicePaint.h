// Painting one frame of the dice look: the tumble mat, the shadows, the dice as
// perspective cubes with pictures on their faces, the result display and the
// fades, with the face textures and the mat layer cached between frames.
#pragma once

#include "dice/DiceGeometry.h"
#include "dice/DiceSkin.h"
#include "dice/RollPlan.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QPolygonF>
#include <QRectF>
#include <QSize>

#include <array>
#include <cstdint>
#include <vector>

class QPainter;

namespace dice {

constexpr int faceTextureSide = 384;
constexpr int matSlot = 6;
constexpr int shadowSpriteSide = 256;

// A face texture with a face's shade painted into it, for the level and the
// texture it was made from.
struct ShadedTexture {
	QImage image;
	qint64 sourceKey = 0;
	int level = -1;
};

// Whether a face texture has no transparent pixel, for the texture it was
// found for.
struct OpaqueTexture {
	qint64 sourceKey = 0;
	bool opaque = false;
};

// A face texture at half its side (each texel the mean of four), for faces
// seen at half the texture's size or less, for the texture it was made from.
struct HalfTexture {
	QImage image;
	qint64 sourceKey = 0;
};

// What a frame's mat, shadows and dice are painted from besides the skin's
// values: two frames of one key paint them alike.
struct SceneKey {
	SkinPtr skin;
	std::array<qint64, 12> textures{}; // cache keys of the square and the rounded textures
	qint64 mat = 0;                    // cache key of the mat layer; 0 for none
	QPoint matOffset;
	int matOpacity = 0;
	QSize size;
	int count = 0;
	std::array<DiePose, 3> poses{};
};

// Part of a frame as painted onto a clear frame, kept while the frames repeat
// it: the dice at rest (their mat, shadows and dice), or a whole result
// display that no longer changes (everything but the fade).
struct HeldPainting {
	// The area's pixels, row by row. The memory stays from one hold to the
	// next: new memory of this size costs more at its first touch than the
	// copy into it.
	std::vector<uint32_t> pixels;
	QRect area;
	SceneKey key;
	double focus = -1.0; // the result display's progress, for a whole frame
	bool valid = false;
};

// Everything the painter keeps between frames; one per look instance.
struct DicePaintCache {
	// Pictures set by the host: slots 0 to 5 are face1 to face6, slot 6 the mat.
	std::array<QImage, 7> slotImages;
	// Face textures; index k belongs to face k + 1.
	std::array<QImage, 6> roundedTextures; // for the tumble focus row
	std::array<QImage, 6> squareTextures;  // on the cube faces
	SkinPtr textureSkin;
	// The square textures as last shaded on a cube face, per face.
	std::array<ShadedTexture, 6> shadedTextures;
	std::array<OpaqueTexture, 6> opaqueTextures;
	std::array<HalfTexture, 6> halfTextures;
	// The square and the half textures with a border repeating their edges,
	// per face (HalfTexture's fields: image and the texture it was made from).
	std::array<HalfTexture, 6> borderedTextures;
	std::array<HalfTexture, 6> borderedHalfTextures;

	// The tumble mat, painted once for a skin, a size and a mat quad.
	QImage matLayer;
	SkinPtr matSkin;
	QSize matSize;
	QPolygonF matQuad;
	QPoint matOffset;

	// The shadow's radial gradient for a shadow colour and strength.
	QImage shadowSprite;
	QColor shadowColour;
	double shadowStrength = -1.0;

	// The clear middle of the focus picture (clearInterior), and the
	// picture's cache key it was found for.
	QRect focusHole;
	qint64 focusHoleOf = 0;

	// The previous frame's scene and result display progress, and what is
	// held of frames that repeat them.
	SceneKey lastScene;
	double lastFocus = -1.0;
	HeldPainting heldScene;
	HeldPainting heldFrame;

	// Paints shadows and dice the plain way, with Qt's painter alone: a
	// gradient per shadow, and per rounded die a layer whose outside is
	// erased. The painter's own faster ways are held to this by a test.
	bool plainPainting = false;
};

// What a frame takes from the frames before it and keeps for those after it
// (see paintDiceFrame).
struct HeldUse {
	bool repeats = false;    // its scene is the frame before's
	bool blendFrame = false; // it is the held whole frame, blended in
	bool blendScene = false; // its scene is the held scene, blended in
	bool keepScene = false;  // its scene, once painted, is to be held
	bool keepFrame = false;  // it, once painted, is to be held whole
};

// Which held paintings a frame of scene blends in and which it keeps, the
// result display at progress e, the scene painting sceneArea and the whole
// frame shownArea; nothing when the frame cannot be held. Decided from the
// cache's last scene and held paintings alone; what is kept must then be
// painted onto a clear frame.
HeldUse decideHeld(const DicePaintCache &cache, const SceneKey &scene, double e, const QRect &sceneArea,
		   const QRect &shownArea, bool holdable);

// Paints one frame of plan at time t into target. alpha fades the whole frame;
// keepMat keeps the mat at full strength under the fade; matAtOnce shows the
// mat without its fade-in.
void paintDiceFrame(DicePaintCache &cache, QImage &target, RollPlan &plan, double t, double alpha, bool keepMat,
		    bool matAtOnce);

// Builds, for the frames of plan at a frame of size, what their first frames
// would otherwise build: the face textures in every form a face takes (half
// size, bordered, the test for clear pixels), the shadow sprite, the clear
// middle of the focus picture and, for the tumble, the stage and the mat
// layer. A frame of another size builds its stage and mat layer itself.
void prepareDiceFrames(DicePaintCache &cache, RollPlan &plan, const QSize &size);

// Stores a host picture (empty when cleared) and drops what was built from it.
void storeSlotImage(DicePaintCache &cache, int slot, const QImage &image);

// Makes sure the twelve face textures belong to skin; a texture that fails to
// build stays empty and is tried again on the next frame.
void ensureFaceTextures(DicePaintCache &cache, const SkinPtr &skin);

QImage buildFaceTexture(const Skin &skin, const QImage &hostPicture, int index, bool rounded);

void refreshMatLayer(DicePaintCache &cache, const RollPlan &plan, const QSize &size);

bool drawTexturedQuad(QPainter &painter, const QImage &image, const QPolygonF &quad);
void drawShadow(QPainter &painter, DicePaintCache &cache, const Skin &skin, const DiePose &pose);
void drawDie(QPainter &painter, DicePaintCache &cache, const Skin &skin, const DiePose &pose,
	     const std::array<QImage, 6> &textures);
// Fills outline (the die's convex, possibly rounded, hull) with the edge
// colour and paints the faces that look at the camera, each cut to outline.
// For a rounded die whose body would show along the outline (faces smaller
// than a side, or pictures with transparent pixels) it paints nothing and
// returns false: the rounding is then cut the plain way.
bool drawCubeFaces(QPainter &painter, DicePaintCache &cache, const Skin &skin, const DiePose &pose,
		   const QPolygonF &outline, bool rounded, const std::array<QImage, 6> &textures);
// The plain way of the two above: the cube faces drawn by Qt through their
// perspective transforms onto hull, and the rounding cut by erasing a layer.
void drawDiePlain(QPainter &painter, const Skin &skin, const DiePose &pose, const std::array<QImage, 6> &textures);
// grownBody: the body reaches a pixel past hull, for a layer cut to a
// rounded outline afterwards.
void drawCubeFacesPlain(QPainter &painter, const Skin &skin, const DiePose &pose, const QPolygonF &hull,
			const std::array<QImage, 6> &textures, bool grownBody);
// The focus frame round box: the skin's picture stretched over it, or a
// drawn ring. Only the picture's pixels that are not clear are drawn, which
// paints the same as drawing it all (a ring's middle would cost most of it).
void drawFocusFrame(QPainter &painter, DicePaintCache &cache, const Skin &skin, const QRectF &box);
// The largest rectangle of fully transparent pixels of a premultiplied or
// plain ARGB32 image that holds its middle pixel; empty when that pixel is
// not transparent or the image has another format.
QRect clearInterior(const QImage &image);
void drawSegmentDigit(QPainter &painter, int digit);

double focusDieSize(const RollPlan &plan);
std::array<QPointF, 3> focusRow(const RollPlan &plan);
QRectF centredSquare(const QPointF &centre, double side);
double popEase(double x);

} // namespace dice
