// The look folder writer on real folders: which pictures are copied and under
// which names, what look.json holds, what is removed after it, and what a
// failed save leaves behind.
#include "LookFolderWriter.h"
#include "TestSupport.h"

#include "orb/LookFolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orb;
using settings_test::readJson;
using settings_test::writeFile;
using settings_test::writeImage;

namespace {

// Each test runs on its own temporary folder with two pictures of different content, and so of
// different digests.
class WriterTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(temp.isValid());
		// Left uncreated on purpose of the checks: a save has to make the whole path itself, and
		// tests that need earlier content create it first.
		lookDir = temp.filePath("obs/tools/orb-test");
		imagesDir = lookDir + "/images";
		ASSERT_TRUE(writeImage(temp.filePath("red.png"), 8, 8, "PNG", Qt::red));
		ASSERT_TRUE(writeImage(temp.filePath("blue.png"), 8, 8, "PNG", Qt::blue));
	}

	// Hidden files are included so that a leftover ".copy-" file shows up. Subfolders are left
	// out, links to files are listed, and the order by name lets whole lists be compared.
	QStringList imageFiles() const
	{
		QStringList names =
			QDir(imagesDir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
		return names;
	}

	// Gives the raw bytes, so even a change in formatting counts. A missing or unreadable file
	// gives an empty array.
	QByteArray lookJsonBytes() const
	{
		QFile file(lookDir + "/look.json");
		return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
	}

	// Works out the expected name apart from the writer: slot, "-", the first 12 hex digits of the
	// content's SHA-256, "." and the suffix. Those 12 digits cover 6 bytes of the digest.
	static QString storedName(const QString &slot, const QString &path, const QString &suffix)
	{
		QFile file(path);
		file.open(QIODevice::ReadOnly);
		const QByteArray digest = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
		return slot + "-" + QString::fromLatin1(digest.toHex().left(12)) + "." + suffix;
	}

	QTemporaryDir temp;
	QString lookDir;
	QString imagesDir;
};

TEST_F(WriterTest, StoresContentNamedCopiesAndLookJsonThatTheReaderAccepts)
{
	// Same bytes under a capital suffix. This needs a file system that tells the two names apart,
	// as QFile::copy does not overwrite.
	ASSERT_TRUE(QFile::copy(temp.filePath("red.png"), temp.filePath("RED.PNG")));
	const SaveResult result = writeLookFolder(lookDir,
						  {{"face1", temp.filePath("red.png")},
						   {"face2", temp.filePath("red.png")},
						   {"mat", temp.filePath("RED.PNG")}},
						  {{"corner", "square"}});
	ASSERT_EQ(result.kind, SaveOk);
	EXPECT_FALSE(result.cleanupFailed);

	const QString face1 = storedName("face1", temp.filePath("red.png"), "png");
	// face1 and face2 share one source and one digest; the slot in front is what keeps their
	// copies apart.
	const QString face2 = storedName("face2", temp.filePath("red.png"), "png");
	// The digest can be taken from red.png because the content is equal, but the suffix has to
	// stay "PNG" as in the source's name.
	const QString mat = storedName("mat", temp.filePath("red.png"), "PNG");
	EXPECT_EQ(imageFiles(), QStringList({face1, face2, mat}));
	EXPECT_EQ(result.storedImages.value("face1"), imagesDir + "/" + face1);
	EXPECT_EQ(result.storedImages.value("mat"), imagesDir + "/" + mat);
	// The lock may exist only during the save.
	EXPECT_FALSE(QFileInfo::exists(lookDir + "/" + QLatin1String(kLookSaveLock)));

	const QJsonObject json = readJson(lookDir + "/look.json");
	EXPECT_EQ(json.value("v").toInt(), 1);
	EXPECT_EQ(json.value("images").toObject().value("face1").toString(), "images/" + face1);
	EXPECT_EQ(json.value("options").toObject(), QJsonObject({{"corner", "square"}}));
	EXPECT_TRUE(lookJsonBytes().contains('\n')) << "look.json is written indented";

	// The tools' reader finds exactly what was stored, the capital suffix too.
	const LookFiles files = loadLookFiles(lookDir);
	EXPECT_EQ(files.images, result.storedImages);
	EXPECT_EQ(files.options.value("corner"), "square");
}

TEST_F(WriterTest, SavingAgainReusesEveryCopyAndRemovesNothing)
{
	const SaveResult first = writeLookFolder(lookDir, {{"face1", temp.filePath("red.png")}}, {});
	ASSERT_EQ(first.kind, SaveOk);
	const QString copy = first.storedImages.value("face1");
	// The time stamp shows a rewrite that would leave name and bytes the same.
	const QDateTime written = QFileInfo(copy).lastModified();
	const QByteArray json = lookJsonBytes();

	// Once from the same source, once from the stored copy itself.
	for (const QString &source : {temp.filePath("red.png"), copy}) {
		// In the second round the source is itself a file in images/, so the writer must neither
		// copy it onto itself nor clear it away as unused.
		const SaveResult again = writeLookFolder(lookDir, {{"face1", source}}, {});
		ASSERT_EQ(again.kind, SaveOk);
		EXPECT_EQ(again.storedImages, first.storedImages);
		EXPECT_EQ(imageFiles(), QStringList({QFileInfo(copy).fileName()}));
		EXPECT_EQ(QFileInfo(copy).lastModified(), written);
		EXPECT_EQ(lookJsonBytes(), json);
	}
}

TEST_F(WriterTest, EmptyLookClearsImagesButLeavesFoldersAndLinks)
{
	// Fills the folder first, so that the empty look below has a stored copy to remove.
	ASSERT_TRUE(writeLookFolder(lookDir, {{"face1", temp.filePath("red.png")}}, {{"corner", ""}}).kind == SaveOk);
	ASSERT_TRUE(writeFile(imagesDir + "/notes.txt", "foreign"));
	// The prefix matches the temporary names of copies, as if an earlier save had been cut short.
	ASSERT_TRUE(writeFile(imagesDir + "/.copy-abc123", "left over"));
	ASSERT_TRUE(QDir(imagesDir).mkdir("sub"));
	ASSERT_TRUE(QFile::link(temp.filePath("blue.png"), imagesDir + "/link.png"));

	// Neither option may reach look.json: corner has an empty value and the other key contains a
	// space. The save succeeds nevertheless.
	const SaveResult result = writeLookFolder(lookDir, {}, {{"corner", ""}, {"bad key", "x"}});
	ASSERT_EQ(result.kind, SaveOk);
	EXPECT_TRUE(result.storedImages.isEmpty());
	// With no option left, the "options" key is missing altogether, while "images" stays as an
	// empty object.
	EXPECT_EQ(readJson(lookDir + "/look.json"), QJsonObject({{"v", 1}, {"images", QJsonObject()}}));
	// Plain files that the look does not use are removed, foreign ones included. Only the link is
	// left in this list.
	EXPECT_EQ(imageFiles(), QStringList({"link.png"}));
	EXPECT_TRUE(QFileInfo(imagesDir + "/sub").isDir());
	EXPECT_TRUE(QFileInfo(imagesDir + "/link.png").isSymLink());
	// Neither the link nor the file it leads to may be deleted.
	EXPECT_TRUE(QFileInfo::exists(temp.filePath("blue.png")));
}

TEST_F(WriterTest, FailedCopiesUndoOnlyWhatThisSaveCreated)
{
	const SaveResult before = writeLookFolder(lookDir, {{"a", temp.filePath("red.png")}}, {});
	ASSERT_EQ(before.kind, SaveOk);
	const QByteArray json = lookJsonBytes();
	const QStringList files = imageFiles();

	ASSERT_TRUE(writeFile(temp.filePath("pic.tiff"), "not allowed"));
	// This is the very name that blue.png would get in slot c. With other content under it, the
	// writer may neither reuse the file nor overwrite it.
	const QString foreign = storedName("c", temp.filePath("blue.png"), "png");
	ASSERT_TRUE(writeFile(imagesDir + "/" + foreign, "other content"));
	// Taken after the foreign file was added, so the comparison below also proves that this file
	// survives.
	const QStringList withForeign = imageFiles();

	const QList<std::pair<QString, QString>> thirdSlot = {
		{"tiff suffix", temp.filePath("pic.tiff")},
		{"missing source", temp.filePath("gone.png")},
		{"folder as source", temp.filePath("obs.png")},
		{"foreign file under the name", temp.filePath("blue.png")},
	};
	// The folder has an allowed suffix, so it must be refused for not being a file.
	ASSERT_TRUE(QDir(temp.path()).mkdir("obs.png"));
	// Each case leaves look.json and every earlier file of images/ as they were.
	for (const auto &[name, source] : thirdSlot) {
		SCOPED_TRACE(name.toStdString());
		// a is reused, b is new, c fails.
		const SaveResult result = writeLookFolder(
			lookDir, {{"a", temp.filePath("red.png")}, {"b", temp.filePath("blue.png")}, {"c", source}},
			{});
		EXPECT_EQ(result.kind, SaveCopyFailed);
		EXPECT_TRUE(result.storedImages.isEmpty());
		// The new copy for b has to be gone again, while the one for a, which existed before this
		// save, has to remain.
		EXPECT_EQ(imageFiles(), withForeign);
		EXPECT_EQ(lookJsonBytes(), json);
	}
	EXPECT_TRUE(QFileInfo::exists(imagesDir + "/" + files.first()));

	// A slot key with a space fails the whole save, whereas an option key with a space is merely
	// left out.
	const SaveResult badSlot = writeLookFolder(lookDir, {{"bad slot", temp.filePath("red.png")}}, {});
	EXPECT_EQ(badSlot.kind, SaveCopyFailed);
}

TEST_F(WriterTest, UnwritableLookJsonKeepsTheOldStateAndDropsNewCopies)
{
	// A folder in the place of look.json makes the write fail whatever rights the test runs with.
	ASSERT_TRUE(QDir().mkpath(lookDir + "/look.json"));
	const SaveResult result = writeLookFolder(lookDir, {{"face1", temp.filePath("red.png")}}, {});
	EXPECT_EQ(result.kind, SaveWriteFailed);
	// The picture could be stored without trouble; it must not stay behind when look.json cannot
	// name it.
	EXPECT_TRUE(imageFiles().isEmpty());
	EXPECT_TRUE(QFileInfo(lookDir + "/look.json").isDir());
}

TEST_F(WriterTest, HeldLockGivesBusyAtOnce)
{
	ASSERT_TRUE(QDir().mkpath(lookDir));
	QLockFile other(lookDir + "/" + QLatin1String(kLookSaveLock));
	ASSERT_TRUE(other.tryLock(0));
	const SaveResult result = writeLookFolder(lookDir, {{"face1", temp.filePath("red.png")}}, {});
	EXPECT_EQ(result.kind, SaveBusyLocked);
	// The lock comes before any other change: not even the images folder may be created by a save
	// that was refused.
	EXPECT_FALSE(QFileInfo::exists(lookDir + "/look.json"));
	EXPECT_FALSE(QFileInfo::exists(imagesDir));
	other.unlock();
	// The same folder can be saved again once the lock is free, so the busy result leaves nothing
	// that blocks it.
	EXPECT_EQ(writeLookFolder(lookDir, {}, {}).kind, SaveOk);
}

TEST_F(WriterTest, ImagesFolderLeadingElsewhereIsRefused)
{
	ASSERT_TRUE(QDir().mkpath(lookDir));
	ASSERT_TRUE(QDir().mkpath(temp.filePath("elsewhere")));
	// images is now a link to a folder outside the look folder. Writing or clearing through it
	// would touch files elsewhere.
	ASSERT_TRUE(QFile::link(temp.filePath("elsewhere"), imagesDir));
	EXPECT_EQ(writeLookFolder(lookDir, {{"face1", temp.filePath("red.png")}}, {}).kind, SaveDirectoryFailed);
	EXPECT_TRUE(QDir(temp.filePath("elsewhere")).isEmpty());

	ASSERT_TRUE(writeFile(temp.filePath("plain"), "x"));
	// The parent is a plain file, so the look folder cannot be created at all.
	EXPECT_EQ(writeLookFolder(temp.filePath("plain/look"), {}, {}).kind, SaveDirectoryFailed);
}

TEST(StoreImageCopy, NewCopyIsListedReusedCopyIsNot)
{
	QTemporaryDir temp;
	ASSERT_TRUE(writeImage(temp.filePath("p.png"), 4, 4));
	// Collects the full paths of files that a call really created. A copy that was already there
	// must not enter the list, or undoing a save by it would delete an older file.
	QStringList created;
	const QString name = storeImageCopy(QDir(temp.path()), "slot", temp.filePath("p.png"), created);
	// \A and \z hold the pattern to the entire name; "$" would also accept a line break at the
	// end.
	EXPECT_TRUE(QRegularExpression("\\Aslot-[0-9a-f]{12}\\.png\\z").match(name).hasMatch()) << name.toStdString();
	EXPECT_EQ(created, QStringList({temp.filePath(name)}));
	EXPECT_EQ(storeImageCopy(QDir(temp.path()), "slot", temp.filePath("p.png"), created), name);
	EXPECT_EQ(created.size(), 1);
	// The temporary file of a copy must be gone after both calls.
	EXPECT_TRUE(QDir(temp.path()).entryList({".copy-*"}, QDir::Files | QDir::Hidden).isEmpty());
}

} // namespace
