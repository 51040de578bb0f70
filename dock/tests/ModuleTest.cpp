// The dock module's lifetime against a stand-in front end.
#include "DockModule.h"
#include "DockTestHelpers.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <obs-module.h>

namespace {

// Takes DockModule through load, front-end events and unload, and judges it by what it leaves
// behind: lines in result.txt, a saved config file and the destroy count exported by the fake
// tool. SetUp must write the config and set the channel folder before a test calls load. An
// accepted dock belongs to the front end, so TearDown deletes it in the front end's place.
class DockModuleTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		qputenv("ORB_SELFTEST_DIR", channel.path().toUtf8());
		QDir().mkpath(QFileInfo(dockConfigFile()).absolutePath());
		// Each module has its own registry and tool modules stay loaded, so
		// every test needs a tool id of its own.
		static int serial = 0;
		// Static because gtest builds a new fixture object for each test; a plain member would
		// give mt-tool-1 every time.
		toolId = QStringLiteral("mt-tool-") + QString::number(++serial);
		const QString manifest = makeToolFolder(QDir(tools.path()), toolId, FAKE_TOOL_GOOD);
		QFile file(dockConfigFile());
		file.open(QIODevice::WriteOnly);
		file.write(QJsonDocument(QJsonObject{{"v", 1},
						     {"last_dir", ""},
						     {"tools", QJsonArray{QJsonObject{{"manifest", manifest},
										      {"collapsed", false}}}}})
				   .toJson());
	}
	void TearDown() override
	{
		qunsetenv("ORB_SELFTEST_DIR");
		// The QPointer is null after a refusal or once the dock is deleted, and then this does
		// nothing.
		delete accepted;
	}
	// Both lambdas capture this, so the front end must not outlive the fixture.
	dock::DockFrontEnd frontEnd(bool accept)
	{
		return dock::DockFrontEnd{[this, accept](dock::DockWidget *widget) {
						  if (accept) {
							  accepted = widget;
						  }
						  return accept;
					  },
					  [this] { ++watched; }};
	}
	int readyLines() const { return int(orb::test::readFile(channel.filePath("result.txt")).count('\n')); }
	int destroyed() const
	{
		obs_module_t *module = obs_get_module(toolId.toUtf8().constData());
		// Before the module is open there is no export to call, so the count reads 0.
		return module ? fakeCount(module, "orb_fake_destroy_count") : 0;
	}

	QTemporaryDir channel;
	QTemporaryDir tools;
	QString toolId;
	QPointer<dock::DockWidget> accepted;
	int watched = 0;
};

TEST_F(DockModuleTest, EventsStartTheChannelOnceAndShutDownOnce)
{
	dock::DockModule module(frontEnd(true));
	orb::test::LogCapture log;
	ASSERT_TRUE(module.load());
	EXPECT_TRUE(log.contains(QStringLiteral("[orbelin] 読みこみました（build 2026-11-29a）")));
	EXPECT_EQ(watched, 1);
	ASSERT_NE(accepted, nullptr);

	module.onFrontendEvent(OBS_FRONTEND_EVENT_FINISHED_LOADING);
	module.onFrontendEvent(OBS_FRONTEND_EVENT_FINISHED_LOADING);
	EXPECT_EQ(readyLines(), 1);

	const int before = destroyed();
	// With the file gone, finding it after the event proves that the exit saved.
	QFile::remove(dockConfigFile());
	module.onFrontendEvent(OBS_FRONTEND_EVENT_EXIT);
	EXPECT_EQ(destroyed(), before + 1);
	EXPECT_TRUE(QFile::exists(dockConfigFile()));
	EXPECT_FALSE(accepted->isEnabled());

	// The unload after the exit event does not shut down or save again.
	QFile::remove(dockConfigFile());
	module.unload();
	EXPECT_FALSE(QFile::exists(dockConfigFile()));
	EXPECT_EQ(destroyed(), before + 1);
	EXPECT_NE(accepted, nullptr); // the front end deletes the dock, not the module
}

TEST_F(DockModuleTest, FinishedLoadingAfterExitStartsNothing)
{
	dock::DockModule module(frontEnd(true));
	ASSERT_TRUE(module.load());
	module.onFrontendEvent(OBS_FRONTEND_EVENT_EXIT);
	module.onFrontendEvent(OBS_FRONTEND_EVENT_FINISHED_LOADING);
	EXPECT_EQ(readyLines(), 0);
	module.unload();
}

TEST_F(DockModuleTest, DockDeletedByTheFrontEndBeforeExit)
{
	dock::DockModule module(frontEnd(true));
	ASSERT_TRUE(module.load());
	const int before = destroyed();
	delete accepted;
	EXPECT_EQ(destroyed(), before + 1);
	// Both calls must cope with a dock that no longer exists; a second hand-back would raise the
	// count again.
	module.onFrontendEvent(OBS_FRONTEND_EVENT_EXIT);
	module.unload();
	EXPECT_EQ(destroyed(), before + 1);
}

TEST_F(DockModuleTest, RefusedDock)
{
	dock::DockModule module(frontEnd(false));
	orb::test::LogCapture log;
	const int before = destroyed();
	EXPECT_FALSE(module.load());
	EXPECT_TRUE(log.contains(QStringLiteral("[orbelin] ドックを登録できませんでした")));
	EXPECT_EQ(watched, 0);
	// The panel was already created when the dock was refused, so load has to hand it back itself.
	EXPECT_EQ(destroyed(), before + 1);
	module.unload();
}

} // namespace
