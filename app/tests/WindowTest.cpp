// The settings window in the test process with fake looks: opening a tool,
// the checks of what the look offers, the slot, action and option operations,
// unsaved changes and saving.
#include "SettingsWindow.h"
#include "TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLockFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orb;
using settings_test::makeTool;
using settings_test::readJson;
using settings_test::writeFile;
using settings_test::writeImage;

namespace {

// Fixture for the window tests. GoogleTest builds a new object for each test, so a test starts
// with its own temporary folder, an openable tool and no saved look. Operations on the window
// return an error text from the locale file, and an empty string means success.
class WindowTest : public ::testing::Test {
protected:
	// A failed assertion here is fatal, and GoogleTest then skips the test body, so the tests can
	// rely on the tool and both pictures.
	void SetUp() override
	{
		ASSERT_TRUE(temp_.isValid());
		// Only the path is set; the folder is not created. Tests that put files below it call
		// mkpath first.
		productDir_ = temp_.filePath("obs/plugin_config/orbelin");
		manifest_ = makeTool(temp_.filePath("tools"), "fake-tool", FAKE_FAKE_LOOK);
		ASSERT_TRUE(writeImage(temp_.filePath("red.png"), 8, 8, "PNG", Qt::red));
		ASSERT_TRUE(writeImage(temp_.filePath("blue.png"), 8, 8, "PNG", Qt::blue));
	}

	// The window gets a pointer to locale_, so it must not outlive the fixture. The tests hold it
	// in a local variable, which is gone before the members are destroyed.
	std::unique_ptr<SettingsWindow> makeWindow(bool selfTest = true)
	{
		return std::make_unique<SettingsWindow>(productDir_, &locale_, selfTest);
	}

	// What the look itself was handed, from its state text.
	static QJsonObject lookState(const SettingsWindow &window)
	{
		// Needs an open tool, since tool() is null until openTool succeeds. Text that does not
		// parse gives an empty object, so later lookups yield default values instead of failing
		// here.
		const LookHost &host = window.tool()->host;
		return QJsonDocument::fromJson(host.api->state_json(host.handle)).object();
	}

	// The last part is the id passed to makeTool in SetUp; the two must stay the same.
	QString lookDir() const { return productDir_ + "/tools/fake-tool"; }
	// The key must exist in the locale file. A missing one becomes an empty string, which is also
	// what an operation returns on success.
	QString text(const char *key) const { return locale_.value(key).toString(); }

	QTemporaryDir temp_;
	QSettings locale_{SETTINGS_LOCALE, QSettings::IniFormat};
	QString productDir_;
	QString manifest_;
};

TEST_F(WindowTest, OpensToolAndBuildsItsEditor)
{
	auto window = makeWindow();
	EXPECT_EQ(window->windowTitle(), text("Title"));
	ASSERT_EQ(window->openTool(manifest_), QString());
	EXPECT_EQ(window->windowTitle(), text("ToolTitle").arg("Tool fake-tool"));
	EXPECT_FALSE(window->isDirty());
	EXPECT_NE(window->findChild<QPushButton *>("orbAction_go"), nullptr);
	EXPECT_NE(window->findChild<QPushButton *>("orbBrowse_face"), nullptr);
	EXPECT_NE(window->findChild<QPushButton *>("orbSave"), nullptr);
	auto *combo = window->findChild<QComboBox *>("orbOption_tint");
	ASSERT_NE(combo, nullptr);
	// The default entry comes first, then the look's own choices: index 0 is the default, 1 is
	// red, 2 is blue.
	EXPECT_EQ(combo->count(), 3);
	EXPECT_EQ(combo->itemText(0), text("SkinDefault"));
	// The look gets the manifest's folder as its base folder.
	EXPECT_EQ(lookState(*window).value("base").toString(), QFileInfo(manifest_).absolutePath());
	EXPECT_EQ(readJson(SettingsWindow::settingsAppPath(productDir_)).value("last_dir").toString(),
		  QFileInfo(manifest_).absolutePath());
}

TEST_F(WindowTest, RefusesLooksItCannotShow)
{
	// A null key marks a look that must be accepted; otherwise key names the text openTool has to
	// return.
	const struct {
		const char *id;
		const char *look;
		const char *key;
	} cases[] = {
		{"dup-tool", FAKE_DUP_LOOK, "LookItems"},          {"over-tool", FAKE_OVER_LOOK, "LookSize"},
		{"negative-tool", FAKE_NEGATIVE_LOOK, "LookSize"}, {"wide-tool", FAKE_WIDE_LOOK, nullptr},
		{"plain-tool", FAKE_PLAIN_LOOK, nullptr},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.id);
		// A new window for each case, so a tool opened by one case cannot influence the next.
		auto window = makeWindow();
		const QString path = makeTool(temp_.filePath("tools"), c.id, c.look);
		EXPECT_EQ(window->openTool(path), c.key ? text(c.key) : QString());
		EXPECT_EQ(window->tool() != nullptr, c.key == nullptr);
	}
	// A look without actions and options: no Try buttons, no Options group.
	auto window = makeWindow();
	// Opens the folder that the last case of the loop laid out, so this part has to stay after the
	// loop.
	ASSERT_EQ(window->openTool(temp_.filePath("tools/plain-tool/plain-tool.orbtool")), QString());
	// Without a name findChild matches a group box at any depth, so this fails as soon as one is
	// built.
	EXPECT_EQ(window->findChild<QGroupBox *>(), nullptr);
	EXPECT_TRUE(window->findChildren<QPushButton *>(QRegularExpression("^orbAction_")).isEmpty());
}

TEST_F(WindowTest, SlotOperationsCheckTheirArguments)
{
	auto window = makeWindow();
	// The slot and the picture are both valid here, which leaves the missing tool as the reason
	// for the refusal.
	EXPECT_EQ(window->setSlotImage("face", temp_.filePath("red.png")), text("NoTool"));
	ASSERT_EQ(window->openTool(manifest_), QString());

	// A relative path is made absolute before anything keeps it.
	const QString cwd = QDir::currentPath();
	// The working directory belongs to the whole process. The call in between uses EXPECT, not
	// ASSERT, because ASSERT would leave the test before the directory is restored.
	QDir::setCurrent(temp_.path());
	EXPECT_EQ(window->setSlotImage("face", "red.png"), QString());
	QDir::setCurrent(cwd);
	const QString absolute = temp_.filePath("red.png");
	EXPECT_EQ(window->tool()->currentImages.value("face"), absolute);
	EXPECT_EQ(lookState(*window).value("images").toObject().value("face").toString(), absolute);
	EXPECT_TRUE(window->isDirty());

	ASSERT_TRUE(writeFile(temp_.filePath("pic.tiff"), "x"));
	ASSERT_TRUE(writeFile(temp_.filePath("broken.png"), "not a picture"));
	// Slot ids are compared with case: "FACE" is refused although "face" exists and the picture is
	// good.
	EXPECT_EQ(window->setSlotImage("FACE", temp_.filePath("blue.png")), text("SlotMissing"));
	EXPECT_EQ(window->setSlotImage("face", temp_.filePath("pic.tiff")), text("ImageInvalid"));
	EXPECT_EQ(window->setSlotImage("face", temp_.filePath("gone.png")), text("ImageInvalid"));
	EXPECT_EQ(window->setSlotImage("face", temp_.filePath("broken.png")), text("ImageInvalid"));
	// The refused calls above must leave the earlier picture in place.
	EXPECT_EQ(window->tool()->currentImages.value("face"), absolute);

	// Clearing an empty slot still tells the look.
	EXPECT_EQ(window->clearSlotImage("back"), QString());
	// The fallback "unset" tells a slot the look was never told about from one it was told is
	// empty; a plain toString() would give "" for both.
	EXPECT_EQ(lookState(*window).value("images").toObject().value("back").toString("unset"), "");
	EXPECT_EQ(window->clearSlotImage("Back"), text("SlotMissing"));

	EXPECT_EQ(window->runAction("go"), QString());
	EXPECT_EQ(lookState(*window).value("command").toString(), "go");
	EXPECT_EQ(window->runAction("Go"), text("ActionMissing"));
}

TEST_F(WindowTest, PreviewAnimatesOnlyWhileTheLookAsksForFrames)
{
	auto window = makeWindow();
	ASSERT_EQ(window->openTool(manifest_), QString());
	const auto renders = [&] { return lookState(*window).value("renders").toInt(); };
	// Timers fire only while events are processed and no event loop runs in a test, so this pumps
	// events until the time has passed.
	const auto runEvents = [](int ms) {
		QElapsedTimer clock;
		clock.start();
		while (clock.elapsed() < ms) {
			QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
		}
	};
	EXPECT_EQ(renders(), 1) << "opening renders once";
	runEvents(150);
	EXPECT_EQ(renders(), 1) << "a resting look is not rendered again";

	// The fake look moves for 0.3 s after "go".
	ASSERT_EQ(window->runAction("go"), QString());
	// Twice the length of the move, which leaves a slow machine time to finish it before the count
	// is taken.
	runEvents(600);
	const int afterMove = renders();
	// The render from opening plus at least two more. The bound is low because the number of
	// frames depends on the load of the machine.
	EXPECT_GE(afterMove, 3);
	runEvents(150);
	EXPECT_EQ(renders(), afterMove) << "the timer stops once the look rests";
}

TEST_F(WindowTest, OptionsReachTheLookOnlyWithAllowedValues)
{
	auto window = makeWindow();
	ASSERT_EQ(window->openTool(manifest_), QString());
	auto *combo = window->findChild<QComboBox *>("orbOption_tint");
	ASSERT_NE(combo, nullptr);

	EXPECT_EQ(window->setOption("tint", "blue"), QString());
	EXPECT_EQ(combo->currentIndex(), 2);
	EXPECT_EQ(lookState(*window).value("options").toObject().value("tint").toString(), "blue");
	// Values are compared with case too, and the refused calls change neither the combo nor the
	// stored value.
	EXPECT_EQ(window->setOption("tint", "Blue"), text("OptionValue"));
	EXPECT_EQ(window->setOption("edge", "blue"), text("OptionMissing"));
	EXPECT_EQ(combo->currentIndex(), 2);
	EXPECT_EQ(window->tool()->currentOptions.value("tint"), "blue");

	// An empty value selects the default entry. That is the state the tool was opened in, so the
	// tool counts as clean again: what matters is the difference from that state, not whether
	// something was changed.
	EXPECT_EQ(window->setOption("tint", ""), QString());
	EXPECT_EQ(combo->currentIndex(), 0);
	EXPECT_FALSE(window->isDirty());

	// The combo drives the same operation.
	combo->setCurrentIndex(1);
	EXPECT_EQ(window->tool()->currentOptions.value("tint"), "red");
	EXPECT_TRUE(window->isDirty());
}

TEST_F(WindowTest, OpeningReadsOnlyWhatTheLookOffers)
{
	// One stored picture for a slot of the look, one for a slot it lacks, and
	// an option value that is no choice of the option.
	ASSERT_TRUE(QDir().mkpath(lookDir() + "/images"));
	const QString stored = lookDir() + "/images/face-0123456789ab.png";
	ASSERT_TRUE(QFile::copy(temp_.filePath("red.png"), stored));
	// The file for "eyes" does exist, so its absence after opening can only come from the look
	// having no such slot.
	ASSERT_TRUE(QFile::copy(temp_.filePath("red.png"), lookDir() + "/images/eyes-0123456789ab.png"));
	// Has to be written before openTool, which reads it. The paths in it are relative to the look
	// folder, while currentImages holds them in full.
	ASSERT_TRUE(
		writeFile(lookDir() + "/look.json",
			  QJsonDocument(QJsonObject{{"v", 1},
						    {"images", QJsonObject{{"face", "images/face-0123456789ab.png"},
									   {"eyes", "images/eyes-0123456789ab.png"}}},
						    {"options", QJsonObject{{"tint", "green"}}}})
				  .toJson()));
	auto window = makeWindow();
	ASSERT_EQ(window->openTool(manifest_), QString());
	// Compares the whole map: "eyes" is dropped, and "back", which has no picture, gets no entry.
	EXPECT_EQ(window->tool()->currentImages, (QMap<QString, QString>{{"face", stored}}));
	// Unlike an image, an option keeps its entry: the unknown "green" turns into the empty default
	// value.
	EXPECT_EQ(window->tool()->currentOptions, (QMap<QString, QString>{{"tint", ""}}));
	EXPECT_EQ(window->findChild<QComboBox *>("orbOption_tint")->currentIndex(), 0);
	// Dropping stored entries while opening does not count as a change by the user.
	EXPECT_FALSE(window->isDirty());

	// The very path it was loaded from keeps the tool clean; another copy does not.
	EXPECT_EQ(window->setSlotImage("face", stored), QString());
	EXPECT_FALSE(window->isDirty());
	// red.png has the same bytes as the stored file, yet the tool becomes dirty, because paths are
	// compared and not contents.
	EXPECT_EQ(window->setSlotImage("face", temp_.filePath("red.png")), QString());
	EXPECT_TRUE(window->isDirty());
}

TEST_F(WindowTest, SavingStoresCopiesAndMakesTheToolClean)
{
	auto window = makeWindow();
	ASSERT_EQ(window->openTool(manifest_), QString());
	ASSERT_EQ(window->setSlotImage("face", temp_.filePath("red.png")), QString());
	ASSERT_EQ(window->setOption("tint", "red"), QString());
	ASSERT_EQ(window->saveTool(), QString());
	EXPECT_FALSE(window->isDirty());

	// After a save the slot points to the stored copy instead of the picked file. The look and the
	// row's label must follow, as checked below.
	const QString copy = window->tool()->currentImages.value("face");
	EXPECT_TRUE(QRegularExpression("/images/face-[0-9a-f]{12}\\.png$").match(copy).hasMatch())
		<< copy.toStdString();
	EXPECT_EQ(lookState(*window).value("images").toObject().value("face").toString(), copy);
	const auto *fileLabel = window->tool()->slotRows.value("face").file;
	EXPECT_EQ(fileLabel->text(), QFileInfo(copy).fileName());
	EXPECT_EQ(fileLabel->toolTip(), copy);
	const QJsonObject json = readJson(lookDir() + "/look.json");
	EXPECT_EQ(json.value("options").toObject(), QJsonObject({{"tint", "red"}}));

	// A second save without changes still succeeds.
	EXPECT_EQ(window->saveTool(), QString());

	// A save that fails leaves the tool dirty.
	ASSERT_EQ(window->setSlotImage("back", temp_.filePath("blue.png")), QString());
	// Holds the lock file that saving needs, as a second program would. It stays locked until the
	// end of the test, so the save below meets it.
	QLockFile other(lookDir() + "/look-save.lock");
	ASSERT_TRUE(other.tryLock(0));
	EXPECT_EQ(window->saveTool(), text("SaveBusy"));
	EXPECT_TRUE(window->isDirty());
}

TEST_F(WindowTest, UnreadableSavedLookIsShownUntilASaveKeptItAside)
{
	ASSERT_TRUE(QDir().mkpath(lookDir()));
	// The text breaks off inside a string, so it cannot be parsed as JSON.
	ASSERT_TRUE(writeFile(lookDir() + "/look.json", R"({"v": 1, "images": {"face": "ima)"));
	auto window = makeWindow(false);
	ASSERT_EQ(window->openTool(manifest_), QString());
	const QLabel *notice = window->tool()->lookNotice;
	ASSERT_NE(notice, nullptr);
	EXPECT_EQ(notice->text(), text("LookUnreadable"));
	// The window is not shown in this test, so isVisible() would be false either way; isHidden()
	// reports the label's own setting.
	EXPECT_FALSE(notice->isHidden());
	EXPECT_EQ(window->stateJson().value("notice").toString(), text("LookUnreadable"));

	ASSERT_EQ(window->saveTool(), QString());
	EXPECT_TRUE(notice->isHidden());
	EXPECT_FALSE(window->stateJson().contains("notice"));
	EXPECT_EQ(window->statusBar()->currentMessage(), text("SavedAside").arg("look.json.bad"));
	// Proves that a new, readable file was written, since a failed parse would give 0.
	EXPECT_EQ(readJson(lookDir() + "/look.json").value("v").toInt(), 1);
}

TEST_F(WindowTest, UnsavedChangesBlockAnotherOpenInSelfTestMode)
{
	auto window = makeWindow();
	ASSERT_EQ(window->openTool(manifest_), QString());
	ASSERT_EQ(window->setSlotImage("face", temp_.filePath("red.png")), QString());
	// This tool opens without error in a clean window, so the refusal below comes from the unsaved
	// picture alone.
	const QString plain = makeTool(temp_.filePath("tools"), "plain-tool", FAKE_PLAIN_LOOK);
	EXPECT_EQ(window->openTool(plain), text("Unsaved"));
	EXPECT_EQ(window->tool()->manifest.id, "fake-tool");
	EXPECT_TRUE(window->isDirty());

	// A close request is refused too; only closing without asking closes.
	window->show();
	// close() returns false when the window ignores the close event. The window has to be shown
	// first for the visibility checks to mean anything.
	EXPECT_FALSE(window->close());
	EXPECT_TRUE(window->isVisible());
	window->closeWithoutAsking();
	EXPECT_FALSE(window->isVisible());
}

TEST_F(WindowTest, BadLastFolderIsIgnoredAndManifestErrorsAreReported)
{
	ASSERT_TRUE(QDir().mkpath(productDir_));
	// last_dir is a number where a path is expected; building the window and opening tools must
	// still work.
	ASSERT_TRUE(writeFile(SettingsWindow::settingsAppPath(productDir_), R"({"last_dir": 5})"));
	auto window = makeWindow();
	EXPECT_EQ(window->openTool(temp_.filePath("nothing.orbtool")), text("ManifestMissing"));
	// This tool has no look file either, but the answer is LookRequired: the old orb_api value is
	// reported before the file is looked for.
	const QString old = makeTool(temp_.filePath("tools"), "old-tool", QString(), 1);
	EXPECT_EQ(window->openTool(old), text("LookRequired"));
	// Uses the default orb_api of 2. The manifest names a look file that makeTool did not copy,
	// hence the different text.
	const QString lookless = makeTool(temp_.filePath("tools"), "lookless-tool", QString());
	EXPECT_EQ(window->openTool(lookless), text("LookMissing"));
	EXPECT_EQ(window->tool(), nullptr);
	// Compares the whole object, so a key added to the state without a tool, such as "notice",
	// would fail here.
	EXPECT_EQ(window->stateJson(), QJsonObject({{"id", ""},
						    {"manifest", ""},
						    {"slots", QJsonArray()},
						    {"unsaved", false},
						    {"options", QJsonObject()},
						    {"optionItems", QJsonArray()}}));
}

} // namespace

int main(int argc, char **argv)
{
	// Widgets need a QApplication, so it is created before the tests run and lives until they have
	// finished.
	QApplication app(argc, argv);
	::testing::InitGoogleTest(&argc, argv);
	return RUN_ALL_TESTS();
}
