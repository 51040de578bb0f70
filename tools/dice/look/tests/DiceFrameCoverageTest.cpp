// Every die is painted in every frame: whole rolls of three dice in each build,
// rendered at 60 fps from the first frame through the result display and the
// clear fade, with square, default and large corners and with a skin of
// pictures. Inside each die's projected outline the frame must be as opaque as
// the frame's fade allows; a die that was lost shows only its shadow there.
#include "DiceTestSupport.h"

#include "dice/DicePaint.h"
#include "dice/RollPlan.h"

#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using dice::RollKind;

namespace {

constexpr int W = 384;
constexpr int H = 216;
constexpr double step = 1.0 / 60.0;

dice::RollPlan makePlan(RollKind kind, const dice::SkinPtr &skin, QRandomGenerator &rng)
{
	std::array<int, 3> faces{};
	for (int &f : faces) {
		f = 1 + int(rng.bounded(6));
	}
	switch (kind) {
	case RollKind::Flick:
		return dice::buildFlickPlan(3, faces, skin, 0.0, rng);
	case RollKind::Spin:
		return dice::buildSpinPlan(3, faces, skin, 0.0, rng);
	case RollKind::Tumble:
		break;
	}
	return dice::buildTumblePlan(3, faces, skin, 0.0, rng);
}

// Points well inside the die's outline: half-way from the mean of its hull's
// corners towards each corner and towards each edge's middle. Empty when the
// painter skips the die (hidden or at the camera).
QList<QPointF> insidePoints(const dice::DiePose &pose)
{
	if (!pose.visible) {
		return {};
	}
	QPolygonF projected;
	for (const QVector3D &corner : dice::cubeCorners(pose.orientation, pose.edge)) {
		const QVector3D p = corner + pose.position;
		if (dice::viewDepth(pose.view, p) <= 0.005 * pose.view.distance) {
			return {};
		}
		projected.append(dice::projectPoint(pose.view, p));
	}
	const QPolygonF hull = dice::convexHull(projected);
	QPointF centre;
	for (const QPointF &p : hull) {
		centre += p / double(hull.size());
	}
	QList<QPointF> points{centre};
	for (qsizetype i = 0; i < hull.size(); ++i) {
		const QPointF mid = (hull[i] + hull[(i + 1) % hull.size()]) / 2.0;
		points.append(centre + (hull[i] - centre) * 0.5);
		points.append(centre + (mid - centre) * 0.5);
	}
	return points;
}

struct Scene {
	RollKind kind;
	double corner;
	bool pictures;
};

class FrameCoverage : public testing::TestWithParam<RollKind> {
protected:
	// Paints every frame of rolls rolls and returns the die-frames with a
	// sample point less opaque than the frame; reports the first few.
	int lostDieFrames(const Scene &scene, int rolls, quint32 seed)
	{
		dice::SkinPtr skin = std::make_shared<const dice::Skin>();
		if (scene.pictures) {
			EXPECT_TRUE(m_dir.isValid());
			const QString name = "pictures" + QString::number(scene.corner);
			EXPECT_TRUE(dicetest::writePictureSkin(m_dir.path(), name, scene.corner));
			skin = dice::loadSkin(m_dir.path(), name);
			EXPECT_TRUE(skin);
			if (!skin) {
				return -1;
			}
			EXPECT_FALSE(skin->facePicture.isNull());
		} else {
			auto copy = std::make_shared<dice::Skin>();
			copy->dieCorner = scene.corner;
			skin = copy;
		}
		EXPECT_DOUBLE_EQ(skin->dieCorner, scene.corner);

		QRandomGenerator rng(seed);
		dice::DicePaintCache cache;
		QImage frame(W, H, QImage::Format_ARGB32_Premultiplied);
		int lost = 0;
		int checked = 0;
		for (int roll = 0; roll < rolls; ++roll) {
			dice::RollPlan plan = makePlan(scene.kind, skin, rng);
			dice::refreshStage(plan, frame.size());
			const double rest = dice::focusEndTime(plan);
			const double fadeEnd = rest + skin->clearDuration;
			for (double clock = 0.0; clock < fadeEnd; clock += step) {
				// After the result display the frame freezes and fades out.
				const double t = std::min(clock, rest);
				const double alpha =
					1.0 - dice::smoothstep((clock - rest) / skin->clearDuration) * (clock > rest);
				frame.fill(Qt::transparent);
				dice::paintDiceFrame(cache, frame, plan, t, alpha, false, false);
				const int least = int(std::lround(alpha * 255.0)) - 2;
				for (int i = 0; i < 3; ++i) {
					int samples = 0;
					bool thin = false;
					for (const QPointF &p : insidePoints(dice::poseAt(plan, i, t))) {
						const QPoint at = p.toPoint();
						if (!frame.rect().contains(at)) {
							continue;
						}
						++samples;
						thin = thin || qAlpha(frame.pixel(at)) < least;
					}
					checked += samples > 0;
					if (thin && ++lost <= 3) {
						ADD_FAILURE() << dice::kindName(scene.kind) << " corner "
							      << scene.corner << (scene.pictures ? " pictures" : "")
							      << ": die " << i << " missing in roll " << roll
							      << " at t " << t << " alpha " << alpha;
					}
				}
			}
		}
		// Every build must have put its dice on screen.
		EXPECT_GT(checked, rolls * 3 * 30);
		return lost;
	}

	QTemporaryDir m_dir;
};

TEST_P(FrameCoverage, EveryDieIsPaintedInEveryFrame)
{
	const RollKind kind = GetParam();
	const Scene scenes[] = {
		{kind, 0.0, false}, {kind, 0.18, false}, {kind, 0.45, false}, {kind, 0.18, true}, {kind, 0.45, true},
	};
	quint32 seed = 100;
	for (const Scene &scene : scenes) {
		EXPECT_EQ(lostDieFrames(scene, 5, seed++), 0);
	}
}

INSTANTIATE_TEST_SUITE_P(Builds, FrameCoverage, testing::Values(RollKind::Flick, RollKind::Spin, RollKind::Tumble),
			 [](const testing::TestParamInfo<RollKind> &info) { return dice::kindName(info.param); });

} // namespace
