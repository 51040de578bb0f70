// Rolls of the shipped skin as the shipped-skin test and the shots program
// paint them: a plan of a build's kind and every frame of a whole roll.
#pragma once

#include "dice/DicePaint.h"
#include "dice/DiceSkin.h"
#include "dice/RollPlan.h"

#include <QDir>
#include <QImage>
#include <QRandomGenerator>
#include <QSize>

#include <array>
#include <ostream>
#include <vector>

namespace dicetest {

struct Build {
	dice::RollKind kind;
	const char *name;
	const char *toolDir;
};

inline void PrintTo(const Build &build, std::ostream *os)
{
	*os << build.name;
}

inline QString skinsDir(const Build &build)
{
	return QDir(QString::fromUtf8(build.toolDir)).filePath("data/skins");
}

inline dice::RollPlan makePlan(dice::RollKind kind, int count, const std::array<int, 3> &faces,
			       const dice::SkinPtr &skin, QRandomGenerator &random = dice::globalRandom())
{
	switch (kind) {
	case dice::RollKind::Tumble:
		return dice::buildTumblePlan(count, faces, skin, 0.0, random);
	case dice::RollKind::Spin:
		return dice::buildSpinPlan(count, faces, skin, 0.0, random);
	case dice::RollKind::Flick:
		break;
	}
	return dice::buildFlickPlan(count, faces, skin, 0.0, random);
}

inline QImage paint(dice::DicePaintCache &cache, dice::RollPlan &plan, const QSize &size, double t, double alpha = 1.0)
{
	QImage frame(size, QImage::Format_ARGB32_Premultiplied);
	frame.fill(Qt::transparent);
	dice::refreshStage(plan, size);
	dice::paintDiceFrame(cache, frame, plan, t, alpha, false, false);
	return frame;
}

// Every frame of a whole roll at 60 fps, as look time and frame alpha: to
// rest and through the result display, then cleared (the dice frozen, the
// whole frame fading out).
struct RollFrame {
	double t;
	double alpha;
};

inline std::vector<RollFrame> wholeRollFrames(const dice::RollPlan &plan, const dice::Skin &skin)
{
	std::vector<RollFrame> frames;
	const double end = dice::focusEndTime(plan) + 0.2;
	for (double t = 0.0; t <= end; t += 1.0 / 60.0) {
		frames.push_back({t, 1.0});
	}
	for (double c = 1.0 / 60.0; c <= skin.clearDuration + 1e-9; c += 1.0 / 60.0) {
		frames.push_back({end, 1.0 - dice::smoothstep(c / skin.clearDuration)});
	}
	return frames;
}

} // namespace dicetest
