// The skin every dice build ships ("pop" in data/skins of each tool folder):
// it loads whole, and whole rolls painted with it show dice with the planned
// pips on a felt mat. dice-look-shots writes whole rolls of it for the eye.
#include "ShippedRolls.h"

#include "orb/SkinFiles.h"
#include "orb/test/PoolThreads.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <vector>

using dice::RollKind;

namespace {

using dicetest::Build;
using dicetest::makePlan;
using dicetest::paint;
using dicetest::skinsDir;

const Build builds[] = {
	{RollKind::Flick, "flick", ORB_DICE_FLICK_TOOL_DIR},
	{RollKind::Spin, "spin", ORB_DICE_SPIN_TOOL_DIR},
	{RollKind::Tumble, "tumble", ORB_DICE_TUMBLE_TOOL_DIR},
};

double luminance(QRgb p)
{
	const QColor c = QColor::fromRgba(p);
	return 0.299 * c.red() + 0.587 * c.green() + 0.114 * c.blue();
}

// Dark blobs (pips) inside a convex quad of the frame: 4-connected runs of
// opaque pixels darker than half the face's brightness, at least minArea big.
int countPips(const QImage &frame, const QPolygonF &quad, int minArea)
{
	const QRect box = quad.boundingRect().toAlignedRect().intersected(frame.rect());
	if (box.isEmpty()) {
		return -1;
	}
	const int w = box.width();
	const int h = box.height();
	std::vector<char> dark(size_t(w) * h, 0);
	for (int y = 0; y < h; ++y) {
		for (int x = 0; x < w; ++x) {
			const QPointF p(box.x() + x + 0.5, box.y() + y + 0.5);
			const QRgb px = frame.pixel(box.x() + x, box.y() + y);
			if (quad.containsPoint(p, Qt::OddEvenFill) && qAlpha(px) > 200 && luminance(px) < 110) {
				dark[size_t(y) * w + x] = 1;
			}
		}
	}
	int blobs = 0;
	std::vector<int> stack;
	for (int start = 0; start < w * h; ++start) {
		if (!dark[size_t(start)]) {
			continue;
		}
		int area = 0;
		stack.assign(1, start);
		dark[size_t(start)] = 0;
		while (!stack.empty()) {
			const int at = stack.back();
			stack.pop_back();
			++area;
			const int x = at % w;
			const int y = at / w;
			const int next[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
			for (const auto &n : next) {
				if (n[0] >= 0 && n[1] >= 0 && n[0] < w && n[1] < h && dark[size_t(n[1] * w + n[0])]) {
					dark[size_t(n[1] * w + n[0])] = 0;
					stack.push_back(n[1] * w + n[0]);
				}
			}
		}
		if (area >= minArea) {
			++blobs;
		}
	}
	return blobs;
}

// The face of a resting die that looks towards "towards", as the quad its
// picture covers on screen, shrunk a little so that the die's edge stays out.
QPolygonF shownFaceQuad(const dice::RollPlan &plan, const dice::DiePose &pose, const QVector3D &towards, int *faceOut)
{
	const auto &faces = dice::faceTable();
	int best = 0;
	for (int f = 1; f < 6; ++f) {
		if (QVector3D::dotProduct(pose.orientation.rotatedVector(faces[size_t(f)].n), towards) >
		    QVector3D::dotProduct(pose.orientation.rotatedVector(faces[size_t(best)].n), towards)) {
			best = f;
		}
	}
	*faceOut = best + 1;
	const dice::FaceAxes &axes = faces[size_t(best)];
	const double half = pose.edge * plan.skin->dieFaceSize * 0.92;
	const QVector3D n = pose.orientation.rotatedVector(axes.n);
	const QVector3D c = pose.position + n * float(pose.edge / 2);
	const QVector3D u = pose.orientation.rotatedVector(axes.u) * float(half);
	const QVector3D v = pose.orientation.rotatedVector(axes.v) * float(half);
	return QPolygonF({dice::projectPoint(pose.view, c - u + v), dice::projectPoint(pose.view, c + u + v),
			  dice::projectPoint(pose.view, c + u - v), dice::projectPoint(pose.view, c - u - v)});
}

double longestSide(const QPolygonF &quad)
{
	double longest = 0.0;
	for (qsizetype i = 0; i < quad.size(); ++i) {
		const QPointF d = quad[(i + 1) % quad.size()] - quad[i];
		longest = std::max(longest, std::hypot(d.x(), d.y()));
	}
	return longest;
}

bool isFelt(QRgb p)
{
	return qAlpha(p) == 255 && qGreen(p) > qRed(p) + 20 && qGreen(p) > qBlue(p) + 10;
}

class ShippedSkin : public testing::TestWithParam<Build> {};

INSTANTIATE_TEST_SUITE_P(Builds, ShippedSkin, testing::ValuesIn(builds),
			 [](const auto &info) { return std::string(info.param.name); });

} // namespace

TEST_P(ShippedSkin, LoadsWholeWithSafePictures)
{
	const QString dir = skinsDir(GetParam());
	const dice::SkinPtr skin = dice::loadSkin(dir, QStringLiteral("pop"));
	ASSERT_TRUE(skin) << dir.toStdString();
	EXPECT_EQ(skin->name, QStringLiteral("pop"));
	EXPECT_FALSE(skin->facePicture.isNull());
	EXPECT_FALSE(skin->matPicture.isNull());
	EXPECT_FALSE(skin->focusPicture.isNull());
	for (const QImage &pip : skin->pipPictures) {
		EXPECT_FALSE(pip.isNull());
	}
	// What the look finds from the tool folder alone is this skin.
	EXPECT_FALSE(dice::findSkin(QString::fromUtf8(GetParam().toolDir), QString(), "pop")->facePicture.isNull());

	const QDir folder(QDir(dir).filePath("pop"));
	const QStringList svgs = folder.entryList({"*.svg"}, QDir::Files);
	EXPECT_EQ(svgs.size(), 9);
	for (const QString &name : svgs) {
		QFile file(folder.filePath(name));
		ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
		EXPECT_TRUE(orb::isSafeSvg(file.readAll())) << name.toStdString();
	}
}

TEST_P(ShippedSkin, RestingDiceShowTheirPipsOnTheMat)
{
	const Build &build = GetParam();
	const dice::SkinPtr skin = dice::loadSkin(skinsDir(build), QStringLiteral("pop"));
	ASSERT_TRUE(skin);
	const bool tumble = build.kind == RollKind::Tumble;
	const std::array<int, 3> faceSets[] = {{1, 2, 3}, {4, 5, 6}, {6, 3, 5}};
	// The flick die at rest is about 40 pixels across at the smallest size and
	// about 300 at the largest; tumble dice stand on the mat at stream sizes.
	const QSize sizes[] = {tumble ? QSize(960, 540) : QSize(240, 134), QSize(1920, 1080)};
	for (const QSize &size : sizes) {
		for (int count = 1; count <= 3; ++count) {
			for (const auto &faces : faceSets) {
				dice::DicePaintCache cache;
				dice::RollPlan plan = makePlan(build.kind, count, faces, skin);
				dice::refreshStage(plan, size);
				// Tumble dice are read on the mat before the result row
				// covers them; flick and spin dice once they face the viewer.
				const double t = tumble ? dice::rollEndTime(plan) : dice::focusEndTime(plan) + 0.1;
				const QImage frame = paint(cache, plan, size, t);
				const QString label = QString("%1-%2x%3-%4-%5%6%7")
							      .arg(build.name)
							      .arg(size.width())
							      .arg(size.height())
							      .arg(count)
							      .arg(faces[0])
							      .arg(faces[1])
							      .arg(faces[2]);
				for (int i = 0; i < count; ++i) {
					const dice::DiePose pose = dice::poseAt(plan, i, t);
					const QVector3D towards = tumble ? QVector3D(0, 1, 0) : QVector3D(0, 0, 1);
					int face = 0;
					const QPolygonF quad = shownFaceQuad(plan, pose, towards, &face);
					ASSERT_EQ(face, faces[size_t(i)]) << label.toStdString() << " die " << i;
					const double side = longestSide(quad);
					const int minArea = std::max(3, int(side * side * 0.004));
					EXPECT_EQ(countPips(frame, quad, minArea), faces[size_t(i)])
						<< label.toStdString() << " die " << i << " face side " << side;
					if (!tumble) {
						continue;
					}
					// The felt shows on the ground round the die.
					const float e = float(pose.edge);
					int felt = 0;
					for (const QVector3D d : {QVector3D(e, 0, 0), QVector3D(-e, 0, 0),
								  QVector3D(0, 0, e), QVector3D(0, 0, -e)}) {
						const QVector3D ground = pose.position + d - QVector3D(0, e / 2, 0);
						const QPoint at = dice::projectPoint(pose.view, ground).toPoint();
						felt += frame.rect().contains(at) && isFelt(frame.pixel(at)) ? 1 : 0;
					}
					EXPECT_GE(felt, 2) << label.toStdString() << " die " << i;
				}
			}
		}
	}
}

// Inside OBS the dice are painted on its graphics thread, with Qt's pool
// threads there: no frame of a roll may hand its painting to them, which
// Qt's painter does for fills and draws of many rows.
TEST_P(ShippedSkin, WholeRollPaintsOnTheCallingThread)
{
	if (!orb::test::PoolThreadWatch::available()) {
		GTEST_SKIP() << "no /proc/self/task";
	}
	const Build &build = GetParam();
	const dice::SkinPtr skin = dice::loadSkin(skinsDir(build), QStringLiteral("pop"));
	ASSERT_TRUE(skin);
	dice::DicePaintCache cache;
	QRandomGenerator random(11);
	dice::RollPlan plan = makePlan(build.kind, 3, {1, 4, 6}, skin, random);
	const QSize size(1920, 1080);
	const std::vector<dicetest::RollFrame> frames = dicetest::wholeRollFrames(plan, *skin);
	// The face textures and the mat layer are made once, on the first frame,
	// partly on the pool; its threads settle before frames are watched.
	paint(cache, plan, size, frames.front().t, frames.front().alpha);
	orb::test::PoolThreadWatch::waitUntilIdle();
	int handedOff = 0;
	for (std::size_t n = 1; n < frames.size(); ++n) {
		const orb::test::PoolThreadWatch watch;
		paint(cache, plan, size, frames[n].t, frames[n].alpha);
		if (watch.wakeups() > 0) {
			ADD_FAILURE() << "frame " << n << " at " << frames[n].t << " s ran on pool threads";
			if (++handedOff == 5) {
				break;
			}
		}
	}
}
