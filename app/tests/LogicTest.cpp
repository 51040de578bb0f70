// Pure pieces of the settings program: the checks of a look's item tables and
// design size, the locale keys of failure codes, the command line, the
// self-test command words, the preview placement and the thumbnails.
#include "AppOptions.h"
#include "LookItems.h"
#include "PreviewCanvas.h"
#include "TestChannel.h"
#include "TestSupport.h"
#include "Thumbnail.h"

#include <QCommandLineParser>
#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orb;

namespace {

TEST(CopyLookItems, RefusesBadTablesWhole)
{
	const LookItem good[] = {{"face1", "One"}, {"face_2", "Two"}};
	LookItemList list;
	EXPECT_TRUE(copyLookItems(good, 2, list));
	EXPECT_EQ(list, (LookItemList{{"face1", "One"}, {"face_2", "Two"}}));
	// A null table is valid when it has no items, and the empty result replaces the two items of
	// the call before.
	EXPECT_TRUE(copyLookItems(nullptr, 0, list));
	EXPECT_TRUE(list.isEmpty());

	// Keys that differ only in letter case count as the same key, even with different labels.
	const LookItem caseTwin[] = {{"face1", "One"}, {"FACE1", "One again"}};
	const LookItem emptyLabel[] = {{"face1", ""}};
	const LookItem nullLabel[] = {{"face1", nullptr}};
	const LookItem badKey[] = {{"face 1", "One"}};
	const LookItem nullKey[] = {{nullptr, "One"}};
	// Each row breaks one rule, and the negative count comes with an otherwise valid table, so a
	// failure points at the rule named in the trace.
	const struct {
		const char *name;
		const LookItem *items;
		int32_t count;
	} refused[] = {
		{"keys equal but for letter case", caseTwin, 2},
		{"empty label", emptyLabel, 1},
		{"null label", nullLabel, 1},
		{"key with a blank", badKey, 1},
		{"null key", nullKey, 1},
		{"null table with items", nullptr, 3},
		{"negative count", good, -1},
	};
	for (const auto &c : refused) {
		SCOPED_TRACE(c.name);
		// The stale entry shows that a refusal empties the caller's list and does not leave old or
		// half copied items in it.
		list = {{"stale", "x"}};
		EXPECT_FALSE(copyLookItems(c.items, c.count, list));
		EXPECT_TRUE(list.isEmpty());
	}
}

TEST(DesignSize, LimitsPerSideAndInArea)
{
	// The largest allowed area: 8192 x 2048 is 16777216 pixels. One more row makes 16785408 and is
	// refused, while 8193 x 1 fails on its side alone although its area is tiny.
	EXPECT_TRUE(designSizeAllowed(8192, 2048));
	EXPECT_TRUE(designSizeAllowed(1, 1));
	EXPECT_TRUE(designSizeAllowed(1920, 1080));
	EXPECT_FALSE(designSizeAllowed(8192, 2049));
	EXPECT_FALSE(designSizeAllowed(0, 100));
	EXPECT_FALSE(designSizeAllowed(100, 0));
	EXPECT_FALSE(designSizeAllowed(8193, 1));
	EXPECT_FALSE(designSizeAllowed(-1, 100));
	// INT32_MIN has no positive counterpart, so a check that negated the value would overflow.
	EXPECT_FALSE(designSizeAllowed(100, INT32_MIN));
}

TEST(ErrorKeys, EveryCodeHasItsKey)
{
	// Zero means no error and yields a null pointer, not an empty string. The unknown code 99 gets
	// the same key as 3, so callers have a text for it.
	EXPECT_EQ(manifestErrorName(0), nullptr);
	EXPECT_STREQ(manifestErrorName(1), "ManifestMissing");
	EXPECT_STREQ(manifestErrorName(3), "ManifestRead");
	EXPECT_STREQ(manifestErrorName(7), "ToolPath");
	EXPECT_STREQ(manifestErrorName(14), "LookMissing");
	EXPECT_STREQ(manifestErrorName(99), "ManifestRead");
	EXPECT_EQ(lookErrorKey(0), nullptr);
	EXPECT_STREQ(lookErrorKey(1), "LookOpen");
	EXPECT_STREQ(lookErrorKey(5), "LookCreate");
	EXPECT_STREQ(lookErrorKey(6), "LookOpen");
	EXPECT_EQ(saveErrorKey(0), nullptr);
	EXPECT_STREQ(saveErrorKey(2), "SaveBusy");
	EXPECT_STREQ(saveErrorKey(4), "SaveWrite");
	// A negative code gets a key as well, the same one as 4.
	EXPECT_STREQ(saveErrorKey(-3), "SaveWrite");
}

StartPlan plan(const QStringList &arguments, const QString &defaultParent = QStringLiteral("/home/u/.config"))
{
	// Uses parse where the program uses process, since process would end the test run on a bad
	// option. The program name goes first because the parser skips the first entry.
	QCommandLineParser parser;
	addStartOptions(parser);
	EXPECT_TRUE(parser.parse(QStringList{"orbelin-settings"} + arguments));
	return planStart(parser, defaultParent);
}

TEST(StartPlan, CommandLineAndDefaultFolder)
{
	StartPlan p = plan({});
	EXPECT_TRUE(p.ok);
	EXPECT_FALSE(p.selfTest);
	// The default parent gets obs-studio appended, whereas a folder given with --config-dir takes
	// the place of obs-studio itself.
	EXPECT_EQ(p.productDir, "/home/u/.config/obs-studio/plugin_config/orbelin");

	p = plan({"--config-dir", "/srv/obs", "--selftest", "st"});
	EXPECT_TRUE(p.ok);
	EXPECT_TRUE(p.selfTest);
	EXPECT_EQ(p.selfTestDir, "st");
	EXPECT_EQ(p.productDir, "/srv/obs/plugin_config/orbelin");

	p = plan({"--config-dir", "rel/obs"});
	EXPECT_TRUE(p.ok);
	// A relative folder is resolved against the working directory, because the window needs an
	// absolute productDir. The self-test folder above stays as typed.
	EXPECT_EQ(p.productDir, QDir::current().absoluteFilePath("rel/obs/plugin_config/orbelin"));

	EXPECT_FALSE(plan({}, QString()).ok) << "no default folder";
	// An option given with an empty value is refused and not treated as left out, which would have
	// fallen back to the default folder.
	EXPECT_FALSE(plan({"--config-dir="}).ok);
	EXPECT_FALSE(plan({"--selftest", "st"}).ok) << "selftest needs config-dir";
	EXPECT_FALSE(plan({"--config-dir", "/srv/obs", "--selftest="}).ok);
}

TEST(TestCommands, WordsArgumentsAndSplitting)
{
	// The double blank after the word and the one at the end are dropped, the blank inside the
	// path stays.
	QString text = QStringLiteral("face  /a b/c d.png ");
	EXPECT_EQ(splitFirstWord(text), "face");
	EXPECT_EQ(text, "/a b/c d.png");
	text = QStringLiteral("dump");
	EXPECT_EQ(splitFirstWord(text), "dump");
	EXPECT_TRUE(text.isEmpty());

	// first and rest are compared for browse and option only; in the other rows the empty strings
	// are mere fillers.
	const struct {
		const char *line;
		TestCommandKind kind;
		const char *first;
		const char *rest;
	} cases[] = {
		{"open /x/t.orbtool", TestCommandKind::Open, "", ""},
		{"open", TestCommandKind::Bad, "", ""},
		{"save", TestCommandKind::Save, "", ""},
		{"save now", TestCommandKind::Bad, "", ""},
		{"DUMP", TestCommandKind::Bad, "", ""},
		{"dump", TestCommandKind::Dump, "", ""},
		{"close", TestCommandKind::Close, "", ""},
		{"close-discard", TestCommandKind::CloseDiscard, "", ""},
		{"", TestCommandKind::Bad, "", ""},
		{"browse face /p with blanks/x.png", TestCommandKind::Browse, "face", "/p with blanks/x.png"},
		{"browse face", TestCommandKind::Browse, "face", ""},
		{"option corner", TestCommandKind::Option, "corner", ""},
		{"option corner square", TestCommandKind::Option, "corner", "square"},
		{"clear face", TestCommandKind::Clear, "", ""},
		{"shot /tmp/a.jpg", TestCommandKind::Shot, "", ""},
		{"shot", TestCommandKind::Bad, "", ""},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.line);
		const TestCommand command = parseTestCommand(QString::fromUtf8(c.line));
		EXPECT_EQ(command.kind, c.kind);
		// The word is kept for Bad lines too, since the result line repeats it.
		EXPECT_EQ(command.word, QString::fromUtf8(c.line).section(' ', 0, 0));
		if (c.kind == TestCommandKind::Browse || c.kind == TestCommandKind::Option) {
			EXPECT_EQ(command.first, QString::fromUtf8(c.first));
			EXPECT_EQ(command.rest, QString::fromUtf8(c.rest));
		}
	}
}

TEST(PreviewCanvas, FrameIsFittedAndCentred)
{
	// Width is the tighter side: 300 / 1920 is 0.15625, so 1080 becomes 168.75, cut to 168, and
	// (200 - 168) / 2 leaves 16 above. The 10 x 10 frame is enlarged to the height of 200, with 50
	// left on each side.
	EXPECT_EQ(PreviewCanvas::frameRect(QSize(1920, 1080), QSize(300, 200)), QRect(0, 16, 300, 168));
	EXPECT_EQ(PreviewCanvas::frameRect(QSize(10, 10), QSize(300, 200)), QRect(50, 0, 200, 200));
}

TEST(Thumbnail, ScaledDownNeverUp)
{
	QTemporaryDir temp;
	using settings_test::writeImage;
	ASSERT_TRUE(writeImage(temp.filePath("big.jpg"), 4000, 3000, "JPEG"));
	ASSERT_TRUE(writeImage(temp.filePath("small.png"), 10, 10));
	ASSERT_TRUE(writeImage(temp.filePath("tall.png"), 1, 10000));
	// The contents are a valid PNG, so it is the suffix that gets this file refused.
	ASSERT_TRUE(writeImage(temp.filePath("pic.tiff"), 10, 10, "PNG"));
	ASSERT_TRUE(settings_test::writeFile(temp.filePath("broken.png"), "\x89PNG not really"));
	EXPECT_EQ(loadThumbnail(temp.filePath("big.jpg")).size(), QSize(64, 48));
	EXPECT_EQ(loadThumbnail(temp.filePath("small.png")).size(), QSize(10, 10));
	// Scaling 10000 down to 64 would leave a width of 0.0064 pixels; the picture must keep at
	// least one.
	EXPECT_EQ(loadThumbnail(temp.filePath("tall.png")).size(), QSize(1, 64));
	EXPECT_TRUE(loadThumbnail(temp.filePath("pic.tiff")).isNull());
	EXPECT_TRUE(loadThumbnail(temp.filePath("broken.png")).isNull());
	EXPECT_TRUE(loadThumbnail(temp.filePath("missing.png")).isNull());
	EXPECT_TRUE(loadThumbnail(temp.path()).isNull());
}

} // namespace

// Image plug-ins and widgets need an application object.
int main(int argc, char **argv)
{
	QGuiApplication app(argc, argv);
	::testing::InitGoogleTest(&argc, argv);
	return RUN_ALL_TESTS();
}
