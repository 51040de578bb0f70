// Reading a look folder made of real files in a temporary folder.
#include "orb/LookFolder.h"
#include "orb/test/Files.h"
#include "orb/test/HostileFiles.h"
#include "orb/test/UnreadableFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

namespace {

const QString digits = QStringLiteral("0123456789ab");

using orb::test::writeFile;

// Passes on the result of the write, so a caller's ASSERT_TRUE can end the test before it loads a
// file that was not stored.
bool writeLookJson(const QDir &dir, const QJsonObject &object)
{
	return writeFile(dir.filePath(QStringLiteral("look.json")), QJsonDocument(object).toJson());
}

// GoogleTest builds a new fixture object for each test, so no test sees another's files. The
// temporary folder is removed when the object is destroyed.
class LookFolderTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		// A fatal failure in SetUp keeps the test body from running, so the tests can rely on both
		// folders being there.
		ASSERT_TRUE(temp.isValid());
		look = QDir(temp.filePath(QStringLiteral("look")));
		ASSERT_TRUE(look.mkpath(QStringLiteral("images")));
	}

	// Stores a picture file under images/ and returns its look.json value.
	QString storePicture(const QString &name)
	{
		// EXPECT and not ASSERT, because ASSERT returns without a value and this method returns a
		// QString. After a failed write the name is still returned, and the test goes on, marked
		// as failed.
		EXPECT_TRUE(writeFile(look.filePath(QStringLiteral("images/") + name), "picture"));
		return QStringLiteral("images/") + name;
	}

	// Adds the version and skips look.json altogether, so only the image rules are under test. The
	// pictures must already be stored, since an entry whose file is missing is dropped.
	QMap<QString, QString> imagesFor(const QJsonObject &images)
	{
		return orb::readLookImages(look, QJsonObject{{"v", 1}, {"images", images}});
	}

	QTemporaryDir temp;
	// Only a path: until SetUp assigns it, a default QDir means the current directory.
	QDir look;
};

} // namespace

TEST(LookId, Rule)
{
	EXPECT_TRUE(orb::isValidLookId(QStringLiteral("corner")));
	EXPECT_TRUE(orb::isValidLookId(QStringLiteral("A_b-9")));
	// The longest id allowed: 64 characters pass and 65 fail.
	EXPECT_TRUE(orb::isValidLookId(QString(64, QLatin1Char('x'))));
	EXPECT_FALSE(orb::isValidLookId(QString(65, QLatin1Char('x'))));
	EXPECT_FALSE(orb::isValidLookId(QString()));
	EXPECT_FALSE(orb::isValidLookId(QStringLiteral("a b")));
	// A pattern that ends in $ can match before a final newline, so this guards against an id with
	// a line break at its end.
	EXPECT_FALSE(orb::isValidLookId(QStringLiteral("corner\n")));
	// The two bytes decode to one accented letter. It counts as a letter in Unicode, yet ids take
	// ASCII letters only.
	EXPECT_FALSE(orb::isValidLookId(QString::fromUtf8("\xc3\xa9")));
	EXPECT_FALSE(orb::isValidLookId(QStringLiteral("a.b")));
}

TEST(ImageSuffix, AllowedInAnyCase)
{
	for (const char *s : {"png", "PNG", "jpg", "Jpeg", "webp", "gif", "bmp"}) {
		EXPECT_TRUE(orb::isAllowedImageSuffix(QString::fromLatin1(s))) << s;
	}
	// The suffix must match as a whole: neither a trailing space nor the first part of an allowed
	// suffix is enough.
	for (const char *s : {"tiff", "svg", "", "png ", "pn"}) {
		EXPECT_FALSE(orb::isAllowedImageSuffix(QString::fromLatin1(s))) << s;
	}
}

TEST_F(LookFolderTest, VersionDecidesWhetherTheFileCounts)
{
	struct Case {
		const char *name;
		QByteArray content;
		bool counts;
	};
	// JSON has a single number type, so 1.0 equals 1 and counts. The string "1" and true are
	// refused and not converted.
	const Case cases[] = {
		{"v 1", R"({"v":1,"options":{"corner":"square"}})", true},
		{"v 1.0", R"({"v":1.0,"options":{"corner":"square"}})", true},
		{"v string", R"({"v":"1","options":{"corner":"square"}})", false},
		{"v true", R"({"v":true,"options":{"corner":"square"}})", false},
		{"v 2", R"({"v":2,"options":{"corner":"square"}})", false},
		{"v missing", R"({"options":{"corner":"square"}})", false},
		{"array", R"([{"v":1}])", false},
		{"not json", "{v:1", false},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		ASSERT_TRUE(writeFile(look.filePath(QStringLiteral("look.json")), c.content));
		const orb::LookFiles files = orb::loadLookFiles(look.path());
		// For a missing key, value() gives an empty QString, which is what a file that does not
		// count must lead to.
		EXPECT_EQ(files.options.value(QStringLiteral("corner")),
			  c.counts ? QStringLiteral("square") : QString());
		// Valid JSON of the wrong version also comes back as an empty object, so callers need no
		// version check of their own.
		EXPECT_EQ(orb::readLookJson(look).isEmpty(), !c.counts);
	}
	QFile::remove(look.filePath(QStringLiteral("look.json")));
	EXPECT_TRUE(orb::readLookJson(look).isEmpty());
}

TEST_F(LookFolderTest, StoredNamesFollowTheRule)
{
	// Apart from the number and the missing file, the refused values below lead to a file that
	// exists. Their refusal therefore comes from the form of the name or path and not from an
	// absent file.
	const QString good = storePicture(QStringLiteral("face1-") + digits + QStringLiteral(".png"));
	const QString upperSuffix = storePicture(QStringLiteral("face2-") + digits + QStringLiteral(".PNG"));
	storePicture(QStringLiteral("face1-0123456789AB.png"));
	storePicture(QStringLiteral("face1-0123456789a.png"));
	storePicture(QStringLiteral("face1-") + digits + QStringLiteral(".tiff"));
	look.mkpath(QStringLiteral("images/sub"));
	storePicture(QStringLiteral("sub/face1-") + digits + QStringLiteral(".png"));

	struct Case {
		const char *name;
		QString key;
		QJsonValue value;
		bool accepted;
	};
	// The name has to start with the key it is stored under: images/face1-0123456789ab.png is
	// accepted for face1 and refused for face3. The dot-dot and absolute paths both lead to that
	// same good file, so it is the spelling of the path that is refused.
	const Case cases[] = {
		{"good", "face1", good, true},
		{"suffix in upper case", "face2", upperSuffix, true},
		{"upper-case digits", "face1", "images/face1-0123456789AB.png", false},
		{"key of another slot", "face3", good, false},
		{"eleven digits", "face1", "images/face1-0123456789a.png", false},
		{"sub-folder", "face1", "images/sub/face1-" + digits + ".png", false},
		{"dot-dot part", "face1", "images/../images/face1-" + digits + ".png", false},
		{"tiff", "face1", "images/face1-" + digits + ".tiff", false},
		{"not a string", "face1", 7, false},
		{"absolute path", "face1", look.absoluteFilePath(good), false},
		{"file missing", "face1", "images/face1-ffffffffffff.png", false},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		const QMap<QString, QString> images = imagesFor(QJsonObject{{c.key, c.value}});
		if (c.accepted) {
			ASSERT_EQ(images.size(), 1);
			// look.json holds the path relative to the look folder; the map returns it as an
			// absolute one.
			EXPECT_EQ(images.value(c.key), look.absoluteFilePath(c.value.toString()));
		} else {
			EXPECT_TRUE(images.isEmpty());
		}
	}
}

TEST_F(LookFolderTest, OnlyPlainFilesDirectlyInTheRealImagesFolder)
{
	QTemporaryDir elsewhere;
	ASSERT_TRUE(elsewhere.isValid());
	const QString outside = elsewhere.filePath(QStringLiteral("secret.png"));
	ASSERT_TRUE(writeFile(outside, "secret"));

	const QString folderName = QStringLiteral("face1-") + digits + QStringLiteral(".png");
	// A folder with a perfectly good picture name, so the name alone cannot get an entry accepted.
	ASSERT_TRUE(look.mkpath(QStringLiteral("images/") + folderName));
	const QString linkName = QStringLiteral("face2-") + digits + QStringLiteral(".png");
	// The link has a valid name and its target is a readable plain file, so a check that simply
	// followed links would accept it.
	ASSERT_TRUE(QFile::link(outside, look.filePath(QStringLiteral("images/") + linkName)));
	const QString good = storePicture(QStringLiteral("face3-") + digits + QStringLiteral(".png"));

	// All three go in together, which also shows that a refused entry does not take the good one
	// with it.
	const QMap<QString, QString> images = imagesFor(
		QJsonObject{{"face1", "images/" + folderName}, {"face2", "images/" + linkName}, {"face3", good}});
	EXPECT_EQ(images.keys(), QStringList{QStringLiteral("face3")});
}

TEST_F(LookFolderTest, LinkedImagesFolderGivesNoImages)
{
	QTemporaryDir elsewhere;
	ASSERT_TRUE(elsewhere.isValid());
	const QString name = QStringLiteral("face1-") + digits + QStringLiteral(".png");
	ASSERT_TRUE(writeFile(elsewhere.filePath(name), "picture"));
	// QFile::link does not overwrite an existing entry, so the real folder has to go first.
	ASSERT_TRUE(QDir(look.filePath(QStringLiteral("images"))).removeRecursively());
	ASSERT_TRUE(QFile::link(elsewhere.path(), look.filePath(QStringLiteral("images"))));

	// The picture can be reached through the link, so the link itself is the only ground for
	// refusal.
	EXPECT_FALSE(orb::isImagesDir(look, QDir(look.filePath(QStringLiteral("images")))));
	EXPECT_TRUE(imagesFor(QJsonObject{{"face1", "images/" + name}}).isEmpty());
}

TEST_F(LookFolderTest, ImagesDirNeedsBothFolders)
{
	EXPECT_TRUE(orb::isImagesDir(look, QDir(look.filePath(QStringLiteral("images")))));
	// Reached through a linked look folder, the images folder is still the real one.
	const QString linkedLook = temp.filePath(QStringLiteral("linked"));
	ASSERT_TRUE(QFile::link(look.path(), linkedLook));
	EXPECT_TRUE(orb::isImagesDir(QDir(linkedLook), QDir(linkedLook + QStringLiteral("/images"))));

	EXPECT_FALSE(orb::isImagesDir(look, QDir(look.filePath(QStringLiteral("other")))));
	// Neither folder exists. QDir::canonicalPath() is empty for a missing folder, so comparing
	// such paths without testing for existence could take two missing folders for a match.
	EXPECT_FALSE(orb::isImagesDir(QDir(temp.filePath(QStringLiteral("none"))),
				      QDir(temp.filePath(QStringLiteral("none/images")))));
	// On this platform letter case tells folders apart.
	ASSERT_TRUE(look.mkpath(QStringLiteral("IMAGES")));
	EXPECT_FALSE(orb::isImagesDir(look, QDir(look.filePath(QStringLiteral("IMAGES")))));
}

TEST_F(LookFolderTest, OptionsNeedValidKeysAndValues)
{
	const QJsonObject options{{"corner", "square"},
				  {"empty", ""},
				  {"number", 3},
				  {"spaced", "two words"},
				  {QString(65, QLatin1Char('k')), "square"},
				  {"list", QJsonArray{"square"}}};
	ASSERT_TRUE(writeLookJson(look, QJsonObject{{"v", 1}, {"images", QJsonObject()}, {"options", options}}));
	const orb::LookFiles files = orb::loadLookFiles(look.path());
	// Comparing the whole map shows that bad entries are dropped one by one while the good one
	// stays. The number 3 is not turned into "3", and the 65-character key is one over the length
	// limit.
	EXPECT_EQ(files.options, (QMap<QString, QString>{{QStringLiteral("corner"), QStringLiteral("square")}}));
	EXPECT_TRUE(files.images.isEmpty());
}

TEST_F(LookFolderTest, LoadLookFilesReadsBoth)
{
	const QString picture = storePicture(QStringLiteral("face1-") + digits + QStringLiteral(".png"));
	ASSERT_TRUE(writeLookJson(look, QJsonObject{{"v", 1},
						    {"images", QJsonObject{{"face1", picture}}},
						    {"options", QJsonObject{{"corner", "square"}}}}));
	const orb::LookFiles files = orb::loadLookFiles(look.path());
	EXPECT_EQ(files.images.value(QStringLiteral("face1")), look.absoluteFilePath(picture));
	EXPECT_EQ(files.options.value(QStringLiteral("corner")), QStringLiteral("square"));

	EXPECT_TRUE(orb::loadLookFiles(temp.filePath(QStringLiteral("missing"))).images.isEmpty());
}

TEST_F(LookFolderTest, RefusedLookJsonIsToldApartFromAnEmptyOne)
{
	const QString picture = storePicture(QStringLiteral("face1-") + digits + QStringLiteral(".png"));
	// Valid content, so only the size cap turns the oversized file away.
	const QByteArray valid =
		QJsonDocument(QJsonObject{{"v", 1}, {"images", QJsonObject{{"face1", picture}}}}).toJson();
	const QString path = look.filePath(QStringLiteral("look.json"));
	for (const orb::test::Hostile kind : orb::test::allHostile()) {
		SCOPED_TRACE(orb::test::hostileName(kind));
		ASSERT_TRUE(orb::test::makeHostile(kind, path, valid));
		// Opening a FIFO for reading can block until a writer appears. The rescue must therefore
		// exist before the first read, and blocked() is asked only after both reads are done.
		const orb::test::FifoRescue rescue(path);
		// Starts as Read, which is no refusal, so the check below passes only if the call stores a
		// status itself.
		orb::ReadStatus status = orb::ReadStatus::Read;
		EXPECT_TRUE(orb::readLookJson(look, &status).isEmpty());
		EXPECT_TRUE(orb::isRefusal(status));
		const orb::LookFiles files = orb::loadLookFiles(look.path());
		EXPECT_FALSE(rescue.blocked());
		EXPECT_TRUE(files.refused());
		EXPECT_TRUE(files.images.isEmpty());
	}

	// Missing or broken is no refusal: the folder simply holds nothing.
	orb::test::removeHostile(path);
	EXPECT_FALSE(orb::loadLookFiles(look.path()).refused());
	ASSERT_TRUE(writeFile(path, "not json"));
	EXPECT_FALSE(orb::loadLookFiles(look.path()).refused());
}

// Only a missing look.json stands for "nothing chosen"; a running tool keeps
// its look over any other that gives nothing.
TEST_F(LookFolderTest, OnlyAMissingLookJsonIsNoLookAtAll)
{
	const QString picture = storePicture(QStringLiteral("face1-") + digits + QStringLiteral(".png"));
	const QByteArray valid =
		QJsonDocument(QJsonObject{{"v", 1}, {"images", QJsonObject{{"face1", picture}}}}).toJson();
	const QString path = look.filePath(QStringLiteral("look.json"));
	// Runs the same checks on both ways of reading, so loadLookFiles and readLookJsonFile cannot
	// come to disagree about a file.
	const auto expectUnusable = [&](orb::ReadStatus status) {
		const orb::LookFiles files = orb::loadLookFiles(look.path());
		EXPECT_TRUE(files.unusable());
		EXPECT_EQ(files.lookJson, status);
		EXPECT_TRUE(files.images.isEmpty());
		const orb::LookJsonRead read = orb::readLookJsonFile(look);
		EXPECT_TRUE(read.unusable());
		EXPECT_EQ(read.status, status);
		EXPECT_TRUE(read.object.isEmpty());
	};

	for (const orb::test::Unreadable kind : orb::test::allUnreadable()) {
		SCOPED_TRACE(orb::test::unreadableName(kind));
		ASSERT_TRUE(orb::test::makeUnreadable(kind, path, valid));
		// Lives until the end of the round, so the next unreadable file is made without it in
		// force.
		const orb::test::NoFileOverride reader;
		ASSERT_TRUE(reader.active());
		expectUnusable(orb::ReadStatus::Failed);
	}
	// All of these can be read, so the status is Read, yet none holds a version 1 object. The
	// status alone therefore does not tell whether a look is usable.
	for (const char *content : {"{\"v\":1,", "[{\"v\":1}]", "{\"v\":2}", "{}", ""}) {
		SCOPED_TRACE(content);
		orb::test::removeHostile(path);
		ASSERT_TRUE(writeFile(path, content));
		expectUnusable(orb::ReadStatus::Read);
	}
	ASSERT_TRUE(orb::test::makeHostile(orb::test::Hostile::Folder, path));
	expectUnusable(orb::ReadStatus::NotRegular);

	orb::test::removeHostile(path);
	const orb::LookFiles missing = orb::loadLookFiles(look.path());
	EXPECT_FALSE(missing.unusable());
	EXPECT_EQ(missing.lookJson, orb::ReadStatus::Missing);
	// The same bytes that failed in the unreadable rounds now load, so it was the state of the
	// file that made it unusable.
	ASSERT_TRUE(writeFile(path, valid));
	const orb::LookFiles read = orb::loadLookFiles(look.path());
	EXPECT_FALSE(read.unusable());
	EXPECT_EQ(read.images.value(QStringLiteral("face1")), look.absoluteFilePath(picture));
}
