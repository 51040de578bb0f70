/*
 * Resolves the pictures a skin names to files, adds up what decoding and drawing them would take,
 * and loads them only if the whole list fits the budget. loadSkinPictures runs skinPicturesCost
 * first and stops on its fault; both resolve names through skinPictureFile and treat a path with a
 * side as one picture. The images come back in request order, a repeated request sharing one
 * decoded picture.
 */
#include "orb/SkinPictures.h"

#include "orb/WholeFile.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <utility>

namespace orb {

namespace {

// A picture read once per side, however often the skin names it.
using PictureKey = std::pair<QString, int>;

} // namespace

SkinPictureFile skinPictureFile(const QString &skinFolder, const QJsonValue &value)
{
	const QString name = value.toString();
	if (skinFolder.isEmpty() || !isSafeName(name) || !name.contains(u'.')) {
		return {};
	}
	// Only the text after the last dot decides the kind: "a.svg.png" is taken as a PNG.
	const QString suffix = name.section(u'.', -1);
	SkinPictureKind kind = SkinPictureKind::None;
	if (suffix.compare(u"png", Qt::CaseInsensitive) == 0) {
		kind = SkinPictureKind::Png;
	} else if (suffix.compare(u"svg", Qt::CaseInsensitive) == 0) {
		kind = SkinPictureKind::Svg;
	} else {
		return {};
	}
	const QString file = QDir(skinFolder).filePath(name);
	// Skins are downloaded: a picture that is a link out of its folder or not
	// a plain file is never opened.
	if (!isRegularFile(file) || !isInsideFolder(file, skinFolder)) {
		return {};
	}
	return {QFileInfo(file).absoluteFilePath(), kind};
}

// Stops at the first fault, so the totals then cover only the pictures counted up to that point.
SkinPicturesCost skinPicturesCost(const QString &skinFolder, const QList<SkinPictureRequest> &requests,
				  const SvgRules &rules)
{
	SkinPicturesCost cost;
	QList<PictureKey> counted;
	for (const SkinPictureRequest &request : requests) {
		const SkinPictureFile file = skinPictureFile(skinFolder, request.name);
		if (file.kind == SkinPictureKind::None || request.maxSide < 1) {
			cost.fault = SkinPicturesFault::Missing;
			return cost;
		}
		// The side is part of the key because the cost depends on it: one file at 64 and at 128 px
		// counts twice, at 64 and 64 once.
		const PictureKey key{file.path, request.maxSide};
		if (counted.contains(key)) {
			continue;
		}
		counted.append(key);
		if (file.kind == SkinPictureKind::Png) {
			// The header alone: size, bit depth and colour type.
			const RasterPlan plan = planRasterPicture(file.path, "png", request.maxSide);
			if (plan.fault != PictureFault::None) {
				cost.fault = SkinPicturesFault::Refused;
				return cost;
			}
			cost.rasterBytes += plan.bytes;
		} else {
			const BoundedRead read = readBoundedFile(file.path, svgMaxBytes);
			if (!read.ok()) {
				cost.fault = SkinPicturesFault::Refused;
				return cost;
			}
			// What Qt would draw, costed with the loader's own rules.
			const double svg = svgDrawCost(read.bytes, request.maxSide, rules);
			if (!(svg <= svgMaxDrawCost)) {
				cost.fault = SkinPicturesFault::Refused;
				return cost;
			}
			cost.svgCost += svg;
		}
		// Tested after each picture, so a list already over budget opens no further files. A share
		// of exactly 1 still passes.
		if (cost.share() > 1) {
			cost.fault = SkinPicturesFault::OverBudget;
			return cost;
		}
	}
	return cost;
}

SkinPictures loadSkinPictures(const QString &skinFolder, const QList<SkinPictureRequest> &requests,
			      const SvgRules &rules)
{
	SkinPictures out;
	const SkinPicturesCost cost = skinPicturesCost(skinFolder, requests, rules);
	if (cost.fault != SkinPicturesFault::None) {
		out.fault = cost.fault;
		return out;
	}
	QHash<PictureKey, QImage> loaded;
	for (const SkinPictureRequest &request : requests) {
		const SkinPictureFile file = skinPictureFile(skinFolder, request.name);
		const PictureKey key{file.path, request.maxSide};
		auto found = loaded.constFind(key);
		if (found == loaded.constEnd()) {
			const QImage image = file.kind == SkinPictureKind::Png
						     ? readRasterPictureAs(file.path, "png", request.maxSide).image
						     : loadSvgImage(file.path, request.maxSide, rules);
			found = loaded.insert(key, image);
		}
		// A PNG was judged by its header alone, so its decoding can still fail here. One failure
		// drops the images already loaded: callers get one for each request or none.
		if (found->isNull()) {
			out.images.clear();
			out.fault = SkinPicturesFault::Refused;
			return out;
		}
		out.images.append(*found);
	}
	out.fault = SkinPicturesFault::None;
	return out;
}

} // namespace orb
