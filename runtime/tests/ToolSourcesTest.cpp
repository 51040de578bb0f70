// The tools' source helpers against a real libobs: type tests, the free-name
// search and adding a source to a scene.
#include "orb/SourceTexture.h"
#include "orb/ToolSources.h"

#include <obs.h>

#include <gtest/gtest.h>

#include <QImage>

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

TEST(ToolSources, ShowTakenFrameUploadsOrHides)
{
	auto *s = static_cast<orb::SourceTexture *>(orb::createSourceTexture(nullptr, nullptr));
	ASSERT_NE(s, nullptr);
	QImage frame(8, 4, QImage::Format_ARGB32_Premultiplied);
	frame.fill(Qt::transparent);

	obs_enter_graphics();
	orb::showTakenFrame(*s, frame, 1, true);
	gs_texture_t *first = s->texture;
	ASSERT_NE(first, nullptr);
	EXPECT_EQ(gs_texture_get_width(first), 8u);
	EXPECT_EQ(gs_texture_get_height(first), 4u);
	EXPECT_EQ(s->size, QSize(8, 4));
	EXPECT_EQ(s->shownSerial, 1u);
	EXPECT_TRUE(s->visible);

	// A frame the look showed nothing in hides the source but keeps its texture.
	orb::showTakenFrame(*s, frame, 2, false);
	EXPECT_EQ(s->texture, first);
	EXPECT_EQ(s->shownSerial, 2u);
	EXPECT_FALSE(s->visible);

	// The same size reuses the texture; a new size replaces it.
	orb::showTakenFrame(*s, frame, 3, true);
	EXPECT_EQ(s->texture, first);
	EXPECT_TRUE(s->visible);
	orb::showTakenFrame(*s, QImage(5, 6, QImage::Format_ARGB32_Premultiplied), 4, true);
	ASSERT_NE(s->texture, nullptr);
	EXPECT_EQ(gs_texture_get_width(s->texture), 5u);
	EXPECT_EQ(gs_texture_get_height(s->texture), 6u);
	EXPECT_EQ(s->size, QSize(5, 6));
	EXPECT_EQ(s->shownSerial, 4u);
	obs_leave_graphics();

	orb::destroySourceTexture(s);
}

TEST(ToolSources, ToolConfigPathIsEmptyWithoutTheDockModule)
{
	EXPECT_TRUE(orb::toolConfigPath("orb_no_such_module", "orb-test-tool").isEmpty());
}
