/*
 * Renders single reel frames into small in-memory images and checks the sizes the renderer reports
 * and the colours of chosen pixels. A test builds a ReelMachine from a Skin, fills a ReelFrame,
 * mostly through restFrame, and hands both to ReelRenderer::render with a blank image. Layout
 * values such as windowRect() and cardSize() are read only after render() or prepare(), because
 * they follow the image size and the machine's skin. Some tests keep one renderer over several
 * calls to show what survives a change of size, skin or frame. The last test calls the scaling
 * helpers on their own.
 */
#include "ReelRenderer.h"
#include "ReelTestSupport.h"

#include <QGuiApplication>
#include <QImage>

#include <gtest/gtest.h>

using namespace reel;

namespace {

// Card numbers need the GUI application's fonts.
testing::Environment *const g_gui = testing::AddGlobalTestEnvironment(new test::GuiEnvironment);

using test::blank;

QImage solid(int w, int h, const QColor &color)
{
	QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
	image.fill(color);
	return image;
}

// A frame at rest: whole position, full opacity.
ReelFrame restFrame(const ItemList &items, bool defaultCards)
{
	ReelFrame f;
	// The frame keeps only a pointer, so the list must outlive it; callers pass kEight or a named
	// local, not a temporary.
	f.items = &items;
	f.defaultCards = defaultCards;
	f.visible = true;
	return f;
}

void expectColor(const QImage &image, int x, int y, const QColor &want, int tolerance = 2)
{
	// pixel() undoes the premultiplication, so translucent pixels compare by their plain colour.
	// The tolerance absorbs rounding from blending.
	const QColor got = QColor::fromRgba(image.pixel(x, y));
	EXPECT_NEAR(got.red(), want.red(), tolerance) << x << "," << y;
	EXPECT_NEAR(got.green(), want.green(), tolerance) << x << "," << y;
	EXPECT_NEAR(got.blue(), want.blue(), tolerance) << x << "," << y;
	EXPECT_NEAR(got.alpha(), want.alpha(), tolerance) << x << "," << y;
}

const ItemList kEight = {1, 2, 3, 4, 5, 6, 7, 8};
// The plate and window colours that a default Skin paints; they must change together with the
// skin's defaults.
const QColor kPlate(94, 96, 104);
const QColor kWindow(31, 30, 39);

TEST(ReelRenderer, LayoutOfTheDefaultSkinAtItsDesignSize)
{
	ReelMachine machine(std::make_shared<Skin>());
	ReelRenderer renderer;
	QImage buffer = blank(960, 240);
	renderer.render(buffer, machine, restFrame(kEight, true));

	EXPECT_EQ(renderer.stageSize(), QSize(960, 240));
	const QRectF w = renderer.windowRect();
	// The window is a fraction of the stage: 0.18 * 960 = 172.8 and 0.64 * 960 = 614.4. It stays
	// fractional, while cards are whole pixels, 614 wide.
	EXPECT_NEAR(w.x(), 172.8, 1e-9);
	EXPECT_NEAR(w.y(), 33.6, 1e-9);
	EXPECT_NEAR(w.width(), 614.4, 1e-9);
	EXPECT_NEAR(w.height(), 172.8, 1e-9);
	EXPECT_NEAR(renderer.windowRadius(), 10.368, 1e-9);
	EXPECT_EQ(renderer.cardSize(), QSize(614, 107));
	// The distance between the centres of neighbouring cards. It exceeds the card height of 107,
	// which leaves a gap of about 10.5 pixels.
	EXPECT_NEAR(renderer.pitch(), 117.504, 1e-9);
	EXPECT_EQ(renderer.numberPixelSize(), 59);
	EXPECT_NEAR(renderer.numberedCardRadius(), 12.84, 1e-9);
	EXPECT_EQ(renderer.pictureBox(), QSize(565, 98));
	EXPECT_EQ(renderer.shade().size(), QSize(614, 173));
	// The shade picture has 173 whole rows for a window 172.8 high, so the stop is rescaled to
	// stay at 0.32 * 172.8 = 55.296 pixels.
	EXPECT_NEAR(renderer.shadeStop(), 0.32 * 172.8 / 173.0, 1e-12);
}

TEST(ReelRenderer, DefaultSkinPlateWindowAndCards)
{
	ReelMachine machine(std::make_shared<Skin>());
	ReelRenderer renderer;
	QImage buffer = blank(960, 240);
	// Without items no card covers the window, so its own colour can be read at the centre.
	ReelFrame empty;
	empty.visible = true;
	renderer.render(buffer, machine, empty);
	expectColor(buffer, 20, 120, kPlate);
	expectColor(buffer, 900, 220, kPlate);
	expectColor(buffer, 480, 120, kWindow);
	// The plate's outer corners are rounded.
	EXPECT_EQ(qAlpha(buffer.pixel(0, 0)), 0);

	buffer = blank(960, 240);
	renderer.render(buffer, machine, restFrame(kEight, true));
	// A white numbered card fills the window's width at its centre.
	expectColor(buffer, 200, 120, QColor(Qt::white));
	// Text colour somewhere on the number "1".
	bool sawText = false;
	// Where the strokes fall depends on the font, so the middle row is searched 40 pixels to
	// either side of the centre at 480. Requiring full alpha keeps a transparent pixel, which
	// reads as black, from passing as text.
	for (int x = 440; x < 520 && !sawText; ++x) {
		const QColor c = QColor::fromRgba(buffer.pixel(x, 120));
		sawText = c.red() < 120 && c.alpha() == 255;
	}
	EXPECT_TRUE(sawText);
}

TEST(ReelRenderer, LetterboxBarsStayTransparentAndSlidesAreCut)
{
	ReelMachine machine(std::make_shared<Skin>());
	ReelRenderer renderer;
	QImage buffer = blank(960, 480);
	renderer.render(buffer, machine, restFrame(kEight, true));
	EXPECT_EQ(renderer.stageSize(), QSize(960, 240));
	// The stage of 240 rows is centred in 480, covering rows 120 to 360, so rows 60 and 420 lie in
	// the bars.
	EXPECT_EQ(qAlpha(buffer.pixel(480, 60)), 0);
	EXPECT_EQ(qAlpha(buffer.pixel(480, 420)), 0);
	expectColor(buffer, 20, 240, kPlate);

	buffer = blank(960, 480);
	ReelFrame sliding = restFrame(kEight, true);
	// Slides count in stage sizes: -0.5 * 240 moves the picture up 120 rows, to rows 0 to 240.
	// Only the part inside the stage's resting place, rows 120 to 240, may show.
	sliding.slideY = -0.5;
	renderer.render(buffer, machine, sliding);
	for (int y = 0; y < 120; y += 10) {
		EXPECT_EQ(qAlpha(buffer.pixel(20, y)), 0) << y;
	}
	expectColor(buffer, 20, 150, kPlate);
	EXPECT_EQ(qAlpha(buffer.pixel(20, 300)), 0);
}

TEST(ReelRenderer, AlphaZeroPaintsNothingAndHalfFadesEverything)
{
	ReelMachine machine(std::make_shared<Skin>());
	ReelRenderer renderer;
	QImage buffer = blank(320, 80);
	ReelFrame frame = restFrame(kEight, true);
	frame.alpha = 0.0;
	renderer.render(buffer, machine, frame);
	EXPECT_EQ(buffer, blank(320, 80));

	frame.alpha = 0.5;
	frame.winner = 3;
	renderer.render(buffer, machine, frame);
	// The first pixel is on the plate, the second inside the window, which begins at 0.18 * 320 =
	// 57.6. Both must reach half of 255 although several layers overlap in the window: fading two
	// opaque layers separately would give about 191.
	EXPECT_NEAR(qAlpha(buffer.pixel(5, 40)), 128, 2);
	EXPECT_NEAR(qAlpha(buffer.pixel(70, 40)), 128, 2);
}

TEST(ReelRenderer, SameFrameTwiceGivesTheSameBytes)
{
	ReelMachine machine(std::make_shared<Skin>());
	ReelRenderer renderer;
	ReelFrame frame = restFrame(kEight, true);
	frame.position = 3.37;
	frame.blur = 0.4;
	frame.alpha = 0.8;
	frame.slideX = 0.1;
	QImage a = blank(640, 160);
	QImage b = blank(640, 160);
	renderer.render(a, machine, frame);
	renderer.render(b, machine, frame);
	EXPECT_EQ(a, b);
}

TEST(ReelRenderer, FaintBlurDrawsNoGhosts)
{
	ReelMachine machine(std::make_shared<Skin>());
	ReelRenderer renderer;
	ReelFrame frame = restFrame(kEight, true);
	frame.position = 2.4;
	QImage sharp = blank(480, 120);
	renderer.render(sharp, machine, frame);
	// A blur this small has to give exactly the sharp picture, while full blur below must change
	// it.
	frame.blur = 0.01;
	QImage faint = blank(480, 120);
	renderer.render(faint, machine, frame);
	EXPECT_EQ(sharp, faint);
	frame.blur = 1.0;
	QImage ghosted = blank(480, 120);
	renderer.render(ghosted, machine, frame);
	EXPECT_NE(sharp, ghosted);
}

TEST(ReelRenderer, SingleItemFillsEveryVisibleIndex)
{
	auto skin = std::make_shared<Skin>();
	skin->shadeAlpha = 0.0;
	ReelMachine machine(skin);
	ReelRenderer renderer;
	const ItemList one = {4};
	ReelFrame frame = restFrame(one, true);
	// Half way between two indexes, the card centres lie half a pitch, 58.75 pixels, from row 120:
	// near rows 61 and 179. The list has one item, so the index must wrap for both cards to
	// appear. The shade is off because it would darken these outer rows.
	frame.position = 0.5;
	QImage buffer = blank(960, 240);
	renderer.render(buffer, machine, frame);
	// The cards above and below the centre line both show the number 4.
	const auto darkPixels = [&](int y) {
		int n = 0;
		for (int x = 380; x < 580; ++x) {
			n += qRed(buffer.pixel(x, y)) < 128 ? 1 : 0;
		}
		return n;
	};
	const int above = darkPixels(61);
	const int below = darkPixels(179);
	EXPECT_GT(above, 5);
	EXPECT_NEAR(above, below, 4);
	expectColor(buffer, 200, 61, QColor(Qt::white));
	expectColor(buffer, 200, 179, QColor(Qt::white));
}

TEST(ReelRenderer, DimDarkensTheOtherCards)
{
	ReelMachine machine(std::make_shared<Skin>());
	ReelRenderer renderer;
	ReelFrame frame = restFrame(kEight, true);
	// Card 1 is centred near row 61 and 107 high, so it reaches down to about row 115 and covers
	// row 90. No winner is set, so no card is exempt from the dimming.
	frame.position = 0.5; // two cards straddle the centre
	frame.dim = 1.0;
	QImage buffer = blank(960, 240);
	renderer.render(buffer, machine, frame);
	// Card 1 spans the window above the centre line; fully dimmed it is black.
	expectColor(buffer, 200, 90, QColor(Qt::black));
	frame.dim = 0.0;
	// The assignment yields buffer itself, so this frame is painted into a cleared image and not
	// over the dimmed one.
	renderer.render(buffer = blank(960, 240), machine, frame);
	expectColor(buffer, 200, 90, QColor(Qt::white));
}

TEST(ReelRenderer, WinnerIsDrawnAboveTheFrameWithItsHit)
{
	auto skin = std::make_shared<Skin>();
	skin->hitImage = solid(10, 10, QColor(0, 255, 0));
	ReelMachine machine(skin);
	ReelRenderer renderer;
	ReelFrame frame = restFrame(kEight, true);
	frame.winner = 1;
	frame.hit = 1.0;
	frame.scale = 1.0;
	QImage buffer = blank(960, 240);
	renderer.render(buffer, machine, frame);
	// The opaque overlay at full hit hides the white card completely, even far from the centre, so
	// the 10x10 picture has been stretched over the card.
	expectColor(buffer, 200, 120, QColor(0, 255, 0));
}

// The spin's preparation makes the grown winner's layer, which its frames
// then use as it is.
TEST(ReelRenderer, PreparedWinnerLayerServesTheGrownWinner)
{
	auto skin = std::make_shared<Skin>();
	skin->hitImage = solid(10, 10, QColor(0, 255, 0, 128));
	ReelMachine machine(skin);
	ReelRenderer renderer;
	renderer.prepare(QSize(960, 240), machine);
	ASSERT_FALSE(renderer.winnerLayer().isNull());
	EXPECT_EQ(renderer.winnerLayer().size(), renderer.cardSize());
	// The address of the pixels identifies the layer. constBits() is used because bits() could
	// detach a shared image and return a new address.
	const uchar *prepared = renderer.winnerLayer().constBits();
	ReelFrame frame = restFrame(kEight, true);
	frame.winner = 1;
	frame.hit = 0.5;
	frame.scale = 1.1;
	QImage buffer = blank(960, 240);
	renderer.render(buffer, machine, frame);
	EXPECT_EQ(renderer.winnerLayer().constBits(), prepared) << "the layer was made anew";
}

TEST(ReelRenderer, SizeOrSkinChangeKeepsTheHostPictures)
{
	ReelMachine machine(std::make_shared<Skin>());
	// The machine is told that item 2 has a picture, and the renderer receives the picture itself.
	// With defaultCards false the frame shows it in place of a number.
	machine.setHasImage(2, true);
	ReelRenderer renderer;
	renderer.setUserImage(2, solid(200, 100, QColor(0, 0, 255)));
	const ItemList items = {2};
	const ReelFrame frame = restFrame(items, false);

	QImage buffer = blank(960, 240);
	renderer.render(buffer, machine, frame);
	expectColor(buffer, 480, 120, QColor(0, 0, 255));

	buffer = blank(480, 120);
	renderer.render(buffer, machine, frame);
	EXPECT_EQ(renderer.stageSize(), QSize(480, 120));
	expectColor(buffer, 240, 60, QColor(0, 0, 255));

	auto other = std::make_shared<Skin>();
	other->windowColor = QColor(200, 0, 0);
	other->shadeAlpha = 0.0;
	// Only the machine gets the new skin; the renderer has to notice the change in its next
	// render() and rebuild what depends on it without dropping the host's picture.
	machine.setSkin(other);
	buffer = blank(480, 120);
	renderer.render(buffer, machine, frame);
	EXPECT_TRUE(renderer.shade().isNull());
	expectColor(buffer, 240, 60, QColor(0, 0, 255));
	// The picture keeps its aspect ratio: window colour shows beside it.
	expectColor(buffer, 110, 60, QColor(200, 0, 0));
	EXPECT_FALSE(renderer.userImage(2).isNull());
}

TEST(ReelRenderer, HostFramePictureReplacesThePlateUntilCleared)
{
	ReelMachine machine(std::make_shared<Skin>());
	ReelRenderer renderer;
	renderer.setFrameImage(solid(50, 50, QColor(255, 128, 0, 255)));
	QImage buffer = blank(320, 80);
	renderer.render(buffer, machine, restFrame(kEight, true));
	// A square fitted into 320x80 with its ratio kept would cover only columns 120 to 200, so
	// colour at column 5 shows that the picture fills the stage's width.
	expectColor(buffer, 5, 40, QColor(255, 128, 0));
	renderer.setFrameImage(QImage());
	renderer.render(buffer = blank(320, 80), machine, restFrame(kEight, true));
	expectColor(buffer, 5, 40, kPlate);
}

TEST(ReelRenderer, FitImage)
{
	EXPECT_TRUE(fitImage(QImage(), QSize(10, 10), Qt::KeepAspectRatio).isNull());
	EXPECT_EQ(fitImage(solid(400, 100, Qt::red), QSize(100, 100), Qt::KeepAspectRatio).size(), QSize(100, 25));
	// The exact height would be 10 / 400 = 0.025; it is raised to 1 so that a thin picture does
	// not vanish.
	EXPECT_EQ(fitImage(solid(400, 1, Qt::red), QSize(10, 10), Qt::KeepAspectRatio).size(), QSize(10, 1));
	EXPECT_EQ(fitImage(solid(4, 1, Qt::red), QSize(100, 30), Qt::IgnoreAspectRatio).size(), QSize(100, 30));
	EXPECT_EQ(roundAtLeastOne(0.2), 1);
	// Halves round up, not to the nearest even number, which would give 2.
	EXPECT_EQ(roundAtLeastOne(2.5), 3);
}

} // namespace
