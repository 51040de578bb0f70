// The three real dice look libraries, loaded through their C interface as the
// hosts load them.
#include <orb/look_api.h>
#include <orb/test/HeavyPictures.h>

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The looks paint with Qt Gui, whose image code runs work on Qt's thread pool.
// Like OBS and the settings program, this program keeps Qt Gui loaded for its
// whole life (linked, and used here so the link keeps it): closing the last
// look must never unmap Qt Gui while a pool worker still runs in it.
[[maybe_unused]] const QImage keepQtGuiLoaded;

struct Build {
	const char *path;
	const char *mode;
	int slotCount;
};

const Build builds[] = {
	{ORB_DICE_FLICK_LOOK, "flick", 6},
	{ORB_DICE_SPIN_LOOK, "spin", 6},
	{ORB_DICE_TUMBLE_LOOK, "tumble", 7},
};

class DiceLookModule : public ::testing::TestWithParam<Build> {
protected:
	void SetUp() override
	{
		m_library = dlopen(GetParam().path, RTLD_NOW | RTLD_LOCAL);
		ASSERT_NE(m_library, nullptr) << dlerror();
		auto getApi = reinterpret_cast<orb_look_get_api_fn>(dlsym(m_library, "orb_look_get_api"));
		auto getOptions = reinterpret_cast<orb_look_get_options_fn>(dlsym(m_library, "orb_look_get_options"));
		ASSERT_NE(getApi, nullptr);
		ASSERT_NE(getOptions, nullptr);
		api = getApi();
		options = getOptions();
		ASSERT_NE(api, nullptr);
		ASSERT_EQ(api, getApi());
		ASSERT_NE(options, nullptr);
	}
	void TearDown() override
	{
		if (m_library) {
			dlclose(m_library);
		}
	}

	QJsonObject state(LookInstance *look) const
	{
		return QJsonDocument::fromJson(QByteArray(api->state_json(look))).object();
	}

	const LookApi *api = nullptr;
	const LookOptionsApi *options = nullptr;

private:
	void *m_library = nullptr;
};

// A dice skin whose face, mat, focus and pips are the given SVG documents.
void writeSvgSkin(const QString &folder, const QByteArray &face, const QByteArray &mat, const QByteArray &focus,
		  const QByteArray &pip)
{
	QDir().mkpath(folder);
	const std::pair<const char *, const QByteArray *> files[] = {
		{"face.svg", &face}, {"mat.svg", &mat}, {"focus.svg", &focus}, {"pip.svg", &pip}};
	for (const auto &[name, bytes] : files) {
		QFile file(folder + "/" + name);
		ASSERT_TRUE(file.open(QIODevice::WriteOnly));
		file.write(*bytes);
	}
	QFile json(folder + "/skin.json");
	ASSERT_TRUE(json.open(QIODevice::WriteOnly));
	json.write(R"({"v": 1, "images": {"face": "face.svg", "mat": "mat.svg", "focus": "focus.svg",
		"pips": ["pip.svg", "pip.svg", "pip.svg", "pip.svg", "pip.svg", "pip.svg"]}})");
}

INSTANTIATE_TEST_SUITE_P(Builds, DiceLookModule, ::testing::ValuesIn(builds),
			 [](const auto &info) { return std::string(info.param.mode); });

} // namespace

TEST_P(DiceLookModule, TablesAndRecords)
{
	EXPECT_EQ(api->version, 1u);
	uint32_t words[2];
	std::memcpy(words, api, sizeof words);
	EXPECT_EQ(words[1], 0u);

	int32_t count = -1;
	const LookItem *slotTable = api->image_slots(&count);
	ASSERT_EQ(count, GetParam().slotCount);
	const char *slotKeys[] = {"face1", "face2", "face3", "face4", "face5", "face6", "mat"};
	for (int i = 0; i < count; ++i) {
		EXPECT_STREQ(slotTable[i].key, slotKeys[i]);
	}
	EXPECT_STREQ(slotTable[0].label, "1 の面");
	EXPECT_EQ(api->image_slots(nullptr), slotTable);

	const LookItem *commands = api->commands(&count);
	ASSERT_EQ(count, 3);
	EXPECT_STREQ(commands[0].key, "roll");
	EXPECT_STREQ(commands[1].key, "count");
	EXPECT_STREQ(commands[2].key, "clear");

	int32_t w = 0, h = 0;
	api->default_size(&w, &h);
	EXPECT_EQ(w, 1920);
	EXPECT_EQ(h, 1080);
	api->default_size(nullptr, nullptr);

	EXPECT_EQ(options->version, 1u);
	const LookOption *list = options->option_list(&count);
	ASSERT_EQ(count, 1);
	EXPECT_STREQ(list[0].key, "corner");
	ASSERT_EQ(list[0].choice_count, 2);
	EXPECT_STREQ(list[0].choices[0].key, "round");
	EXPECT_STREQ(list[0].choices[1].key, "square");
	EXPECT_STREQ(list[0].default_value, "");

	EXPECT_STREQ(api->state_json(nullptr), "{}");
	uint8_t pixels[16] = {};
	EXPECT_EQ(api->render(nullptr, 1.0, pixels, 2, 2, 8), 0);
	api->command(nullptr, "roll", 1.0);
	api->configure(nullptr, "{}");
	api->set_image(nullptr, "face1", "");
	options->set_option(nullptr, "corner", "round");
	api->destroy(nullptr);
}

TEST_P(DiceLookModule, FreshStateText)
{
	LookInstance *look = api->create(nullptr);
	ASSERT_NE(look, nullptr);
	const std::string expected = std::string(R"({"build":"2026-11-27e.386","count":1,"dice":[],"mode":")") +
				     GetParam().mode + R"(","phase":"idle","result":[],"skin":"pop","v":1})";
	EXPECT_EQ(std::string(api->state_json(look)), expected);
	api->destroy(look);
}

TEST_P(DiceLookModule, RollRendersFrameByFrameUntilTheDiceRest)
{
	LookInstance *look = api->create("");
	ASSERT_NE(look, nullptr);
	api->configure(look, R"({"count": 2, "next_faces": [6, 1], "v": 1})");
	options->set_option(look, "corner", "square");
	api->command(look, "roll", 100.0);

	const uint32_t width = 320, height = 180, stride = width * 4 + 16;
	std::vector<uint8_t> buffer(size_t(stride) * height, 0x5a);
	int frames = 0;
	double t = 100.0;
	while (api->render(look, t, buffer.data(), width, height, stride) == 1 && frames < 600) {
		++frames;
		t += 1.0 / 60.0;
	}
	// 1.4 s of flicking (0.15 s later for the second die), then the focus.
	EXPECT_GT(frames, 60);
	EXPECT_LT(frames, 600);
	for (uint32_t y = 0; y < height; ++y) {
		for (uint32_t x = width * 4; x < stride; ++x) {
			ASSERT_EQ(buffer[y * stride + x], 0x5a); // padding is not part of the picture
		}
	}
	const QJsonObject s = state(look);
	EXPECT_EQ(s.value("phase").toString(), "shown");
	EXPECT_EQ(s.value("result").toArray(), (QJsonArray{6, 1}));
	const QJsonArray dice = s.value("dice").toArray();
	ASSERT_EQ(dice.size(), 2);
	EXPECT_EQ(dice.at(0).toObject().value("face_up").toInt(), 6);
	EXPECT_EQ(dice.at(1).toObject().value("face_up").toInt(), 1);

	api->command(look, "clear", t);
	EXPECT_EQ(state(look).value("phase").toString(), "clearing");
	EXPECT_EQ(api->render(look, t + 1.0, buffer.data(), width, height, stride), 0);
	EXPECT_EQ(state(look).value("phase").toString(), "idle");
	api->destroy(look);
}

// A fresh look in its tool folder finds the shipped "pop" skin there: its warm
// ivory dice (and the tumble mat's wooden rim) show where a look without a
// skin folder paints only grey and blue-grey.
TEST_P(DiceLookModule, FreshLookInItsToolFolderUsesTheShippedSkin)
{
	const QByteArray toolDir = QFileInfo(QString::fromUtf8(GetParam().path)).absolutePath().toUtf8();
	auto warmPixels = [&](const char *base) {
		LookInstance *look = api->create(base);
		EXPECT_EQ(state(look).value("skin").toString(), "pop");
		api->configure(look, R"({"count": 2, "next_faces": [4, 6], "v": 1})");
		api->command(look, "roll", 1.0);
		const uint32_t width = 480, height = 270;
		std::vector<uint8_t> buffer(size_t(width) * height * 4, 0);
		for (double t = 1.0; t < 12.0; t += 0.25) {
			api->render(look, t, buffer.data(), width, height, width * 4);
		}
		EXPECT_EQ(state(look).value("phase").toString(), "shown");
		api->destroy(look);
		int warm = 0;
		for (size_t i = 0; i < buffer.size(); i += 4) {
			// B, G, R, A; opaque only, so premultiplying changes nothing.
			warm += buffer[i + 3] == 255 && buffer[i + 2] > buffer[i] + 12 ? 1 : 0;
		}
		return warm;
	};
	EXPECT_GT(warmPixels(toolDir.constData()), 500);
	EXPECT_EQ(warmPixels(""), 0);
}

TEST_P(DiceLookModule, SkinOfPicturesTooCostlyToDrawIsRefused)
{
	QTemporaryDir user;
	const QByteArray plain = orb::test::svgDocument(R"(<rect width="100" height="100" fill="#eee"/>)");
	writeSvgSkin(user.filePath("plain"), plain, plain, plain, plain);
	writeSvgSkin(user.filePath("heavy"), orb::test::heavyPathSvg(20 * 1024), orb::test::heavyPathSvg(2000000),
		     orb::test::translucentCirclesSvg(40000), orb::test::heavyPathSvg(20 * 1024));

	LookInstance *look = api->create("");
	ASSERT_NE(look, nullptr);
	const QByteArray cfg = QJsonDocument(QJsonObject{{"user_skins_dir", user.path()}, {"skin", "plain"}})
				       .toJson(QJsonDocument::Compact);
	api->configure(look, cfg.constData());
	ASSERT_EQ(state(look).value("skin").toString(), "plain");
	QElapsedTimer clock;
	clock.start();
	api->configure(look, R"({"skin": "heavy"})");
	// Drawing any of its pictures would take seconds.
	EXPECT_LT(clock.elapsed(), 2000);
	EXPECT_EQ(state(look).value("skin").toString(), "pop");
	options->set_option(look, "corner", "square");
	EXPECT_EQ(state(look).value("skin").toString(), "pop");
	api->destroy(look);
}
