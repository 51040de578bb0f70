// The reel look library loaded through its C interface, as a host loads it.
#include "orb/look_api.h"
#include "orb/test/HeavyPictures.h"
#include "orb/test/PoolThreads.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <thread>
#include <vector>

namespace {

// Set once the library is loaded and null again after it is closed; the tests and the Look helper
// go through it.
const LookApi *g_api = nullptr;

// Loads the library once for the whole run. The application object is made before the library is
// opened and destroyed after it is closed, so Qt is up for as long as the library's code can run.
class LookEnvironment : public testing::Environment {
public:
	void SetUp() override
	{
		// QGuiApplication keeps a reference to argc and uses argv for its whole life, so these are
		// static rather than locals of SetUp.
		static int argc = 1;
		static char name[] = "reel-look-test";
		static char *argv[] = {name, nullptr};
		m_app = std::make_unique<QGuiApplication>(argc, argv);
		const char *path = std::getenv("ORB_REEL_LOOK");
		ASSERT_NE(path, nullptr);
		// RTLD_NOW makes an unresolved symbol fail here instead of in the middle of a test, and
		// RTLD_LOCAL keeps the library's symbols from serving later lookups by other libraries.
		m_lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
		ASSERT_NE(m_lib, nullptr) << dlerror();
		auto get = reinterpret_cast<orb_look_get_api_fn>(dlsym(m_lib, "orb_look_get_api"));
		ASSERT_NE(get, nullptr);
		g_api = get();
		// The reel is expected not to export the options entry point.
		EXPECT_EQ(dlsym(m_lib, "orb_look_get_options"), nullptr);
	}
	void TearDown() override
	{
		// Cleared before dlclose, since the table was handed out by the library and must not be
		// used after it is unloaded.
		g_api = nullptr;
		if (m_lib) {
			dlclose(m_lib);
		}
		m_app.reset();
	}

private:
	std::unique_ptr<QGuiApplication> m_app;
	void *m_lib = nullptr;
};
// Initialised before main, so the environment is registered by the time the tests run; GoogleTest
// takes ownership of the object.
testing::Environment *const g_env = testing::AddGlobalTestEnvironment(new LookEnvironment);

// One look instance, destroyed with the test.
class Look {
public:
	explicit Look(const QString &base = QString()) : m_look(g_api->create(base.toUtf8().constData())) {}
	~Look() { g_api->destroy(m_look); }
	LookInstance *get() const { return m_look; }
	// The JSON is copied into a byte array and parsed at once, so the result does not depend on
	// how long the library keeps its string.
	QJsonObject state() const { return QJsonDocument::fromJson(QByteArray(g_api->state_json(m_look))).object(); }
	void configure(const char *json) const { g_api->configure(m_look, json); }
	void command(const char *name, double t) const { g_api->command(m_look, name, t); }
	int32_t render(double t, std::vector<uint8_t> &bytes, uint32_t w, uint32_t h) const
	{
		// Filling with 0xAB first lets a test tell bytes the library cleared to 0 from bytes it
		// did not touch. Rows are passed as tightly packed, w * 4 bytes apart.
		bytes.assign(std::size_t(w) * h * 4, 0xAB);
		return g_api->render(m_look, t, bytes.data(), w, h, w * 4);
	}

private:
	LookInstance *m_look;
};

// A value that is not an array gives an empty list, and an entry that is not a whole number
// becomes 0, so a wrong type shows up as a mismatch.
std::vector<int> ints(const QJsonValue &v)
{
	std::vector<int> out;
	for (const QJsonValue &e : v.toArray()) {
		out.push_back(e.toInt());
	}
	return out;
}

// The answer belongs to the calling thread, so where this is called matters as much as when.
QSize defaultSize()
{
	int32_t w = 0;
	int32_t h = 0;
	g_api->default_size(&w, &h);
	return QSize(w, h);
}

void writePng(const QString &path, const QColor &color)
{
	QImage image(64, 32, QImage::Format_ARGB32_Premultiplied);
	image.fill(color);
	// A failed ASSERT leaves this helper, not the test that called it.
	ASSERT_TRUE(image.save(path, "PNG"));
}

// A skins folder entry with three pictures and the given extra keys.
void writeSkin(const QString &skinsDir, const QString &name, const char *extra)
{
	const QString folder = skinsDir + "/" + name;
	QDir().mkpath(folder);
	for (const char *file : {"frame.png", "card.png", "hit.png"}) {
		writePng(folder + "/" + file, Qt::gray);
	}
	QFile json(folder + "/skin.json");
	json.open(QIODevice::WriteOnly);
	// The text added here stays inside the root object, so extra must be empty or begin with a
	// comma, as in ,"size":[400,100]; the last brace closes the root.
	json.write(QByteArray(R"({"v":1,"images":{"frame":"frame.png","card":"card.png","hit":"hit.png"})") + extra +
		   "}");
}

TEST(ReelLook, Tables)
{
	int32_t count = -1;
	const LookItem *slotTable = g_api->image_slots(&count);
	// One frame slot and thirty items, so an item's number is also its index in the table.
	ASSERT_EQ(count, 31);
	EXPECT_STREQ(slotTable[0].key, "frame");
	EXPECT_STREQ(slotTable[0].label, "枠");
	EXPECT_STREQ(slotTable[1].key, "item01");
	EXPECT_STREQ(slotTable[1].label, "項目 1");
	EXPECT_STREQ(slotTable[30].key, "item30");
	EXPECT_STREQ(slotTable[30].label, "項目 30");
	// The count pointer may be null, and the table returned is the same one.
	EXPECT_EQ(g_api->image_slots(nullptr), slotTable);
	const LookItem *commands = g_api->commands(&count);
	ASSERT_EQ(count, 3);
	EXPECT_STREQ(commands[0].key, "spin");
	EXPECT_STREQ(commands[1].key, "stop");
	EXPECT_STREQ(commands[2].label, "消す");
	EXPECT_EQ(g_api->commands(nullptr), commands);
}

TEST(ReelLook, DefaultSizeIsPerThread)
{
	QTemporaryDir base;
	writeSkin(base.path() + "/data/skins", "kin", R"(,"size":[400,100])");
	QTemporaryDir user;
	writeSkin(user.path(), "wide", R"(,"size":[1000,50])");

	// Joins before returning, so size is fully written when it is read. Each call uses a new
	// thread, which starts without a size from an earlier create or configure.
	const auto onThread = [](auto fn) {
		QSize size;
		std::thread([&] { size = fn(); }).join();
		return size;
	};
	EXPECT_EQ(onThread([] { return defaultSize(); }), QSize(960, 240));
	EXPECT_EQ(onThread([] {
			  QTemporaryDir empty;
			  Look look(empty.path());
			  return defaultSize();
		  }),
		  QSize(960, 240));

	// Two threads each see only their own create and configure.
	Look look(base.path());
	EXPECT_EQ(defaultSize(), QSize(400, 100));
	const QByteArray cfg = QJsonDocument(QJsonObject{{"user_skins_dir", user.path()}, {"skin", "wide"}})
				       .toJson(QJsonDocument::Compact);
	EXPECT_EQ(onThread([&] {
			  look.configure(cfg.constData());
			  return defaultSize();
		  }),
		  QSize(1000, 50));
	// The other thread's configure changed the look, as its state shows next, but not the size
	// this thread is told.
	EXPECT_EQ(defaultSize(), QSize(400, 100));
	EXPECT_EQ(ints(look.state().value("size")), (std::vector<int>{1000, 50}));
	EXPECT_EQ(look.state().value("skin").toString(), "wide");
	// An array holds no settings, yet configuring on this thread is enough to bring its default
	// size up to the look's present 1000 x 50.
	look.configure("[1,2]");
	EXPECT_EQ(defaultSize(), QSize(1000, 50));
}

TEST(ReelLook, StateHasEveryKey)
{
	Look look;
	const char *first = g_api->state_json(look.get());
	// Compared as one string, so a new key, a changed default, another key order or a changed
	// build value makes this fail.
	EXPECT_EQ(QByteArray(first),
		  QByteArray(R"({"build":"2026-11-29q","center_offset_px":0,"items":[1,2,3,4,5,6,7,8],)"
			     R"("last_result":0,"phase":"idle","remove_winner":false,"removed":[],"result":0,)"
			     R"("size":[960,240],"skin":"kin","total":8,"v":1})"));
	EXPECT_STREQ(g_api->state_json(nullptr), "{}");
}

TEST(ReelLook, ConfigureTable)
{
	struct Case {
		std::vector<const char *> json;
		std::vector<int> removed;
		int lastResult;
	};
	// A row's messages go to one fresh look in order, and the state is checked after the last. The
	// rows show that 0, 31, text and duplicates drop out of "removed", that restore_all beats a
	// list in the same message, that a list of the wrong type keeps the earlier one, and that
	// last_result takes 0 but refuses 31 and -1. Item 30 can be removed although eight items are
	// in play, and remove_winner needs a real boolean.
	const std::vector<Case> cases = {
		{{R"({"removed":[0,3,31,"x",3]})"}, {3}, 0},
		{{R"({"removed":[1,2]})", R"({"restore_all":true,"removed":[4]})"}, {}, 0},
		{{R"({"removed":[1,2]})", R"({"removed":"no"})"}, {1, 2}, 0},
		{{R"({"last_result":7})", R"({"last_result":31})", R"({"last_result":-1})"}, {}, 7},
		{{R"({"last_result":7})", R"({"last_result":0})"}, {}, 0},
		{{R"({"remove_winner":1,"removed":[30]})"}, {30}, 0},
		{{"[1,2,3]", "not json"}, {}, 0},
	};
	for (const Case &c : cases) {
		Look look;
		for (const char *json : c.json) {
			look.configure(json);
		}
		SCOPED_TRACE(c.json.back());
		const QJsonObject state = look.state();
		EXPECT_EQ(ints(state.value("removed")), c.removed);
		EXPECT_EQ(state.value("last_result").toInt(), c.lastResult);
		EXPECT_FALSE(state.value("remove_winner").toBool());
	}
}

TEST(ReelLook, NextResultOutsideTheActiveListIsIgnored)
{
	Look look;
	look.configure(R"({"next_result":4})");
	look.configure(R"({"next_result":12})");
	// The active list is 1 to 8, so 12 was refused above; 6 is refused because the same message
	// removes it. The 4 set first therefore survives both.
	look.configure(R"({"removed":[6],"next_result":6})");
	look.command("spin", 0.0);
	look.command("stop", 1.0);
	EXPECT_EQ(look.state().value("result").toInt(), 4);
	EXPECT_EQ(look.state().value("phase").toString(), "stopping");
	// No such command exists, but its time still moves the clock, far enough for the reel to land
	// and record its result.
	look.command("tick", 2.0);
	EXPECT_EQ(look.state().value("last_result").toInt(), 4);
	EXPECT_EQ(look.state().value("center_offset_px").toDouble(), 0.0);
}

TEST(ReelLook, UnknownSkinFallsBackToKinAndIsNotRetried)
{
	QTemporaryDir user;
	Look look;
	const QByteArray cfg = QJsonDocument(QJsonObject{{"user_skins_dir", user.path()}, {"skin", "later"}})
				       .toJson(QJsonDocument::Compact);
	look.configure(cfg.constData());
	EXPECT_EQ(look.state().value("skin").toString(), "kin");
	writeSkin(user.path(), "later", "");
	// The folder now exists, but the same name asked for again is not looked up anew. The
	// different name that follows, itself refused, is what makes the next request for "later" read
	// the folder.
	look.configure(R"({"skin":"later"})");
	EXPECT_EQ(look.state().value("skin").toString(), "kin");
	look.configure(R"({"skin":"../later"})");
	EXPECT_EQ(look.state().value("skin").toString(), "kin");
	look.configure(R"({"skin":"later"})");
	EXPECT_EQ(look.state().value("skin").toString(), "later");
}

TEST(ReelLook, SkinOfPicturesTooCostlyToDrawIsRefused)
{
	QTemporaryDir user;
	writeSkin(user.path(), "plain", "");
	const QString heavy = user.filePath("heavy");
	QDir().mkpath(heavy);
	const struct {
		const char *file;
		QByteArray svg;
	} pictures[] = {
		{"frame.svg", orb::test::heavyPathSvg(20 * 1024)},
		{"card.svg", orb::test::heavyPathSvg(2000000)},
		{"hit.svg", orb::test::translucentCirclesSvg(40000)},
	};
	for (const auto &p : pictures) {
		QFile file(heavy + "/" + p.file);
		ASSERT_TRUE(file.open(QIODevice::WriteOnly));
		file.write(p.svg);
	}
	QFile json(heavy + "/skin.json");
	ASSERT_TRUE(json.open(QIODevice::WriteOnly));
	json.write(R"({"v":1,"images":{"frame":"frame.svg","card":"card.svg","hit":"hit.svg"}})");
	json.close();

	// Starting from a skin that loads shows that a refused one leads to "kin", not back to the
	// skin in use before.
	Look look;
	const QByteArray cfg = QJsonDocument(QJsonObject{{"user_skins_dir", user.path()}, {"skin", "plain"}})
				       .toJson(QJsonDocument::Compact);
	look.configure(cfg.constData());
	ASSERT_EQ(look.state().value("skin").toString(), "plain");
	QElapsedTimer clock;
	clock.start();
	look.configure(R"({"skin":"heavy"})");
	// Drawing the frame alone would take many seconds at its 2048 px.
	EXPECT_LT(clock.elapsed(), 2000);
	EXPECT_EQ(look.state().value("skin").toString(), "kin");
	std::vector<uint8_t> bytes;
	// No result is checked; the look has to get through painting a frame after the refusal.
	look.render(1.0, bytes, 96, 24);
}

TEST(ReelLook, ItemPicturesChooseTheCandidates)
{
	QTemporaryDir dir;
	writePng(dir.filePath("p.png"), Qt::blue);
	const QByteArray path = dir.filePath("p.png").toUtf8();
	Look look;
	g_api->set_image(look.get(), "item05", path.constData());
	EXPECT_EQ(ints(look.state().value("items")), std::vector<int>{5});
	EXPECT_EQ(look.state().value("total").toInt(), 1);
	// Near misses of a valid key: out of range, wrong case, one digit, zero, a trailing letter and
	// a trailing space. If one were taken, the list below would no longer be just 5.
	for (const char *key : {"item31", "ITEM01", "item0", "item00", "item1x", "frame "}) {
		g_api->set_image(look.get(), key, path.constData());
	}
	g_api->set_image(look.get(), nullptr, path.constData());
	EXPECT_EQ(ints(look.state().value("items")), std::vector<int>{5});
	g_api->set_image(look.get(), "item05", "");
	EXPECT_EQ(ints(look.state().value("items")), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
	g_api->set_image(look.get(), "item07", dir.filePath("missing.png").toUtf8().constData());
	// A total of 8 means no picture was accepted, since a single one would bring it down to 1.
	EXPECT_EQ(look.state().value("total").toInt(), 8);
	// Host pictures are raster only: an SVG, even a harmless one, is refused.
	QFile svg(dir.filePath("p.png.svg"));
	svg.open(QIODevice::WriteOnly);
	svg.write(
		R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><rect width="10" height="10"/></svg>)");
	svg.close();
	// The same SVG under a .png name, so refusing by file ending alone would not pass.
	QFile::copy(dir.filePath("p.png.svg"), dir.filePath("s.png"));
	g_api->set_image(look.get(), "item07", dir.filePath("p.png.svg").toUtf8().constData());
	g_api->set_image(look.get(), "item08", dir.filePath("s.png").toUtf8().constData());
	EXPECT_EQ(look.state().value("total").toInt(), 8);
}

TEST(ReelLook, CommandsAndClock)
{
	Look look;
	look.command("spin", std::numeric_limits<double>::quiet_NaN());
	look.command("spin", std::numeric_limits<double>::infinity());
	EXPECT_EQ(look.state().value("phase").toString(), "idle");
	look.command("Spin", 0.0);
	look.command("spinning", 0.0);
	EXPECT_EQ(look.state().value("phase").toString(), "idle");
	look.command("spin", 5.0);
	EXPECT_EQ(look.state().value("phase").toString(), "entering");
	// Entering takes 0.25 s from 5.0, so 5.3 is past its end. The phase changes through the clock
	// alone; "spinning" is not a command.
	look.command("spinning", 5.3);
	EXPECT_EQ(look.state().value("phase").toString(), "spinning");
	look.command("clear", 6.0);
	EXPECT_EQ(look.state().value("phase").toString(), "leaving");
	// With no name the time is ignored as well: leaving takes 0.3 s from 6.0, so a clock moved to
	// 9.0 would already be idle. The unknown name at 6.31 does move it past the end.
	look.command(nullptr, 9.0);
	EXPECT_EQ(look.state().value("phase").toString(), "leaving");
	look.command("x", 6.31);
	EXPECT_EQ(look.state().value("phase").toString(), "idle");
}

TEST(ReelLook, RenderAdvancesThePhaseBeforeCheckingItsArguments)
{
	Look look;
	look.command("spin", 0.0);
	std::vector<uint8_t> bytes(16, 0xAB);
	EXPECT_EQ(g_api->render(look.get(), 0.3, nullptr, 2, 2, 8), 0);
	EXPECT_EQ(look.state().value("phase").toString(), "spinning");
	// Two pixels need 8 bytes a row, so a stride of 7 is refused and the buffer stays as it was.
	EXPECT_EQ(g_api->render(look.get(), 0.4, bytes.data(), 2, 2, 7), 0);
	EXPECT_EQ(bytes, std::vector<uint8_t>(16, 0xAB));
}

TEST(ReelLook, RenderSizesAndPhases)
{
	Look look;
	std::vector<uint8_t> bytes;
	// An idle reel has nothing to show: render returns 0, but the buffer is still cleared to
	// transparent.
	EXPECT_EQ(look.render(0.0, bytes, 4, 4), 0);
	EXPECT_EQ(bytes, std::vector<uint8_t>(64, 0));

	look.command("spin", 1.0);
	EXPECT_EQ(look.render(1.5, bytes, 1, 1), 1);
	EXPECT_NE(bytes[3], 0) << "a 1x1 buffer is painted";
	EXPECT_EQ(look.render(1.5, bytes, 96, 24), 1);
	// A non-finite time paints the frame for the current clock.
	std::vector<uint8_t> again;
	EXPECT_EQ(look.render(std::numeric_limits<double>::quiet_NaN(), again, 96, 24), 1);
	EXPECT_EQ(again, bytes);

	// Rows that do not start on a 4-byte boundary are still painted, and the
	// bytes after each row's pixels are left alone.
	std::vector<uint8_t> odd(std::size_t(96 * 4 + 3) * 24, 0xAB);
	// Rows lie 387 bytes apart: 384 of pixels and 3 of padding. The pixels must equal those of the
	// packed render at the same time, and the first and last padding bytes must keep their 0xAB.
	EXPECT_EQ(g_api->render(look.get(), 1.5, odd.data(), 96, 24, 96 * 4 + 3), 1);
	for (std::size_t y = 0; y < 24; ++y) {
		const uint8_t *row = odd.data() + y * (96 * 4 + 3);
		EXPECT_EQ(std::vector<uint8_t>(row, row + 96 * 4),
			  std::vector<uint8_t>(bytes.begin() + y * 384, bytes.begin() + (y + 1) * 384));
		EXPECT_EQ(row[96 * 4], 0xAB);
		EXPECT_EQ(row[96 * 4 + 2], 0xAB);
	}

	look.command("stop", 2.0);
	look.render(10.0, bytes, 96, 24);
	EXPECT_EQ(look.state().value("phase").toString(), "shown");
	// A return of 0 means no further frame is needed, not that the buffer is empty; the winner
	// stays shown until "clear".
	EXPECT_EQ(look.render(20.0, bytes, 96, 24), 0);
	look.command("clear", 20.0);
	// 20.1 lies within the 0.3 s of leaving, so frames are still due; by 21.0 the reel is gone and
	// the buffer is blank.
	EXPECT_EQ(look.render(20.1, bytes, 96, 24), 1);
	EXPECT_EQ(look.render(21.0, bytes, 96, 24), 0);
	EXPECT_EQ(bytes, std::vector<uint8_t>(96 * 24 * 4, 0));
}

TEST(ReelLook, HostFramePictureIsShownAndClearedAgain)
{
	QTemporaryDir dir;
	writePng(dir.filePath("f.png"), QColor(255, 0, 0));
	Look look;
	g_api->set_image(look.get(), "frame", dir.filePath("f.png").toUtf8().constData());
	look.command("spin", 0.0);
	std::vector<uint8_t> bytes;
	// At 1.0 the 0.25 s entry is over, so the stage is neither shifted nor faded.
	look.render(1.0, bytes, 96, 24);
	// B, G, R, A of the top-left pixel: the host frame covers the stage.
	EXPECT_EQ(bytes[2], 255);
	EXPECT_EQ(bytes[3], 255);
	g_api->set_image(look.get(), "frame", nullptr);
	look.render(1.1, bytes, 96, 24);
	EXPECT_EQ(bytes[3], 0) << "the default plate has rounded corners";
}

// Reads a tightly packed B, G, R, A buffer and cuts fractions from x and y. In a 960-wide buffer
// (60, 60) starts at byte (60 * 960 + 60) * 4 = 230640. There is no bounds check, so the point
// must lie inside the picture.
QRgb pixelAt(const std::vector<uint8_t> &bytes, uint32_t w, double x, double y)
{
	const std::size_t at = (std::size_t(y) * w + std::size_t(x)) * 4;
	return qRgba(bytes[at + 2], bytes[at + 1], bytes[at], bytes[at + 3]);
}

// A fresh look in the reel tool folder finds the shipped "kin" there and paints
// a whole spin with it: the shown frame has the winner's card over the plate.
TEST(ReelLook, ShippedKinSpinsAndShowsTheWinnerOverThePlate)
{
	Look look(QStringLiteral(ORB_REEL_TOOL_DIR));
	EXPECT_EQ(look.state().value("skin").toString(), "kin");
	// Made without a base folder, so it runs on the built-in skin. Both looks call theirs "kin",
	// so only the pixels can tell them apart.
	Look plain;
	const uint32_t w = 960, h = 240;
	for (Look *l : {&look, &plain}) {
		l->configure(R"({"next_result":5})");
		l->command("spin", 0.0);
	}
	std::vector<uint8_t> bytes;
	std::vector<uint8_t> spinning;
	int frames = 0;
	double t = 0.0;
	// Plays at 30 frames a second until render reports that no more frames are due, with 12 s as
	// the limit. The 30th frame, at about 0.97 s, is kept as a picture of the spin; stop follows
	// the 45th, at about 1.47 s.
	for (; t < 12.0 && look.render(t, bytes, w, h) == 1; t += 1.0 / 30.0) {
		if (++frames == 30) {
			spinning = bytes;
		}
		if (frames == 45) {
			look.command("stop", t);
		}
	}
	plain.command("stop", 1.5);
	EXPECT_EQ(look.state().value("phase").toString(), "shown");
	EXPECT_EQ(look.state().value("result").toInt(), 5);
	// A second past the last frame, so that both looks are compared at rest.
	look.render(t + 1.0, bytes, w, h);
	std::vector<uint8_t> fallback;
	plain.render(t + 1.0, fallback, w, h);

	// The plate is the skin's, not the fallback's grey; it is opaque beside the
	// window and around it.
	const QRgb plate = pixelAt(bytes, w, 60, 60);
	EXPECT_EQ(qAlpha(plate), 255);
	EXPECT_NE(plate, pixelAt(fallback, w, 60, 60));
	EXPECT_GT(qRed(plate), qGreen(plate) + 40) << "a red plate";
	// The winner's card lies in the middle of the window: light card stock
	// left of its number, dark number in its middle, and the darker window
	// above and below it.
	const QRgb card = pixelAt(bytes, w, 240, 120);
	EXPECT_GT(qGray(card), 180);
	int numberPixels = 0;
	// Scans 100 pixels of the middle row around the centre, x = 480, because the number's strokes
	// need not cross any one chosen pixel.
	for (int x = 430; x < 530; ++x) {
		numberPixels += qGray(pixelAt(bytes, w, x, 120)) < 140 ? 1 : 0;
	}
	EXPECT_GT(numberPixels, 3) << "the winner's number";
	EXPECT_LT(qGray(pixelAt(bytes, w, 480, 40)), qGray(card) - 80) << "dimmed neighbours in the window";
	// Grown, the winner covers the plate's gold window edge, which shows there
	// while the reel spins.
	ASSERT_EQ(spinning.size(), bytes.size());
	// Blue separates the two: gold has little of it and light card stock has much, so the same
	// pixel goes from under 100 to over 150.
	EXPECT_LT(qBlue(pixelAt(spinning, w, 166, 100)), 100) << "the gold edge of the window";
	EXPECT_GT(qBlue(pixelAt(bytes, w, 166, 100)), 150) << "the winner's card over it";
}

} // namespace

// Inside OBS the reel is painted on its graphics thread, with Qt's pool
// threads there: no frame of a spin may hand its painting to them, which
// Qt's painter does for fills and draws of many rows.
TEST(ReelLook, WholeSpinPaintsOnTheCallingThread)
{
	// The watch depends on the system's list of threads; without it the test is skipped rather
	// than passed unproven.
	if (!orb::test::PoolThreadWatch::available()) {
		GTEST_SKIP() << "no /proc/self/task";
	}
	Look look(QStringLiteral(ORB_REEL_TOOL_DIR));
	const uint32_t w = 1920, h = 1080;
	std::vector<uint8_t> bytes;
	// The layout, frame and cards are made for a size on its first frame.
	look.render(0.0, bytes, w, h);
	look.configure(R"({"next_result":5})");
	look.command("spin", 0.0);
	// The spin command builds the cards, partly on the pool; its threads
	// settle before frames are watched.
	orb::test::PoolThreadWatch::waitUntilIdle();
	int handedOff = 0;
	int frames = 0;
	for (double t = 0.0; t < 12.0; t += 1.0 / 60.0, ++frames) {
		// A new watch for each frame, so a wakeup is charged to the frame that caused it.
		const orb::test::PoolThreadWatch watch;
		const int32_t more = look.render(t, bytes, w, h);
		if (watch.wakeups() > 0) {
			ADD_FAILURE() << "frame " << frames << " at " << t << " s ran on pool threads";
			// Five such frames end the run, which keeps a broad failure from filling the log.
			if (++handedOff == 5) {
				break;
			}
		}
		// Frame 90 is 1.5 s into the run, so frames of entering, spinning, stopping and the
		// winner's growth are all watched.
		if (frames == 90) {
			look.command("stop", t);
		}
		if (more != 1) {
			break;
		}
	}
	// Reaching "shown" proves the loop ran past the stop, so the frames watched cover the landing
	// too.
	EXPECT_EQ(look.state().value("phase").toString(), "shown");
}
