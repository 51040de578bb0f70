// The real dock module loaded by libobs in a process without an OBS front
// end: the front end refuses the dock, so the module must hand the panels
// back, save config.json from the rows it built and fail its load.
#include "ObsTestEnv.h"
#include "orb/test/ObsStart.h"

#include <gtest/gtest.h>

#include <obs-module.h>
#include <util/platform.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace {

TEST(DockModule, RefusedDockSavesTheRowsAndFailsTheLoad)
{
	QTemporaryDir configRoot;
	QTemporaryDir tools;
	// The second argument is the root for module settings, which is why the dock's file is
	// expected in orbelin below it. The file has to be in place before the module starts.
	ASSERT_TRUE(obs_startup("en-US", configRoot.path().toUtf8().constData(), nullptr));

	const QString manifest = makeToolFolder(QDir(tools.path()), QStringLiteral("lt-tool"), FAKE_TOOL_GOOD);
	const QString missing = tools.filePath(QStringLiteral("gone/lt-gone.orbtool"));
	const QString config = configRoot.filePath(QStringLiteral("orbelin/config.json"));
	QDir().mkpath(QFileInfo(config).absolutePath());
	{
		QFile file(config);
		ASSERT_TRUE(file.open(QIODevice::WriteOnly));
		// The extra key is a marker: its absence at the end proves that the file was written anew
		// and not just left alone.
		file.write(QJsonDocument(
				   QJsonObject{{"v", 1},
					       {"last_dir", "/x"},
					       {"extra", true},
					       {"tools",
						QJsonArray{QJsonObject{{"manifest", manifest}, {"collapsed", true}},
							   QJsonObject{{"manifest", missing}, {"collapsed", false}}}}})
				   .toJson(QJsonDocument::Compact));
	}

	orb::test::LogCapture log;
	obs_module_t *dock = nullptr;
	ASSERT_EQ(obs_open_module(&dock, ORB_DOCK_MODULE, ORB_DOCK_DATA), MODULE_SUCCESS);
	// Opening only loads the library; the refusal surfaces here, when the module's own load
	// returns false.
	EXPECT_FALSE(obs_init_module(dock));

	// Only the module's own entries are exported.
	void *lib = obs_get_module_lib(dock);
	EXPECT_NE(os_dlsym(lib, "obs_module_load"), nullptr);
	EXPECT_EQ(os_dlsym(lib, "_Z10readConfigv"), nullptr);

	const QStringList lines = log.lines();
	const auto indexOf = [&lines](const QString &text) {
		for (qsizetype i = 0; i < lines.size(); ++i) {
			if (lines[i].contains(text)) {
				return int(i);
			}
		}
		return -1;
	};
	const int loaded = indexOf(QStringLiteral("[orbelin] 道具を読みこみました: lt-tool"));
	const int refused = indexOf(QStringLiteral("[orbelin] ドックを登録できませんでした"));
	// Needed before the order check: indexOf gives -1 for an absent line, and a refusal at index 0
	// would then pass as later than a tool line that was never logged.
	ASSERT_GE(loaded, 0);
	EXPECT_GT(refused, loaded);
	// The missing tool's row shows the translated text from the module's locale.
	EXPECT_GE(indexOf(QStringLiteral("[orbelin] ") + missing + QStringLiteral(": The tool file does not exist.")),
		  0);
	// The message of a successful load must be absent.
	EXPECT_LT(indexOf(QStringLiteral("読みこみました（build")), 0);

	obs_module_t *tool = obs_get_module("lt-tool");
	ASSERT_NE(tool, nullptr);
	// The tool module is still open after the failed load, so its counters can be read: one panel
	// made and the same number destroyed.
	EXPECT_EQ(fakeCount(tool, "orb_fake_create_count"), 1);
	EXPECT_EQ(fakeCount(tool, "orb_fake_destroy_count"), 1);

	QFile file(config);
	ASSERT_TRUE(file.open(QIODevice::ReadOnly));
	const QJsonObject saved = QJsonDocument::fromJson(file.readAll()).object();
	EXPECT_FALSE(saved.contains("extra"));
	EXPECT_EQ(saved.value("last_dir").toString(), QStringLiteral("/x"));
	const QJsonArray rows = saved.value("tools").toArray();
	ASSERT_EQ(rows.size(), 2);
	EXPECT_EQ(rows[0].toObject().value("manifest").toString(), manifest);
	EXPECT_TRUE(rows[0].toObject().value("collapsed").toBool());
	// A tool whose manifest is gone keeps its row, so saving does not forget it.
	EXPECT_EQ(rows[1].toObject().value("manifest").toString(), missing);
	obs_shutdown();
}

} // namespace

int main(int argc, char **argv)
{
	if (!orb::test::displayAvailable(argv[0])) {
		return 1;
	}
	// Has to be set before QApplication is constructed, which picks the platform plug-in. A value
	// from the caller's environment wins.
	if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
		qputenv("QT_QPA_PLATFORM", "offscreen");
	}
	QApplication app(argc, argv);
	testing::InitGoogleTest(&argc, argv);
	installTestLogHandler();
	return RUN_ALL_TESTS();
}
