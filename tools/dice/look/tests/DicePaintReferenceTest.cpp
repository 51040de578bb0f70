// The painter's own ways of painting dice (faces filled and cut to the rounded
// outline in one pass, shadows from a sprite) held to Qt's painting as the
// plain way does it (each face drawn through its perspective transform, the
// rounding cut by erasing a layer, a gradient per shadow): whole frames of
// every build and single dice in awkward poses must agree within a bound.
#include "DiceTestSupport.h"

#include "dice/DicePaint.h"
#include "dice/RollPlan.h"

#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using dice::RollKind;

namespace {

// How far two pictures are apart. Inside the dice (pixels opaque in both)
// the colours must agree closely: there a lost or misplaced face, a wrong
// picture or a wrong shade shows. Along the outlines the two ways compose
// antialiased edges differently (the plain way paints the body and the faces
// each with their own coverage, then erases the rounding from that), so there
// only the opacity is compared, pixel by pixel, within a wider bound.
struct Difference {
	double insidePsnr = 99.0;     // dB, over the colour channels of pixels opaque in both
	double edgeAlphaMean = 0.0;   // mean opacity difference of the other painted pixels, of 255
	double edgeFarFraction = 0.0; // of those, the part more than edgeFarAlpha apart
	qsizetype inside = 0;
	qsizetype edge = 0;
};

constexpr double minInsidePsnr = 32.0;
constexpr double maxEdgeAlphaMean = 24.0;
constexpr int edgeFarAlpha = 96;
constexpr double maxEdgeFarFraction = 0.01;

Difference compare(const QImage &a, const QImage &b)
{
	Difference d;
	double squares = 0.0;
	double alphaSum = 0.0;
	qsizetype far = 0;
	for (int y = 0; y < a.height(); ++y) {
		const auto *pa = reinterpret_cast<const QRgb *>(a.constScanLine(y));
		const auto *pb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
		for (int x = 0; x < a.width(); ++x) {
			if (pa[x] == 0 && pb[x] == 0) {
				continue;
			}
			if (qAlpha(pa[x]) == 255 && qAlpha(pb[x]) == 255) {
				++d.inside;
				for (int shift = 0; shift < 24; shift += 8) {
					const int diff = int((pa[x] >> shift) & 0xff) - int((pb[x] >> shift) & 0xff);
					squares += double(diff * diff);
				}
				continue;
			}
			++d.edge;
			const int diff = std::abs(qAlpha(pa[x]) - qAlpha(pb[x]));
			alphaSum += diff;
			far += diff > edgeFarAlpha;
		}
	}
	if (d.inside > 0 && squares > 0) {
		d.insidePsnr = 10.0 * std::log10(255.0 * 255.0 / (squares / double(3 * d.inside)));
	}
	if (d.edge > 0) {
		d.edgeAlphaMean = alphaSum / double(d.edge);
		d.edgeFarFraction = double(far) / double(d.edge);
	}
	return d;
}

dice::SkinPtr skinWithCorner(const dice::SkinPtr &base, double corner, double faceSize)
{
	auto copy = std::make_shared<dice::Skin>(*base);
	copy->dieCorner = corner;
	copy->dieFaceSize = faceSize;
	return copy;
}

// Corners and face sizes: faces a little smaller than a side (as the shipped
// skin's are) show the body around them, also along the rounded outline.
struct Shape {
	double corner;
	double faceSize;
};
const Shape shapes[] = {{0.0, 0.5}, {0.18, 0.5}, {0.45, 0.5}, {0.22, 0.47}, {0.45, 0.4}};

std::string shapeName(const Shape &shape)
{
	return " corner " + std::to_string(shape.corner) + " face " + std::to_string(shape.faceSize);
}

class PaintReference : public testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(m_dir.isValid());
		ASSERT_TRUE(dicetest::writePictureSkin(m_dir.path(), "pictures", 0.18));
		m_pictures = dice::loadSkin(m_dir.path(), "pictures");
		ASSERT_TRUE(m_pictures);
	}

	// Paints with the painter's own ways and with the plain one.
	template<typename Paint>
	void expectAgree(const QSize &size, const Paint &paint, const std::string &what)
	{
		QImage fast(size, QImage::Format_ARGB32_Premultiplied);
		QImage plain(size, QImage::Format_ARGB32_Premultiplied);
		fast.fill(Qt::transparent);
		plain.fill(Qt::transparent);
		m_fast.plainPainting = false;
		m_plain.plainPainting = true;
		paint(m_fast, fast);
		paint(m_plain, plain);
		const Difference d = compare(fast, plain);
		m_worstPsnr = std::min(m_worstPsnr, d.insidePsnr);
		m_worstEdgeMean = std::max(m_worstEdgeMean, d.edgeAlphaMean);
		m_worstEdgeFar = std::max(m_worstEdgeFar, d.edgeFarFraction);
		EXPECT_GE(d.insidePsnr, minInsidePsnr) << what;
		EXPECT_LE(d.edgeAlphaMean, maxEdgeAlphaMean) << what;
		EXPECT_LE(d.edgeFarFraction, maxEdgeFarFraction) << what;
	}

	void TearDown() override
	{
		std::printf("worst inside PSNR %.2f dB, edge opacity difference mean %.1f, far %.4f\n", m_worstPsnr,
			    m_worstEdgeMean, m_worstEdgeFar);
	}

	QTemporaryDir m_dir;
	dice::SkinPtr m_pictures;
	dice::DicePaintCache m_fast;
	dice::DicePaintCache m_plain;
	double m_worstPsnr = 99.0;
	double m_worstEdgeMean = 0.0;
	double m_worstEdgeFar = 0.0;
};

TEST_F(PaintReference, WholeFramesOfEveryBuildAgree)
{
	const dice::SkinPtr plainSkin = std::make_shared<const dice::Skin>();
	QRandomGenerator rng(5);
	for (RollKind kind : {RollKind::Flick, RollKind::Spin, RollKind::Tumble}) {
		for (const dice::SkinPtr &base : {plainSkin, m_pictures}) {
			for (const Shape &shape : shapes) {
				const dice::SkinPtr skin = skinWithCorner(base, shape.corner, shape.faceSize);
				std::array<int, 3> faces{};
				for (int &f : faces) {
					f = 1 + int(rng.bounded(6));
				}
				dice::RollPlan plan =
					kind == RollKind::Flick  ? dice::buildFlickPlan(3, faces, skin, 0.0, rng)
					: kind == RollKind::Spin ? dice::buildSpinPlan(3, faces, skin, 0.0, rng)
								 : dice::buildTumblePlan(3, faces, skin, 0.0, rng);
				dice::refreshStage(plan, QSize(640, 360));
				const double end = dice::focusEndTime(plan);
				for (double t = 0.0; t <= end; t += 7.0 / 60.0) {
					expectAgree(
						QSize(640, 360),
						[&](dice::DicePaintCache &cache, QImage &image) {
							dice::paintDiceFrame(cache, image, plan, t, t > 1.0 ? 0.7 : 1.0,
									     false, false);
						},
						std::string(dice::kindName(kind)) + shapeName(shape) +
							(base == m_pictures ? " pictures" : "") + " t " +
							std::to_string(t));
				}
			}
		}
	}
}

// Frames that repeat the one before (dice at rest, a result display that has
// popped, frozen dice fading out) blend in what the painter kept of it; every
// such frame must be exactly the frame a painter without that keeps paints,
// also after a picture changed between two of them, and on a frame that was
// not clear before.
TEST_F(PaintReference, RepeatedFramesPaintAsFreshOnes)
{
	struct Frame {
		double t;
		double alpha;
		bool keepMat;
	};
	const QSize size(640, 360);
	QRandomGenerator rng(9);
	for (RollKind kind : {RollKind::Tumble, RollKind::Spin}) {
		for (bool cleared : {true, false}) {
			const std::array<int, 3> faces{3, 1, 6};
			dice::RollPlan plan = kind == RollKind::Spin
						      ? dice::buildSpinPlan(3, faces, m_pictures, 0.0, rng)
						      : dice::buildTumblePlan(3, faces, m_pictures, 0.0, rng);
			dice::refreshStage(plan, size);
			const double rest = dice::rollEndTime(plan);
			const double end = dice::focusEndTime(plan);
			std::vector<Frame> frames;
			for (double t = rest - 2.0 / 60.0; t < end + 3.0 / 60.0; t += 1.0 / 60.0) {
				frames.push_back({t, 1.0, false});
			}
			for (double alpha : {1.0, 0.9, 0.6, 0.3, 0.0}) {
				frames.push_back({end, alpha, false});
			}
			for (double alpha : {0.8, 0.5, 0.2}) {
				frames.push_back({end, alpha, kind == RollKind::Tumble});
			}
			const double pop = rest + (end - rest) * 0.8;
			for (int i = 0; i < 3; ++i) {
				frames.push_back({pop, 1.0, false});
			}
			dice::DicePaintCache held;
			bool sceneKept = false;
			bool frameKept = false;
			QImage newPicture(64, 64, QImage::Format_ARGB32_Premultiplied);
			newPicture.fill(QColor(30, 160, 90));
			for (size_t i = 0; i < frames.size(); ++i) {
				const Frame &f = frames[i];
				if (i == frames.size() - 2) {
					// A new picture for a face on show, and a new mat.
					dice::storeSlotImage(held, 0, newPicture);
					dice::storeSlotImage(held, dice::matSlot, newPicture);
				}
				dice::DicePaintCache fresh;
				if (i >= frames.size() - 2) {
					dice::storeSlotImage(fresh, 0, newPicture);
					dice::storeSlotImage(fresh, dice::matSlot, newPicture);
				}
				QImage a(size, QImage::Format_ARGB32_Premultiplied);
				QImage b(size, QImage::Format_ARGB32_Premultiplied);
				a.fill(cleared ? QColor(Qt::transparent) : QColor(200, 40, 40, 128));
				b.fill(cleared ? QColor(Qt::transparent) : QColor(200, 40, 40, 128));
				dice::paintDiceFrame(held, a, plan, f.t, f.alpha, f.keepMat, false);
				sceneKept = sceneKept || held.heldScene.valid;
				frameKept = frameKept || held.heldFrame.valid;
				dice::paintDiceFrame(fresh, b, plan, f.t, f.alpha, f.keepMat, false);
				ASSERT_TRUE(a == b) << dice::kindName(kind) << (cleared ? "" : " over a picture")
						    << " frame " << i << " t " << f.t << " alpha " << f.alpha;
			}
			// Only what was painted onto a clear frame is kept.
			if (kind == RollKind::Tumble) {
				EXPECT_EQ(sceneKept, cleared) << dice::kindName(kind);
			}
			EXPECT_EQ(frameKept, cleared) << dice::kindName(kind);
		}
	}
}

TEST_F(PaintReference, AwkwardPosesAgree)
{
	struct Pose {
		const char *name;
		double size;     // pixels of a face seen straight on
		double distance; // camera distance in die edges; 0 for the size's own
		QPointF centre;
		QQuaternion turn;
	};
	const Pose poses[] = {
		{"face-on", 200, 0, {200, 200}, QQuaternion()},
		{"one face edge-on", 200, 0, {200, 200}, dice::axisAngle(QVector3D(1, 0, 0), 90)},
		{"two faces edge-on", 200, 0, {200, 200}, dice::axisAngle(QVector3D(0, 1, 0), 90)},
		{"nearly edge-on", 200, 0, {200, 200}, dice::axisAngle(QVector3D(1, 0, 0), 89.7)},
		{"just turned", 200, 0, {200, 200}, dice::axisAngle(QVector3D(0, 1, 0), 0.4)},
		{"corner on",
		 180,
		 0,
		 {200, 200},
		 dice::axisAngle(QVector3D(1, 0, 0), 35.264) * dice::axisAngle(QVector3D(0, 1, 0), 45)},
		{"corner near the camera",
		 200,
		 1.0,
		 {200, 200},
		 dice::axisAngle(QVector3D(1, 0, 0), 35.264) * dice::axisAngle(QVector3D(0, 1, 0), 45)},
		{"edge near the camera", 200, 0.8, {200, 200}, dice::axisAngle(QVector3D(0, 1, 0), 45)},
		{"tiny", 3, 0, {100, 100}, dice::axisAngle(QVector3D(1, 1, 0).normalized(), 30)},
		{"small", 9, 0, {100, 100}, dice::axisAngle(QVector3D(1, 1, 0).normalized(), 30)},
		{"large", 700, 0, {200, 200}, dice::axisAngle(QVector3D(1, 2, 0).normalized(), 25)},
		{"half off the frame", 200, 0, {10, 390}, dice::axisAngle(QVector3D(1, 1, 0).normalized(), 40)},
	};
	for (const dice::SkinPtr &base : {dice::SkinPtr(std::make_shared<const dice::Skin>()), m_pictures}) {
		for (const Shape &shape : shapes) {
			const dice::SkinPtr skin = skinWithCorner(base, shape.corner, shape.faceSize);
			for (const Pose &p : poses) {
				for (int face = 1; face <= 6; ++face) {
					dice::DiePose pose;
					const double f = 600.0;
					pose.view.centreX = p.centre.x();
					pose.view.centreY = p.centre.y();
					pose.view.forward = QVector3D(0, 0, 1);
					pose.view.up = QVector3D(0, 1, 0);
					pose.view.focalLength = f;
					pose.view.distance = p.distance > 0 ? p.distance : f / p.size + 0.5;
					pose.orientation = p.turn * dice::faceUpOrientation(face, QVector3D(0, 0, 1),
											    QVector3D(0, 1, 0));
					pose.shadowCentre = p.centre + QPointF(0, 0.47 * p.size);
					pose.shadowSize = p.size;
					expectAgree(
						QSize(400, 400),
						[&](dice::DicePaintCache &cache, QImage &image) {
							dice::ensureFaceTextures(cache, skin);
							QPainter painter(&image);
							painter.setRenderHint(QPainter::Antialiasing);
							painter.setRenderHint(QPainter::SmoothPixmapTransform);
							dice::drawShadow(painter, cache, *skin, pose);
							dice::drawDie(painter, cache, *skin, pose,
								      cache.squareTextures);
						},
						std::string(p.name) + " face " + std::to_string(face) +
							shapeName(shape) + (base == m_pictures ? " pictures" : ""));
				}
			}
		}
	}
}

} // namespace
