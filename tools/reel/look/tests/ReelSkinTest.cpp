/*
 * Writes small skin folders into temporary directories and checks what loadSkin, findSkin and
 * loadSkinImage make of them. writeSkin supplies three valid pictures and a skin.json, whose text
 * mostly comes from withImages, so a test can spoil one thing at a time. loadSkin answers null for
 * a folder it refuses, whereas findSkin moves on to the next place and ends at built-in defaults.
 * The last test reads the skin in the tool folder instead.
 */
#include "ReelSkin.h"

#include "orb/SkinFiles.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace reel;

namespace {

void writePng(const QString &path, int w, int h)
{
	QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
	image.fill(Qt::red);
	// A failed ASSERT leaves only this helper, not the calling test, which would go on without the
	// picture.
	ASSERT_TRUE(image.save(path, "PNG"));
}

// A skin folder with three pictures and the given skin.json text.
QString writeSkin(const QString &skinsDir, const QString &name, const QByteArray &json)
{
	const QString folder = skinsDir + "/" + name;
	QDir().mkpath(folder);
	writePng(folder + "/frame.png", 96, 24);
	writePng(folder + "/card.png", 40, 20);
	writePng(folder + "/hit.png", 40, 20);
	QFile file(folder + "/skin.json");
	// WriteOnly alone truncates, so a test can write the same skin repeatedly without remains of a
	// longer text. The file is flushed and closed when it goes out of scope, before the caller
	// loads the skin.
	file.open(QIODevice::WriteOnly);
	file.write(json);
	return folder;
}

QByteArray withImages(const char *rest)
{
	// rest is either empty or starts with a comma, since it follows the images object:
	// ,"size":[1280] becomes a second member before the closing brace.
	return QByteArray(R"({"v":1,"images":{"frame":"frame.png","card":"card.png","hit":"hit.png"})") + rest + "}";
}

TEST(ReelSkin, VersionMustBeTheNumberOne)
{
	QTemporaryDir dir;
	// A wrong number, the right number as a string, and no version at all. The same folder loads
	// afterwards with version 1, so the pictures are not the cause of the refusals.
	for (const char *v : {R"({"v":2,)", R"({"v":"1",)", "{"}) {
		const QByteArray json =
			QByteArray(v) + R"("images":{"frame":"frame.png","card":"card.png","hit":"hit.png"}})";
		writeSkin(dir.path(), "s", json);
		EXPECT_EQ(loadSkin(dir.path(), "s"), nullptr) << json.constData();
	}
	writeSkin(dir.path(), "s", withImages(""));
	EXPECT_NE(loadSkin(dir.path(), "s"), nullptr);
}

TEST(ReelSkin, ValuesAreClampedOrKeepTheirDefaults)
{
	// json is a fragment for withImages, and check receives the skin loaded from it.
	struct Case {
		const char *json;
		std::function<void(const Skin &)> check;
	};
	const std::vector<Case> cases = {
		{R"(,"size":[5000,0.5])",
		 [](const Skin &s) {
			 // Each side is limited separately: 5000 comes down to 4096, and 0.5 comes up to 1.
			 EXPECT_EQ(s.width, 4096);
			 EXPECT_EQ(s.height, 1);
		 }},
		{R"(,"size":[1280])",
		 [](const Skin &s) {
			 // An array with one number is ignored as a whole; 1280 is not taken as the width.
			 EXPECT_EQ(s.width, 960);
			 EXPECT_EQ(s.height, 240);
		 }},
		{R"(,"size":[100.9,50])",
		 [](const Skin &s) {
			 // Fractions are cut off, not rounded.
			 EXPECT_EQ(s.width, 100);
			 EXPECT_EQ(s.height, 50);
		 }},
		{R"(,"window":{"rect":[0.9,0.9,0.5,0.5]})",
		 [](const Skin &s) {
			 EXPECT_DOUBLE_EQ(s.window.x, 0.9);
			 EXPECT_DOUBLE_EQ(s.window.y, 0.9);
			 // The rectangle may not pass the stage's edge: from 0.9 only 1 - 0.9 remains of the
			 // 0.5 asked for. That difference is not exactly 0.1 in binary, hence the tolerance.
			 EXPECT_NEAR(s.window.w, 0.1, 1e-12);
			 EXPECT_NEAR(s.window.h, 0.1, 1e-12);
		 }},
		{R"(,"window":{"rect":[0.1,0.1,0.5],"radius":9,"shade_alpha":"x"})",
		 [](const Skin &s) {
			 // Three numbers make no rectangle, so even the valid x of 0.1 is dropped for the
			 // default 0.18. The radius beside it is still read and limited to 0.5, and the string
			 // for shade_alpha leaves its default.
			 EXPECT_DOUBLE_EQ(s.window.x, 0.18);
			 EXPECT_DOUBLE_EQ(s.window.w, 0.64);
			 EXPECT_DOUBLE_EQ(s.windowRadius, 0.5);
			 EXPECT_DOUBLE_EQ(s.shadeAlpha, 0.75);
		 }},
		{R"(,"spin":{"direction":"DOWN","speed":100},"enter":{"from":"Left"},"leave":{"to":"top","fade":false})",
		 [](const Skin &s) {
			 // Direction words are case-sensitive: "DOWN" leaves the default, and the next case
			 // shows that "down" is accepted.
			 EXPECT_TRUE(s.spinUp);
			 EXPECT_DOUBLE_EQ(s.spinSpeed, 60.0);
			 EXPECT_EQ(s.enter.side, 1);
			 EXPECT_EQ(s.leave.side, 2);
			 EXPECT_FALSE(s.leave.fade);
			 EXPECT_DOUBLE_EQ(s.leave.duration, 0.3);
		 }},
		{R"(,"spin":{"direction":"down"},"stop":{"curve":1,"tail":0.3},"hit":{"grow":2})",
		 [](const Skin &s) {
			 EXPECT_FALSE(s.spinUp);
			 EXPECT_DOUBLE_EQ(s.stopCurve, 2.0);
			 EXPECT_DOUBLE_EQ(s.stopTail, 0.3);
			 EXPECT_DOUBLE_EQ(s.hitGrow, 1.5);
		 }},
		{R"(,"card":{"text_color":"#80102030","text_size":0.01},"card_text":{"color":"nocolour"})",
		 [](const Skin &s) {
			 // Eight hex digits put alpha first, while QColor's constructor takes it last. The
			 // unusable colour in card_text does not displace the one from card.
			 EXPECT_EQ(s.textColor, QColor(0x10, 0x20, 0x30, 0x80));
			 EXPECT_DOUBLE_EQ(s.textSize, 0.1);
		 }},
		{R"(,"card":{"text_color":5},"card_text":{"color":"nocolour","size":0.7})",
		 [](const Skin &s) {
			 // Neither object gives a usable colour, so the default stays, but the size beside the
			 // bad colour still counts.
			 EXPECT_EQ(s.textColor, QColor(50, 43, 57));
			 EXPECT_DOUBLE_EQ(s.textSize, 0.7);
		 }},
		{R"(,"card_text":{"color":"steelblue"})",
		 [](const Skin &s) { EXPECT_EQ(s.textColor, QColor("steelblue")); }},
	};
	QTemporaryDir dir;
	for (const Case &c : cases) {
		SCOPED_TRACE(c.json);
		writeSkin(dir.path(), "s", withImages(c.json));
		const SkinPtr skin = loadSkin(dir.path(), "s");
		// check dereferences the skin, so a failed load has to end the test here.
		ASSERT_NE(skin, nullptr);
		EXPECT_EQ(skin->name, "s");
		c.check(*skin);
	}
}

TEST(ReelSkin, EveryImageIsRequiredAndNamedSafely)
{
	QTemporaryDir dir;
	const QString folder = writeSkin(dir.path(), "s", withImages(""));
	writePng(folder + "/Face.PNG", 8, 8);
	// hit is raw JSON including its quotes, which lets a call pass a number as well as a name.
	const auto load = [&](const char *hit) {
		QFile file(folder + "/skin.json");
		file.open(QIODevice::WriteOnly | QIODevice::Truncate);
		file.write(QByteArray(R"({"v":1,"images":{"frame":"frame.png","card":"card.png","hit":)") + hit + "}}");
		// QFile buffers its writes; unless it is closed first, loadSkin could read an incomplete
		// text.
		file.close();
		return loadSkin(dir.path(), "s");
	};
	EXPECT_NE(load(R"("Face.PNG")"), nullptr);
	EXPECT_EQ(load(R"("missing.png")"), nullptr);
	// This path leads to a picture that exists in the skin's own folder, so it is the form of the
	// name that is refused.
	EXPECT_EQ(load(R"("../s/hit.png")"), nullptr);
	EXPECT_EQ(load(R"(".hit.png")"), nullptr);
	EXPECT_EQ(load(R"(" hit.png")"), nullptr);
	EXPECT_EQ(load("3"), nullptr);
	EXPECT_EQ(loadSkin(dir.path(), "../s"), nullptr);
	EXPECT_EQ(loadSkin(QString(), "s"), nullptr);
}

TEST(ReelSkin, SvgWithoutSizeIsRefused)
{
	QTemporaryDir dir;
	const QString folder = writeSkin(dir.path(), "s", withImages(""));
	QFile sized(folder + "/sized.svg");
	sized.open(QIODevice::WriteOnly);
	sized.write(
		R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="50"><rect width="100" height="50" fill="red"/></svg>)");
	sized.close();
	QFile empty(folder + "/empty.svg");
	empty.open(QIODevice::WriteOnly);
	empty.write(R"(<svg xmlns="http://www.w3.org/2000/svg" width="0" height="0"></svg>)");
	empty.close();
	const QImage image = loadSkinImage(folder, QJsonValue("sized.svg"), 1024);
	// A vector picture is drawn at the requested size, not its own: 100x50 grows by 10.24 to
	// 1024x512.
	EXPECT_EQ(image.size(), QSize(1024, 512));
	EXPECT_TRUE(loadSkinImage(folder, QJsonValue("empty.svg"), 1024).isNull());
}

TEST(ReelSkin, SkinJsonSizeLimit)
{
	QTemporaryDir dir;
	QByteArray json = withImages("");
	// The closing brace is removed and a filler member added. The 7 stands for the five characters
	// "p":" and the final two; the added comma makes up for the removed brace, so the total is
	// exactly 131072 bytes.
	const QByteArray padded = json.left(json.size() - 1) + "," + QByteArray("\"p\":\"") +
				  QByteArray(131072 - json.size() - 7, 'x') + "\"}";
	ASSERT_EQ(padded.size(), 131072);
	writeSkin(dir.path(), "s", padded);
	EXPECT_NE(loadSkin(dir.path(), "s"), nullptr);
	// A trailing space is still valid JSON, so only the length, now one byte over, can cause the
	// refusal.
	writeSkin(dir.path(), "s", padded + " ");
	EXPECT_EQ(loadSkin(dir.path(), "s"), nullptr);
}

TEST(ReelSkin, SearchOrder)
{
	QTemporaryDir base;
	QTemporaryDir user;
	const QString builtin = base.path() + "/data/skins";
	// The differing widths tell which folder a skin came from: 100 and 300 for the tool's own, 200
	// for the user's.
	writeSkin(builtin, "gold", withImages(R"(,"size":[100,10])"));
	writeSkin(user.path(), "gold", withImages(R"(,"size":[200,20])"));
	writeSkin(builtin, "kin", withImages(R"(,"size":[300,30])"));

	EXPECT_EQ(findSkin(base.path(), user.path(), "gold")->width, 200);
	EXPECT_EQ(findSkin(base.path(), QString(), "gold")->width, 100);
	const SkinPtr fallback = findSkin(base.path(), user.path(), "nowhere");
	EXPECT_EQ(fallback->name, "kin");
	EXPECT_EQ(fallback->width, 300);

	// A broken user skin is skipped as a whole.
	writeSkin(user.path(), "kin", R"({"v":1,"images":{"frame":"frame.png","card":"card.png"}})");
	EXPECT_EQ(findSkin(base.path(), user.path(), "kin")->width, 300);

	// With no folder to search, the result is still a skin and not null, carrying the default size
	// and no pictures.
	const SkinPtr defaults = findSkin(QString(), QString(), "nowhere");
	EXPECT_EQ(defaults->name, "kin");
	EXPECT_EQ(defaults->width, 960);
	EXPECT_TRUE(defaults->frameImage.isNull());
}

TEST(ReelSkin, LinkLeavingTheSkinFolderIsRefused)
{
	QTemporaryDir dir;
	QTemporaryDir outside;
	const QString folder = writeSkin(dir.path(), "s", withImages(""));
	writePng(outside.path() + "/elsewhere.png", 8, 8);
	// The old picture has to go first, because a link cannot be created over an existing file.
	QFile::remove(folder + "/hit.png");
	ASSERT_TRUE(QFile::link(outside.path() + "/elsewhere.png", folder + "/hit.png"));
	// The link's target is a valid PNG, so its place outside the folder is the reason for the
	// refusal.
	EXPECT_EQ(loadSkin(dir.path(), "s"), nullptr);
}

} // namespace

// The skin the reel tool folder ships: it loads whole, every SVG passes the
// allow-list, and the look finds it from the tool folder alone.
TEST(ReelSkin, ShippedKinLoadsWhole)
{
	const QString skins = QDir(QStringLiteral(ORB_REEL_TOOL_DIR)).filePath("data/skins");
	const SkinPtr skin = loadSkin(skins, QStringLiteral("kin"));
	ASSERT_TRUE(skin) << skins.toStdString();
	EXPECT_FALSE(skin->frameImage.isNull());
	EXPECT_FALSE(skin->cardImage.isNull());
	EXPECT_FALSE(skin->hitImage.isNull());
	// An empty name leads to the same skin as "kin"; equal frame sizes stand as evidence.
	EXPECT_EQ(findSkin(QStringLiteral(ORB_REEL_TOOL_DIR), QString(), QString())->frameImage.size(),
		  skin->frameImage.size());

	const QDir folder(QDir(skins).filePath("kin"));
	const QStringList svgs = folder.entryList({"*.svg"}, QDir::Files);
	// The fixed count also keeps the loop below from passing on an empty list; a picture added to
	// the skin changes it.
	EXPECT_EQ(svgs.size(), 3);
	for (const QString &name : svgs) {
		QFile file(folder.filePath(name));
		ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
		EXPECT_TRUE(orb::isSafeSvg(file.readAll())) << name.toStdString();
	}
}
