// The tools' source helpers against a real libobs: type tests, the free-name
// search, adding a source to a scene, and uploading and drawing a frame.
#include "orb/PaintedArea.h"
#include "orb/SourceTexture.h"
#include "orb/ToolSources.h"
#include "orb/test/DrawnImage.h"

#include <obs.h>

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <functional>

#include <vector>

namespace {

// No module registers these types; libobs still makes sources of them, which
// is all the helpers look at.
constexpr char kToolType[] = "orb_test_tool_source";
constexpr char kOtherType[] = "orb_test_other_source";

// Holds the sources a test makes and removes them at its end, so the next
// test finds every name free again.
class Sources {
public:
	obs_source_t *make(const char *type, const QString &name)
	{
		obs_source_t *source = obs_source_create(type, name.toUtf8().constData(), nullptr, nullptr);
		held.push_back(source);
		return source;
	}

	void adopt(obs_source_t *source) { held.push_back(source); }

	~Sources()
	{
		for (obs_source_t *source : held) {
			obs_source_remove(source);
			obs_source_release(source);
		}
	}

private:
	std::vector<obs_source_t *> held;
};

QString numbered(const QString &base, int n)
{
	return base + QLatin1Char(' ') + QString::number(n);
}

} // namespace

TEST(ToolSources, FreeSourceNameCountsUpFromTwo)
{
	const QString base = QStringLiteral("Dice");
	const auto name = [&base] { return orb::freeSourceName(base, [&base](int n) { return numbered(base, n); }); };
	Sources sources;

	EXPECT_EQ(name(), QStringLiteral("Dice"));
	sources.make(kOtherType, QStringLiteral("Dice"));
	EXPECT_EQ(name(), QStringLiteral("Dice 2"));
	sources.make(kOtherType, QStringLiteral("Dice 2"));
	EXPECT_EQ(name(), QStringLiteral("Dice 3"));
	// A later number already taken does not matter.
	sources.make(kOtherType, QStringLiteral("Dice 4"));
	EXPECT_EQ(name(), QStringLiteral("Dice 3"));
}

TEST(ToolSources, IsSourceOfTypeComparesTheWholeId)
{
	Sources sources;
	obs_source_t *tool = sources.make(kToolType, QStringLiteral("typed"));
	ASSERT_NE(tool, nullptr);

	EXPECT_TRUE(orb::isSourceOfType(tool, kToolType));
	EXPECT_FALSE(orb::isSourceOfType(tool, kOtherType));
	EXPECT_FALSE(orb::isSourceOfType(tool, "orb_test_tool"));
	EXPECT_FALSE(orb::isSourceOfType(tool, "orb_test_tool_source_2"));
	EXPECT_FALSE(orb::isSourceOfType(nullptr, kToolType));
}

// A type registered here, with its id string as type data like the tools'.
constexpr char kDrawingType[] = "orb_test_drawing_source";

const char *drawingName(void *)
{
	return "drawing";
}

void *drawingCreate(obs_data_t *, obs_source_t *)
{
	static int token;
	return &token;
}

void drawingDestroy(void *) {}

void registerDrawingType()
{
	obs_source_info info = {};
	info.id = kDrawingType;
	info.type = OBS_SOURCE_TYPE_INPUT;
	info.type_data = const_cast<char *>(kDrawingType);
	info.get_name = drawingName;
	info.create = drawingCreate;
	info.destroy = drawingDestroy;
	obs_register_source(&info);
}

TEST(ToolSources, OnlySourcesThatCanDrawCount)
{
	Sources sources;
	sources.make(kOtherType, QStringLiteral("other"));
	// Made while no module had registered the type: it keeps the id, never draws.
	obs_source_t *leftOver = sources.make(kDrawingType, QStringLiteral("left over"));
	ASSERT_NE(leftOver, nullptr);
	registerDrawingType();
	EXPECT_TRUE(orb::isSourceOfType(leftOver, kDrawingType));
	EXPECT_FALSE(orb::sourceCanDraw(leftOver, kDrawingType));
	EXPECT_FALSE(orb::sourceOfTypeExists(kDrawingType, kDrawingType));

	obs_source_t *tool = sources.make(kDrawingType, QStringLiteral("tool"));
	ASSERT_NE(tool, nullptr);
	EXPECT_TRUE(orb::sourceCanDraw(tool, kDrawingType));
	EXPECT_FALSE(orb::sourceCanDraw(tool, kOtherType));
	EXPECT_FALSE(orb::sourceCanDraw(nullptr, kDrawingType));
	EXPECT_TRUE(orb::sourceOfTypeExists(kDrawingType, kDrawingType));

	// Still referenced here, but removed from OBS: no longer counts.
	obs_source_remove(tool);
	EXPECT_FALSE(orb::sourceOfTypeExists(kDrawingType, kDrawingType));
}

TEST(ToolSources, AddSourceToSceneTakesAFreeNameAndPlacesTheItem)
{
	Sources sources;
	obs_scene_t *scene = obs_scene_create("tool sources scene");
	ASSERT_NE(scene, nullptr);
	sources.adopt(obs_scene_get_source(scene));
	// A source of another type already bears the base name.
	sources.make(kOtherType, QStringLiteral("Reel"));

	const QString base = QStringLiteral("Reel");
	std::vector<obs_sceneitem_t *> placed;
	orb::addSourceToScene(
		obs_scene_get_source(scene), kToolType, base, [&base](int n) { return numbered(base, n); },
		[&placed](obs_sceneitem_t *item) { placed.push_back(item); });

	ASSERT_EQ(placed.size(), 1u);
	obs_source_t *added = obs_sceneitem_get_source(placed.front());
	EXPECT_TRUE(orb::isSourceOfType(added, kToolType));
	EXPECT_STREQ(obs_source_get_name(added), "Reel 2");
	EXPECT_EQ(obs_scene_find_source(scene, "Reel 2"), placed.front());
	obs_sceneitem_remove(placed.front());
}

TEST(ToolSources, AddSourceToSceneNeedsAScene)
{
	Sources sources;
	obs_source_t *notScene = sources.make(kOtherType, QStringLiteral("not a scene"));
	const QString base = QStringLiteral("Nowhere");
	const auto numberedName = [&base](int n) { return numbered(base, n); };
	bool placed = false;
	const auto place = [&placed](obs_sceneitem_t *) { placed = true; };

	orb::addSourceToScene(nullptr, kToolType, base, numberedName, place);
	orb::addSourceToScene(notScene, kToolType, base, numberedName, place);

	EXPECT_FALSE(placed);
	obs_source_t *added = obs_get_source_by_name("Nowhere");
	EXPECT_EQ(added, nullptr);
	obs_source_release(added);
}

TEST(ToolSources, ShowTakenFrameUploadsThePaintedAreaOrHides)
{
	orb::SourceTexture s;
	void *data = orb::shareSourceTexture(s, nullptr);
	QImage frame(300, 200, QImage::Format_ARGB32_Premultiplied);
	const QRect box(100, 50, 20, 10);
	frame.fill(0);
	const QRect area = orb::uploadArea(box, frame.size());

	obs_enter_graphics();
	orb::showTakenFrame(s, frame, box, 1, true);
	gs_texture_t *first = s.texture;
	ASSERT_NE(first, nullptr);
	EXPECT_EQ(gs_texture_get_width(first), static_cast<uint32_t>(area.width()));
	EXPECT_EQ(gs_texture_get_height(first), static_cast<uint32_t>(area.height()));
	EXPECT_EQ(s.size, QSize(300, 200));
	EXPECT_EQ(s.area, area);
	EXPECT_EQ(s.shownSerial, 1u);
	EXPECT_TRUE(s.visible);

	// A frame the look showed nothing in hides the source but keeps its texture.
	orb::showTakenFrame(s, frame, box, 2, false);
	EXPECT_EQ(s.texture, first);
	EXPECT_EQ(s.shownSerial, 2u);
	EXPECT_FALSE(s.visible);

	// So does a shown frame with nothing painted.
	orb::showTakenFrame(s, frame, QRect(), 3, true);
	EXPECT_EQ(s.texture, first);
	EXPECT_EQ(s.shownSerial, 3u);
	EXPECT_FALSE(s.visible);

	// Uploads of one size take two textures in turn, so one is never written
	// while the frame before may still draw it; a new size replaces them.
	orb::showTakenFrame(s, frame, box.translated(30, 40), 4, true);
	gs_texture_t *second = s.texture;
	ASSERT_NE(second, nullptr);
	EXPECT_NE(second, first);
	EXPECT_EQ(s.spare, first);
	EXPECT_EQ(s.area, area.translated(30, 40));
	EXPECT_TRUE(s.visible);
	orb::showTakenFrame(s, frame, box, 5, true);
	EXPECT_EQ(s.texture, first);
	EXPECT_EQ(s.spare, second);
	orb::showTakenFrame(s, QImage(5, 6, QImage::Format_ARGB32_Premultiplied), QRect(0, 0, 5, 6), 6, true);
	ASSERT_NE(s.texture, nullptr);
	EXPECT_EQ(gs_texture_get_width(s.texture), 5u);
	EXPECT_EQ(gs_texture_get_height(s.texture), 6u);
	EXPECT_EQ(s.size, QSize(5, 6));
	EXPECT_EQ(s.shownSerial, 6u);

	// The plain record takes the whole frame, whatever was painted.
	orb::SourceTexture plain;
	plain.wholeFrame = true;
	orb::showTakenFrame(plain, frame, box, 7, true);
	EXPECT_EQ(plain.area, QRect(0, 0, 300, 200));
	ASSERT_NE(plain.texture, nullptr);
	EXPECT_EQ(gs_texture_get_width(plain.texture), 300u);
	gs_texture_destroy(plain.texture);
	obs_leave_graphics();

	orb::destroySourceTexture(data);
}

namespace {

// What draw puts with premultiplied blending over an opaque grey background.
QImage drawnOverGrey(QSize size, const std::function<void()> &draw)
{
	vec4 grey;
	vec4_set(&grey, 0.25f, 0.5f, 0.75f, 1.0f);
	return orb::test::drawnImage(size, grey, [&] {
		gs_effect_t *effect = obs_get_base_effect(OBS_EFFECT_DEFAULT);
		while (gs_effect_loop(effect, "Draw")) {
			gs_blend_state_push();
			gs_blend_function(GS_BLEND_ONE, GS_BLEND_INVSRCALPHA);
			draw();
			gs_blend_state_pop();
		}
	});
}

} // namespace

// The painted area at its offset draws the very pixels that the whole frame,
// uploaded and drawn the plain way, draws.
TEST(ToolSources, PaintedAreaDrawsTheSamePixelsAsTheWholeFrame)
{
	const QSize size(333, 211);
	QImage frame(size, QImage::Format_ARGB32_Premultiplied);
	frame.fill(0);
	{
		QPainter painter(&frame);
		painter.setRenderHint(QPainter::Antialiasing);
		painter.setPen(Qt::NoPen);
		painter.setBrush(QColor(250, 200, 20, 140));
		painter.drawEllipse(QRectF(120.4, 60.7, 70.3, 50.9));
		painter.setBrush(QColor(20, 90, 240, 255));
		painter.drawRoundedRect(QRectF(150.2, 100.6, 40.0, 36.0), 7.0, 7.0);
	}
	const QRect box = orb::paintedBox(frame);
	ASSERT_FALSE(box.isEmpty());
	ASSERT_LT(orb::uploadArea(box, size).width(), size.width());

	orb::SourceTexture part;
	void *partData = orb::shareSourceTexture(part, nullptr);
	obs_enter_graphics();
	// The plain way: the whole frame in one texture, drawn at 0, 0.
	gs_texture_t *whole = gs_texture_create(static_cast<uint32_t>(size.width()),
						static_cast<uint32_t>(size.height()), GS_BGRA, 1, nullptr, GS_DYNAMIC);
	if (whole) {
		gs_texture_set_image(whole, frame.constBits(), static_cast<uint32_t>(frame.bytesPerLine()), false);
	}
	orb::showTakenFrame(part, frame, box, 1, true);
	// At the source's own size, and scaled as a scene item may be (the
	// scene then filters the texture bilinearly).
	struct Scale {
		float x;
		float y;
	};
	std::vector<QImage> expected;
	std::vector<QImage> drawn;
	for (const Scale scale : {Scale{1.0f, 1.0f}, Scale{0.61f, 0.77f}, Scale{1.5f, 1.25f}}) {
		expected.push_back(drawnOverGrey(size, [&] {
			gs_matrix_push();
			gs_matrix_scale3f(scale.x, scale.y, 1.0f);
			obs_source_draw(whole, 0, 0, static_cast<uint32_t>(size.width()),
					static_cast<uint32_t>(size.height()), false);
			gs_matrix_pop();
		}));
		drawn.push_back(drawnOverGrey(size, [&] {
			gs_matrix_push();
			gs_matrix_scale3f(scale.x, scale.y, 1.0f);
			orb::drawSourceTexture(part, size);
			gs_matrix_pop();
		}));
	}
	gs_texture_destroy(whole);
	obs_leave_graphics();
	ASSERT_NE(whole, nullptr);
	ASSERT_TRUE(part.visible);
	EXPECT_EQ(part.area, orb::uploadArea(box, size));

	for (size_t i = 0; i < expected.size(); ++i) {
		const QRgb grey = expected[i].pixel(0, 0);
		EXPECT_NE(grey, qRgb(255, 0, 0)) << "nothing was read back";
		int painted = 0;
		for (int y = 0; y < size.height(); ++y) {
			for (int x = 0; x < size.width(); ++x) {
				painted += expected[i].pixel(x, y) != grey;
			}
		}
		EXPECT_GT(painted, 1000) << "the frame was drawn";
		EXPECT_EQ(drawn[i], expected[i]) << "scale " << i;
	}
	orb::destroySourceTexture(partData);
}

TEST(ToolSources, ToolConfigPathIsEmptyWithoutTheDockModule)
{
	EXPECT_TRUE(orb::toolConfigPath("orb_no_such_module", "orb-test-tool").isEmpty());
}
