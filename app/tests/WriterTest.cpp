// The look folder writer on real folders: which pictures are copied and under
// which names, what look.json holds, what is removed after it, and what a
// failed save leaves behind.
#include "LookFolderWriter.h"
#include "TestSupport.h"

#include "orb/LookFolder.h"
#include "orb/WholeFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ctime>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace orb;
using settings_test::readJson;
using settings_test::writeFile;
using settings_test::writeImage;

namespace {

// Gives each test its own temporary folder with two source pictures of different content, so that
// their stored names differ by digest as well as by slot.
class WriterTest : public ::testing::Test {
protected:
	// Sets just the path of the look folder and leaves the folder unmade. The first save has to
	// make it, so a test that puts something there before any save calls mkpath itself.
	void SetUp() override
	{
		ASSERT_TRUE(temp_.isValid());
		lookDir_ = temp_.filePath("obs/tools/orb-test");
		imagesDir_ = lookDir_ + "/images";
		ASSERT_TRUE(writeImage(temp_.filePath("red.png"), 8, 8, "PNG", Qt::red));
		ASSERT_TRUE(writeImage(temp_.filePath("blue.png"), 8, 8, "PNG", Qt::blue));
	}

	QStringList imageFiles() const
	{
		// Hidden entries are listed so that a leftover ".copy-" file shows up in a comparison.
		// Links to files are listed too, folders are not. The order is by name, so expected lists
		// must be written in that order; a missing images folder gives an empty list.
		QStringList names =
			QDir(imagesDir_).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
		return names;
	}

	QByteArray lookJsonBytes() const
	{
		QFile file(lookDir_ + "/look.json");
		// A look.json that cannot be opened reads as empty bytes, the same as an empty file.
		return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
	}

	// Works out the expected name apart from the writer: slot, a dash, the first 12 of the 64 hex
	// digits of the content's SHA-256, a dot and the suffix. The same picture in two slots
	// therefore has two names that share their digits.
	static QString storedName(const QString &slot, const QString &path, const QString &suffix)
	{
		QFile file(path);
		file.open(QIODevice::ReadOnly);
		const QByteArray digest = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
		return slot + "-" + QString::fromLatin1(digest.toHex().left(12)) + "." + suffix;
	}

	QTemporaryDir temp_;
	QString lookDir_;
	QString imagesDir_;
};

TEST_F(WriterTest, StoresContentNamedCopiesAndLookJsonThatTheReaderAccepts)
{
	// Same bytes as red.png under a capital suffix, so mat shares the digest of the two faces and
	// differs in slot and suffix.
	ASSERT_TRUE(QFile::copy(temp_.filePath("red.png"), temp_.filePath("RED.PNG")));
	const SaveResult result = writeLookFolder(lookDir_,
						  {{"face1", temp_.filePath("red.png")},
						   {"face2", temp_.filePath("red.png")},
						   {"mat", temp_.filePath("RED.PNG")}},
						  {{"corner", "square"}});
	ASSERT_EQ(result.kind, SaveOk);
	EXPECT_FALSE(result.cleanupFailed);

	const QString face1 = storedName("face1", temp_.filePath("red.png"), "png");
	const QString face2 = storedName("face2", temp_.filePath("red.png"), "png");
	const QString mat = storedName("mat", temp_.filePath("red.png"), "PNG");
	// Comparing the whole list also shows that no temporary file stayed behind.
	EXPECT_EQ(imageFiles(), QStringList({face1, face2, mat}));
	EXPECT_EQ(result.storedImages.value("face1"), imagesDir_ + "/" + face1);
	EXPECT_EQ(result.storedImages.value("mat"), imagesDir_ + "/" + mat);
	// The lock lives in the look folder itself and must be gone once the save returns.
	EXPECT_FALSE(QFileInfo::exists(lookDir_ + "/" + QLatin1String(kLookSaveLock)));

	const QJsonObject json = readJson(lookDir_ + "/look.json");
	EXPECT_EQ(json.value("v").toInt(), 1);
	EXPECT_EQ(json.value("images").toObject().value("face1").toString(), "images/" + face1);
	EXPECT_EQ(json.value("options").toObject(), QJsonObject({{"corner", "square"}}));
	EXPECT_TRUE(lookJsonBytes().contains('\n')) << "look.json is written indented";

	// The tools' reader finds exactly what was stored, the capital suffix too.
	const LookFiles files = loadLookFiles(lookDir_);
	EXPECT_EQ(files.images, result.storedImages);
	EXPECT_EQ(files.options.value("corner"), "square");
}

TEST_F(WriterTest, SavingAgainReusesEveryCopyAndRemovesNothing)
{
	const SaveResult first = writeLookFolder(lookDir_, {{"face1", temp_.filePath("red.png")}}, {});
	ASSERT_EQ(first.kind, SaveOk);
	const QString copy = first.storedImages.value("face1");
	// Time and bytes are taken before the repeats, so a copy written again with equal content
	// would still be noticed by its newer time.
	const QDateTime written = QFileInfo(copy).lastModified();
	const QByteArray json = lookJsonBytes();

	// Once from the same source, once from the stored copy itself.
	for (const QString &source : {temp_.filePath("red.png"), copy}) {
		// In the second pass the source is the file the save would write to. Its name comes from
		// slot and content, so the copy maps to its own name and must neither be duplicated nor
		// removed as old.
		const SaveResult again = writeLookFolder(lookDir_, {{"face1", source}}, {});
		ASSERT_EQ(again.kind, SaveOk);
		EXPECT_EQ(again.storedImages, first.storedImages);
		EXPECT_EQ(imageFiles(), QStringList({QFileInfo(copy).fileName()}));
		EXPECT_EQ(QFileInfo(copy).lastModified(), written);
		EXPECT_EQ(lookJsonBytes(), json);
	}
}

TEST_F(WriterTest, EmptyLookClearsImagesButLeavesFoldersAndLinks)
{
	ASSERT_TRUE(writeLookFolder(lookDir_, {{"face1", temp_.filePath("red.png")}}, {{"corner", ""}}).kind == SaveOk);
	// A file the writer never made and a hidden leftover, both regular files: the next save clears
	// them together with the old face1 copy.
	ASSERT_TRUE(writeFile(imagesDir_ + "/notes.txt", "foreign"));
	ASSERT_TRUE(writeFile(imagesDir_ + "/.copy-abc123", "left over"));
	ASSERT_TRUE(QDir(imagesDir_).mkdir("sub"));
	ASSERT_TRUE(QFile::link(temp_.filePath("blue.png"), imagesDir_ + "/link.png"));

	const SaveResult result = writeLookFolder(lookDir_, {}, {{"corner", ""}, {"bad key", "x"}});
	ASSERT_EQ(result.kind, SaveOk);
	EXPECT_TRUE(result.storedImages.isEmpty());
	// The whole object is compared: an empty value and a key with a space are both dropped, and
	// with no option left there is no "options" entry at all.
	EXPECT_EQ(readJson(lookDir_ + "/look.json"), QJsonObject({{"v", 1}, {"images", QJsonObject()}}));
	EXPECT_EQ(imageFiles(), QStringList({"link.png"}));
	EXPECT_TRUE(QFileInfo(imagesDir_ + "/sub").isDir());
	EXPECT_TRUE(QFileInfo(imagesDir_ + "/link.png").isSymLink());
	// Neither the link nor the picture it leads to may be touched by the clearing.
	EXPECT_TRUE(QFileInfo::exists(temp_.filePath("blue.png")));
}

TEST_F(WriterTest, FailedCopiesUndoOnlyWhatThisSaveCreated)
{
	const SaveResult before = writeLookFolder(lookDir_, {{"a", temp_.filePath("red.png")}}, {});
	ASSERT_EQ(before.kind, SaveOk);
	const QByteArray json = lookJsonBytes();
	// Taken before the foreign file is planted, so it holds one name, the copy for slot a.
	const QStringList files = imageFiles();

	ASSERT_TRUE(writeFile(temp_.filePath("pic.tiff"), "not allowed"));
	// The exact name that blue.png would get in slot c, but holding other bytes. The last case
	// must neither overwrite this file nor take it for a finished copy.
	const QString foreign = storedName("c", temp_.filePath("blue.png"), "png");
	ASSERT_TRUE(writeFile(imagesDir_ + "/" + foreign, "other content"));
	const QStringList withForeign = imageFiles();

	const QList<std::pair<QString, QString>> thirdSlot = {
		{"tiff suffix", temp_.filePath("pic.tiff")},
		{"missing source", temp_.filePath("gone.png")},
		{"folder as source", temp_.filePath("obs.png")},
		{"foreign file under the name", temp_.filePath("blue.png")},
	};
	// Turns the third source into an existing folder with an allowed suffix, so the suffix is not
	// what makes that case fail.
	ASSERT_TRUE(QDir(temp_.path()).mkdir("obs.png"));
	// Each case leaves look.json and every earlier file of images/ as they were.
	for (const auto &[name, source] : thirdSlot) {
		SCOPED_TRACE(name.toStdString());
		// a is reused, b is new, c fails.
		const SaveResult result = writeLookFolder(
			lookDir_, {{"a", temp_.filePath("red.png")}, {"b", temp_.filePath("blue.png")}, {"c", source}},
			{});
		EXPECT_EQ(result.kind, SaveCopyFailed);
		EXPECT_TRUE(result.storedImages.isEmpty());
		// The copy for b was new in this save and has to be gone again; the one for a was there
		// before and has to stay, as does the planted file.
		EXPECT_EQ(imageFiles(), withForeign);
		EXPECT_EQ(lookJsonBytes(), json);
	}
	EXPECT_TRUE(QFileInfo::exists(imagesDir_ + "/" + files.first()));

	// A slot name with a space is reported the same way as a picture that cannot be copied.
	const SaveResult badSlot = writeLookFolder(lookDir_, {{"bad slot", temp_.filePath("red.png")}}, {});
	EXPECT_EQ(badSlot.kind, SaveCopyFailed);
}

TEST_F(WriterTest, UnwritableLookJsonKeepsTheOldStateAndDropsNewCopies)
{
	// A folder takes the place of look.json; mkpath makes the look folder along with it. Unlike
	// the damaged files in UnreadableLookJsonIsKeptAsideAndNoPictureGoes, a folder is not moved
	// aside, so the save fails.
	ASSERT_TRUE(QDir().mkpath(lookDir_ + "/look.json"));
	const SaveResult result = writeLookFolder(lookDir_, {{"face1", temp_.filePath("red.png")}}, {});
	EXPECT_EQ(result.kind, SaveWriteFailed);
	// The save ends without a look.json naming the face1 copy, so that copy must not stay.
	EXPECT_TRUE(imageFiles().isEmpty());
	EXPECT_TRUE(QFileInfo(lookDir_ + "/look.json").isDir());
}

TEST_F(WriterTest, HeldLockGivesBusyAtOnce)
{
	ASSERT_TRUE(QDir().mkpath(lookDir_));
	QLockFile other(lookDir_ + "/" + QLatin1String(kLookSaveLock));
	// Held by this same process through another QLockFile object, which must block the save just
	// as a second program would.
	ASSERT_TRUE(other.tryLock(0));
	const SaveResult result = writeLookFolder(lookDir_, {{"face1", temp_.filePath("red.png")}}, {});
	EXPECT_EQ(result.kind, SaveBusyLocked);
	// A busy save must end before it makes anything, the images folder included.
	EXPECT_FALSE(QFileInfo::exists(lookDir_ + "/look.json"));
	EXPECT_FALSE(QFileInfo::exists(imagesDir_));
	other.unlock();
	EXPECT_EQ(writeLookFolder(lookDir_, {}, {}).kind, SaveOk);
}

TEST_F(WriterTest, ImagesFolderLeadingElsewhereIsRefused)
{
	ASSERT_TRUE(QDir().mkpath(lookDir_));
	ASSERT_TRUE(QDir().mkpath(temp_.filePath("elsewhere")));
	ASSERT_TRUE(QFile::link(temp_.filePath("elsewhere"), imagesDir_));
	EXPECT_EQ(writeLookFolder(lookDir_, {{"face1", temp_.filePath("red.png")}}, {}).kind, SaveDirectoryFailed);
	// A picture stored through the link would land in this folder, outside the look folder.
	EXPECT_TRUE(QDir(temp_.filePath("elsewhere")).isEmpty());

	// A regular file as parent: no folder can be made beneath it, whatever the permissions.
	ASSERT_TRUE(writeFile(temp_.filePath("plain"), "x"));
	EXPECT_EQ(writeLookFolder(temp_.filePath("plain/look"), {}, {}).kind, SaveDirectoryFailed);
}

TEST_F(WriterTest, UnreadableLookJsonIsKeptAsideAndNoPictureGoes)
{
	const QString lookJson = lookDir_ + "/look.json";
	// symlink takes its target as mere text, so a loop can be built from two names that do not
	// exist yet.
	const auto link = [](const QString &to, const QString &at) {
		return ::symlink(QFile::encodeName(to).constData(), QFile::encodeName(at).constData()) == 0;
	};
	// Each damage acts on a look.json that a good save has just written. Over the size cap, for
	// instance, is still valid JSON followed by 1048576 spaces, so its size alone makes it
	// unusable.
	const struct {
		const char *name;
		std::function<bool()> damage;
	} cases[] = {
		{"cut short", [&] { return writeFile(lookJson, lookJsonBytes().left(20)); }},
		{"FIFO", [&] { return QFile::remove(lookJson) && ::mkfifo(QFile::encodeName(lookJson), 0600) == 0; }},
		{"over the size cap",
		 [&] { return writeFile(lookJson, lookJsonBytes() + QByteArray(settingsFileMaxBytes, ' ')); }},
		{"link loop",
		 [&] {
			 return QFile::remove(lookJson) && link(lookDir_ + "/loop", lookJson) &&
				link(lookJson, lookDir_ + "/loop");
		 }},
		{"dangling link",
		 [&] { return QFile::remove(lookJson) && link(temp_.filePath("gone.json"), lookJson); }},
		{"another version", [&] { return writeFile(lookJson, R"({"v": 2, "images": {}})"); }},
	};
	int round = 0;
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		// Starts the round from a readable look.json that names face1. It replaces the one the
		// previous round left, which named face2.
		const SaveResult saved = writeLookFolder(lookDir_, {{"face1", temp_.filePath("red.png")}}, {});
		ASSERT_EQ(saved.kind, SaveOk);
		const QString face1 = saved.storedImages.value("face1");
		ASSERT_TRUE(c.damage());
		struct stat damaged{};
		// lstat describes the entry itself; stat would fail on the dangling link and the loop.
		ASSERT_EQ(::lstat(QFile::encodeName(lookJson), &damaged), 0);

		const SaveResult result = writeLookFolder(lookDir_, {{"face2", temp_.filePath("blue.png")}}, {});
		ASSERT_EQ(result.kind, SaveOk);
		// The damaged entry itself, under the first free name.
		const QString aside = lookJson + ".bad" + (round == 0 ? QString() : "." + QString::number(round));
		// Files set aside in earlier rounds stay, so the names count up: round 0 gives
		// look.json.bad, round 1 look.json.bad.1 and the sixth case look.json.bad.5.
		EXPECT_EQ(result.movedAside, aside);
		struct stat kept{};
		ASSERT_EQ(::lstat(QFile::encodeName(aside), &kept), 0);
		// The same inode and mode show that the entry was renamed, not copied or made anew.
		EXPECT_EQ(kept.st_ino, damaged.st_ino);
		EXPECT_EQ(kept.st_mode, damaged.st_mode);
		// Nobody knows what it named, so the picture it may have named stays.
		EXPECT_TRUE(QFileInfo(face1).isFile());
		EXPECT_TRUE(QFileInfo(result.storedImages.value("face2")).isFile());
		const LookFiles files = loadLookFiles(lookDir_);
		EXPECT_EQ(files.images, result.storedImages);
		++round;
	}
	// A readable look.json again decides what may go.
	const SaveResult last = writeLookFolder(lookDir_, {}, {});
	ASSERT_EQ(last.kind, SaveOk);
	EXPECT_TRUE(last.movedAside.isEmpty());
	// The look.json before this save named face2 alone, yet the face1 copy kept during the last
	// round goes as well.
	EXPECT_TRUE(imageFiles().isEmpty());
}

// A lock file as another program left it: its text and its age.
bool leaveLock(const QString &path, const QByteArray &text, int ageSeconds)
{
	if (!writeFile(path, text)) {
		return false;
	}
	// Access and modification time are both set back by the given number of seconds.
	const struct timespec times[2] = {{time(nullptr) - ageSeconds, 0}, {time(nullptr) - ageSeconds, 0}};
	return ::utimensat(AT_FDCWD, QFile::encodeName(path), times, 0) == 0;
}

TEST_F(WriterTest, LockOfAGoneHolderDoesNotBlockALiveOneDoes)
{
	ASSERT_TRUE(QDir().mkpath(lookDir_));
	const QString lockPath = lookDir_ + "/" + QLatin1String(kLookSaveLock);
	QProcess gone;
	gone.start("true");
	ASSERT_TRUE(gone.waitForStarted());
	// Read while the process is known to QProcess as running; after it has finished, processId
	// gives 0.
	const qint64 goneId = gone.processId();
	ASSERT_TRUE(gone.waitForFinished());
	// Owner text in the form QLockFile uses: process id, application name and host name on a line
	// each. The host is this machine, since a process id tells nothing about another one.
	const QByteArray deadOwner =
		QByteArray::number(goneId) + "\norbelin-settings\n" + QSysInfo::machineHostName().toUtf8() + "\n";
	// The first two texts name no process, so they are given an age of 3 seconds. The third is
	// brand new, which leaves the vanished process as the reason to take over the lock.
	const struct {
		const char *name;
		QByteArray text;
		int age;
	} cases[] = {
		{"left empty by a killed program", "", 3},
		{"holding no owner", "not a lock\n", 3},
		{"its owner gone", deadOwner, 0},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		ASSERT_TRUE(leaveLock(lockPath, c.text, c.age));
		EXPECT_EQ(writeLookFolder(lookDir_, {{"face1", temp_.filePath("red.png")}}, {}).kind, SaveOk);
		EXPECT_FALSE(QFileInfo::exists(lockPath));
	}

	// A holder that is still there keeps its lock however old it is.
	QLockFile other(lockPath);
	ASSERT_TRUE(other.tryLock(0));
	// Much older than the 3 seconds above, so a rule that went by age alone would wrongly take
	// this lock.
	const struct timespec old[2] = {{time(nullptr) - 60, 0}, {time(nullptr) - 60, 0}};
	ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(lockPath), old, 0), 0);
	EXPECT_EQ(writeLookFolder(lookDir_, {}, {}).kind, SaveBusyLocked);
	EXPECT_TRUE(QFileInfo::exists(lockPath));
}

TEST(StoreImageCopy, NewCopyIsListedReusedCopyIsNot)
{
	// One folder serves as both source and destination; p.png does not collide with the stored
	// name, which starts with the slot.
	QTemporaryDir temp;
	ASSERT_TRUE(writeImage(temp.filePath("p.png"), 4, 4));
	QStringList created;
	const QString name = storeImageCopy(QDir(temp.path()), "slot", temp.filePath("p.png"), created);
	// \A and \z tie the pattern to the whole name, so a path or a trailing newline would not
	// match.
	EXPECT_TRUE(QRegularExpression("\\Aslot-[0-9a-f]{12}\\.png\\z").match(name).hasMatch()) << name.toStdString();
	EXPECT_EQ(created, QStringList({temp.filePath(name)}));
	EXPECT_EQ(storeImageCopy(QDir(temp.path()), "slot", temp.filePath("p.png"), created), name);
	// The list is what a failed save would undo, so a reused copy must not be added to it.
	EXPECT_EQ(created.size(), 1);
	EXPECT_TRUE(QDir(temp.path()).entryList({".copy-*"}, QDir::Files | QDir::Hidden).isEmpty());
}

} // namespace
