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
