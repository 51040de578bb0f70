// Pictures the dice look paints with the built-in default skin: the resting
// dice show their planned faces, fades and clears, host pictures, and repeat
// renders that match byte for byte.
#include "DiceTestSupport.h"

#include "dice/DicePaint.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using dice::DiceLook;
using dice::RollKind;
using dicetest::decodeDigit;
using dicetest::renderFrame;

namespace {

constexpr int W = 960;
constexpr int H = 540;
constexpr double restDelay = 5.0;

// Where the final faces stand at rest for the default skin at 960 x 540: flick
// and spin dice at their spots grown by the focus, tumble faces in the focus
// row above the mat.
struct RestLayout {
	RollKind kind;
	int count;
	std::array<QPointF, 3> centres;
	double side;
};

const RestLayout layouts[] = {
	{RollKind::Flick, 1, {QPointF(480, 270)}, 162 * 1.15},
	{RollKind::Flick, 3, {QPointF(268.8, 270), QPointF(480, 270), QPointF(691.2, 270)}, 211.2 / 1.24},
	{RollKind::Spin, 1, {QPointF(480, 270)}, 540 * 0.28 * 1.15},
	{RollKind::Spin, 3, {QPointF(268.8, 270), QPointF(480, 270), QPointF(691.2, 270)}, 211.2 / 1.24},
	{RollKind::Tumble, 1, {QPointF(480, 194.4)}, 162},
	{RollKind::Tumble, 3, {QPointF(480 - 181.44, 194.4), QPointF(480, 194.4), QPointF(480 + 181.44, 194.4)}, 162},
};

QByteArray forcedJson(int count, const std::array<int, 3> &faces)
{
	QByteArray json = "{\"count\": " + QByteArray::number(count) + ", \"next_faces\": [";
	for (int i = 0; i < count; ++i) {
		json += (i ? ", " : "") + QByteArray::number(faces[size_t(i)]);
	}
	return json + "]}";
}

int alphaAt(const QImage &image, int x, int y)
{
	return qAlpha(image.pixel(x, y));
}

} // namespace

TEST(DicePaint, RestingDiceShowTheirPlannedFaces)
{
	const std::array<int, 3> faceSets[] = {{1, 2, 3}, {4, 5, 6}, {6, 1, 4}};
	for (const RestLayout &layout : layouts) {
		for (const auto &set : faceSets) {
			DiceLook look(layout.kind, QString());
			look.configure(forcedJson(layout.count, set).constData());
			look.command("roll", 10.0);
			const QImage frame = renderFrame(look, 10.0 + restDelay, W, H);
			for (int i = 0; i < layout.count; ++i) {
				EXPECT_EQ(decodeDigit(frame, layout.centres[size_t(i)], layout.side), set[size_t(i)])
					<< dice::kindName(layout.kind) << " count " << layout.count << " die " << i;
			}
		}
	}
}

TEST(DicePaint, IdleAndClearedFramesAreTransparent)
{
	for (RollKind kind : {RollKind::Flick, RollKind::Spin, RollKind::Tumble}) {
		DiceLook look(kind, QString());
		int32_t result = -1;
		EXPECT_TRUE(dicetest::allTransparent(renderFrame(look, 1.0, W, H, &result)));
		EXPECT_EQ(result, 0);
		look.command("roll", 2.0);
		EXPECT_FALSE(dicetest::allTransparent(renderFrame(look, 3.0, W, H)));
		look.command("clear", 3.0);
		EXPECT_TRUE(dicetest::allTransparent(renderFrame(look, 3.0 + 0.35, W, H, &result)));
		EXPECT_EQ(result, 0);
	}
}

TEST(DicePaint, RendersAtOneTimeAreIdentical)
{
	for (RollKind kind : {RollKind::Flick, RollKind::Spin, RollKind::Tumble}) {
		DiceLook look(kind, QString());
		look.configure(R"({"count": 3})");
		look.command("roll", 1.0);
		const QImage first = renderFrame(look, 1.8, W, H);
		const QImage second = renderFrame(look, 1.8, W, H);
		EXPECT_EQ(first, second) << dice::kindName(kind);
		// A host clock that steps back repaints the latest frame.
		EXPECT_EQ(renderFrame(look, 1.2, W, H), first) << dice::kindName(kind);
		EXPECT_NE(renderFrame(look, 1.9, W, H), first) << dice::kindName(kind);
	}
}

TEST(DicePaint, HostFacePictureShowsFromTheNextFrame)
{
	QTemporaryDir dir;
	ASSERT_TRUE(dir.isValid());
	const QString red = dir.filePath("red.png");
	ASSERT_TRUE(dicetest::writePng(red, QSize(40, 20), QColor(255, 0, 0)));

	DiceLook look(RollKind::Flick, QString());
	look.configure(R"({"next_faces": [2]})");
	look.command("roll", 1.0);
	const QPointF centre(480, 270);
	const double side = 162 * 1.15;
	ASSERT_EQ(decodeDigit(renderFrame(look, 1.0 + restDelay, W, H), centre, side), 2);

	look.setImage("face2", red.toUtf8().constData());
	const QImage covered = renderFrame(look, 1.0 + restDelay, W, H);
	// The picture covers the face (cropped to a square), shaded like the face.
	for (QPointF at : {centre, centre + QPointF(side * 0.4, side * 0.4), centre - QPointF(side * 0.4, 0)}) {
		const QColor c = covered.pixelColor(at.toPoint());
		EXPECT_GT(c.red(), 150) << at.x() << "," << at.y();
		EXPECT_LT(c.green(), 30) << at.x() << "," << at.y();
	}
	look.setImage("face7", red.toUtf8().constData()); // no such slot
	look.setImage("face2", "");
	EXPECT_EQ(decodeDigit(renderFrame(look, 1.0 + restDelay, W, H), centre, side), 2);
}

TEST(DicePaint, MatPictureOnlyInTheTumbleBuild)
{
	QTemporaryDir dir;
	ASSERT_TRUE(dir.isValid());
	const QString green = dir.filePath("green.png");
	ASSERT_TRUE(dicetest::writePng(green, QSize(300, 200), QColor(0, 200, 0)));
	const QPoint onMat(331, 373);

	DiceLook tumble(RollKind::Tumble, QString());
	tumble.command("roll", 1.0);
	QColor plain = renderFrame(tumble, 1.0 + restDelay, W, H).pixelColor(onMat);
	EXPECT_EQ(plain.alpha(), 255);
	EXPECT_LT(plain.green(), 100); // the flat grey mat, dimmed by the focus
	tumble.setImage("mat", green.toUtf8().constData());
	const QColor painted = renderFrame(tumble, 1.0 + restDelay, W, H).pixelColor(onMat);
	EXPECT_GT(painted.green(), 90);
	EXPECT_LT(painted.red(), 10);

	DiceLook flick(RollKind::Flick, QString());
	flick.setImage("mat", green.toUtf8().constData());
	flick.command("roll", 1.0);
	EXPECT_EQ(renderFrame(flick, 1.0 + restDelay, W, H).pixelColor(onMat).alpha(), 0);
}

TEST(DicePaint, ClearFadesTheFrozenFrame)
{
	DiceLook look(RollKind::Flick, QString());
	look.command("roll", 1.0);
	const QImage shown = renderFrame(look, 1.0 + restDelay, W, H);
	ASSERT_EQ(alphaAt(shown, 480, 270), 255);
	look.command("clear", 1.0 + restDelay);
	// Half-way through the clear the frame is at half strength.
	int32_t result = 0;
	const QImage half = renderFrame(look, 1.0 + restDelay + 0.175, W, H, &result);
	EXPECT_EQ(result, 1);
	EXPECT_NEAR(alphaAt(half, 480, 270), 128, 2);
}

TEST(DicePaint, RerollFadesTheOldDiceOverASteadyMat)
{
	// Tumble: the old result row fades while the mat under it stays whole.
	DiceLook tumble(RollKind::Tumble, QString());
	tumble.command("roll", 1.0);
	const QImage shown = renderFrame(tumble, 1.0 + restDelay, W, H);
	ASSERT_EQ(alphaAt(shown, 420, 140), 255); // focus row, off the mat
	tumble.command("roll", 10.0);
	const QImage fading = renderFrame(tumble, 10.1, W, H);
	EXPECT_NEAR(alphaAt(fading, 420, 140), 128, 2);
	EXPECT_EQ(alphaAt(fading, 331, 373), 255);
	// The new roll's mat shows without fading in.
	EXPECT_EQ(alphaAt(renderFrame(tumble, 10.21, W, H), 331, 373), 255);

	DiceLook flick(RollKind::Flick, QString());
	flick.command("roll", 1.0);
	renderFrame(flick, 1.0 + restDelay, W, H);
	flick.command("roll", 10.0);
	EXPECT_NEAR(alphaAt(renderFrame(flick, 10.1, W, H), 480, 270), 128, 2);
}

TEST(DicePaintCache, MatLayerThatCannotBeMadeIsTriedAgain)
{
	dice::RollPlan plan;
	plan.kind = RollKind::Tumble;
	plan.skin = std::make_shared<const dice::Skin>();
	dice::DicePaintCache cache;

	// Too wide for any image: the layer cannot be made, and the keys must not
	// be remembered as if it had been.
	const QSize huge(600000000, 4);
	plan.stage.matQuad =
		QPolygonF({QPointF(0, 0), QPointF(huge.width(), 0), QPointF(huge.width(), 4), QPointF(0, 4)});
	dice::refreshMatLayer(cache, plan, huge);
	EXPECT_TRUE(cache.matLayer.isNull());
	EXPECT_EQ(cache.matSkin, nullptr);

	plan.stage.matQuad = QPolygonF({QPointF(10, 10), QPointF(90, 10), QPointF(100, 40), QPointF(0, 40)});
	dice::refreshMatLayer(cache, plan, QSize(200, 100));
	ASSERT_FALSE(cache.matLayer.isNull());
	EXPECT_EQ(cache.matLayer.size(), QSize(100, 30));
	EXPECT_EQ(cache.matOffset, QPoint(0, 10));
	EXPECT_EQ(cache.matSkin, plan.skin);
	EXPECT_EQ(cache.matLayer.pixelColor(50, 15), QColor(99, 101, 108));

	// Same keys: the layer is kept; a new mat picture drops it.
	const qint64 kept = cache.matLayer.cacheKey();
	dice::refreshMatLayer(cache, plan, QSize(200, 100));
	EXPECT_EQ(cache.matLayer.cacheKey(), kept);
	dice::storeSlotImage(cache, dice::matSlot, QImage());
	dice::refreshMatLayer(cache, plan, QSize(200, 100));
	EXPECT_NE(cache.matLayer.cacheKey(), kept);
}

TEST(DicePaintCache, NewHostPictureRebuildsOnlyItsFace)
{
	dice::DicePaintCache cache;
	const dice::SkinPtr skin = std::make_shared<const dice::Skin>();
	dice::ensureFaceTextures(cache, skin);
	std::array<qint64, 6> before{};
	for (int k = 0; k < 6; ++k) {
		ASSERT_FALSE(cache.squareTextures[size_t(k)].isNull());
		before[size_t(k)] = cache.squareTextures[size_t(k)].cacheKey();
	}
	QImage blue(8, 8, QImage::Format_ARGB32_Premultiplied);
	blue.fill(Qt::blue);
	dice::storeSlotImage(cache, 2, blue);
	dice::ensureFaceTextures(cache, skin);
	for (int k = 0; k < 6; ++k) {
		EXPECT_EQ(cache.squareTextures[size_t(k)].cacheKey() == before[size_t(k)], k != 2) << k;
	}
	EXPECT_EQ(cache.squareTextures[2].pixelColor(192, 192), QColor(Qt::blue));
	EXPECT_EQ(cache.roundedTextures[2].pixelColor(1, 1).alpha(), 0); // rounded corner
	EXPECT_EQ(cache.squareTextures[2].pixelColor(1, 1), QColor(Qt::blue));
}

namespace {

// A picture of size x size, clear but for the ring painted by paint.
template<typename Paint>
QImage ringPicture(int size, Paint &&paint)
{
	QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
	image.fill(Qt::transparent);
	QPainter p(&image);
	p.setRenderHint(QPainter::Antialiasing);
	paint(p);
	return image;
}

} // namespace

TEST(DicePaint, ClearInteriorIsTheLargestClearRectangleThroughTheMiddle)
{
	const QImage ring = ringPicture(100, [](QPainter &p) {
		p.fillRect(0, 0, 100, 10, Qt::red);
		p.fillRect(0, 90, 100, 10, Qt::red);
		p.fillRect(0, 0, 8, 100, Qt::red);
		p.fillRect(95, 0, 5, 100, Qt::red);
	});
	const QImage dotted = ringPicture(100, [](QPainter &p) { p.fillRect(50, 50, 1, 1, Qt::red); });
	// A notch from the top edge down to row 39, right of the middle column:
	// above row 40 the clear run ends before it.
	const QImage notched = ringPicture(100, [](QPainter &p) {
		p.fillRect(0, 0, 100, 2, Qt::red);
		p.fillRect(0, 98, 100, 2, Qt::red);
		p.fillRect(0, 0, 2, 100, Qt::red);
		p.fillRect(98, 0, 2, 100, Qt::red);
		p.fillRect(70, 0, 4, 40, Qt::red);
	});
	QImage opaque(64, 64, QImage::Format_ARGB32_Premultiplied);
	opaque.fill(Qt::white);
	QImage clear(64, 48, QImage::Format_ARGB32_Premultiplied);
	clear.fill(Qt::transparent);
	const struct {
		const char *name;
		QImage image;
		QRect interior;
	} cases[] = {
		{"ring", ring, QRect(QPoint(8, 10), QPoint(94, 89))},
		{"dot in the middle", dotted, QRect()},
		{"opaque", opaque, QRect()},
		{"all clear", clear, QRect(0, 0, 64, 48)},
		{"notched", notched, QRect(QPoint(2, 2), QPoint(69, 97))},
		{"other format", clear.convertToFormat(QImage::Format_RGB32), QRect()},
		{"null", QImage(), QRect()},
	};
	for (const auto &c : cases) {
		EXPECT_EQ(dice::clearInterior(c.image), c.interior) << c.name;
	}
}

// The focus frame drawn round its clear middle paints what drawing the whole
// picture paints, over any background, at any box and opacity. Only the part
// right of the middle may differ a little: Qt steps its sample position along
// a row in fixed point from where a span starts, and there spans start mid-row
// instead of at the box's left, some 1/64 of a texel from the whole row's
// steps.
namespace {

constexpr int maxStepDrift = 6;

int maxChannelDifference(const QImage &a, const QImage &b)
{
	int worst = 0;
	for (int y = 0; y < a.height(); ++y) {
		for (int x = 0; x < a.width(); ++x) {
			const QRgb p = a.pixel(x, y);
			const QRgb q = b.pixel(x, y);
			worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
					  std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
		}
	}
	return worst;
}

} // namespace

TEST(DicePaint, FocusFrameRoundItsMiddlePaintsAsTheWholePicture)
{
	auto skin = std::make_shared<dice::Skin>();
	skin->focusPicture = ringPicture(384, [](QPainter &p) {
		p.setPen(QPen(QColor(255, 243, 184, 102), 10));
		p.drawRoundedRect(QRectF(5, 5, 374, 374), 62, 62);
		p.setPen(QPen(QColor(245, 197, 49), 7));
		p.drawRoundedRect(QRectF(9, 9, 366, 366), 58, 58);
	});
	ASSERT_FALSE(dice::clearInterior(skin->focusPicture).isEmpty());
	const QRectF boxes[] = {
		QRectF(100.3, 80.7, 300.4, 300.4),  QRectF(40, 30, 384, 384),     QRectF(250.5, 10.25, 96.2, 96.2),
		QRectF(-60.6, 200.1, 420.3, 420.3), QRectF(300.9, 150.4, 17, 17), QRectF(10.1, 10.1, 620.7, 450.2),
	};
	QImage background(640, 480, QImage::Format_ARGB32_Premultiplied);
	for (int y = 0; y < background.height(); ++y) {
		for (int x = 0; x < background.width(); ++x) {
			background.setPixel(x, y, qPremultiply(qRgba(x % 256, y % 256, (x * y) % 256, (x + y) % 256)));
		}
	}
	for (const QRectF &box : boxes) {
		for (double opacity : {1.0, 0.37}) {
			QImage images[2] = {background.copy(), background.copy()};
			for (int plain = 0; plain < 2; ++plain) {
				dice::DicePaintCache cache;
				cache.plainPainting = plain == 1;
				QPainter p(&images[plain]);
				p.setRenderHint(QPainter::Antialiasing);
				p.setRenderHint(QPainter::SmoothPixmapTransform);
				p.setOpacity(opacity);
				dice::drawFocusFrame(p, cache, *skin, box);
			}
			EXPECT_LE(maxChannelDifference(images[0], images[1]), maxStepDrift)
				<< box.x() << "," << box.y() << " " << box.width() << " opacity " << opacity;
		}
	}
}

// What a frame blends in from the held paintings and what it keeps: only a
// frame that repeats the one before holds anything; it blends in a held
// painting of its own scene and area, else keeps its own; a frame that
// repeats with the result display complete keeps or blends in the whole frame.
TEST(DicePaintHolds, DecidedFromTheLastSceneAndTheHeldPaintings)
{
	const dice::SkinPtr skin = std::make_shared<dice::Skin>();
	dice::SceneKey scene;
	scene.skin = skin;
	scene.size = QSize(640, 360);
	scene.count = 1;
	scene.poses[0].edge = 40.0;
	dice::SceneKey moved = scene;
	moved.poses[0].edge = 41.0;
	const QRect sceneArea(10, 10, 100, 80);
	const QRect shownArea(0, 0, 200, 120);
	const auto heldOf = [](const dice::SceneKey &key, const QRect &area, double focus) {
		dice::HeldPainting held;
		held.key = key;
		held.area = area;
		held.focus = focus;
		held.valid = true;
		return held;
	};
	struct Case {
		const char *name;
		dice::SceneKey last;
		double lastFocus;
		dice::HeldPainting heldScene;
		dice::HeldPainting heldFrame;
		double e;
		bool holdable;
		dice::HeldUse want;
	};
	const Case cases[] = {
		{"a new scene", moved, 0.0, {}, {}, 0.0, true, {}},
		{"a frame that cannot be held", scene, 0.0, heldOf(scene, sceneArea, 0.0), {}, 0.0, false, {}},
		{"the first repeat keeps its scene", scene, 0.0, {}, {}, 0.0, true, {true, false, false, true, false}},
		{"later repeats blend it in",
		 scene,
		 0.0,
		 heldOf(scene, sceneArea, 0.0),
		 {},
		 0.0,
		 true,
		 {true, false, true, false, false}},
		{"a scene held for another area is kept anew",
		 scene,
		 0.0,
		 heldOf(scene, shownArea, 0.0),
		 {},
		 0.0,
		 true,
		 {true, false, false, true, false}},
		{"a scene held of another scene is kept anew",
		 scene,
		 0.0,
		 heldOf(moved, sceneArea, 0.0),
		 {},
		 0.0,
		 true,
		 {true, false, false, true, false}},
		{"a growing result display blends the scene in",
		 scene,
		 0.4,
		 heldOf(scene, sceneArea, 0.0),
		 {},
		 0.5,
		 true,
		 {true, false, true, false, false}},
		{"a complete result display keeps the frame",
		 scene,
		 1.0,
		 heldOf(scene, sceneArea, 0.0),
		 {},
		 1.0,
		 true,
		 {true, false, true, false, true}},
		{"and then blends it in",
		 scene,
		 1.0,
		 heldOf(scene, sceneArea, 0.0),
		 heldOf(scene, shownArea, 1.0),
		 1.0,
		 true,
		 {true, true, false, false, false}},
		{"a frame held at another progress is kept anew",
		 scene,
		 1.0,
		 {},
		 heldOf(scene, shownArea, 0.9),
		 1.0,
		 true,
		 {true, false, false, false, true}},
	};
	for (const Case &c : cases) {
		dice::DicePaintCache cache;
		cache.lastScene = c.last;
		cache.lastFocus = c.lastFocus;
		cache.heldScene = c.heldScene;
		cache.heldFrame = c.heldFrame;
		const dice::HeldUse use = dice::decideHeld(cache, scene, c.e, sceneArea, shownArea, c.holdable);
		EXPECT_EQ(use.repeats, c.want.repeats) << c.name;
		EXPECT_EQ(use.blendFrame, c.want.blendFrame) << c.name;
		EXPECT_EQ(use.blendScene, c.want.blendScene) << c.name;
		EXPECT_EQ(use.keepScene, c.want.keepScene) << c.name;
		EXPECT_EQ(use.keepFrame, c.want.keepFrame) << c.name;
	}
}
