/*
 * Checks how skin descriptions and pictures are read from disk: which names, files and formats are
 * accepted, what size comes back, and which pictures are refused for their decoding or drawing
 * cost before that work is done. Each test writes its own fixtures into a temporary folder with
 * the small writers at the top, or hands text straight to the parsers, then compares the answers
 * with a table of cases. Limits are tested in pairs, one fixture at the edge and one just past it,
 * so a change to a limit or to the way something is counted shows at once. The later tests build
 * bare headers and generated SVG documents to reach sizes and costs that ordinary pictures would
 * not. Qt's image allocation limit is shared by the whole process, so the test that changes it
 * puts it back.
 */
#include "orb/SkinFiles.h"
#include "orb/SkinPictures.h"
#include "orb/test/HeavyPictures.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// The default size is 100 x 50, so the fitted picture is twice as wide as high, 384 x 192 at a
// side of 384. It also carries an XML declaration and a local url(#g) fill, two things the
// allow-list has to let through.
const QByteArray gradientSvg = R"~(<?xml version="1.0"?>
<svg xmlns="http://www.w3.org/2000/svg" width="100" height="50">
<defs><linearGradient id="g"><stop offset="0" stop-color="red"/></linearGradient></defs>
<rect width="100" height="50" fill="url(#g)"/></svg>)~";

// An ASSERT can only stand in a function returning void, and it leaves just this helper: after a
// failure the test is marked failed but its body goes on. The same holds for the picture writers
// below.
void writeFile(const QString &path, const QByteArray &bytes)
{
	// The parent folders are made first because opening a file for writing does not create them;
	// tests rely on this to build whole skin folders with one call.
	QDir().mkpath(QFileInfo(path).absolutePath());
	// The file is closed, and its buffer written out, when f goes out of scope, so a caller may
	// read the path as soon as this returns.
	QFile f(path);
	ASSERT_TRUE(f.open(QIODevice::WriteOnly));
	ASSERT_EQ(f.write(bytes), bytes.size());
}

// The bytes are PNG whatever the path's suffix says, since the format is passed to save. Tests use
// that to put PNG content under a .jpg name.
void writePng(const QString &path, int w, int h)
{
	QDir().mkpath(QFileInfo(path).absolutePath());
	QImage image(w, h, QImage::Format_ARGB32);
	image.fill(Qt::red);
	ASSERT_TRUE(image.save(path, "PNG"));
}

// A skin.json of exactly size bytes holding {"v": v, "pad": "..."}.
QByteArray paddedSkinJson(qint64 size, const QByteArray &v = "1")
{
	const QByteArray head = "{\"v\":" + v + ",\"pad\":\"";
	const QByteArray tail = "\"}";
	// The padding takes up what head and tail leave. With v as 1 the head is 14 bytes and the tail
	// 2, so a size of 100 gets 84 fill characters. The size must be at least head and tail
	// together.
	return head + QByteArray(size - head.size() - tail.size(), 'x') + tail;
}

// A plain JPEG of w x h, sequential or progressive.
void writeJpeg(const QString &path, int w, int h, bool progressive)
{
	// One flat colour all over, so a pixel read back after decoding and scaling can be compared
	// with the colour that went in, wherever it lies.
	QImage image(w, h, QImage::Format_RGB32);
	image.fill(QColor(220, 20, 180));
	QImageWriter writer(path, "jpeg");
	writer.setProgressiveScanWrite(progressive);
	ASSERT_TRUE(writer.write(image)) << writer.errorString().toStdString();
}

} // namespace

// The length limit is inclusive: 100 characters pass and 101 fail. Dots and blanks are refused
// only at the ends, so a..b passes while .. does not, and the wide blank U+3000 counts as a blank
// too. Path separators, colons and control characters fail anywhere.
TEST(SkinFiles, IsSafeName)
{
	const struct {
		QString name;
		bool safe;
	} cases[] = {
		{u"pop"_s, true},           {u"my skin"_s, true}, {u"a.b"_s, true},
		{u"a..b"_s, true},          {u"色見本"_s, true},  {u"Skin_2-b"_s, true},
		{QString(100, u'a'), true}, {QString(), false},   {QString(101, u'a'), false},
		{u".pop"_s, false},         {u"pop."_s, false},   {u".."_s, false},
		{u" pop"_s, false},         {u"pop "_s, false},   {u"a/b"_s, false},
		{u"a\\b"_s, false},         {u"a:b"_s, false},    {u"a\tb"_s, false},
		{u"a\u3000"_s, false},
	};
	for (const auto &c : cases) {
		EXPECT_EQ(orb::isSafeName(c.name), c.safe) << c.name.toStdString();
	}
}

TEST(SkinFiles, ReadClampedAndPoint)
{
	// JSON has no literal for infinity, so the value is built directly. It must give the default
	// 0.3 and not the upper end 1, which is what clamping alone would make of it.
	const QJsonValue inf(std::numeric_limits<double>::infinity());
	// A string that looks like a number is not converted: the answer is the default 0.3, not 0.5.
	// Only real numbers are clamped, so -5 becomes 0 and 7 becomes 1.
	EXPECT_EQ(orb::readClamped(QJsonValue(u"0.5"_s), 0.3, 0, 1), 0.3);
	EXPECT_EQ(orb::readClamped(QJsonValue(-5), 0.3, 0, 1), 0.0);
	EXPECT_EQ(orb::readClamped(QJsonValue(7), 0.3, 0, 1), 1.0);
	EXPECT_EQ(orb::readClamped(QJsonValue(0.7), 0.3, 0, 1), 0.7);
	EXPECT_EQ(orb::readClamped(QJsonValue(), 0.3, 0, 1), 0.3);
	EXPECT_EQ(orb::readClamped(inf, 0.3, 0, 1), 0.3);

	const QPointF def(0.25, 0.75);
	// Anything but an array of exactly two elements gives the whole default point. With two
	// elements each coordinate is judged alone: in the case of a string and 2, x falls back to
	// 0.25 while y is clamped to 1.
	EXPECT_EQ(orb::readPoint(QJsonArray{0.5}, def, 0, 1), def);
	EXPECT_EQ(orb::readPoint(QJsonArray{0.1, 0.2, 0.3}, def, 0, 1), def);
	EXPECT_EQ(orb::readPoint(QJsonValue(0.5), def, 0, 1), def);
	EXPECT_EQ(orb::readPoint(QJsonArray{u"a"_s, 2}, def, 0, 1), QPointF(0.25, 1.0));
	EXPECT_EQ(orb::readPoint(QJsonArray{0.1, -3}, def, 0, 1), QPointF(0.1, 0.0));
}

TEST(SkinFiles, ReadColor)
{
	const QColor def(1, 2, 3);
	// Eight digits are read with alpha first: 80 is the alpha, 128, and FF0000 the colour. Reading
	// them with alpha last would give red 128 and alpha 0.
	const QColor halfRed = orb::readColor(QJsonValue(u"#80FF0000"_s), def);
	EXPECT_EQ(halfRed.red(), 255);
	EXPECT_EQ(halfRed.green(), 0);
	EXPECT_EQ(halfRed.alpha(), 128);
	EXPECT_EQ(orb::readColor(QJsonValue(u"red"_s), def), QColor(255, 0, 0));
	EXPECT_EQ(orb::readColor(QJsonValue(u"steelblue"_s), def), QColor(70, 130, 180));
	// Each of three digits is doubled, so a becomes aa. Two digits are no colour form at all and
	// give the default, as a number or an unknown name does.
	EXPECT_EQ(orb::readColor(QJsonValue(u"#abc"_s), def), QColor(0xaa, 0xbb, 0xcc));
	EXPECT_EQ(orb::readColor(QJsonValue(u"transparent"_s), def).alpha(), 0);
	EXPECT_EQ(orb::readColor(QJsonValue(u"#12"_s), def), def);
	EXPECT_EQ(orb::readColor(QJsonValue(5), def), def);
	EXPECT_EQ(orb::readColor(QJsonValue(u"no such colour"_s), def), def);
}

TEST(SkinFiles, IsSafeSvg)
{
	// The xlink prefix is declared on the root, so the xlink:href cases are judged by where they
	// point and do not fail as an undeclared prefix.
	const QByteArray open =
		R"~(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink">)~";
	const QByteArray close = "</svg>";
	// A url() reference passes only as the entire value, in lower case and pointing at a local
	// #name, with blanks around it allowed. Elements and attributes have to be on the allow-list
	// and are matched by case, which is why Rect fails where rect passes.
	const struct {
		const char *body;
		bool safe;
	} cases[] = {
		{R"~(<defs><linearGradient id="g"/></defs><rect fill="url(#g)"/>)~", true},
		{R"~(<rect fill="  url(#g)  "/>)~", true},
		{R"~(<rect fill="URL(#g)"/>)~", false},
		{R"~(<rect fill="url(#g) url(#h)"/>)~", false},
		{R"~(<rect fill="red url(#g)"/>)~", false},
		{R"~(<rect fill="url(data:image/png;base64,AAAA)"/>)~", false},
		{R"~(<rect fill="url(other.svg#g)"/>)~", false},
		{R"~(<path xlink:href="#p" d="M0 0"/>)~", true},
		{R"~(<path xlink:href="other.svg#p"/>)~", false},
		{R"~(<path href="http://example.com/x"/>)~", false},
		{R"~(<path href=""/>)~", false},
		{R"~(<g><circle r="2"/><ellipse/><line/><polyline/><polygon/><radialGradient><stop/></radialGradient></g>)~",
		 true},
		{R"~(<image href="#x"/>)~", false},
		{R"~(<text>hi</text>)~", false},
		{R"~(<script>x</script>)~", false},
		{R"~(<use href="#p"/>)~", false},
		{R"~(<rect style="fill:red"/>)~", false},
		{R"~(<rect class="a"/>)~", false},
		{R"~(<rect filter="x"/>)~", false},
		{R"~(<rect mask="x"/>)~", false},
		{R"~(<Rect/>)~", false},
		{R"~(<!-- a comment --><rect/>)~", true},
		{R"~(<rect>&ent;</rect>)~", false},
		{R"~(<rect>)~", false},
	};
	for (const auto &c : cases) {
		EXPECT_EQ(orb::isSafeSvg(open + c.body + close), c.safe) << c.body;
	}
	// This document begins with an XML declaration and is accepted, so the refusals of other
	// processing instructions below, before the root or after it, are not a refusal of everything
	// written with a question mark.
	EXPECT_TRUE(orb::isSafeSvg(gradientSvg));
	EXPECT_FALSE(orb::isSafeSvg("<!DOCTYPE svg [<!ENTITY e \"x\">]>" + open + close));
	EXPECT_FALSE(orb::isSafeSvg("<?xml-stylesheet href=\"a.css\"?>" + open + close));
	EXPECT_FALSE(orb::isSafeSvg(open + close + "<?pi x?>"));
	EXPECT_FALSE(orb::isSafeSvg("not xml"));
	// The root is opened and never closed: the check has to read to the end of the document, as
	// everything up to there is allowed.
	EXPECT_FALSE(orb::isSafeSvg(open));
}

TEST(SkinFiles, LoadSkinImageNamesAndSizes)
{
	QTemporaryDir tmp;
	ASSERT_TRUE(tmp.isValid());
	const QString folder = tmp.filePath(u"skin"_s);
	writePng(folder + u"/Face.PNG"_s, 100, 100);
	writePng(folder + u"/wide.png"_s, 4000, 1000);
	// This file and the one in the sub folder exist, so their null pictures in the table do not
	// come from a missing file.
	writePng(folder + u"/face.jpg"_s, 10, 10);
	writePng(folder + u"/sub/face.png"_s, 10, 10);
	writeFile(folder + u"/shape.svg"_s, gradientSvg);
	// No width, height or view box, and a rectangle without a size, so the default size is empty.
	// Fitting an empty size gives the full square, hence 384 x 384 in the table.
	writeFile(folder + u"/zero.svg"_s, R"~(<svg xmlns="http://www.w3.org/2000/svg"><rect/></svg>)~");
	writeFile(folder + u"/bad.svg"_s, R"~(<svg xmlns="http://www.w3.org/2000/svg"><text>x</text></svg>)~");

	// PNG pictures are only scaled down and SVG ones are fitted either way: the 100 x 100 PNG
	// keeps its size, 4000 x 1000 becomes 384 x 96, and the 100 x 50 drawing grows to 384 x 192.
	const struct {
		const char *name;
		QSize size; // invalid: null picture
	} cases[] = {
		{"Face.PNG", QSize(100, 100)}, {"wide.png", QSize(384, 96)}, {"shape.svg", QSize(384, 192)},
		{"zero.svg", QSize(384, 384)}, {"bad.svg", QSize()},         {"face.jpg", QSize()},
		{"sub/face.png", QSize()},     {"missing.png", QSize()},     {".hidden.png", QSize()},
	};
	for (const auto &c : cases) {
		const QImage image = orb::loadSkinImage(folder, QJsonValue(QString::fromUtf8(c.name)), 384);
		if (c.size.isValid()) {
			EXPECT_EQ(image.size(), c.size) << c.name;
			EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied) << c.name;
		} else {
			EXPECT_TRUE(image.isNull()) << c.name;
		}
	}
	EXPECT_TRUE(orb::loadSkinImage(folder, QJsonValue(5), 384).isNull());

	// The reel's rules: an empty default size is refused.
	EXPECT_TRUE(orb::loadSkinImage(folder, QJsonValue(u"zero.svg"_s), 384, {true, true}).isNull());
	// The same rules still draw a picture that has a size, so the refusal before this is due to
	// the empty size and not to the rules themselves.
	EXPECT_EQ(orb::loadSkinImage(folder, QJsonValue(u"shape.svg"_s), 384, {true, true}).size(), QSize(384, 192));
}

TEST(SkinFiles, SvgOverTheSizeLimitIsRefused)
{
	QTemporaryDir tmp;
	const QString folder = tmp.path();
	const QByteArray head = R"~(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><!--)~";
	const QByteArray tail = "--></svg>";
	// The filling sits inside an XML comment, which the text walk skips in one go and which draws
	// nothing. The byte count is therefore the one thing that differs between the two files, and
	// they lie one byte apart.
	const auto sized = [&](qint64 size) { return head + QByteArray(size - head.size() - tail.size(), 'x') + tail; };
	writeFile(folder + u"/at.svg"_s, sized(orb::svgMaxBytes));
	writeFile(folder + u"/over.svg"_s, sized(orb::svgMaxBytes + 1));
	EXPECT_EQ(orb::loadSkinImage(folder, QJsonValue(u"at.svg"_s), 20).size(), QSize(20, 20));
	EXPECT_TRUE(orb::loadSkinImage(folder, QJsonValue(u"over.svg"_s), 20).isNull());
}

TEST(SkinFiles, RasterLoaderRefusesSvgContentWhateverTheName)
{
	QTemporaryDir tmp;
	const QString disguised = tmp.filePath(u"face.png"_s);
	const QString plain = tmp.filePath(u"face.svg"_s);
	writeFile(disguised, gradientSvg);
	writeFile(plain, gradientSvg);
	// Without the check the image reader would decode this through an SVG
	// image plug-in (the stand-in one, where the real one is not installed).
	QCoreApplication::addLibraryPath(QStringLiteral(ORB_FAKE_PLUGIN_DIR));
	// This and the next check prove that Qt would decode the disguised file if it were simply
	// handed over. Without them the null pictures below could just mean that no SVG plug-in was
	// found.
	ASSERT_TRUE(QImageReader::supportedImageFormats().contains("svg"));
	ASSERT_FALSE(QImage(disguised).isNull());
	EXPECT_TRUE(orb::loadRasterImage(disguised, 512).isNull());
	EXPECT_TRUE(orb::loadRasterImage(plain, 512).isNull());
	// Through a skin, a .png name does not let SVG past the allow-list either.
	EXPECT_TRUE(orb::loadSkinImage(tmp.path(), QJsonValue(u"face.png"_s), 512).isNull());
}

TEST(SkinFiles, RasterLoaderScalesDownOnly)
{
	QTemporaryDir tmp;
	writePng(tmp.filePath(u"big.png"_s), 3000, 6000);
	writePng(tmp.filePath(u"small.png"_s), 30, 20);
	const QImage big = orb::loadRasterImage(tmp.filePath(u"big.png"_s), 512);
	// The longer side is fitted: 6000 becomes 512 and 3000 becomes 256. The 30 x 20 picture is
	// below the limit and keeps its size.
	EXPECT_EQ(big.size(), QSize(256, 512));
	EXPECT_EQ(big.format(), QImage::Format_ARGB32_Premultiplied);
	EXPECT_EQ(big.pixel(10, 10), qRgb(255, 0, 0));
	EXPECT_EQ(orb::loadRasterImage(tmp.filePath(u"small.png"_s), 512).size(), QSize(30, 20));
	// Scaled to 100 wide, a height of 2 would come to 0.04 pixels. A side must not vanish, so the
	// result is 100 x 1 and not an empty picture.
	writePng(tmp.filePath(u"thin.png"_s), 5000, 2);
	EXPECT_EQ(orb::loadRasterImage(tmp.filePath(u"thin.png"_s), 100).size(), QSize(100, 1));
	EXPECT_TRUE(orb::loadRasterImage(QString(), 512).isNull());
	EXPECT_TRUE(orb::loadRasterImage(tmp.filePath(u"none.png"_s), 512).isNull());
	writeFile(tmp.filePath(u"junk.png"_s), "not a picture");
	EXPECT_TRUE(orb::loadRasterImage(tmp.filePath(u"junk.png"_s), 512).isNull());
}

TEST(SkinFiles, PicturesTooLargeToDecodeWholeAreRefused)
{
	QTemporaryDir tmp;
	const QString atLimit = tmp.filePath(u"8k.png"_s);
	const QString overLimit = tmp.filePath(u"over.png"_s);
	// 7680 x 4320 is 33,177,600 pixels; the second file has a single row more. The pair pins the
	// edge of the limit exactly.
	writeFile(atLimit, orb::test::hugePng(7680, 4320));
	writeFile(overLimit, orb::test::hugePng(7680, 4321));
	const QImage image = orb::loadRasterImage(atLimit, 2048);
	EXPECT_EQ(image.size(), QSize(2048, 1152));
	EXPECT_EQ(image.pixel(100, 100), qRgb(255, 255, 255));
	EXPECT_TRUE(orb::loadRasterImage(overLimit, 2048).isNull());
	// Within its limit a stored size is no reason to refuse.
	writeFile(tmp.filePath(u"tall.png"_s), orb::test::hugePng(10, 20000));
	// 20000 rows are far more than the 4320 of the largest file above, but at 10 pixels wide they
	// make only 200,000 pixels: the limit is on the whole picture and not on a side.
	EXPECT_EQ(orb::loadRasterImage(tmp.filePath(u"tall.png"_s), 20000).size(), QSize(10, 20000));
}

TEST(SkinFiles, SpecialFilesAreNeverOpened)
{
	QTemporaryDir tmp;
	const QString skins = tmp.filePath(u"skins"_s);
	const QString folder = skins + u"/fifo"_s;
	QDir().mkpath(folder);
	// The names are exactly those the loaders look for, so only a check of the file's type made
	// before opening can refuse them. A loader that opened one would hang this test instead of
	// failing it.
	ASSERT_EQ(mkfifo(QFile::encodeName(folder + u"/skin.json"_s).constData(), 0600), 0);
	ASSERT_EQ(mkfifo(QFile::encodeName(folder + u"/face.png"_s).constData(), 0600), 0);
	// Opening a FIFO without a writer would block; these must come back at once.
	EXPECT_FALSE(orb::readSkinDescription(skins, u"fifo"_s).has_value());
	EXPECT_TRUE(orb::loadSkinImage(folder, QJsonValue(u"face.png"_s), 384).isNull());
	EXPECT_TRUE(orb::loadRasterImage(folder + u"/face.png"_s, 384).isNull());
	// A device that never ends: reading it whole would not come back either. A folder is no
	// regular file, as the next check shows.
	EXPECT_TRUE(orb::loadRasterImage(u"/dev/zero"_s, 384).isNull());
	EXPECT_FALSE(orb::isRegularFile(folder));
}

TEST(SkinFiles, LinksLeavingTheSkinFolderAreRefused)
{
	QTemporaryDir tmp;
	const QString skins = tmp.filePath(u"skins"_s);
	writeFile(tmp.filePath(u"outside/skin.json"_s), R"~({"v": 1})~");
	writePng(tmp.filePath(u"outside/face.png"_s), 10, 10);
	// The file itself is of no use; writing it creates the folder out, which has to exist before
	// links can be put into it.
	writeFile(skins + u"/out/x"_s, "");
	ASSERT_TRUE(QFile::link(tmp.filePath(u"outside/skin.json"_s), skins + u"/out/skin.json"_s));
	ASSERT_TRUE(QFile::link(tmp.filePath(u"outside/face.png"_s), skins + u"/out/face.png"_s));
	EXPECT_FALSE(orb::readSkinDescription(skins, u"out"_s).has_value());
	EXPECT_TRUE(orb::loadSkinImage(skins + u"/out"_s, QJsonValue(u"face.png"_s), 384).isNull());

	// Links that stay inside the folder are fine, and so is a skin folder that
	// is itself a link into some other place.
	writeFile(skins + u"/in/real.json"_s, R"~({"v": 1})~");
	writePng(skins + u"/in/real.png"_s, 10, 10);
	// The link's target is relative, so it is resolved against the folder the link lies in and
	// stays inside the skin.
	ASSERT_TRUE(QFile::link(u"real.json"_s, skins + u"/in/skin.json"_s));
	ASSERT_TRUE(QFile::link(u"real.png"_s, skins + u"/in/face.png"_s));
	EXPECT_TRUE(orb::readSkinDescription(skins, u"in"_s).has_value());
	EXPECT_EQ(orb::loadSkinImage(skins + u"/in"_s, QJsonValue(u"face.png"_s), 384).size(), QSize(10, 10));
	// Here the folder is the link and the files in it are real. Containment has to be judged
	// against the resolved skin folder; judged against the path as given, these files would seem
	// to lie outside.
	ASSERT_TRUE(QFile::link(tmp.filePath(u"outside"_s), skins + u"/linked"_s));
	EXPECT_TRUE(orb::readSkinDescription(skins, u"linked"_s).has_value());
	EXPECT_EQ(orb::loadSkinImage(skins + u"/linked"_s, QJsonValue(u"face.png"_s), 384).size(), QSize(10, 10));
}

TEST(SkinFiles, SkinDescriptionFrame)
{
	QTemporaryDir tmp;
	const QString skins = tmp.path();
	// The version has to be a number equal to 1: 1.0 passes, while 1.5 and the string 1 do not.
	// Unknown keys are no reason to refuse, and the root has to be an object.
	const struct {
		const char *name;
		QByteArray text;
		bool read;
	} cases[] = {
		{"at-limit", paddedSkinJson(orb::skinJsonMaxBytes), true},
		{"over-limit", paddedSkinJson(orb::skinJsonMaxBytes + 1), false},
		{"v2", R"~({"v": 2})~", false},
		{"v-string", R"~({"v": "1"})~", false},
		{"v-fraction", R"~({"v": 1.5})~", false},
		{"no-v", R"~({})~", false},
		{"array", R"~([1])~", false},
		{"broken", R"~({"v": 1)~", false},
		{"v1", R"~({"v": 1.0, "x": 2})~", true},
	};
	for (const auto &c : cases) {
		writeFile(skins + u'/' + QString::fromUtf8(c.name) + u"/skin.json"_s, c.text);
		EXPECT_EQ(orb::readSkinDescription(skins, QString::fromUtf8(c.name)).has_value(), c.read) << c.name;
	}
	// A key the reader does not check itself is still handed on to the caller.
	EXPECT_EQ(orb::readSkinDescription(skins, u"v1"_s)->value(u"x"_s).toInt(), 2);
	EXPECT_FALSE(orb::readSkinDescription(skins, u"missing"_s).has_value());
	EXPECT_FALSE(orb::readSkinDescription(QString(), u"v1"_s).has_value());
	// A valid description is put where the two following names lead: v1/sub names it directly, and
	// .. from inside v1/sub leads back to v1, which has one as well. Both must be refused for the
	// name alone.
	writeFile(tmp.filePath(u"v1/sub/skin.json"_s), R"~({"v": 1})~");
	EXPECT_FALSE(orb::readSkinDescription(skins, u"v1/sub"_s).has_value());
	EXPECT_FALSE(orb::readSkinDescription(skins + u"/v1/sub"_s, u".."_s).has_value());
}

TEST(SkinFiles, SkinSearchOrder)
{
	using Order = QList<std::pair<QString, QString>>;
	const QString user = u"/u"_s;
	const QString builtin = u"/b/data/skins"_s;
	// The requested name is tried in the user's folder and then in the built-in one, and after
	// that the fallback pop in the same order. An empty base or user folder drops its entries, and
	// asking for pop itself does not list it twice.
	const struct {
		QString base, user, requested;
		Order order;
	} cases[] = {
		{u"/b"_s,
		 user,
		 u"neon"_s,
		 {{user, u"neon"_s}, {builtin, u"neon"_s}, {user, u"pop"_s}, {builtin, u"pop"_s}}},
		{u"/b"_s, user, u"pop"_s, {{user, u"pop"_s}, {builtin, u"pop"_s}}},
		{u"/b"_s, QString(), u"neon"_s, {{builtin, u"neon"_s}, {builtin, u"pop"_s}}},
		{QString(), user, u"neon"_s, {{user, u"neon"_s}, {user, u"pop"_s}}},
		{QString(), QString(), u"neon"_s, {}},
		// Compared exactly, so a name differing in case is tried as well.
		{QString(), user, u"Pop"_s, {{user, u"Pop"_s}, {user, u"pop"_s}}},
	};
	for (const auto &c : cases) {
		EXPECT_EQ(orb::skinSearchOrder(c.base, c.user, c.requested, u"pop"_s), c.order)
			<< c.requested.toStdString();
	}
}

TEST(SkinFiles, FindSkinStopsAtTheFirstSkinFound)
{
	QTemporaryDir tmp;
	const QString base = tmp.filePath(u"base"_s);
	const QString user = tmp.filePath(u"user"_s);
	writeFile(base + u"/data/skins/neon/skin.json"_s, R"~({"v": 1})~");
	writeFile(user + u"/pop/skin.json"_s, R"~({"v": 1})~");

	QStringList tried;
	// The reader notes each call before it looks, so the size of tried counts the failed attempts
	// too. What it returns names the folder and the skin, which shows which of the places won.
	const auto reader = [&](const QString &dir, const QString &name) -> std::shared_ptr<QString> {
		tried << QDir(dir).relativeFilePath(tmp.path()) + u'|' + name;
		if (!orb::readSkinDescription(dir, name)) {
			return nullptr;
		}
		return std::make_shared<QString>(QFileInfo(dir).fileName() + u'/' + name);
	};
	const auto makeDefault = [] { return std::make_shared<QString>(u"default"_s); };

	// The user's folder has no neon, so the built-in one answers on the second attempt; the
	// fallback is never asked for.
	EXPECT_EQ(*orb::findSkin(base, user, u"neon"_s, u"pop"_s, reader, makeDefault), u"skins/neon"_s);
	EXPECT_EQ(tried.size(), 2);
	tried.clear();
	// Both places fail for gone, then the user's pop is found: three attempts, and the built-in
	// pop is not reached.
	EXPECT_EQ(*orb::findSkin(base, user, u"gone"_s, u"pop"_s, reader, makeDefault), u"user/pop"_s);
	EXPECT_EQ(tried.size(), 3);
	tried.clear();
	// Requested name and fallback are the same and there is no user folder, so one attempt
	// remains. It fails, since the base only has neon, and the default is made.
	EXPECT_EQ(*orb::findSkin(base, QString(), u"pop"_s, u"pop"_s, reader, makeDefault), u"default"_s);
	EXPECT_EQ(tried.size(), 1);
	tried.clear();
	EXPECT_EQ(*orb::findSkin(base, tmp.filePath(u"none"_s), u"pop"_s, u"pop"_s, reader, makeDefault), u"default"_s);
	EXPECT_EQ(tried.size(), 2);
	tried.clear();
	// With neither folder there is nothing to search: the default has to come without the reader
	// being called at all.
	EXPECT_EQ(*orb::findSkin(QString(), QString(), u"neon"_s, u"pop"_s, reader, makeDefault), u"default"_s);
	EXPECT_TRUE(tried.isEmpty());
}

TEST(SkinFiles, PictureAcceptanceAndReasons)
{
	QTemporaryDir tmp;
	const auto at = [&](const char *name) { return tmp.filePath(QString::fromUtf8(name)); };
	writePng(at("small.png"), 40, 30);
	writeFile(at("8k.png"), orb::test::hugePng(7680, 4320));
	writeFile(at("over.png"), orb::test::hugePng(7680, 4321));
	// The division cuts 16588.8 down to 16588, which gives 33,176,000 pixels, just within the
	// limit of 33,177,600. One column more gives 33,178,000 and is over. At 512 the height, 61.7,
	// is cut down to 61.
	writeFile(at("wide.png"), orb::test::hugePng(33177600 / 2000, 2000));
	writeFile(at("wider.png"), orb::test::hugePng(33177600 / 2000 + 1, 2000));
	// 48 million pixels, more than a PNG may have. The same size is written sequential and
	// progressive, so the two rows differ only in how the decoder has to work.
	writeJpeg(at("phone.jpg"), 8000, 6000, false);
	writeJpeg(at("phone-progressive.jpg"), 8000, 6000, true);
	writeJpeg(at("8k-progressive.jpg"), 7680, 4320, true);
	writeJpeg(at("small-progressive.jpg"), 800, 600, true);
	writeFile(at("drawing.png"), gradientSvg);
	writeFile(at("junk.png"), "not a picture");
	ASSERT_EQ(mkfifo(QFile::encodeName(at("fifo.png")).constData(), 0600), 0);
	QDir().mkpath(at("folder.png"));

	using F = orb::PictureFault;
	const struct {
		const char *name;
		F fault;
		QSize size; // at 512
	} cases[] = {
		{"small.png", F::None, QSize(40, 30)},
		{"8k.png", F::None, QSize(512, 288)},
		{"over.png", F::TooLarge, {}},
		{"wide.png", F::None, QSize(512, 61)},
		{"wider.png", F::TooLarge, {}},
		// Read straight at the reduced size, whatever the stored size.
		{"phone.jpg", F::None, QSize(512, 384)},
		// A progressive JPEG holds the whole picture while it decodes.
		{"phone-progressive.jpg", F::TooLarge, {}},
		{"8k-progressive.jpg", F::None, QSize(512, 288)},
		{"small-progressive.jpg", F::None, QSize(512, 384)},
		{"drawing.png", F::Svg, {}},
		{"junk.png", F::Unreadable, {}},
		{"fifo.png", F::Unreadable, {}},
		{"folder.png", F::Unreadable, {}},
		{"missing.png", F::Unreadable, {}},
	};
	for (const auto &c : cases) {
		// The answer is the same at every slot size, the settings program's
		// thumbnails included.
		for (int side : {512, 64, 2048}) {
			const orb::RasterPicture picture = orb::readRasterPicture(at(c.name), side);
			EXPECT_EQ(picture.fault, c.fault) << c.name << " at " << side;
			// A picture comes back exactly when there is no fault, so a caller may go by either of
			// the two.
			EXPECT_EQ(picture.image.isNull(), c.fault != F::None) << c.name << " at " << side;
			// The table holds the sizes for 512 only; at the other sides just the fault and the
			// presence of a picture are compared.
			if (side == 512 && c.size.isValid()) {
				EXPECT_EQ(picture.image.size(), c.size) << c.name;
			}
		}
	}
	EXPECT_EQ(orb::readRasterPicture(at("phone.jpg"), 512).image.pixelColor(100, 100), QColor(220, 20, 180));
}

TEST(SkinFiles, ByteBoundStaysBelowQtsAllocationLimit)
{
	// If Qt's own limit were the lower one, Qt would refuse pictures that the plan had accepted.
	EXPECT_LE(orb::rasterMaxBytes, qint64(QImageReader::allocationLimit()) * 1024 * 1024);
	EXPECT_EQ(orb::rasterByteBound(), orb::rasterMaxBytes);

	// 4000 x 4000 at one bit: 16 million pixels, 80 MB once the scaler has
	// its 32-bit copy.
	QTemporaryDir tmp;
	writeFile(tmp.filePath(u"big.png"_s), orb::test::hugePng(4000, 4000));
	// The limit is static in Qt and applies to every later decode in the process, so it is kept
	// here and restored below. The checks in between are EXPECTs, which go on after a failure, so
	// the restoring line is reached.
	const int saved = QImageReader::allocationLimit();
	QImageReader::setAllocationLimit(64);
	// The lower of the two limits counts: 64 MiB is 67,108,864 bytes, less than the 80 million the
	// picture needs, so it is refused.
	EXPECT_EQ(orb::rasterByteBound(), 64 * 1024 * 1024);
	EXPECT_EQ(orb::readRasterPicture(tmp.filePath(u"big.png"_s), 512).fault, orb::PictureFault::TooLarge);
	// Zero means no limit to Qt. Taken as a number it would make the bound 0 and refuse every
	// picture, so the bound has to go back to the loader's own.
	QImageReader::setAllocationLimit(0);
	EXPECT_EQ(orb::rasterByteBound(), orb::rasterMaxBytes);
	QImageReader::setAllocationLimit(saved);
	EXPECT_EQ(orb::readRasterPicture(tmp.filePath(u"big.png"_s), 512).fault, orb::PictureFault::None);
}

TEST(SkinFiles, SvgTooCostlyToDrawIsRefusedBeforeDrawing)
{
	QTemporaryDir tmp;
	const struct {
		const char *name;
		QByteArray svg;
		int side;
	} heavy[] = {
		{"path-2000.svg", orb::test::heavyPathSvg(20 * 1024), 2048},
		{"path-2000-small.svg", orb::test::heavyPathSvg(20 * 1024), 384},
		{"path-2mib.svg", orb::test::heavyPathSvg(2000000), 2048},
		{"circles.svg", orb::test::translucentCirclesSvg(40000), 384},
	};
	qint64 loading = 0;
	for (const auto &h : heavy) {
		// The size and the allow-list are checked first, so that the cost alone is left as the
		// reason for refusing these documents.
		ASSERT_LE(h.svg.size(), orb::svgMaxBytes);
		ASSERT_TRUE(orb::isSafeSvg(h.svg)) << h.name;
		writeFile(tmp.filePath(QString::fromUtf8(h.name)), h.svg);
		EXPECT_GT(orb::svgDrawCost(h.svg, h.side), orb::svgMaxDrawCost) << h.name;
		EXPECT_FALSE(orb::isAffordableSvg(h.svg, h.side)) << h.name;
		// Only the loader is timed; making the documents and the count done just above stay out of
		// the sum.
		QElapsedTimer clock;
		clock.start();
		EXPECT_TRUE(orb::loadSkinImage(tmp.path(), QJsonValue(QString::fromUtf8(h.name)), h.side).isNull())
			<< h.name;
		loading += clock.elapsed();
	}
	// Drawing any of them takes seconds; the loader's count stops at the
	// budget. A bound this loose only catches a loader that draws them.
	EXPECT_LT(loading, 2000);

	// A hand-drawn picture passes at the sizes of a face, a card and a mat,
	// and is drawn.
	const QByteArray drawn = orb::test::handDrawnSvg();
	writeFile(tmp.filePath(u"drawn.svg"_s), drawn);
	for (int side : {384, 1024, 1536}) {
		// The loader must draw what the count accepts, so both are asked at each side.
		EXPECT_LT(orb::svgDrawCost(drawn, side), orb::svgMaxDrawCost) << side;
		EXPECT_EQ(orb::loadSkinImage(tmp.path(), QJsonValue(u"drawn.svg"_s), side).size(), QSize(side, side));
	}
}

TEST(SkinFiles, SvgDrawCostFollowsWhatIsDrawn)
{
	const auto cost = [](const QByteArray &body, int side = 384) {
		return orb::svgDrawCost(orb::test::svgDocument(body), side);
	};
	const QByteArray circle = R"~(<circle cx="50" cy="50" r="40"/>)~";
	// Larger pictures, translucency, layers and strokes all cost more.
	EXPECT_GT(cost(circle, 2048), cost(circle, 384));
	EXPECT_GT(cost(R"~(<circle cx="50" cy="50" r="40" fill-opacity="0.5"/>)~"), cost(circle));
	// The group holds a single shape, so the text walk counts no layer for it. The extra cost
	// comes from its opacity, which makes the count take every pixel as blended.
	EXPECT_GT(cost("<g opacity=\"0.5\">" + circle + "</g>"), cost("<g>" + circle + "</g>"));
	EXPECT_GT(cost(R"~(<circle cx="50" cy="50" r="40" stroke="red" stroke-dasharray="0.1"/>)~"),
		  cost(R"~(<circle cx="50" cy="50" r="40" stroke="red"/>)~"));
	// A transform that enlarges a shape enlarges its cost; shapes in defs
	// are not drawn.
	EXPECT_GT(cost(R"~(<circle cx="5" cy="5" r="4" transform="scale(10)"/>)~"),
		  cost(R"~(<circle cx="5" cy="5" r="4"/>)~"));
	EXPECT_LT(cost("<defs>" + circle + "</defs>"), cost(circle));
	// Edges crossing the same rows cost far more than the same edges apart.
	const QByteArray star = R"~(<path d="M50 0 L79 90 L2 35 L98 35 L21 90 Z"/>)~";
	// The same five corners as the star, joined in order around the outside. The star's sides run
	// across the figure and cross each other, so more edges meet on a row.
	const QByteArray pentagon = R"~(<path d="M50 0 L98 35 L79 90 L21 90 L2 35 Z"/>)~";
	EXPECT_GT(cost(star), cost(pentagon));
	// Transforms beyond any number leave nothing on the canvas; broken path
	// data counts up to where it breaks.
	EXPECT_LT(cost(R"~(<g transform="scale(1e300)"><path transform="scale(1e300)" d="M0 0 L1 1 L0 1 Z"/></g>)~"),
		  orb::svgMaxDrawCost);
	EXPECT_TRUE(orb::isAffordableSvg(orb::test::svgDocument(R"~(<path d="M0 0 L1 x Q"/>)~"), 384));
	// Arcs count as far as they reach, with flags written without blanks.
	EXPECT_GT(cost(R"~(<path d="M10 50a40 40 0 1160 0z"/>)~"), cost(R"~(<path d="M10 50a40 40 0 0060 0z"/>)~"));
}

namespace {

// Low byte first: 7680 is 0x1E00 and becomes 00 1E.
QByteArray le16(int v)
{
	return QByteArray(1, char(v & 0xff)) + char((v >> 8) & 0xff);
}

// The low half comes first. Masking also handles negative values: -4320 becomes 20 EF FF FF, its
// two's complement, which the BMP row with a negative height relies on.
QByteArray le32(qint64 v)
{
	return le16(int(v & 0xffff)) + le16(int((v >> 16) & 0xffff));
}

// The first bytes of a GIF up to its first frame's descriptor; restoring
// frames (disposal 3) make Qt keep a second picture.
QByteArray gifHeader(int w, int h, bool restores)
{
	QByteArray b = "GIF89a" + le16(w) + le16(h) + QByteArray(3, 0);
	if (restores) {
		// The length is given because the bytes contain zeros; built from the literal alone, the
		// array would end at the first of them.
		b += QByteArray("\x21\xf9\x04\x0c\x00\x00\x00\x00", 8);
	}
	return b + '\x2c' + le16(0) + le16(0) + le16(w) + le16(h) + QByteArray("\x00\x02\x02\x44\x01\x00\x3b", 7);
}

QByteArray bmpHeader(int w, int h, int bits)
{
	// A header of 54 bytes and no pixels at all. A negative height is the BMP way of saying that
	// the rows run from top to bottom, and must be counted as its absolute value.
	return "BM" + le32(0) + le32(0) + le32(54) + le32(40) + le32(w) + le32(h) + le16(1) + le16(bits) +
	       QByteArray(24, 0);
}

QByteArray webpHeader(int w, int h, bool animated)
{
	QByteArray b = "RIFF" + le32(100) + "WEBPVP8X" + le32(10);
	b += char(animated ? 0x02 : 0);
	b += QByteArray(3, 0);
	// WebP stores each side less one in three bytes, low byte first: 7680 is written as 7679, or
	// FF 1D 00.
	const auto le24 = [](int v) { return le16(v & 0xffff) + char((v >> 16) & 0xff); };
	return b + le24(w - 1) + le24(h - 1) + QByteArray(16, 0);
}

// The signature and header of a PNG and nothing after them.
QByteArray pngHeaderOnly(quint32 w, quint32 h, int depth, int colour)
{
	using orb::test::detail::be32;
	// The sides are written high byte first here, unlike in the formats above. As no picture data
	// follows, an answer about such a file can only come from its header.
	const QByteArray header = be32(w) + be32(h) + char(depth) + char(colour) + QByteArray(3, 0);
	return QByteArray("\x89PNG\r\n\x1a\n", 8) + orb::test::detail::pngChunk("IHDR", header);
}

// A picture with every colour and alpha varying, so scaling shows in every bit.
QImage patterned(int w, int h, QImage::Format format)
{
	QImage image(w, h, QImage::Format_ARGB32);
	for (int y = 0; y < h; ++y) {
		for (int x = 0; x < w; ++x) {
			// Each channel wraps at 256 and has its own slope, so neighbouring pixels differ: x 1,
			// y 2 gives red 7, green 10, blue 2 and alpha 7. A swapped channel or a shifted row
			// cannot go unnoticed as it could with one flat colour.
			image.setPixel(x, y, qRgba((x * 7) & 255, (y * 5) & 255, (x * y) & 255, (x + 3 * y) & 255));
		}
	}
	return image.convertToFormat(format);
}

} // namespace

TEST(SkinFiles, RasterPlansJudgeTheBytesTheDecoderAllocates)
{
	QTemporaryDir tmp;
	using F = orb::PictureFault;
	// Several rows at the limit reach one figure by different ways: 5760 x 3600 x 8, 3840 x 4320 x
	// 10 and 7680 x 3600 x 6 are all 165,888,000 bytes. The bytes held for a pixel decide, not the
	// pixel count. The GIF, BMP and WebP rows are bare headers and still get a plan, so planning
	// must not need the picture data.
	const struct {
		const char *name;
		QByteArray bytes;
		const char *format;
		F fault;
		qint64 bytesCounted; // 0: not checked
	} cases[] = {
		// 16-bit pictures decode to 64-bit pixels.
		{"rgba16-at.png", orb::test::zeroPng(5760, 3600, 16, 6), "png", F::None, qint64(5760) * 3600 * 8},
		{"rgba16-over.png", orb::test::zeroPng(5760, 3601, 16, 6), "png", F::TooLarge, 0},
		{"grey16-at.png", orb::test::zeroPng(3840, 4320, 16, 0), "png", F::None, qint64(3840) * 4320 * 10},
		{"grey16-over.png", orb::test::zeroPng(3840, 4321, 16, 0), "png", F::TooLarge, 0},
		{"rgb8-8k.png", orb::test::zeroPng(7680, 4320, 8, 2), "png", F::None, qint64(7680) * 4320 * 4},
		{"palette-8k.png", orb::test::zeroPng(7680, 4320, 8, 3), "png", F::None, orb::rasterMaxBytes},
		{"rgb8-over.png", orb::test::zeroPng(7680, 4321, 8, 2), "png", F::TooLarge, 0},
		{"mng.png", orb::test::zeroMng(64, 64, 8, 6), "png", F::Unreadable, 0},
		// The largest size a PNG header may declare, its header alone.
		{"declared-largest.png", pngHeaderOnly(0x7fffffff, 0x7fffffff, 16, 6), "png", F::TooLarge, 0},
		// Read at 1/8 at most: 8188 x 8188 for this one.
		{"tiny-65500.jpg", orb::test::tinyJpeg(65500, 65500), "jpeg", F::TooLarge, 0},
		{"tiny-at.jpg", orb::test::tinyJpeg(61440, 28800), "jpeg", F::None, qint64(7680) * 3600 * 6},
		{"tiny-over.jpg", orb::test::tinyJpeg(61440, 28808), "jpeg", F::TooLarge, 0},
		{"colour-at.jpg", orb::test::tinyJpeg(30720, 23040, 3), "jpeg", F::None, qint64(3840) * 2880 * 4},
		{"colour-over.jpg", orb::test::tinyJpeg(30720, 23048, 3), "jpeg", F::TooLarge, 0},
		{"still-8k.gif", gifHeader(7680, 4320, false), "gif", F::None, qint64(7680) * 4320 * 4},
		{"restoring-8k.gif", gifHeader(7680, 4320, true), "gif", F::TooLarge, 0},
		{"restoring-at.gif", gifHeader(5760, 3600, true), "gif", F::None, qint64(5760) * 3600 * 8},
		{"8bit-8k.bmp", bmpHeader(7680, 4320, 8), "bmp", F::None, orb::rasterMaxBytes},
		{"24bit-8k.bmp", bmpHeader(7680, -4320, 24), "bmp", F::None, qint64(7680) * 4320 * 4},
		{"24bit-over.bmp", bmpHeader(7680, 4321, 24), "bmp", F::TooLarge, 0},
		{"declared-largest.bmp", bmpHeader(0x7fffffff, 0x7fffffff, 8), "bmp", F::TooLarge, 0},
		{"still-8k.webp", webpHeader(7680, 4320, false), "webp", F::None, qint64(7680) * 4320 * 4},
		{"animated-8k.webp", webpHeader(7680, 4320, true), "webp", F::TooLarge, 0},
		{"animated-at.webp", webpHeader(5760, 3600, true), "webp", F::None, qint64(5760) * 3600 * 8},
		{"png-as.gif", orb::test::zeroPng(8, 8, 8, 6), "gif", F::Unreadable, 0},
	};
	for (const auto &c : cases) {
		const QString path = tmp.filePath(QString::fromUtf8(c.name));
		writeFile(path, c.bytes);
		// The count has to be the same for every side asked for, as it measures what the decoder
		// holds and not the picture that is returned.
		for (int side : {64, 512, 2048}) {
			const orb::RasterPlan plan = orb::planRasterPicture(path, c.format, side);
			EXPECT_EQ(plan.fault, c.fault) << c.name << " at " << side;
			if (c.bytesCounted > 0) {
				EXPECT_EQ(plan.bytes, c.bytesCounted) << c.name << " at " << side;
			}
		}
	}
	// The reader must come to the same verdict as the plan; the picture at the edge is decoded in
	// full and arrives as 512 x 320 in the usual 32-bit format.
	EXPECT_EQ(orb::readRasterPicture(tmp.filePath(u"tiny-65500.jpg"_s), 512).fault, F::TooLarge);
	EXPECT_EQ(orb::readRasterPicture(tmp.filePath(u"rgba16-over.png"_s), 512).fault, F::TooLarge);
	const QImage at = orb::readRasterPicture(tmp.filePath(u"rgba16-at.png"_s), 512).image;
	EXPECT_EQ(at.size(), QSize(512, 320));
	EXPECT_EQ(at.format(), QImage::Format_ARGB32_Premultiplied);
}

TEST(SkinFiles, PicturesAreDecodedOnlyInTheFormatOfTheirName)
{
	QTemporaryDir tmp;
	const auto at = [&](const char *name) { return tmp.filePath(QString::fromUtf8(name)); };
	// Encoded once in memory, so that identical bytes can be stored under several names and only
	// the name can make a difference.
	QByteArray png;
	{
		QBuffer buffer(&png);
		buffer.open(QIODevice::WriteOnly);
		ASSERT_TRUE(patterned(40, 30, QImage::Format_ARGB32).save(&buffer, "PNG"));
	}
	writeFile(at("mng.png"), orb::test::zeroMng(64, 64, 8, 6));
	writeFile(at("mng.mng"), orb::test::zeroMng(64, 64, 8, 6));
	writeFile(at("png.jpg"), png);
	writeFile(at("png.gif"), png);
	writeFile(at("Upper.PNG"), png);
	writeJpeg(at("jpeg.png"), 40, 30, false);
	writeJpeg(at("jpeg.JPEG"), 40, 30, false);
	// The smallest GIF there is: one transparent pixel.
	writeFile(at("one.gif"),
		  QByteArray("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00\x21\xf9\x04\x01"
			     "\x00\x00\x00\x00\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b",
			     43));
	ASSERT_TRUE(patterned(40, 30, QImage::Format_RGB32).save(at("pic.bmp"), "BMP"));
	ASSERT_TRUE(patterned(40, 30, QImage::Format_ARGB32).save(at("pic.webp"), "WEBP"));
	ASSERT_TRUE(patterned(40, 30, QImage::Format_ARGB32).save(at("pic.tiff"), "TIFF"));
	// The fixture is a real MNG: read by its content, Qt decodes it.
	{
		QImageReader byContent(at("mng.mng"));
		byContent.setDecideFormatFromContent(true);
		EXPECT_EQ(byContent.format(), "mng");
		EXPECT_FALSE(byContent.read().isNull());
	}

	using F = orb::PictureFault;
	// The suffix chooses the decoder, in upper or lower case, and content of another format is
	// then unreadable. The TIFF file is a proper picture and fails all the same, because its
	// format is not one the loader accepts.
	const struct {
		const char *name;
		F fault;
	} cases[] = {
		{"mng.png", F::Unreadable}, {"mng.mng", F::Unreadable},  {"png.jpg", F::Unreadable},
		{"png.gif", F::Unreadable}, {"jpeg.png", F::Unreadable}, {"Upper.PNG", F::None},
		{"jpeg.JPEG", F::None},     {"one.gif", F::None},        {"pic.bmp", F::None},
		{"pic.webp", F::None},      {"pic.tiff", F::Unreadable},
	};
	for (const auto &c : cases) {
		EXPECT_EQ(orb::readRasterPicture(at(c.name), 512).fault, c.fault) << c.name;
	}
	// A skin's .png is PNG only.
	EXPECT_TRUE(orb::loadSkinImage(tmp.path(), QJsonValue(u"mng.png"_s), 384).isNull());
	EXPECT_TRUE(orb::loadSkinImage(tmp.path(), QJsonValue(u"jpeg.png"_s), 384).isNull());
	EXPECT_EQ(orb::loadSkinImage(tmp.path(), QJsonValue(u"Upper.PNG"_s), 384).size(), QSize(40, 30));
}

TEST(SkinFiles, ScalingWithoutTheScalersCopyKeepsItsPixels)
{
	QTemporaryDir tmp;
	const QImage::Format formats[] = {
		QImage::Format_ARGB32,      QImage::Format_RGB32,  QImage::Format_Indexed8, QImage::Format_Grayscale8,
		QImage::Format_Grayscale16, QImage::Format_RGBA64, QImage::Format_RGBX64,   QImage::Format_Mono,
	};
	for (QImage::Format format : formats) {
		// The format's number goes into the name, so each format gets a file of its own.
		const QString path = tmp.filePath(u"p%1.png"_s.arg(int(format)));
		ASSERT_TRUE(patterned(900, 700, format).save(path, "PNG")) << format;
		// The reader's own scaling, as the looks had it.
		QImageReader reader(path);
		// The expected size is written out: 700 x 256 / 900 is 199.1, cut down to 199. The loader
		// has to arrive at the same height, or the check of the sizes stops the test before the
		// pixels are compared.
		reader.setScaledSize(QSize(256, 199));
		const QImage expected = reader.read().convertToFormat(QImage::Format_ARGB32_Premultiplied);
		const QImage image = orb::loadRasterImage(path, 256);
		ASSERT_EQ(image.size(), expected.size()) << format;
		// The comparison is exact and not within a tolerance, so a different order of converting
		// and scaling would show.
		EXPECT_EQ(image, expected) << format;
	}
}

TEST(SkinFiles, SkinPicturesStayWithinOneBudget)
{
	QTemporaryDir tmp;
	const QString folder = tmp.path();
	QList<orb::SkinPictureRequest> many;
	QList<orb::SkinPictureRequest> same;
	for (int i = 0; i < 9; ++i) {
		// 32 MiB each as decoded, so two of them pass the skin's budget.
		const QString name = u"p%1.png"_s.arg(i);
		writeFile(tmp.filePath(name), orb::test::zeroPng(4096, 2048 + i, 8, 6));
		// Each picture is fine alone, so the refusal of the set below can only come from the sum.
		EXPECT_EQ(orb::planRasterPicture(tmp.filePath(name), "png", 384).fault, orb::PictureFault::None);
		many.append({QJsonValue(name), 384});
		same.append({QJsonValue(u"p0.png"_s), 384});
	}
	using SF = orb::SkinPicturesFault;
	EXPECT_EQ(orb::skinPicturesCost(folder, many).fault, SF::OverBudget);
	EXPECT_EQ(orb::loadSkinPictures(folder, many).fault, SF::OverBudget);
	// A skin over budget gives no pictures at all, not the ones that would still have fitted.
	EXPECT_TRUE(orb::loadSkinPictures(folder, many).images.isEmpty());
	EXPECT_EQ(orb::skinPicturesCost(folder, many.mid(0, 1)).fault, SF::None);
	EXPECT_EQ(orb::skinPicturesCost(folder, many.mid(0, 2)).fault, SF::OverBudget);

	// One picture named nine times is read once.
	EXPECT_EQ(orb::skinPicturesCost(folder, same).rasterBytes, qint64(4096) * 2048 * 4);
	const orb::SkinPictures loaded = orb::loadSkinPictures(folder, same);
	ASSERT_EQ(loaded.fault, SF::None);
	ASSERT_EQ(loaded.images.size(), 9);
	EXPECT_EQ(loaded.images.at(8).size(), QSize(384, 192));

	// The skin's SVG pictures share one drawing budget too.
	// The most circles that cost at most 0.6 of one picture's budget.
	int low = 1;
	// The earlier test shows that 40000 circles cost more than a whole budget, so the upper end is
	// surely too many.
	int high = 40000;
	// Halving keeps low within the 0.6 and high above it until they are neighbours, so low ends as
	// the largest count that fits. This needs a cost that grows with the number of circles. The
	// range takes about 16 counts.
	while (low + 1 < high) {
		const int mid = (low + high) / 2;
		const bool within =
			orb::svgDrawCost(orb::test::translucentCirclesSvg(mid), 384) <= orb::svgMaxDrawCost * 0.6;
		(within ? low : high) = mid;
	}
	const QByteArray heavy = orb::test::translucentCirclesSvg(low);
	// More than half of one picture's budget is more than a quarter of the skin's, so four such
	// pictures must go over. The check after this makes sure that one alone is still allowed.
	EXPECT_GT(orb::svgDrawCost(heavy, 384), orb::svgMaxDrawCost * 0.5);
	ASSERT_LE(orb::svgDrawCost(heavy, 384), orb::svgMaxDrawCost);
	for (const char *name : {"a.svg", "b.svg", "c.svg", "d.svg"}) {
		writeFile(tmp.filePath(QString::fromUtf8(name)), heavy);
	}
	const orb::SkinPictureRequest svgs[] = {{QJsonValue(u"a.svg"_s), 384},
						{QJsonValue(u"b.svg"_s), 384},
						{QJsonValue(u"c.svg"_s), 384},
						{QJsonValue(u"d.svg"_s), 384}};
	EXPECT_EQ(orb::skinPicturesCost(folder, {svgs[0]}).fault, SF::None);
	// The four files have the same bytes under different names and are counted four times: only
	// requests for the same name share one reading.
	EXPECT_EQ(orb::loadSkinPictures(folder, {svgs[0], svgs[1], svgs[2], svgs[3]}).fault, SF::OverBudget);
	// PNG and SVG pictures share it: one SVG at 0.6 of its budget (0.3 of
	// the skin's) beside PNGs of 0.7 of theirs is just over.
	const orb::SkinPicturesCost oneSvg = orb::skinPicturesCost(folder, {svgs[0]});
	ASSERT_LT(oneSvg.share(), 0.31);
	// The result is a number of rows: the share left beside the SVG, in bytes, divided by 4 bytes
	// a pixel and 4096 pixels a row, rounded up. That height is just over the budget, and two rows
	// fewer are within it.
	const qint64 pixels = qint64(std::ceil((1 - oneSvg.share()) * orb::skinMaxRasterBytes / 4 / 4096));
	writeFile(tmp.filePath(u"over.png"_s), orb::test::zeroPng(4096, quint32(pixels), 8, 6));
	writeFile(tmp.filePath(u"edge.png"_s), orb::test::zeroPng(4096, quint32(pixels - 2), 8, 6));
	EXPECT_EQ(orb::skinPicturesCost(folder, {svgs[0], {QJsonValue(u"edge.png"_s), 384}}).fault, SF::None);
	EXPECT_EQ(orb::skinPicturesCost(folder, {svgs[0], {QJsonValue(u"over.png"_s), 384}}).fault, SF::OverBudget);

	// A picture refused alone, or not there, refuses the skin with its reason.
	writeFile(tmp.filePath(u"mng.png"_s), orb::test::zeroMng(64, 64, 8, 6));
	writeFile(tmp.filePath(u"small.png"_s), orb::test::zeroPng(64, 64, 8, 6));
	const orb::SkinPictureRequest small{QJsonValue(u"small.png"_s), 384};
	// The good picture comes first, so a fault found later still refuses the whole skin.
	EXPECT_EQ(orb::loadSkinPictures(folder, {small, {QJsonValue(u"mng.png"_s), 384}}).fault, SF::Refused);
	EXPECT_EQ(orb::loadSkinPictures(folder, {small, {QJsonValue(u"small.jpg"_s), 384}}).fault, SF::Missing);
	EXPECT_EQ(orb::loadSkinPictures(folder, {small, {QJsonValue(u"gone.png"_s), 384}}).fault, SF::Missing);
	EXPECT_EQ(orb::loadSkinPictures(folder, {small, small}).fault, SF::None);
}

TEST(SkinFiles, SvgTextBoundsAtEachLimitsEdge)
{
	using namespace orb::test;
	// Two digits short of the limit, so that the ending decides: 50 fills the run exactly and 500
	// is one over. A dot belongs to the run, so .50 is over as well. An e ends the run, so the
	// exponent needs three more digits to go over, and a blank lets two long numbers stand side by
	// side.
	const QByteArray digits(orb::svgMaxNumberLength - 2, '0');
	const auto number = [](const QByteArray &n) {
		return svgDocument(R"~(<circle cx=")~" + n + R"~(" cy="5" r="4"/>)~");
	};
	// Digits count only inside attribute values; comments and text between tags are passed over.
	// The malformed rows each stop the walk at a different place: a value without a quote, an
	// attribute without a blank before it, an element left open, an end tag with nothing open, a
	// comment without an end, and no element at all.
	const struct {
		const char *name;
		QByteArray svg;
		bool bounded;
	} cases[] = {
		// The root is an element and holds three attributes of its own.
		{"elements at the limit", manyElementsSvg(orb::svgMaxElements - 1), true},
		{"elements over", manyElementsSvg(orb::svgMaxElements), false},
		{"attributes at the limit", manyAttributesSvg(orb::svgMaxAttributesPerElement - 2), true},
		{"attributes over", manyAttributesSvg(orb::svgMaxAttributesPerElement - 1), false},
		// The root and the square count as levels too.
		{"depth at the limit", nestedGroupsSvg(orb::svgMaxDepth - 2), true},
		{"depth over", nestedGroupsSvg(orb::svgMaxDepth - 1), false},
		{"numbers at the limit", manyNumbersSvg(orb::svgMaxNumbers), true},
		{"numbers over", manyNumbersSvg(orb::svgMaxNumbers + 1), false},
		{"number at the limit", number(digits + "50"), true},
		{"number over", number(digits + "500"), false},
		{"fraction over", number(digits + ".50"), false},
		{"exponent over", number("1e" + digits + "000"), false},
		{"digits in a comment", svgDocument("<!--" + digits + digits + "-->"), true},
		{"digits in text", svgDocument("<g>" + digits + digits + "</g>"), true},
		{"digits apart", number(digits + "5 " + digits + "5"), true},
		{"declaration, CDATA and instruction",
		 "<?xml version=\"1.0\"?>" + svgDocument("<![CDATA[<g a=b>]]><?x y?><g a='1' b = \"2\">&amp;></g>"),
		 true},
		{"hand drawn", handDrawnSvg(), true},
		{"unquoted value", svgDocument("<rect width=10/>"), false},
		{"no space between attributes", svgDocument(R"~(<rect width="1"height="1"/>)~"), false},
		{"unclosed element", "<svg xmlns=\"http://www.w3.org/2000/svg\"><g>", false},
		{"stray end tag", "</g>", false},
		{"unclosed comment", svgDocument("<!--"), false},
		{"nothing", "", false},
	};
	for (const auto &c : cases) {
		EXPECT_EQ(orb::isBoundedSvgText(c.svg), c.bounded) << c.name;
	}

	// A document beyond a bound is refused before any XML reader sees it.
	QTemporaryDir tmp;
	writeFile(tmp.filePath(u"at.svg"_s), manyAttributesSvg(orb::svgMaxAttributesPerElement - 2));
	writeFile(tmp.filePath(u"over.svg"_s), manyAttributesSvg(orb::svgMaxAttributesPerElement - 1));
	writeFile(tmp.filePath(u"far-over.svg"_s), manyAttributesSvg(150000));
	EXPECT_EQ(orb::loadSkinImage(tmp.path(), QJsonValue(u"at.svg"_s), 64).size(), QSize(64, 64));
	EXPECT_TRUE(orb::loadSkinImage(tmp.path(), QJsonValue(u"over.svg"_s), 64).isNull());
	// The clock covers just the document with 150000 attributes, not the two loads before it.
	QElapsedTimer clock;
	clock.start();
	EXPECT_TRUE(orb::loadSkinImage(tmp.path(), QJsonValue(u"far-over.svg"_s), 64).isNull());
	// Qt's XML reader takes seconds on it; a bound this loose only catches
	// a loader that hands it over.
	EXPECT_LT(clock.elapsed(), 1000);
}

TEST(SkinFiles, SvgCostIsWhatQtDrawsHoweverItIsWritten)
{
	using namespace orb::test;
	const auto cost = [](const QByteArray &svg, int side = 384) { return orb::svgDrawCost(svg, side); };
	// A long way of writing a number hides none of the legs after it.
	EXPECT_DOUBLE_EQ(cost(longNumberPathSvg(orb::svgMaxNumberLength, 1000)), cost(longNumberPathSvg(2, 1000)));
	// Both spellings are far over budget, and equal in cost. One digit more and the text walk
	// refuses the document, which makes the cost infinite.
	EXPECT_GT(cost(longNumberPathSvg(orb::svgMaxNumberLength, 1000)), orb::svgMaxDrawCost);
	EXPECT_FALSE(std::isfinite(cost(longNumberPathSvg(orb::svgMaxNumberLength + 1, 1000))));
	// A transform, a view box or a default costs what the same drawing
	// written out does.
	const QByteArray big = svgDocument(R"~(<path stroke="#000" stroke-width="10" d="M0 0L100 100L0 100Z"/>)~");
	// The scale of 10 enlarges the legs from 10 to 100 and the default stroke width from 1 to 10,
	// which is the drawing written out above. The view box below reaches the same through 10 units
	// spread over 100. The 1 percent leaves room for rounding in the count.
	EXPECT_NEAR(cost(svgDocument(R"~(<g transform="scale(10)"><path stroke="#000" d="M0 0L10 10L0 10Z"/></g>)~")),
		    cost(big), cost(big) * 0.01);
	const QByteArray boxed =
		R"~(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100" viewBox="0 0 10 10">)~"
		R"~(<path stroke="#000" d="M0 0L10 10L0 10Z"/></svg>)~";
	EXPECT_NEAR(cost(boxed), cost(big), cost(big) * 0.01);
	EXPECT_DOUBLE_EQ(cost(svgDocument(R"~(<path fill="#000" d="M0 0L100 100L0 100Z"/>)~")),
			 cost(svgDocument(R"~(<path d="M0 0L100 100L0 100Z"/>)~")));

	// The pen counts: its width, its dashes and its caps.
	EXPECT_GT(cost(roundDashesSvg("1", "20")), cost(roundDashesSvg("1", "2")));
	// Dashes a tenth as long are about ten times as many; a factor of 5 leaves room for the part
	// of the cost that does not depend on them.
	EXPECT_GT(cost(roundDashesSvg("0.1")), 5 * cost(roundDashesSvg("1")));
	EXPECT_GT(cost(roundDashesSvg("1"), 2048), cost(roundDashesSvg("1"), 384));
	QByteArray flat = roundDashesSvg("1");
	flat.replace("round", "butt");
	EXPECT_GT(cost(roundDashesSvg("1")), cost(flat));
	EXPECT_GT(cost(roundDashesSvg("0.01")), orb::svgMaxDrawCost);
	EXPECT_GT(cost(roundDashesSvg("0.001", "1")), orb::svgMaxDrawCost);
	// The same line without its dashes stays within the budget, so it is the dashes that put the
	// document over it above.
	QByteArray solid = roundDashesSvg("0.01");
	solid.replace(R"~( stroke-dasharray="0.01")~", "");
	EXPECT_LT(cost(solid), orb::svgMaxDrawCost);

	// Translucent groups are drawn into layers: each costs, what is drawn
	// into them is counted as well, and too many nested at once are refused.
	EXPECT_GT(cost(nestedLayersSvg(3, 100), 1024), cost(nestedLayersSvg(1, 100), 1024));
	// The small rectangle gives the group a second painting child; with the path alone the text
	// walk would count no layer for it.
	QByteArray layeredPath = heavyPathSvg(20 * 1024);
	layeredPath.replace("<path", R"~(<g opacity="0.5"><rect width="1" height="1"/><path)~");
	layeredPath.replace("/></svg>", "/></g></svg>");
	// A document the allow-list refuses costs infinity, and the comparison below would then pass
	// without saying anything.
	ASSERT_TRUE(orb::isSafeSvg(layeredPath));
	EXPECT_GE(cost(layeredPath), cost(heavyPathSvg(20 * 1024)));
	// If a drawing fills the 1024 x 1024 canvas, a layer may be 2048 x 2048 pixels, or 16 MiB.
	// Eight nested at once reach the 128 MiB allowed, and 60 are far beyond it, so the cost is
	// infinite.
	EXPECT_FALSE(std::isfinite(cost(nestedLayersSvg(60, 100), 1024)));

	// A declared size beyond any number is what Qt makes of it: empty, so the
	// picture is drawn at the largest side (or refused where an empty size
	// is), never an overflow.
	QTemporaryDir tmp;
	for (bool viewBox : {false, true}) {
		const QByteArray huge = hugeDeclaredSizeSvg(viewBox);
		EXPECT_LT(cost(huge), orb::svgMaxDrawCost);
		writeFile(tmp.filePath(u"huge.svg"_s), huge);
		EXPECT_EQ(orb::loadSkinImage(tmp.path(), QJsonValue(u"huge.svg"_s), 384).size(), QSize(384, 384));
		EXPECT_TRUE(orb::loadSkinImage(tmp.path(), QJsonValue(u"huge.svg"_s), 384, {true, true}).isNull());
	}

	// The loader reports the cost it judged the picture by.
	writeFile(tmp.filePath(u"drawn.svg"_s), handDrawnSvg());
	const orb::SvgPicture picture = orb::readSvgPicture(tmp.filePath(u"drawn.svg"_s), 1024);
	EXPECT_FALSE(picture.image.isNull());
	// The loader and the separate count must agree, or a picture could be judged by one figure and
	// reported with another.
	EXPECT_DOUBLE_EQ(picture.cost, cost(handDrawnSvg(), 1024));
	writeFile(tmp.filePath(u"dashes.svg"_s), roundDashesSvg("0.01"));
	const orb::SvgPicture refused = orb::readSvgPicture(tmp.filePath(u"dashes.svg"_s), 384);
	EXPECT_TRUE(refused.image.isNull());
	// A refused picture still reports its cost, so a caller can tell by how much it was over.
	EXPECT_GT(refused.cost, orb::svgMaxDrawCost);
}
