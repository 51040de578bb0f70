// The reel panel against look states set by the test, with the real locale
// file, real libobs signals and a stand-in reel source type.
#include "FakeReelAccess.h"
#include "Panel.h"
#include "ReelIdentity.h"
#include "orb/test/FileOverride.h"
#include "orb/test/Files.h"
#include "orb/test/HostileFiles.h"
#include "orb/test/UnreadableFiles.h"
#include "orb/test/ObsLog.h"
#include "orb/test/ObsStart.h"
#include "orb/test/Wait.h"

#include <gtest/gtest.h>

#include <obs-module.h>
#include <obs.h>
#include <util/base.h>
#include <util/text-lookup.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>

#include <memory>

namespace {

// Loaded once in main before any test runs and destroyed after obs_shutdown; obs_module_text below
// reads it on every call.
lookup_t *g_locale = nullptr;

} // namespace

// The panel's texts come from the tool's real locale file.
extern "C" const char *obs_module_text(const char *key)
{
	// The lookup leaves text alone when the key is missing, so an untranslated key shows up as
	// itself and fails the label comparisons.
	const char *text = key;
	text_lookup_getstr(g_locale, key, &text);
	return text;
}

namespace {

// Holds both reel-force.json, which the tests write and the panel takes, and reel-state.json,
// which goes the other way. main creates the folder and exports its path before the first panel is
// made.
QString g_selfTestDir;

QString selfTestFile(const char *name)
{
	return QDir(g_selfTestDir).filePath(QLatin1String(name));
}

// A look state as the panel gets it, at rest with three cards unless told otherwise.
QByteArray stateText(const char *phase, const QJsonObject &extra = {})
{
	QJsonObject state{{"v", 1},
			  {"build", "x"},
			  {"skin", "kin"},
			  {"phase", phase},
			  {"result", 0},
			  {"last_result", 0},
			  {"remove_winner", false},
			  {"removed", QJsonArray()},
			  {"items", QJsonArray{1, 2, 3}},
			  {"total", 3},
			  {"center_offset_px", 0},
			  {"size", QJsonArray{960, 240}}};
	// An extra key replaces the default of the same name and leaves the rest alone: an empty
	// "items" keeps "total" at 3, which is how "Items: 0 of 3" comes about.
	for (auto it = extra.begin(); it != extra.end(); ++it) {
		state.insert(it.key(), it.value());
	}
	return QJsonDocument(state).toJson(QJsonDocument::Compact);
}

// Each test starts from a fresh fake reel and no self-test files, and makes its panel itself,
// because the state at creation matters: the panel reads it then and already shows it.
class ReelPanelTest : public testing::Test {
protected:
	void SetUp() override
	{
		fakeReel() = FakeReel();
		QFile::remove(selfTestFile("reel-state.json"));
		QFile::remove(selfTestFile("reel-force.json"));
	}
	// The fixture owns the panel, which has no parent. A failed assertion in a test body still
	// gets here.
	void TearDown() override { delete panel; }

	void makePanel(const QByteArray &text)
	{
		// Set before the panel is created, as the tests check its widgets right after this call
		// without a refresh.
		fakeReel().stateText = text;
		panel = reel::newPanel(nullptr);
	}
	// The host's way of refreshing the live panel.
	void show(const QByteArray &text)
	{
		fakeReel().stateText = text;
		reel::refreshLivePanel();
	}

	// Finds a child by object name and type. The default fits the buttons that are clicked;
	// shown() and enabled() ask for QWidget, so they also work on labels and the check box.
	template<typename T = QPushButton>
	T *w(const char *name)
	{
		T *found = panel->findChild<T *>(QLatin1String(name));
		EXPECT_NE(found, nullptr) << name;
		return found;
	}
	// isHidden() tells whether the widget itself was hidden. isVisible() would also depend on the
	// panel, which the test never puts on screen.
	bool shown(const char *name) { return !w<QWidget>(name)->isHidden(); }
	bool enabled(const char *name) { return w<QWidget>(name)->isEnabled(); }
	QString label(const char *name) { return w<QLabel>(name)->text(); }

	void writeForce(const QByteArray &text)
	{
		ASSERT_TRUE(orb::test::writeFile(selfTestFile("reel-force.json"), text));
	}
	QJsonObject readState()
	{
		// A missing or broken file gives an empty object, so comparisons with it fail instead of
		// crashing.
		return QJsonDocument::fromJson(orb::test::readFile(selfTestFile("reel-state.json"))).object();
	}

	QWidget *panel = nullptr;
};

// One panel goes through every phase in turn, so a button left over from the phase before is
// caught too.
TEST_F(ReelPanelTest, PhaseDecidesButtonsAndResult)
{
	struct Case {
		const char *phase;
		bool spin, stop, again, clear; // visible
		// False only while the reel is stopping or leaving, when even the controls that stay
		// visible are disabled.
		bool ready;
		const char *result;
	};
	// "shown" takes "result" (7), the three moving phases give the spinning text, and the others
	// fall back to "last_result" (2). The last row is a phase the panel does not know: no action
	// button shows, but the box and Restore stay usable.
	const Case cases[] = {
		{"idle", true, false, false, false, true, "Winner: 2"},
		{"entering", false, true, false, true, true, "Spinning…"},
		{"spinning", false, true, false, true, true, "Spinning…"},
		{"stopping", false, false, false, false, false, "Spinning…"},
		{"shown", false, false, true, true, true, "Winner: 7"},
		{"leaving", false, false, false, false, false, "Winner: 2"},
		{"sideways", false, false, false, false, true, "Winner: 2"},
	};
	makePanel(stateText("idle"));
	for (const Case &c : cases) {
		SCOPED_TRACE(c.phase);
		// One removed card is needed here, since Restore is disabled when nothing is removed and
		// could not follow ready alone.
		show(stateText(c.phase, {{"result", 7}, {"last_result", 2}, {"removed", QJsonArray{4}}}));
		EXPECT_EQ(shown("orbReelSpin"), c.spin);
		EXPECT_EQ(shown("orbReelStop"), c.stop);
		EXPECT_EQ(shown("orbReelAgain"), c.again);
		EXPECT_EQ(shown("orbReelClear"), c.clear);
		EXPECT_EQ(enabled("orbReelSpin"), c.spin && c.ready);
		EXPECT_EQ(enabled("orbReelStop"), c.stop && c.ready);
		EXPECT_EQ(enabled("orbReelAgain"), c.again && c.ready);
		EXPECT_EQ(enabled("orbReelClear"), c.clear && c.ready);
		EXPECT_EQ(enabled("orbReelRemoveWinner"), c.ready);
		EXPECT_EQ(enabled("orbReelRestore"), c.ready);
		EXPECT_TRUE(shown("orbReelRemoveWinner"));
		EXPECT_TRUE(shown("orbReelRestore"));
		EXPECT_EQ(label("orbReelResult"), QString::fromUtf8(c.result));
		// The count is the length of "items" over "total"; the removed card is not subtracted
		// again.
		EXPECT_EQ(label("orbReelRemain"), QStringLiteral("Items: 3 of 3"));
		EXPECT_FALSE(shown("orbReelNotice"));
	}
	// Refreshing must only read. A panel that answered a new state with an action or patch would
	// feed its own changes back to the reel.
	EXPECT_TRUE(fakeReel().actions.isEmpty());
	EXPECT_TRUE(fakeReel().patches.isEmpty());
}

TEST_F(ReelPanelTest, WithoutHostOnlyADisabledSpinShows)
{
	// Empty state text stands for a missing host. The notice must stay hidden although the count
	// is 0 of 0, so having no items is not enough to show it.
	makePanel(QByteArray());
	EXPECT_TRUE(shown("orbReelSpin"));
	EXPECT_FALSE(shown("orbReelStop"));
	EXPECT_FALSE(shown("orbReelAgain"));
	EXPECT_FALSE(shown("orbReelClear"));
	for (const char *name : {"orbReelSpin", "orbReelRemoveWinner", "orbReelRestore", "orbReelAddToScene"}) {
		EXPECT_FALSE(enabled(name)) << name;
	}
	EXPECT_FALSE(shown("orbReelNotice"));
	EXPECT_EQ(label("orbReelResult"), QStringLiteral("No winner yet"));
	EXPECT_EQ(label("orbReelRemain"), QStringLiteral("Items: 0 of 0"));
	EXPECT_EQ(w<QPushButton>("orbReelSpin")->text(), QStringLiteral("Spin"));
}

TEST_F(ReelPanelTest, EmptyReelShowsTheNoticeAndCannotSpin)
{
	makePanel(stateText("idle", {{"items", QJsonArray()}, {"removed", QJsonArray{1, 2, 3}}}));
	EXPECT_TRUE(shown("orbReelNotice"));
	EXPECT_FALSE(enabled("orbReelSpin"));
	EXPECT_TRUE(enabled("orbReelRestore"));
	EXPECT_EQ(label("orbReelRemain"), QStringLiteral("Items: 0 of 3"));
	// "removed" is back to its empty default here, which is what disables Restore; in the state
	// before, three removed cards kept it enabled.
	show(stateText("shown", {{"items", QJsonArray()}, {"result", 3}}));
	EXPECT_FALSE(enabled("orbReelAgain"));
	EXPECT_TRUE(enabled("orbReelClear"));
	EXPECT_FALSE(enabled("orbReelRestore")) << "nothing removed";
}

TEST_F(ReelPanelTest, RemoveWinnerBoxFollowsTheLookAndSendsItsNewState)
{
	makePanel(stateText("idle", {{"remove_winner", true}}));
	auto *box = w<QCheckBox>("orbReelRemoveWinner");
	EXPECT_TRUE(box->isChecked());
	show(stateText("idle"));
	EXPECT_FALSE(box->isChecked());
	EXPECT_TRUE(fakeReel().patches.isEmpty()) << "following the look sends nothing";

	// The box was unchecked by the last refresh, so the click turns it on and the patch carries
	// true, the state after the click.
	box->click();
	ASSERT_EQ(fakeReel().patches.size(), 1);
	EXPECT_EQ(fakeReel().patches[0], (QJsonObject{{"remove_winner", true}}));

	// Restore needs a removed card first: click() on a disabled button does nothing.
	show(stateText("idle", {{"removed", QJsonArray{2}}}));
	w("orbReelRestore")->click();
	ASSERT_EQ(fakeReel().patches.size(), 2);
	EXPECT_EQ(fakeReel().patches[1], (QJsonObject{{"restore_all", true}}));
}

// Each Stop looks for the force file afresh. The number 5 is passed on and the file deleted; the
// string "5" is no number and gives 0, the unforced stop; the last click has no file to use and
// gives 0 as well.
TEST_F(ReelPanelTest, StopTakesTheForcedResultOnce)
{
	makePanel(stateText("spinning"));
	writeForce(R"({"result": 5})");
	w("orbReelStop")->click();
	EXPECT_FALSE(QFile::exists(selfTestFile("reel-force.json")));
	writeForce(R"({"result": "5"})");
	w("orbReelStop")->click();
	w("orbReelStop")->click();
	EXPECT_EQ(fakeReel().actions, (QList<QPair<QString, int>>{{"stop", 5}, {"stop", 0}, {"stop", 0}}));

	// A file that cannot be deleted is never used.
	writeForce(R"({"result": 4})");
	fakeReel().actions.clear();
	// Deleting a file needs write permission on its folder, so this makes the delete fail while
	// the file stays readable. Mode bits alone do not bind a root process, hence the override
	// switched off around the click.
	QFile::setPermissions(g_selfTestDir, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
	ASSERT_TRUE(orb::test::setFileOverride(false));
	w("orbReelStop")->click();
	orb::test::setFileOverride(true);
	QFile::setPermissions(g_selfTestDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
	EXPECT_TRUE(QFile::exists(selfTestFile("reel-force.json")));
	// Result 4 was readable but is dropped: used without being deleted, it would force every later
	// stop as well.
	EXPECT_EQ(fakeReel().actions, (QList<QPair<QString, int>>{{"stop", 0}}));
}

TEST_F(ReelPanelTest, RefusedOrUnreadableForceFileIsLeftAloneWithOneWarning)
{
	orb::test::installLogRecorder();
	makePanel(stateText("spinning"));
	const QString force = selfTestFile("reel-force.json");
	for (const orb::test::Hostile kind : orb::test::allHostile()) {
		SCOPED_TRACE(orb::test::hostileName(kind));
		ASSERT_TRUE(orb::test::makeHostile(kind, force, R"({"result": 5})"));
		fakeReel().actions.clear();
		// Made anew for each kind, so the count of one warning below is per click and not for the
		// whole loop.
		const orb::test::LogCapture log;
		{
			// Opening a FIFO for reading can block until a writer comes, which would hang the
			// click and the test with it. The rescue therefore covers just the click and is asked
			// before it goes out of scope.
			const orb::test::FifoRescue rescue(force);
			w("orbReelStop")->click();
			EXPECT_FALSE(rescue.blocked());
		}
		EXPECT_EQ(fakeReel().actions, (QList<QPair<QString, int>>{{"stop", 0}}));
		// exists() follows links and is false for a dangling one, so the link itself is checked as
		// well.
		EXPECT_TRUE(QFileInfo(force).exists() || QFileInfo(force).isSymLink());
		EXPECT_EQ(orb::test::linesContaining(log.lines(), force).size(), 1);
		orb::test::removeHostile(force);
	}
	for (const orb::test::Unreadable kind : orb::test::allUnreadable()) {
		SCOPED_TRACE(orb::test::unreadableName(kind));
		ASSERT_TRUE(orb::test::makeUnreadable(kind, force, R"({"result": 5})"));
		fakeReel().actions.clear();
		const orb::test::LogCapture log;
		{
			const orb::test::NoFileOverride reader;
			// If the permissions did not bind this process, the file would simply be read and the
			// loop would prove nothing.
			ASSERT_TRUE(reader.active());
			w("orbReelStop")->click();
		}
		EXPECT_EQ(fakeReel().actions, (QList<QPair<QString, int>>{{"stop", 0}}));
		EXPECT_TRUE(QFileInfo(force).exists() || QFileInfo(force).isSymLink());
		EXPECT_EQ(orb::test::linesContaining(log.lines(), force).size(), 1);
		orb::test::removeHostile(force);
	}
	orb::test::removeLogRecorder();
}

TEST_F(ReelPanelTest, StateFileIsNeverWrittenInPlace)
{
	// A folder that takes no new file: the old state file stays whole.
	orb::test::installLogRecorder();
	const orb::test::LogCapture log;
	ASSERT_TRUE(orb::test::writeFile(selfTestFile("reel-state.json"), "old"));
	// Starts in a moving phase, so that the later "shown" is the coming to rest that triggers a
	// save.
	makePanel(stateText("stopping", {{"result", 3}}));
	// The old file itself stays writable, so writing in place would succeed and replace "old".
	// Only a save that first needs a new file in the folder fails here.
	QFile::setPermissions(g_selfTestDir, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
	ASSERT_TRUE(orb::test::setFileOverride(false));
	show(stateText("shown", {{"result", 3}}));
	orb::test::setFileOverride(true);
	// Put back before the test ends, or the next SetUp could not delete the state file.
	QFile::setPermissions(g_selfTestDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
	EXPECT_EQ(orb::test::readFile(selfTestFile("reel-state.json")), QByteArray("old"));
	EXPECT_TRUE(log.contains(QStringLiteral("[orb-reel] 試験の結果を保存できませんでした")));
	orb::test::removeLogRecorder();
}

TEST_F(ReelPanelTest, StateFileIsWrittenWhenTheReelComesToRest)
{
	// A panel that starts at rest writes nothing.
	makePanel(stateText("shown", {{"result", 2}}));
	EXPECT_FALSE(QFile::exists(selfTestFile("reel-state.json")));

	w("orbReelAgain")->click();
	EXPECT_EQ(fakeReel().actions, (QList<QPair<QString, int>>{{"spin", 0}}));
	show(stateText("spinning"));
	// "stopping" already carries the result but is not yet rest, so no file may appear until
	// "shown".
	show(stateText("stopping", {{"result", 3}}));
	EXPECT_FALSE(QFile::exists(selfTestFile("reel-state.json")));
	const QByteArray rest = stateText("shown", {{"result", 3}});
	show(rest);
	// The file holds the look's whole state plus one key of the panel's own, which tells whether
	// Again can be used.
	QJsonObject expected = QJsonDocument::fromJson(rest).object();
	expected.insert("again_ready", true);
	EXPECT_EQ(readState(), expected);

	// Spin and Again delete it before they act.
	w("orbReelAgain")->click();
	EXPECT_FALSE(QFile::exists(selfTestFile("reel-state.json")));

	show(stateText("leaving", {{"last_result", 3}}));
	show(stateText("idle", {{"last_result", 3}}));
	const QJsonObject idle = readState();
	EXPECT_EQ(idle.value("phase").toString(), QStringLiteral("idle"));
	// The default of true makes a missing key fail: it has to be there and be false.
	EXPECT_FALSE(idle.value("again_ready").toBool(true));
	EXPECT_EQ(label("orbReelResult"), QStringLiteral("Winner: 3"));
}

TEST_F(ReelPanelTest, PollTimerRefreshesWhileBusy)
{
	makePanel(stateText("spinning"));
	fakeReel().stateText = stateText("shown", {{"result", 8}});
	// No one refreshes but the panel's own timer.
	EXPECT_TRUE(orb::test::waitFor([&] { return label("orbReelResult") == QStringLiteral("Winner: 8"); }, 5000));
	// Busy again, but only in the fake. A timer still running would replace the winner with the
	// spinning text.
	fakeReel().stateText = stateText("spinning");
	// The sleep lets a pending timeout fall due, and processEvents then delivers it.
	QThread::msleep(250);
	QCoreApplication::processEvents();
	EXPECT_EQ(label("orbReelResult"), QStringLiteral("Winner: 8")) << "the timer stopped at rest";
}

// A stand-in for the module's source type, so sources of its id can exist.
void *standInCreate(obs_data_t *, obs_source_t *)
{
	// Nothing reads it, so all sources can share one address. It is not null, so libobs takes the
	// creation as successful, and being static it leaves standInDestroy nothing to free.
	static int data;
	return &data;
}
void standInDestroy(void *) {}
const char *standInName(void *)
{
	return "stand-in";
}

TEST_F(ReelPanelTest, AddButtonHidesWhileAReelSourceExists)
{
	makePanel(stateText("idle"));
	EXPECT_TRUE(shown("orbReelAddToScene"));
	EXPECT_FALSE(enabled("orbReelAddToScene")) << "no current scene";

	obs_source_t *first = obs_source_create("orb_reel_source", "one", nullptr, nullptr);
	obs_source_t *second = obs_source_create("orb_reel_source", "two", nullptr, nullptr);
	ASSERT_TRUE(first && second);
	// Waits with the event loop running, as the panel need not have followed the new sources by
	// the time the create calls return.
	ASSERT_TRUE(orb::test::waitFor([&] { return !shown("orbReelAddToScene"); }, 5000));

	obs_source_remove(first);
	obs_source_release(first);
	// Nothing is expected to happen, so there is no condition to wait for; a wrong reaction gets a
	// short time to arrive instead.
	QThread::msleep(50);
	QCoreApplication::processEvents();
	EXPECT_FALSE(shown("orbReelAddToScene")) << "one source remains";

	obs_source_remove(second);
	obs_source_release(second);
	EXPECT_TRUE(orb::test::waitFor([&] { return shown("orbReelAddToScene"); }, 5000));
	// Clicking without a current scene adds nothing.
	reel::addReelToScene();
	// The left-over source from main still exists at this point, so this also checks that it is
	// not counted.
	EXPECT_FALSE(reel::reelSourceExists());
}

// Works without the fixture, since two panels must live at once and die in a chosen order.
TEST(ReelPanel, LivePanelIsTheNewestAndClearedByItsOwnDestructor)
{
	fakeReel() = FakeReel();
	fakeReel().stateText = stateText("idle");
	auto older = std::unique_ptr<QWidget>(reel::newPanel(nullptr));
	auto newer = std::unique_ptr<QWidget>(reel::newPanel(nullptr));
	auto *result = newer->findChild<QLabel *>("orbReelResult");
	// The older panel goes while the newer one is live. If its destructor cleared the live panel
	// unasked, the refresh below would reach nobody and the label would not become "Winner: 6".
	older.reset();
	fakeReel().stateText = stateText("idle", {{"last_result", 6}});
	reel::refreshLivePanel();
	EXPECT_EQ(result->text(), QStringLiteral("Winner: 6"));
	newer.reset();
	reel::refreshLivePanel(); // no panel: nothing
}

} // namespace

int main(int argc, char **argv)
{
	// Checked before QApplication is created, because that aborts the process when there is no
	// display.
	if (!orb::test::displayAvailable(argv[0])) {
		return 1;
	}
	testing::InitGoogleTest(&argc, argv);
	QApplication app(argc, argv);
	QTemporaryDir root;
	if (!root.isValid()) {
		return 1;
	}
	g_selfTestDir = QDir(root.path()).filePath(QStringLiteral("selftest"));
	QDir().mkpath(g_selfTestDir);
	// Set before any panel exists, so the panel and selfTestFile() work in the same folder.
	qputenv("ORB_SELFTEST_DIR", g_selfTestDir.toUtf8());
	g_locale = text_lookup_create(REEL_LOCALE_FILE);
	if (!g_locale) {
		return 1;
	}
	// The display choice has to come before obs_startup, and || keeps that order: if it fails,
	// libobs is never started.
	if (!orb::test::useX11Display() ||
	    !obs_startup("en-US", QDir(root.path()).filePath(QStringLiteral("config")).toUtf8().constData(), nullptr)) {
		return 1;
	}
	// Made before the type is registered, as by a scene loaded while the tool
	// was not in the dock: it never draws, so no test may see it counted.
	obs_source_t *leftOver = obs_source_create("orb_reel_source", "left over", nullptr, nullptr);
	obs_source_info info = {};
	info.id = "orb_reel_source";
	// A source takes over its type's record when it is created, so those made from now on carry
	// this pointer while leftOver has the same id without it. That sets the two apart. The cast is
	// needed because type_data is a plain void pointer.
	info.type_data = const_cast<char *>(reel::kSourceId);
	info.type = OBS_SOURCE_TYPE_INPUT;
	info.output_flags = 0;
	info.get_name = standInName;
	info.create = standInCreate;
	info.destroy = standInDestroy;
	obs_register_source(&info);

	const int result = RUN_ALL_TESTS();
	// Released before obs_shutdown, as libobs must still be running to destroy a source.
	obs_source_remove(leftOver);
	obs_source_release(leftOver);
	obs_shutdown();
	text_lookup_destroy(g_locale);
	return result;
}
