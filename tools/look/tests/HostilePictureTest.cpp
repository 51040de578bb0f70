// Hostile raster pictures and skins through the four real look libraries'
// C interface, each call in a forked child whose memory growth is measured:
// every one is refused or loaded without growing the process by more than
// 300 MB. The children's times are printed; a stall shows as a child that
// never ends.
#include <orb/SkinFiles.h>
#include <orb/SkinPictures.h>
#include <orb/look_api.h>
#include <orb/test/HeavyPictures.h>
#include <orb/test/MeasuredChild.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr long kMaxGrowthKiB = 300 * 1024;

// One library under test. The name becomes part of the test's name, so it must be unique and hold
// only letters, digits or underscores; reel picks the slot, the skins folder and the fallback skin
// to expect.
struct Look {
	const char *name;
	const char *path;
	bool reel;
};

const Look looks[] = {
	{"flick", ORB_DICE_FLICK_LOOK, false},
	{"spin", ORB_DICE_SPIN_LOOK, false},
	{"tumble", ORB_DICE_TUMBLE_LOOK, false},
	{"reel", ORB_REEL_LOOK, true},
};

// False on a failed open or a short write. The result of mkpath is not looked at, since a folder
// that could not be made shows up as a failed open.
bool writeFile(const QString &path, const QByteArray &bytes)
{
	QDir().mkpath(QFileInfo(path).absolutePath());
	QFile file(path);
	return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Host pictures: at each bound and just past it. Made by hand, so that the
// parent never decodes a picture (and never starts Qt's thread pool).
struct HostPicture {
	const char *name;
	QByteArray (*make)();
};

// The PNG pairs differ by one row, the JPEG pairs by eight, which is one row of blocks. The MNG
// would take about 512 MiB at 8 bytes a pixel, and the 65500 x 65500 JPEG over 4 GB at a single
// byte a pixel.
const HostPicture hostPictures[] = {
	{"rgba16-at.png", [] { return orb::test::zeroPng(5760, 3600, 16, 6); }},
	{"rgba16-over.png", [] { return orb::test::zeroPng(5760, 3601, 16, 6); }},
	{"grey16-at.png", [] { return orb::test::zeroPng(3840, 4320, 16, 0); }},
	{"grey16-over.png", [] { return orb::test::zeroPng(3840, 4321, 16, 0); }},
	{"rgba8-at.png", [] { return orb::test::zeroPng(7680, 4320, 8, 6); }},
	{"palette-at.png", [] { return orb::test::zeroPng(7680, 4320, 8, 3); }},
	{"rgba8-over.png", [] { return orb::test::zeroPng(7680, 4321, 8, 6); }},
	{"mng16.png", [] { return orb::test::zeroMng(8190, 8190, 16, 6); }},
	{"tiny-65500.jpg", [] { return orb::test::tinyJpeg(65500, 65500); }},
	{"tiny-at.jpg", [] { return orb::test::tinyJpeg(61440, 28800); }},
	{"tiny-over.jpg", [] { return orb::test::tinyJpeg(61440, 28808); }},
	{"colour-at.jpg", [] { return orb::test::tinyJpeg(30720, 23040, 3); }},
	{"colour-over.jpg", [] { return orb::test::tinyJpeg(30720, 23048, 3); }},
};

// Skins: each picture within its bounds but the whole over the skin's
// budget, single pictures refused, and a skin at its edge that loads.
struct HostileSkin {
	// Both the skin's folder name and the name state_json must report once it is loaded.
	const char *name;
	bool loads;
};

// Dice and reel looks run through this same list, so a new entry needs a folder from
// writeDiceSkins and one from writeReelSkins.
const HostileSkin hostileSkins[] = {
	{"many-png", false},  {"many-svg", false}, {"rgba16-over", false}, {"mng", false},
	{"tiny-jpeg", false}, {"at-budget", true}, {"over-budget", false},
};

// An SVG document just within one picture's drawing budget at side.
QByteArray svgNearBudget(int side)
{
	// Bisects the number of circles: low moves only to counts that fit, high only to counts that
	// do not, until they are neighbours. That takes at most 16 steps and relies on the cost not
	// falling as circles are added. The start values themselves are not checked.
	int low = 1;
	int high = 40000;
	while (low + 1 < high) {
		const int mid = (low + high) / 2;
		// The margin of a tenth keeps each document acceptable on its own, so that only the sum
		// can get a skin refused.
		if (orb::svgDrawCost(orb::test::translucentCirclesSvg(mid), side) <= orb::svgMaxDrawCost * 0.9) {
			low = mid;
		} else {
			high = mid;
		}
	}
	return orb::test::translucentCirclesSvg(low);
}

// Writes all the files once into a temporary folder with the subfolders host, dice and reel, and
// removes them when destroyed. Failures are reported with EXPECT, as ASSERT returns from its
// function and cannot be used in a constructor.
class Fixtures {
public:
	Fixtures()
	{
		const QString host = dir.filePath("host");
		for (const HostPicture &p : hostPictures) {
			EXPECT_TRUE(writeFile(host + "/" + p.name, p.make())) << p.name;
		}
		writeDiceSkins();
		writeReelSkins();
	}

	QString hostPicture(const char *name) const { return dir.filePath(QString("host/") + name); }
	QString diceSkins() const { return dir.filePath("dice"); }
	QString reelSkins() const { return dir.filePath("reel"); }

private:
	// Nine pictures: face, mat, focus and six pips.
	void writeDiceSkin(const QString &name, const QList<std::pair<QString, QByteArray>> &files)
	{
		// The order of files gives the roles: face, mat, focus, then pips. The list must not be
		// empty, because the padding repeats its last name: a face and s.png become the face and
		// eight times s.png.
		const QString folder = diceSkins() + "/" + name;
		QStringList names;
		for (const auto &[file, bytes] : files) {
			EXPECT_TRUE(writeFile(folder + "/" + file, bytes));
			names << file;
		}
		while (names.size() < 9) {
			names << names.last();
		}
		// Put together by hand without escaping, so file names must hold no quotes or backslashes.
		const QByteArray json = "{\"v\": 1, \"images\": {\"face\": \"" + names[0].toUtf8() + "\", \"mat\": \"" +
					names[1].toUtf8() + "\", \"focus\": \"" + names[2].toUtf8() +
					"\", \"pips\": [\"" + names.mid(3).join("\", \"").toUtf8() + "\"]}}";
		EXPECT_TRUE(writeFile(folder + "/skin.json", json));
	}

	void writeDiceSkins()
	{
		const QByteArray small = orb::test::zeroPng(64, 64, 8, 6);
		QList<std::pair<QString, QByteArray>> manyPng;
		QList<std::pair<QString, QByteArray>> manySvg;
		for (int i = 0; i < 9; ++i) {
			// Distinct files, each 32 MiB decoded: within one picture's bound.
			manyPng.append({QString("p%1.png").arg(i), orb::test::zeroPng(4096, 2048 + i, 8, 6)});
			// The second file is the mat, for which the budget is worked out at a larger side than
			// for the others.
			manySvg.append({QString("s%1.svg").arg(i), svgNearBudget(i == 1 ? 1536 : 384)});
		}
		writeDiceSkin("many-png", manyPng);
		writeDiceSkin("many-svg", manySvg);
		writeDiceSkin("rgba16-over", {{"face.png", orb::test::zeroPng(5760, 3601, 16, 6)}, {"s.png", small}});
		// MNG bytes under a .png name, so a check that went by the suffix would misjudge them;
		// tiny-jpeg below does the same with a JPEG.
		writeDiceSkin("mng", {{"face.png", orb::test::zeroMng(8190, 8190, 16, 6)}, {"s.png", small}});
		// Two 4K pictures and small ones: at the skin's budget, and just over.
		writeDiceSkin("at-budget", {{"face.png", orb::test::zeroPng(3840, 2158, 8, 6)},
					    {"mat.png", orb::test::zeroPng(3840, 2160, 8, 6)},
					    {"s.png", small}});
		// Two rows more in the face than at-budget: 3840 x 2 x 4 = 30,720 bytes, while one small
		// picture takes 64 x 64 x 4 = 16,384. Those two rows make the difference between loading
		// and refusal.
		writeDiceSkin("over-budget", {{"face.png", orb::test::zeroPng(3840, 2160, 8, 6)},
					      {"mat.png", orb::test::zeroPng(3840, 2160, 8, 6)},
					      {"s.png", small}});
		writeDiceSkin("tiny-jpeg", {{"face.png", orb::test::tinyJpeg(65500, 65500)}, {"s.png", small}});
	}

	void writeReelSkin(const QString &name, const QByteArray &frame, const QByteArray &card, const QByteArray &hit)
	{
		const QString folder = reelSkins() + "/" + name;
		EXPECT_TRUE(writeFile(folder + "/frame.png", frame));
		EXPECT_TRUE(writeFile(folder + "/card.png", card));
		EXPECT_TRUE(writeFile(folder + "/hit.png", hit));
		EXPECT_TRUE(writeFile(
			folder + "/skin.json",
			R"({"v": 1, "images": {"frame": "frame.png", "card": "card.png", "hit": "hit.png"}})"));
	}

	void writeReelSkins()
	{
		const QByteArray small = orb::test::zeroPng(64, 64, 8, 6);
		// Three distinct pictures of 84 MiB decoded each.
		writeReelSkin("many-png", orb::test::zeroPng(7680, 2880, 8, 6), orb::test::zeroPng(7680, 2881, 8, 6),
			      orb::test::zeroPng(7680, 2882, 8, 6));
		const QByteArray svg = svgNearBudget(1024);
		const QString folder = reelSkins() + "/many-svg";
		EXPECT_TRUE(writeFile(folder + "/frame.svg", svgNearBudget(2048)));
		EXPECT_TRUE(writeFile(folder + "/card.svg", svg));
		// The trailing comment changes the bytes but not the drawing, so card and hit are
		// different files of equal cost.
		EXPECT_TRUE(writeFile(folder + "/hit.svg", svg + "<!-- another file -->"));
		EXPECT_TRUE(writeFile(
			folder + "/skin.json",
			R"({"v": 1, "images": {"frame": "frame.svg", "card": "card.svg", "hit": "hit.svg"}})"));
		writeReelSkin("rgba16-over", orb::test::zeroPng(5760, 3601, 16, 6), small, small);
		writeReelSkin("mng", orb::test::zeroMng(8190, 8190, 16, 6), small, small);
		writeReelSkin("at-budget", orb::test::zeroPng(3840, 2160, 8, 6), orb::test::zeroPng(3840, 2158, 8, 6),
			      small);
		writeReelSkin("over-budget", orb::test::zeroPng(3840, 2160, 8, 6), orb::test::zeroPng(3840, 2160, 8, 6),
			      small);
		writeReelSkin("tiny-jpeg", orb::test::tinyJpeg(65500, 65500), small, small);
	}

	QTemporaryDir dir;
};

// Built on the first call and shared by all tests until the process exits. That call must come
// from the parent, before runInChild: a child would count the building as its own growth, and its
// _exit would skip the removal of the folder.
const Fixtures &fixtures()
{
	static const Fixtures made;
	return made;
}

class HostilePictures : public ::testing::TestWithParam<Look> {
protected:
	void SetUp() override
	{
		// Opened in the parent, so that loading the library is not part of a child's growth.
		// RTLD_LOCAL keeps the libraries' symbols apart, as each exports the same
		// orb_look_get_api.
		m_library = dlopen(GetParam().path, RTLD_NOW | RTLD_LOCAL);
		ASSERT_NE(m_library, nullptr) << dlerror();
		auto getApi = reinterpret_cast<orb_look_get_api_fn>(dlsym(m_library, "orb_look_get_api"));
		ASSERT_NE(getApi, nullptr);
		api = getApi();
		ASSERT_NE(api, nullptr);
	}
	void TearDown() override
	{
		// TearDown runs even when an ASSERT in SetUp failed, so the handle may be null.
		if (m_library) {
			dlclose(m_library);
		}
	}

	void expectWithinBounds(const orb::test::ChildRun &run, const std::string &what) const
	{
		// A child that crashed counts as unfinished too, as does one killed at the timeout.
		EXPECT_TRUE(run.finished) << what << ": the child never finished";
		if (orb::test::judgesGrowth) {
			EXPECT_LE(run.growthKiB, kMaxGrowthKiB) << what;
		}
		std::printf("[ measured ] %s %s: %.0f ms, %ld MiB\n", GetParam().name, what.c_str(), run.milliseconds,
			    run.growthKiB / 1024);
	}

	const LookApi *api = nullptr;

private:
	void *m_library = nullptr;
};

INSTANTIATE_TEST_SUITE_P(Looks, HostilePictures, ::testing::ValuesIn(looks),
			 [](const auto &info) { return std::string(info.param.name); });

} // namespace

TEST_P(HostilePictures, HostPicturesStayWithinBounds)
{
	const char *slot = GetParam().reel ? "frame" : "face1";
	for (const HostPicture &p : hostPictures) {
		const QByteArray path = fixtures().hostPicture(p.name).toUtf8();
		// One child per picture, because peak memory never falls: in a shared process a large
		// picture would hide the growth of those after it. The result is not checked, so a picture
		// may be taken or refused as long as memory stays bounded.
		const orb::test::ChildRun run = orb::test::runInChild([&] {
			LookInstance *look = api->create("");
			api->set_image(look, slot, path.constData());
			api->destroy(look);
			return 0;
		});
		expectWithinBounds(run, std::string("set_image ") + p.name);
	}
}

TEST_P(HostilePictures, HostileSkinsAreRefusedOrLoadedWithinBounds)
{
	const QString skins = GetParam().reel ? fixtures().reelSkins() : fixtures().diceSkins();
	// The skin name a look reports when it has refused the one asked for.
	const QString fallback = GetParam().reel ? "kin" : "pop";
	// The skin the tool ships, loaded from its tool folder, for comparison.
	const QByteArray toolDir = QFileInfo(QString::fromUtf8(GetParam().path)).absolutePath().toUtf8();
	const orb::test::ChildRun shipped = orb::test::runInChild([&] {
		LookInstance *look = api->create(toolDir.constData());
		const QString skin = QJsonDocument::fromJson(api->state_json(look)).object().value("skin").toString();
		api->destroy(look);
		return skin == fallback ? 1 : 0;
	});
	expectWithinBounds(shipped, "shipped skin");
	EXPECT_EQ(shipped.result, 1);
	for (const HostileSkin &s : hostileSkins) {
		const QByteArray config = QJsonDocument(QJsonObject{{"user_skins_dir", skins}, {"skin", s.name}})
						  .toJson(QJsonDocument::Compact);
		const orb::test::ChildRun run = orb::test::runInChild([&] {
			LookInstance *look = api->create("");
			api->configure(look, config.constData());
			const QString skin =
				QJsonDocument::fromJson(api->state_json(look)).object().value("skin").toString();
			api->destroy(look);
			// 1 is the skin asked for, 0 the fallback, and 2 any other name, including none at
			// all. A 2 fails whatever was expected, and so does the -1 of a child that did not
			// finish.
			return skin == s.name ? 1 : skin == fallback ? 0 : 2;
		});
		expectWithinBounds(run, std::string("skin ") + s.name);
		EXPECT_EQ(run.result, s.loads ? 1 : 0) << s.name;
	}
}

// A user's own pictures are bounded one by one, never by their number: thirty
// item pictures, together far over what one skin may hold, all become items.
TEST(HostilePictures, EveryHostPictureOfTheReelIsTakenWhateverTheirSum)
{
	QTemporaryDir dir;
	QList<QByteArray> paths;
	// Decoded size at 4 bytes a pixel, which comes to 695,664,000 bytes for the thirty. Holding
	// them all at full size would therefore break the growth limit below as well.
	qint64 counted = 0;
	for (int i = 1; i <= 30; ++i) {
		const QString path = dir.filePath(QString("item%1.png").arg(i));
		ASSERT_TRUE(writeFile(path, orb::test::zeroPng(2400, 2400 + i, 8, 6)));
		counted += qint64(2400) * (2400 + i) * 4;
		paths.append(path.toUtf8());
	}
	// Fails if the skin budget is ever raised so far that these pictures no longer exceed it
	// clearly.
	ASSERT_GT(counted, 10 * orb::skinMaxRasterBytes);
	void *library = dlopen(ORB_REEL_LOOK, RTLD_NOW | RTLD_LOCAL);
	ASSERT_NE(library, nullptr) << dlerror();
	const LookApi *api = reinterpret_cast<orb_look_get_api_fn>(dlsym(library, "orb_look_get_api"))();
	const orb::test::ChildRun run = orb::test::runInChild([&] {
		LookInstance *look = api->create("");
		for (int i = 1; i <= 30; ++i) {
			// Slot names have two digits, item01 to item30, unlike the file names above.
			const QByteArray slot = QString("item%1").arg(i, 2, 10, QChar('0')).toUtf8();
			api->set_image(look, slot.constData(), paths[i - 1].constData());
		}
		const int total = QJsonDocument::fromJson(api->state_json(look)).object().value("total").toInt();
		api->destroy(look);
		// Travels as the child's exit code, which holds 0 to 255, so the number of pictures must
		// stay below 256.
		return total;
	});
	EXPECT_TRUE(run.finished);
	EXPECT_EQ(run.result, 30);
	if (orb::test::judgesGrowth) {
		EXPECT_LE(run.growthKiB, kMaxGrowthKiB);
	}
	std::printf("[ measured ] reel thirty item pictures: %.0f ms, %ld MiB\n", run.milliseconds,
		    run.growthKiB / 1024);
	dlclose(library);
}
