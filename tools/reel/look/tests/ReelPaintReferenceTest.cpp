// The renderer's own pixel loops held to Qt's painting: the fade's scaling to
// the painter's DestinationIn fill, and whole faded frames to the plain way of
// painting them (the stage in a layer of its own, drawn at the frame's
// opacity).
#include "ReelPixels.h"
#include "ReelTestSupport.h"
#include "orb/FrameBlend.h"
#include "ReelRenderer.h"

#include <QGuiApplication>
#include <QPainter>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using namespace reel;

namespace {

// Card numbers need the GUI application's fonts.
testing::Environment *const g_gui = testing::AddGlobalTestEnvironment(new test::GuiEnvironment);

using test::blank;

// The largest difference of any channel of any pixel.
int largestDifference(const QImage &a, const QImage &b)
{
	int largest = 0;
	for (int y = 0; y < a.height(); ++y) {
		const auto *pa = reinterpret_cast<const QRgb *>(a.constScanLine(y));
		const auto *pb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
		for (int x = 0; x < a.width(); ++x) {
			for (int shift = 0; shift < 32; shift += 8) {
				largest = std::max(
					largest, std::abs(int((pa[x] >> shift) & 0xff) - int((pb[x] >> shift) & 0xff)));
			}
		}
	}
	return largest;
}

TEST(ReelPaintReference, FadeRectScalesAsTheDestinationInFill)
{
	// Premultiplied pixels of every kind: transparent, opaque and between.
	QRandomGenerator random(7);
	QImage source(37, 9, QImage::Format_ARGB32_Premultiplied);
	for (int y = 0; y < source.height(); ++y) {
		for (int x = 0; x < source.width(); ++x) {
			const int a = int(random.bounded(4) == 0 ? 255 * random.bounded(2) : random.bounded(256));
			source.setPixel(x, y,
					qPremultiply(qRgba(int(random.bounded(256)), int(random.bounded(256)),
							   int(random.bounded(256)), a)));
		}
	}
	const double alphas[] = {0.0, 1.0 / 255.0, 0.004, 0.25, 0.5, 0.731, 0.999, 1.0};
	const QRect rects[] = {source.rect(), QRect(3, 1, 7, 5), QRect(-4, -2, 20, 30), QRect(30, 4, 20, 1)};
	for (double alpha : alphas) {
		for (const QRect &rect : rects) {
			QImage painted = source.copy();
			{
				QPainter painter(&painted);
				painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
				QColor keep(0, 0, 0);
				keep.setAlphaF(float(alpha));
				painter.fillRect(rect, keep);
			}
			QImage scaled = source.copy();
			ASSERT_TRUE(orb::scaleRect(scaled, rect, fadeAlpha(alpha)));
			EXPECT_LE(largestDifference(scaled, painted), 1) << alpha << " " << rect.x() << "," << rect.y();
		}
	}
	QImage other(4, 4, QImage::Format_RGB32);
	EXPECT_FALSE(orb::scaleRect(other, other.rect(), 128));
}

struct FadedCase {
	const char *name;
	int width;
	int height;
	double position;
	double blur;
	double slideX;
	double slideY;
	double alpha;
	int winner;
};

TEST(ReelPaintReference, FadedFramesMatchThePlainLayer)
{
	// The enter slide's first frames, a fade from above, the winner fading
	// out, and a letterboxed buffer. The slides are whole pixels: the layer is
	// drawn at a rounded position, so at other slides the two ways place the
	// picture up to half a pixel apart.
	const FadedCase cases[] = {
		{"entering", 1920, 1080, 0.2, 0.06, 0.9875, 0.0, 0.01, 0},
		{"entering half way", 1920, 1080, 1.7, 0.39, 0.55, 0.0, 0.45, 0},
		{"entering almost", 1920, 1080, 4.37, 0.5, 0.0125, 0.0, 0.99, 0},
		{"from above", 960, 240, 2.5, 0.3, 0.0, -0.6, 0.3, 0},
		{"leaving with the winner", 960, 240, 3.0, 0.0, -0.3, 0.0, 0.6, 4},
		{"letterboxed", 960, 480, 0.8, 0.5, 0.2, 0.1, 0.7, 0},
	};
	auto skin = std::make_shared<Skin>();
	QImage hit(10, 10, QImage::Format_ARGB32_Premultiplied);
	hit.fill(QColor(0, 200, 0, 120));
	skin->hitImage = hit;
	ReelMachine machine(skin);
	const ItemList items = {1, 2, 3, 4, 5, 6, 7, 8};
	ReelRenderer fast;
	ReelRenderer plain;
	plain.setPlainPainting(true);
	for (const FadedCase &c : cases) {
		ReelFrame frame;
		frame.items = &items;
		frame.defaultCards = true;
		frame.visible = true;
		frame.position = c.position;
		frame.blur = c.blur;
		frame.slideX = c.slideX;
		frame.slideY = c.slideY;
		frame.alpha = c.alpha;
		frame.winner = c.winner;
		if (c.winner > 0) {
			// Without its hit: the winner's own fast way has a test of its own.
			frame.scale = 1.08;
			frame.dim = 0.5;
		}
		QImage a = blank(c.width, c.height);
		QImage b = blank(c.width, c.height);
		fast.render(a, machine, frame);
		plain.render(b, machine, frame);
		EXPECT_NE(a, blank(c.width, c.height)) << c.name;
		EXPECT_LE(largestDifference(a, b), 2) << c.name;
	}
}

// The window's corners cleared by what prepare() found of Qt's clear give
// Qt's own pixels, at sizes that put the stage on whole and on half pixels,
// with the built-in and the shipped skin, over cards moving and blurred.
TEST(ReelPaintReference, CornersClearedAsQtClearsThem)
{
	const SkinPtr skins[] = {std::make_shared<Skin>(),
				 findSkin(QStringLiteral(ORB_REEL_TOOL_DIR), QString(), QStringLiteral("kin"))};
	const QSize sizes[] = {{960, 240}, {1920, 1080}, {1921, 1081}, {1000, 701}, {333, 517}};
	const ItemList items = {1, 2, 3, 4, 5, 6, 7, 8};
	for (const SkinPtr &skin : skins) {
		SCOPED_TRACE(skin == skins[0] ? "built-in skin" : "shipped skin");
		ASSERT_GT(skin->windowRadius, 0.0);
		ReelMachine machine(skin);
		for (const QSize &size : sizes) {
			SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
			// One renderer for both ways: the same cards under them.
			ReelRenderer renderer;
			renderer.prepare(size, machine);
			for (const double position : {0.0, 0.37, 2.5, 5.91}) {
				ReelFrame frame;
				frame.items = &items;
				frame.defaultCards = true;
				frame.visible = true;
				frame.position = position;
				frame.blur = position / 6.0;
				QImage a = blank(size.width(), size.height());
				QImage b = blank(size.width(), size.height());
				renderer.render(a, machine, frame);
				renderer.setPlainPainting(true);
				renderer.render(b, machine, frame);
				renderer.setPlainPainting(false);
				const QSize stage = renderer.stageSize();
				ASSERT_TRUE(renderer.cornerClear().matches(
					size, QTransform::fromTranslate((size.width() - stage.width()) / 2.0,
									(size.height() - stage.height()) / 2.0)));
				EXPECT_TRUE(a == b) << position;
			}
		}
	}
}

// The peak signal-to-noise ratio of b against a over all channels, in dB,
// and the number of pixels with a channel more than far apart.
struct Agreement {
	double psnr = 99.0;
	qsizetype farPixels = 0;
};

Agreement agreement(const QImage &a, const QImage &b, int far)
{
	Agreement result;
	double squares = 0.0;
	for (int y = 0; y < a.height(); ++y) {
		const auto *pa = reinterpret_cast<const QRgb *>(a.constScanLine(y));
		const auto *pb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
		for (int x = 0; x < a.width(); ++x) {
			int largest = 0;
			for (int shift = 0; shift < 32; shift += 8) {
				const int d = std::abs(int((pa[x] >> shift) & 0xff) - int((pb[x] >> shift) & 0xff));
				largest = std::max(largest, d);
				squares += double(d * d);
			}
			result.farPixels += largest > far ? 1 : 0;
		}
	}
	if (squares > 0.0) {
		result.psnr =
			10.0 * std::log10(255.0 * 255.0 / (squares / (4.0 * double(a.width()) * double(a.height()))));
	}
	return result;
}

// The grown winner with its hit overlay, scaled once with the hit laid on the
// card, against the card and the overlay each scaled and composed: with the
// shipped skin's pictures and with a plain card under a flat overlay.
TEST(ReelPaintReference, GrownWinnerWithItsHitMatchesThePlainWay)
{
	QImage flat(10, 10, QImage::Format_ARGB32_Premultiplied);
	flat.fill(QColor(0, 200, 0, 120));
	auto plainSkin = std::make_shared<Skin>();
	plainSkin->hitImage = flat;
	const SkinPtr skins[] = {findSkin(QStringLiteral(ORB_REEL_TOOL_DIR), QString(), QStringLiteral("kin")),
				 plainSkin};
	ASSERT_FALSE(skins[0]->hitImage.isNull());
	const ItemList items = {1, 2, 3, 4, 5, 6, 7, 8};
	const double scales[] = {1.013, 1.05, 1.2};
	const double hits[] = {0.1, 0.85, 1.0};
	for (const SkinPtr &skin : skins) {
		SCOPED_TRACE(skin == skins[0] ? "shipped skin" : "flat overlay");
		ReelMachine machine(skin);
		ReelRenderer fast;
		ReelRenderer plain;
		plain.setPlainPainting(true);
		for (double scale : scales) {
			for (double hit : hits) {
				ReelFrame frame;
				frame.items = &items;
				frame.defaultCards = true;
				frame.visible = true;
				frame.position = 2.0;
				frame.winner = 3;
				frame.dim = 0.4;
				frame.scale = scale;
				frame.hit = hit;
				QImage a = blank(1920, 1080);
				QImage b = blank(1920, 1080);
				fast.render(a, machine, frame);
				plain.render(b, machine, frame);
				// Close everywhere; further apart only on the one-pixel rim
				// where the antialiased edges of card and overlay meet.
				const Agreement agree = agreement(a, b, 8);
				const QSize card = fast.cardSize();
				const double rim = 2.0 * (card.width() + card.height()) * scale;
				EXPECT_GE(agree.psnr, 45.0) << scale << " " << hit;
				EXPECT_LE(double(agree.farPixels), rim) << scale << " " << hit;
			}
		}
	}
}

} // namespace
