// scripts/install into a fresh OBS settings folder, as a user's: the layout
// against its install list, the real OBS loading every tool from it,
// reinstalling over an older install, and uninstalling down to the user's
// own settings. The copy step is the one scripts/install runs on the host.
#include "ScriptRun.h"

#include "orb/test/Files.h"
#include "orb/test/ObsProcess.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

namespace {

using orb::test::checkoutScript;
using orb::test::readFile;
using orb::test::runScript;
using orb::test::treeOf;
using orb::test::writeFile;

const QStringList kTools{"orb-dice-flick", "orb-dice-spin", "orb-dice-tumble", "orb-reel"};

// Every file below dir with its bytes, by relative path.
QMap<QString, QByteArray> filesOf(const QString &dir)
{
	QMap<QString, QByteArray> files;
	QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
	while (it.hasNext()) {
		const QString path = it.next();
		files.insert(QDir(dir).relativeFilePath(path), readFile(path));
	}
	return files;
}

// The entries of an install list, comments left out.
QStringList listedEntries(const QString &list)
{
	QStringList entries;
	for (const QByteArray &line : readFile(list).split('\n')) {
		if (!line.isEmpty() && !line.startsWith('#')) {
			entries.append(QString::fromUtf8(line));
		}
	}
	return entries;
}

TEST(InstallIntoUsersObs, InstallReinstallRunUninstall)
{
	ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "OBS needs the display scripts/test starts";
	QTemporaryDir temp;
	ASSERT_TRUE(temp.isValid());
	const QString home = temp.filePath("home");
	const QString obsConfig = home + QStringLiteral("/.config/obs-studio");
	const QString dest = obsConfig + QStringLiteral("/plugins/orbelin");
	const QString settings = obsConfig + QStringLiteral("/plugin_config/orbelin");
	// The default folder comes from XDG_CONFIG_HOME, as OBS's own does.
	const QList<QPair<QString, QString>> env{{"HOME", home}, {"XDG_CONFIG_HOME", home + "/.config"}};
	const QString install = checkoutScript("scripts/install");

	// The product as the build lays it out, and an older install that held a
	// tool this one no longer has.
	const QString stage = temp.filePath("stage");
	ASSERT_TRUE(orb::test::stageProduct(stage));
	const QString oldStage = temp.filePath("old-stage");
	ASSERT_TRUE(orb::test::stageProduct(oldStage));
	ASSERT_TRUE(writeFile(oldStage + "/plugins/orbelin/tools/orb-retired/orb-retired.orbtool", "{}"));
	ASSERT_TRUE(QDir().mkpath(oldStage + "/plugins/orbelin/tools/orb-retired/data/skins"));

	// The user's own files: settings, and a file of theirs in the plug-in folder.
	ASSERT_TRUE(writeFile(settings + "/config.json",
			      "{\n    \"last_dir\": \"\",\n    \"tools\": [],\n    \"v\": 1\n}\n"));
	ASSERT_TRUE(writeFile(settings + "/tools/orb-dice-tumble/state.json", "{\"count\": 2}"));
	ASSERT_TRUE(writeFile(dest + "/my-notes.txt", "mine"));
	const QMap<QString, QByteArray> userSettings = filesOf(settings);

	auto first = runScript(install, {"--stage-dir", oldStage}, temp.path(), env);
	ASSERT_EQ(first.code, 0) << first.err.toStdString();
	EXPECT_TRUE(QFile::exists(dest + "/tools/orb-retired/orb-retired.orbtool"));
	auto again = runScript(install, {"--stage-dir", stage}, temp.path(), env);
	ASSERT_EQ(again.code, 0) << again.err.toStdString();
	EXPECT_TRUE(again.out.contains("installed orbelin into " + dest)) << again.out.toStdString();
	EXPECT_EQ(filesOf(settings), userSettings) << "install touched the user's settings";

	// The tree is the staged one, no more and no less, and the list names it once.
	const QString listName = QStringLiteral(".orbelin-install-list");
	const QStringList staged = treeOf(stage + "/plugins/orbelin");
	const QStringList listed = listedEntries(dest + "/" + listName);
	EXPECT_EQ(listed, staged);
	EXPECT_EQ(QSet<QString>(listed.begin(), listed.end()).size(), listed.size());
	QStringList expectedTree = staged;
	expectedTree << listName << "my-notes.txt";
	expectedTree.sort();
	EXPECT_EQ(treeOf(dest), expectedTree);
	EXPECT_EQ(QDir(obsConfig + "/plugins").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
		  QStringList{"orbelin"})
		<< "a temporary folder was left";
	EXPECT_EQ(readFile(dest + "/my-notes.txt"), QByteArray("mine"));
	QStringList needed{"bin/64bit/orbelin.so", "data/locale/en-US.ini", "app/orbelin-settings", "app/ja-JP.ini",
			   "orbelin-settings"};
	for (const QString &id : kTools) {
		needed << "tools/" + id + "/" + id + ".orbtool" << "tools/" + id + "/" + id + ".so"
		       << "tools/" + id + "/" + id + "-look.so" << "tools/" + id + "/data/locale/en-US.ini";
	}
	for (const QString &file : needed) {
		EXPECT_TRUE(listed.contains(file)) << file.toStdString();
	}
	EXPECT_TRUE(QFileInfo(dest + "/orbelin-settings").isExecutable());

	// From here on only the installed copy exists.
	QDir(stage).removeRecursively();
	QDir(oldStage).removeRecursively();

	// The launcher starts the installed settings program.
	const auto help = runScript(dest + "/orbelin-settings", {"--help"}, temp.path(),
				    {{"QT_QPA_PLATFORM", "offscreen"}}, 60000);
	EXPECT_EQ(help.code, 0) << help.err.toStdString();
	EXPECT_TRUE(help.out.contains(QStringLiteral("OBS の設定フォルダー"))) << help.out.toStdString();

	// The real OBS loads the dock and every tool from the installed folder.
	ASSERT_TRUE(QFile::copy(QStringLiteral(ORB_OBS_PROFILE) + "/global.ini", obsConfig + "/global.ini"));
	{
		orb::test::ObsProcess obs(home, temp.filePath("selftest"));
		const QJsonObject ready = obs.start();
		ASSERT_EQ(ready.value("cmd").toString(), QStringLiteral("ready"));
		for (const QString &id : kTools) {
			const QJsonObject added = obs.command("add " + dest + "/tools/" + id + "/" + id + ".orbtool");
			EXPECT_TRUE(added.value("ok").toBool())
				<< id.toStdString() << ": " << added.value("detail").toString().toStdString();
		}
		const QJsonArray panels = obs.command("dump").value("panels").toArray();
		ASSERT_EQ(panels.size(), kTools.size());
		for (const QJsonValue &panel : panels) {
			EXPECT_EQ(panel.toObject().value("state").toString(), QStringLiteral("ok"))
				<< panel.toObject().value("id").toString().toStdString();
		}
		EXPECT_EQ(obs.stop(), 0);
		const QString log = obs.newestLog();
		EXPECT_TRUE(log.contains(QStringLiteral("[orbelin] 読みこみました"))) << log.toStdString();
		for (const QString &id : kTools) {
			EXPECT_TRUE(log.contains("[" + id + "] 読みこみました")) << id.toStdString();
		}
		EXPECT_FALSE(log.contains(QStringLiteral("見た目の部品を使えませんでした"))) << "a look did not load";
	}
	const QMap<QString, QByteArray> settingsAfterObs = filesOf(settings);
	EXPECT_TRUE(settingsAfterObs.contains("config.json"));

	// Uninstalling takes away exactly what was installed.
	const auto removed = runScript(install, {"--uninstall"}, temp.path(), env);
	ASSERT_EQ(removed.code, 0) << removed.err.toStdString();
	EXPECT_TRUE(removed.out.contains("removed " + dest + "/bin/64bit/orbelin.so")) << removed.out.toStdString();
	EXPECT_TRUE(removed.err.contains("left your orbelin settings in " + settings)) << removed.err.toStdString();
	EXPECT_TRUE(removed.err.contains("my-notes.txt")) << removed.err.toStdString();
	EXPECT_EQ(treeOf(dest), QStringList{"my-notes.txt"});
	EXPECT_EQ(filesOf(settings), settingsAfterObs);

	// With --purge the user's settings go too; their own file stays.
	const auto purged = runScript(install, {"--uninstall", "--purge"}, temp.path(), env);
	ASSERT_EQ(purged.code, 0) << purged.err.toStdString();
	EXPECT_FALSE(QFile::exists(settings));
	EXPECT_EQ(readFile(dest + "/my-notes.txt"), QByteArray("mine"));
}

} // namespace

int main(int argc, char **argv)
{
	QCoreApplication app(argc, argv);
	testing::InitGoogleTest(&argc, argv);
	return RUN_ALL_TESTS();
}
