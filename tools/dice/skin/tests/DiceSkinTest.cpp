/*
 * Checks loading, clamping, fallbacks and the corner option on skin folders written to temporary
 * directories. writeSkin lays down a complete skin and a test passes only the sections that should
 * differ; loadWith does the same from JSON text and returns the loaded skin. Most checks are
 * tables in which a row pairs an input with the expected value and carries a label or its JSON
 * into the failure message, so a new limit or fallback usually needs just one more row.
 */
#include "dice/DiceSkin.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// 10 by 10 units; the size checks expect it enlarged to the full side of each picture, 384 or
// 1536.
const QByteArray squareSvg =
	R"~(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><rect width="10" height="10" fill="#fff"/></svg>)~";

// The names must match the files written by writeSkin, including the capitals of p6.SVG, which
// also show that an upper-case suffix is accepted.
QJsonObject validImages()
{
	return QJsonObject{
		{u"face"_s, u"face.svg"_s},
		{u"mat"_s, u"mat.svg"_s},
		{u"focus"_s, u"focus.svg"_s},
		{u"pips"_s, QJsonArray{u"p1.svg"_s, u"p2.svg"_s, u"p3.svg"_s, u"p4.svg"_s, u"p5.svg"_s, u"p6.SVG"_s}},
	};
}

// Writes skins/<name>/ with every picture of validImages() and a skin.json of
// {"v": 1, "images": validImages()} with the sections of extra laid over it.
void writeSkin(const QString &skins, const QString &name, const QJsonObject &extra = {})
{
	// A failed ASSERT leaves only this function, which must return void for the macro to compile;
	// the calling test then carries on.
	const QDir folder(QDir(skins).filePath(name));
	ASSERT_TRUE(QDir().mkpath(folder.path()));
	for (const char *picture :
	     {"face.svg", "mat.svg", "focus.svg", "p1.svg", "p2.svg", "p3.svg", "p4.svg", "p5.svg", "p6.SVG"}) {
		QFile f(folder.filePath(QString::fromLatin1(picture)));
		ASSERT_TRUE(f.open(QIODevice::WriteOnly));
		f.write(squareSvg);
	}
	QJsonObject root{{u"v"_s, 1}, {u"images"_s, validImages()}};
	// Top-level keys are replaced whole, not merged: an "images" entry in extra takes the place of
	// all of validImages(), and "v" can be overwritten in the same way.
	for (auto it = extra.begin(); it != extra.end(); ++it) {
		root.insert(it.key(), it.value());
	}
	QFile f(folder.filePath(u"skin.json"_s));
	ASSERT_TRUE(f.open(QIODevice::WriteOnly));
	// The file is flushed and closed when f goes out of scope, before the caller loads the skin.
	f.write(QJsonDocument(root).toJson());
}

// Malformed text gives an empty object, so a typo in the JSON of a case acts like {} and loads
// plain defaults.
QJsonObject parse(const char *json)
{
	return QJsonDocument::fromJson(QByteArray(json)).object();
}

// The folder is deleted when tmp goes out of scope, so the returned skin has to live from memory
// alone.
dice::SkinPtr loadWith(const char *json)
{
	QTemporaryDir tmp;
	writeSkin(tmp.path(), u"s"_s, parse(json));
	return dice::loadSkin(tmp.path(), u"s"_s);
}

} // namespace

// With pictures but no other section, the values below are what loadSkin leaves when skin.json is
// silent. The expected numbers are written out here, not taken from Skin, so a changed default in
// the header fails this test until the table follows.
TEST(DiceSkin, ImagesOnlyGivesEveryDefault)
{
	const dice::SkinPtr skin = loadWith("{}");
	ASSERT_TRUE(skin);
	const dice::Skin &s = *skin;
	EXPECT_EQ(s.name, u"s"_s);
	EXPECT_EQ(s.facePicture.size(), QSize(384, 384));
	EXPECT_EQ(s.matPicture.size(), QSize(1536, 1536));
	EXPECT_EQ(s.focusPicture.size(), QSize(384, 384));
	for (const QImage &pip : s.pipPictures) {
		EXPECT_EQ(pip.size(), QSize(384, 384));
	}

	const struct {
		const char *what;
		double value, expected;
	} numbers[] = {
		{"corner", s.dieCorner, 0.18},
		{"image_inset", s.dieImageInset, 0.14},
		{"face_size", s.dieFaceSize, 0.5},
		{"shade", s.dieShade, 0.35},
		{"shadow_alpha", s.shadowAlpha, 0.35},
		{"flick duration", s.flick.duration, 1.4},
		{"flick size", s.flick.size, 0.3},
		{"flick tilt x", s.flick.tiltX, 10},
		{"flick tilt y", s.flick.tiltY, 8},
		{"spin duration", s.spin.duration, 1.8},
		{"spin size", s.spin.size, 0.28},
		{"spin tilt x", s.spin.tiltX, 18},
		{"spin tilt y", s.spin.tiltY, 14},
		{"spin turns", s.spinTurns, 3},
		{"spin lift", s.spinLift, 0.04},
		{"tumble duration", s.tumbleDuration, 2.2},
		{"bounces", double(s.tumbleBounces), 3},
		{"restitution", s.tumbleRestitution, 0.45},
		{"start_height", s.tumbleStartHeight, 2.5},
		{"camera_pitch", s.tumbleCameraPitch, 50},
		{"fov", s.tumbleFov, 30},
		{"mat center x", s.tumbleMatCenterX, 0.5},
		{"mat center y", s.tumbleMatCenterY, 0.58},
		{"mat width", s.tumbleMatWidth, 0.62},
		{"mat depth", s.tumbleMatDepth, 0.42},
		{"die_size", s.tumbleDieSize, 0.13},
		{"roll_factor", s.tumbleRollFactor, 0.8},
		{"settle", s.tumbleSettle, 6},
		{"jitter", s.tumbleJitter, 0.06},
		{"focus delay", s.focusDelay, 0.3},
		{"focus duration", s.focusDuration, 0.35},
		{"grow", s.focusGrow, 1.15},
		{"dim", s.focusDim, 0.45},
		{"focus center x", s.focusCenterX, 0.5},
		{"focus center y", s.focusCenterY, 0.36},
		{"focus size", s.focusSize, 0.3},
		{"gap", s.focusGap, 0.12},
		{"clear duration", s.clearDuration, 0.35},
	};
	// The loop reports the same source line for every row, so the label is what tells which field
	// differs.
	for (const auto &n : numbers) {
		EXPECT_DOUBLE_EQ(n.value, n.expected) << n.what;
	}
	EXPECT_TRUE(s.dieImageFill);
	EXPECT_FALSE(s.focusRing);
	EXPECT_EQ(s.tumbleFrom, dice::TumbleSide::Right);
	EXPECT_EQ(s.dieEdgeColor, QColor(95, 82, 112, 255));
	EXPECT_EQ(s.shadowColor, QColor(22, 14, 41, 255));
	const QVector3D light = QVector3D(-0.4f, 0.8f, 0.45f).normalized();
	EXPECT_FLOAT_EQ(s.light.x(), light.x());
	EXPECT_FLOAT_EQ(s.light.y(), light.y());
	EXPECT_FLOAT_EQ(s.light.z(), light.z());

	// Points past the count of a row are compared too and must be zero, which is what QPointF()
	// gives.
	const dice::SpotTable flick = {{
		{QPointF(0.5, 0.5), QPointF(), QPointF()},
		{QPointF(0.38, 0.5), QPointF(0.62, 0.5), QPointF()},
		{QPointF(0.28, 0.5), QPointF(0.5, 0.5), QPointF(0.72, 0.5)},
	}};
	const dice::SpotTable tumble = {{
		{QPointF(0.5, 0.5), QPointF(), QPointF()},
		{QPointF(0.35, 0.45), QPointF(0.65, 0.55), QPointF()},
		{QPointF(0.3, 0.4), QPointF(0.55, 0.6), QPointF(0.75, 0.38)},
	}};
	EXPECT_EQ(s.flick.spots, flick);
	EXPECT_EQ(s.spin.spots, flick);
	EXPECT_EQ(s.tumbleSpots, tumble);

	// The built-in default skin carries the same numbers, and no pictures.
	const dice::Skin builtin;
	// A default-constructed Skin does not pass through loadSkin. These checks hold it to the same
	// numbers as a loaded skin without sections; only the name and the pictures differ.
	EXPECT_EQ(builtin.name, u"pop"_s);
	EXPECT_TRUE(builtin.facePicture.isNull());
	EXPECT_TRUE(builtin.matPicture.isNull());
	EXPECT_EQ(builtin.flick.spots, flick);
	EXPECT_EQ(builtin.tumbleSpots, tumble);
	EXPECT_DOUBLE_EQ(builtin.spin.duration, 1.8);
	// Exact comparison works because the file named no light, so both objects still hold the
	// untouched result of defaultLight().
	EXPECT_EQ(builtin.light, s.light);
}

// A row loads a skin with the given JSON and reads one number back through its getter. Booleans
// become 0 or 1 and the side its enum value, so a single table can hold them all.
TEST(DiceSkin, ValuesAreClampedOrFallBack)
{
	using Get = std::function<double(const dice::Skin &)>;
	const Get corner = [](const dice::Skin &s) { return s.dieCorner; };
	const Get bounces = [](const dice::Skin &s) { return s.tumbleBounces; };
	const Get from = [](const dice::Skin &s) { return double(s.tumbleFrom); };
	const Get lightX = [](const dice::Skin &s) { return s.light.x(); };
	const Get lightY = [](const dice::Skin &s) { return s.light.y(); };
	const Get fill = [](const dice::Skin &s) { return s.dieImageFill ? 1 : 0; };
	const Get ring = [](const dice::Skin &s) { return s.focusRing ? 1 : 0; };
	// Taken from the function because normalising gives an uneven number: -0.4 divided by a length
	// of about 1.00125 is roughly -0.3995.
	const double defaultLightX = dice::defaultLight().x();
	// Some rows fold several fields into one number: the spin row expects 8 + 0.5 + 0.25 = 8.75
	// and the tilt row -32 * 32 = -1024. In "#80102030" the first pair is alpha, 0x80 = 128. A
	// shadow_color of 7 is not a colour text, so blue stays at the default 41.
	const struct {
		const char *json;
		Get get;
		double expected;
	} cases[] = {
		{R"~({"die": {"corner": 0.3, "shape": "round"}})~", corner, 0.3},
		{R"~({"die": {"corner": 0, "shape": "round"}})~", corner, 0.18},
		{R"~({"die": {"corner": 0.3, "shape": "square"}})~", corner, 0},
		{R"~({"die": {"corner": 0, "shape": "Round"}})~", corner, 0},
		{R"~({"die": {"corner": 0.9}})~", corner, 0.45},
		{R"~({"die": {"corner": "0.3"}})~", corner, 0.18},
		{R"~({"die": {"light": [0, 0, 0]}})~", lightX, defaultLightX},
		{R"~({"die": {"light": [0, 2, 0]}})~", lightY, 1},
		{R"~({"die": {"light": [0, 2, 0]}})~", lightX, 0},
		{R"~({"die": {"light": [1, 1]}})~", lightX, defaultLightX},
		{R"~({"die": {"image_fill": false}})~", fill, 0},
		{R"~({"die": {"image_fill": 0}})~", fill, 1},
		{R"~({"tumble": {"bounces": 2.9}})~", bounces, 2},
		{R"~({"tumble": {"bounces": 0}})~", bounces, 1},
		{R"~({"tumble": {"bounces": 20}})~", bounces, 8},
		{R"~({"tumble": {"from": "left"}})~", from, 1},
		{R"~({"tumble": {"from": "bottom"}})~", from, 2},
		{R"~({"tumble": {"from": "top"}})~", from, 3},
		{R"~({"tumble": {"from": "Left"}})~", from, 0},
		{R"~({"tumble": {"from": "right"}})~", from, 0},
		{R"~({"focus": {"ring": true}})~", ring, 1},
		{R"~({"focus": {"ring": "true"}})~", ring, 0},
		{R"~({"flick": {"duration": 0.1}})~", [](const dice::Skin &s) { return s.flick.duration; }, 0.4},
		{R"~({"spin": {"duration": 99, "turns": 0, "lift": 1}})~",
		 [](const dice::Skin &s) { return s.spin.duration + s.spinTurns + s.spinLift; }, 8 + 0.5 + 0.25},
		{R"~({"spin": {"tilt": [-40, 40]}})~", [](const dice::Skin &s) { return s.spin.tiltX * s.spin.tiltY; },
		 -32 * 32},
		{R"~({"tumble": {"duration": 0.1, "mat": {"center": [0, 1], "width": 1, "depth": 0}}})~",
		 [](const dice::Skin &s) {
			 // The five inputs all lie outside their limits, three below and two above, so the sum
			 // is 0.6 + 0.08 + 0.92 + 0.95 + 0.12 = 2.67.
			 return s.tumbleDuration + s.tumbleMatCenterX + s.tumbleMatCenterY + s.tumbleMatWidth +
				s.tumbleMatDepth;
		 },
		 0.6 + 0.08 + 0.92 + 0.95 + 0.12},
		{R"~({"focus": {"center": [0, 1], "grow": 3, "duration": 0}})~",
		 [](const dice::Skin &s) { return s.focusCenterX + s.focusCenterY + s.focusGrow + s.focusDuration; },
		 0.02 + 0.98 + 1.6 + 0.05},
		{R"~({"clear": {"duration": 10}})~", [](const dice::Skin &s) { return s.clearDuration; }, 4},
		{R"~({"die": {"edge_color": "#80102030"}})~",
		 [](const dice::Skin &s) { return s.dieEdgeColor.alpha(); }, 128},
		{R"~({"die": {"shadow_color": 7}})~", [](const dice::Skin &s) { return s.shadowColor.blue(); }, 41},
		{R"~({"die": 5, "flick": [], "tumble": "x"})~", corner, 0.18},
	};
	for (const auto &c : cases) {
		const dice::SkinPtr skin = loadWith(c.json);
		// Out-of-range and mistyped values must never refuse the skin, so every row has to load
		// before its number is compared.
		ASSERT_TRUE(skin) << c.json;
		// The tolerance covers the float components of the light and the rounding in the sums.
		EXPECT_NEAR(c.get(*skin), c.expected, 1e-6) << c.json;
	}
}

TEST(DiceSkin, SpotRowsAreReadOneByOne)
{
	const dice::SkinPtr shortRow = loadWith(R"~({"flick": {"spots": {"2": [[0.1, 0.1]]}}})~");
	ASSERT_TRUE(shortRow);
	// Row "2" has one point where two are needed, so even its usable point (0.1, 0.1) is dropped.
	EXPECT_EQ(shortRow->flick.spots[1][0], QPointF(0.38, 0.5));

	const dice::SkinPtr mixed = loadWith(
		R"~({"flick": {"spots": {"2": [[0, 1], [0.4]], "3": 7}}, "tumble": {"spots": {"1": [[0.9, 0.1]]}}})~");
	ASSERT_TRUE(mixed);
	// The row has the right length, so its points are judged singly; [0, 1] is clamped to the
	// limits 0.02 and 0.98.
	EXPECT_EQ(mixed->flick.spots[1][0], QPointF(0.02, 0.98));
	// [0.4] is not a pair and falls back without spoiling its neighbour.
	EXPECT_EQ(mixed->flick.spots[1][1], QPointF(0.62, 0.5));
	// The value 7 for row "3" is not a list, so the whole row keeps its defaults.
	EXPECT_EQ(mixed->flick.spots[2][2], QPointF(0.72, 0.5));
	// flick and spin start from the same defaults but hold separate tables, so spots given for
	// flick must not show up in spin.
	EXPECT_EQ(mixed->spin.spots[1][0], QPointF(0.38, 0.5));
	EXPECT_EQ(mixed->tumbleSpots[0][0], QPointF(0.9, 0.1));
}

// A row spoils one thing in an otherwise complete skin and expects null, in contrast to bad
// numbers, which are clamped or replaced by defaults.
TEST(DiceSkin, MissingPicturesOrWrongVersionRefuseTheSkin)
{
	QJsonObject fivePips = validImages();
	// writeSkin still writes all six pip files, so only the length of the list can refuse this
	// skin.
	fivePips[u"pips"_s] = QJsonArray{u"p1.svg"_s, u"p2.svg"_s, u"p3.svg"_s, u"p4.svg"_s, u"p5.svg"_s};
	QJsonObject pipWithoutSuffix = validImages();
	pipWithoutSuffix[u"pips"_s] =
		QJsonArray{u"p1.svg"_s, u"p2.svg"_s, u"p3.svg"_s, u"p4.svg"_s, u"p5.svg"_s, u"p6"_s};
	QJsonObject noMat = validImages();
	noMat.remove(u"mat"_s);
	QJsonObject jpegFace = validImages();
	jpegFace[u"face"_s] = u"face.jpg"_s;

	// An "images" value of 1 reads as an empty object, so no picture is named at all. The version
	// has to be the number 1; the text "1" is refused like version 2.
	const struct {
		const char *what;
		QJsonObject extra;
	} cases[] = {
		{"five pips", {{u"images"_s, fivePips}}}, {"pip without suffix", {{u"images"_s, pipWithoutSuffix}}},
		{"no mat", {{u"images"_s, noMat}}},       {"jpeg face", {{u"images"_s, jpegFace}}},
		{"no images", {{u"images"_s, 1}}},        {"version 2", {{u"v"_s, 2}}},
		{"version as text", {{u"v"_s, u"1"_s}}},
	};
	for (const auto &c : cases) {
		// A new folder for each row, so nothing written for an earlier row can be loaded.
		QTemporaryDir tmp;
		writeSkin(tmp.path(), u"s"_s, c.extra);
		EXPECT_FALSE(dice::loadSkin(tmp.path(), u"s"_s)) << c.what;
	}
	EXPECT_FALSE(dice::loadSkin(QString(), u"s"_s));
}

TEST(DiceSkin, CornerOption)
{
	const dice::SkinPtr loaded = loadWith(R"~({"die": {"corner": 0.3}})~");
	ASSERT_TRUE(loaded);
	const dice::SkinPtr square = dice::applyCornerOption(loaded, u"square"_s);
	// Compares pointers: a changed corner must come as a new object, and the 0.3 checked below
	// shows that the source was left alone.
	EXPECT_NE(square, loaded);
	EXPECT_DOUBLE_EQ(square->dieCorner, 0);
	EXPECT_DOUBLE_EQ(loaded->dieCorner, 0.3);
	EXPECT_EQ(square->facePicture.size(), loaded->facePicture.size());
	// Equal pointers are expected here, not merely equal values.
	EXPECT_EQ(dice::applyCornerOption(loaded, QString()), loaded);
	EXPECT_DOUBLE_EQ(dice::applyCornerOption(loaded, u"round"_s)->dieCorner, 0.3);
	// Rounding a squared skin gives 0.18 and does not bring back the 0.3 it was made from.
	EXPECT_DOUBLE_EQ(dice::applyCornerOption(square, u"round"_s)->dieCorner, 0.18);
	EXPECT_FALSE(dice::applyCornerOption(nullptr, u"square"_s));
}

// The clear duration marks where a skin came from: 1 is neon, 2 the user's pop, 3 the pop under
// data/skins, and 0.35 the built-in default, which is also named pop and so cannot be told apart
// by name.
TEST(DiceSkin, FindSkinFallsBackToPopAndThenToTheBuiltInDefault)
{
	QTemporaryDir tmp;
	const QString base = tmp.filePath(u"base"_s);
	const QString builtin = base + u"/data/skins"_s;
	const QString user = tmp.filePath(u"user"_s);
	writeSkin(builtin, u"neon"_s, parse(R"~({"clear": {"duration": 1}})~"));
	writeSkin(user, u"pop"_s, parse(R"~({"clear": {"duration": 2}})~"));
	writeSkin(builtin, u"pop"_s, parse(R"~({"clear": {"duration": 3}})~"));
	// A skin with a missing picture is skipped as a whole.
	QJsonObject noFocus = validImages();
	noFocus.remove(u"focus"_s);
	// The picture files all exist, but "images" does not name focus. The search must pass over
	// this folder and end at the user's pop.
	writeSkin(user, u"broken"_s, {{u"images"_s, noFocus}});

	// "gone" shows the order of the two pop folders: 2 with a user folder, 3 without one. With
	// both paths empty there is nowhere to look, so even neon ends at the built-in default.
	const struct {
		QString base, user, requested;
		QString name;
		double clear;
	} cases[] = {
		{base, user, u"neon"_s, u"neon"_s, 1},
		{base, user, u"gone"_s, u"pop"_s, 2},
		{base, user, u"broken"_s, u"pop"_s, 2},
		{base, QString(), u"gone"_s, u"pop"_s, 3},
		{QString(), QString(), u"neon"_s, u"pop"_s, 0.35},
		{tmp.filePath(u"nowhere"_s), QString(), u"pop"_s, u"pop"_s, 0.35},
	};
	for (const auto &c : cases) {
		const dice::SkinPtr skin = dice::findSkin(c.base, c.user, c.requested);
		ASSERT_TRUE(skin) << c.requested.toStdString();
		EXPECT_EQ(skin->name, c.name) << c.requested.toStdString();
		EXPECT_DOUBLE_EQ(skin->clearDuration, c.clear) << c.requested.toStdString();
	}
	const dice::SkinPtr fallback = dice::findSkin(QString(), QString(), u"pop"_s);
	// Null pictures prove that this is the built-in default, as loadSkin refuses a skin with any
	// picture missing.
	EXPECT_TRUE(fallback->facePicture.isNull());
	EXPECT_TRUE(fallback->pipPictures[0].isNull());
}
