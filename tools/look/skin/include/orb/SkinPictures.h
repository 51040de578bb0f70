// All the pictures of one skin, loaded together under one budget: each
// picture has its own bounds, and a skin of many pictures within them must
// still not add up to a stall. What a skin will cost is judged from its files
// before any picture is decoded or drawn, so a skin over the budget, and the
// search past it, cost only that judgement.
#pragma once

#include "orb/SkinFiles.h"

#include <QImage>
#include <QJsonValue>
#include <QList>
#include <QString>

namespace orb {

// The budget of one skin's pictures, shared by its PNG and SVG pictures: the
// decoded bytes of the PNGs as a share of skinMaxRasterBytes and the drawing
// cost of the SVGs as a share of skinMaxSvgCost must add up to at most 1, so
// that a skin at the edge costs about what one of the two alone does.
//
// Two 4K UHD frames at 32 bits (one at 64): a mat or a frame of that size
// beside small faces and cards; about a tenth of a second to decode.
inline constexpr qint64 skinMaxRasterBytes = qint64(3840) * 2160 * 4 * 2;
// Twice what one SVG picture may cost to draw, in the units of svgDrawCost.
inline constexpr double skinMaxSvgCost = 2 * svgMaxDrawCost;

enum class SkinPictureKind { None, Png, Svg };

struct SkinPictureFile {
	QString path; // absolute; empty unless kind is not None
	SkinPictureKind kind = SkinPictureKind::None;
};

// The file a skin's JSON value names: a safe ".png" or ".svg" name (suffix in
// any case) of a regular file inside skinFolder, also through any link.
SkinPictureFile skinPictureFile(const QString &skinFolder, const QJsonValue &value);

// One picture a skin asks for, and the side it is fitted to.
struct SkinPictureRequest {
	QJsonValue name;
	int maxSide = 0;
};

// Why a skin's pictures were refused.
enum class SkinPicturesFault {
	None,
	Missing,    // a name that is unsafe, of another kind, or of no file
	Refused,    // a picture its own bounds refuse, or one that does not decode
	OverBudget, // each within its bounds, together over the skin's budget
};

struct SkinPictures {
	QList<QImage> images; // one per request, in order, when fault is None
	SkinPicturesFault fault = SkinPicturesFault::Missing;
};

// What a skin's pictures will take, from their headers and SVG text alone.
struct SkinPicturesCost {
	SkinPicturesFault fault = SkinPicturesFault::None;
	qint64 rasterBytes = 0;
	double svgCost = 0;

	// The part of the skin's budget used, 1 at its edge.
	double share() const { return double(rasterBytes) / skinMaxRasterBytes + svgCost / skinMaxSvgCost; }
};

// The cost of the requested pictures; judging stops at the first fault, a
// picture read twice (for the same side) counts once.
SkinPicturesCost skinPicturesCost(const QString &skinFolder, const QList<SkinPictureRequest> &requests,
				  const SvgRules &rules = {});

// Every requested picture, or none: loaded only when skinPicturesCost finds
// them within the budget, each as loadSkinImage would.
SkinPictures loadSkinPictures(const QString &skinFolder, const QList<SkinPictureRequest> &requests,
			      const SvgRules &rules = {});

} // namespace orb
