// What the dock tells the user, read from its real en-US locale with every
// argument filled, as it appears on screen.
#include "DockTestHelpers.h"
#include "orb/test/HostileFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QTemporaryDir>

#include <obs.h>

namespace {

class DockTextTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		QFile::remove(dockConfigFile());
		// Files that an earlier test moved aside.
		QDir folder(QFileInfo(dockConfigFile()).absolutePath());
		for (const QString &name : folder.entryList({QStringLiteral("config.json.bad*")}, QDir::Files)) {
			folder.remove(name);
		}
	}
	QTemporaryDir temp;
};

// Labels of the dock that are not inside a tool's row.
QStringList dockNotices(QWidget *dock)
{
	QStringList texts;
	for (QLabel *label : dock->findChildren<QLabel *>(Qt::FindDirectChildrenOnly)) {
		if (!label->isHidden()) {
			texts.append(label->text());
		}
	}
	return texts;
}

TEST_F(DockTextTest, ReaddedToolSaysItsLeftOverSourcesWorkAfterARestart)
{
	// A scene made a source of the tool's type while its module was not loaded.
	obs_source_t *leftOver = obs_source_create("tx_pro_a", "left over", nullptr, nullptr);
	ASSERT_NE(leftOver, nullptr);
	auto dock = makeDock({});
	// A name with a placeholder of its own must come through as written.
	const QString manifest =
		makeToolFolder(QDir(temp.path()), "tx-pro", FAKE_TOOL_GOOD, {{"name", "Dice %1 Pro %2"}});
	const dock::OpResult added = dock->addTool(manifest);
	EXPECT_TRUE(added.ok);
	EXPECT_EQ(added.detail, QStringLiteral("Dice %1 Pro %2 is back in the dock. 1 of its sources were made while "
					       "it was missing; they show nothing until you restart OBS."));
	obs_source_remove(leftOver);
	obs_source_release(leftOver);
}

TEST_F(DockTextTest, BrokenConfigIsNamedInTheDockUntilAToolIsAdded)
{
	QDir().mkpath(QFileInfo(dockConfigFile()).absolutePath());
	ASSERT_TRUE(orb::test::writeFile(dockConfigFile(), "{ broken"));
	dock::DockConfig config = dock::readConfigFile(dockConfigFile());
	const QString bad = dockConfigFile() + QStringLiteral(".bad");
	EXPECT_EQ(config.movedAside, bad);
	dock::DockWidget dock(&testRegistry(), config, {});
	EXPECT_EQ(dockNotices(&dock), QStringList{QStringLiteral("The dock's settings file could not be read, so the "
								 "dock starts empty. The old file was kept as ") +
						  bad + QLatin1Char('.')});

	// A failed add changes nothing; the first tool added takes the notice away.
	EXPECT_FALSE(dock.addTool(temp.filePath("nothing.orbtool")).ok);
	EXPECT_EQ(dockNotices(&dock).size(), 1);
	ASSERT_TRUE(dock.addTool(makeToolFolder(QDir(temp.path()), "tx-notice", FAKE_TOOL_GOOD)).ok);
	EXPECT_TRUE(dockNotices(&dock).isEmpty());
	dock.shutdown();

	// Once: the next start finds the saved file and says nothing.
	config = dock::readConfigFile(dockConfigFile());
	EXPECT_TRUE(config.movedAside.isEmpty());
	dock::DockWidget next(&testRegistry(), config, dock::loadTools(testRegistry(), config.entries));
	EXPECT_TRUE(dockNotices(&next).isEmpty());
}

TEST_F(DockTextTest, RefusedConfigIsNamedInTheDockAndKeptAsideAtTheFirstChange)
{
	// Valid, but over the size cap: refused unread.
	QDir().mkpath(QFileInfo(dockConfigFile()).absolutePath());
	ASSERT_TRUE(orb::test::makeHostile(orb::test::Hostile::Oversized, dockConfigFile(),
					   R"({"v": 1, "last_dir": "", "tools": []})"));
	const QByteArray content = orb::test::readFile(dockConfigFile());
	const QString unreadable =
		QStringLiteral("The dock's settings file ") + dockConfigFile() +
		QStringLiteral(" could not be read, so the dock starts empty. It stays as it is until "
			       "you change the dock; then it is kept under a name ending in .bad.");
	{
		dock::DockWidget dock(&testRegistry(), dock::readConfigFile(dockConfigFile()), {});
		EXPECT_EQ(dockNotices(&dock), QStringList{unreadable});
	}
	EXPECT_EQ(orb::test::readFile(dockConfigFile()), content);

	dock::DockWidget dock(&testRegistry(), dock::readConfigFile(dockConfigFile()), {});
	EXPECT_EQ(dockNotices(&dock), QStringList{unreadable});
	ASSERT_TRUE(dock.addTool(makeToolFolder(QDir(temp.path()), "tx-kept", FAKE_TOOL_GOOD)).ok);
	const QString bad = dockConfigFile() + QStringLiteral(".bad");
	EXPECT_EQ(dockNotices(&dock), QStringList{QStringLiteral("The dock's settings file that could not be read "
								 "was kept as ") +
						  bad + QLatin1Char('.')});
	EXPECT_EQ(orb::test::readFile(bad), content);
	EXPECT_EQ(dock::readConfigFile(dockConfigFile()).entries.size(), 1);
	// The next tool added takes the notice away.
	ASSERT_TRUE(dock.addTool(makeToolFolder(QDir(temp.path()), "tx-kept2", FAKE_TOOL_GOOD)).ok);
	EXPECT_TRUE(dockNotices(&dock).isEmpty());
}

TEST_F(DockTextTest, FailedRowShowsItsReasonAndManifestPath)
{
	const QString missing = temp.filePath("gone/tx-gone.orbtool");
	auto dock = makeDock({missing});
	QStringList texts;
	QString tip;
	for (QLabel *label : dock->findChildren<QLabel *>()) {
		texts.append(label->text());
		if (label->text() == QStringLiteral("tx-gone")) {
			tip = label->toolTip();
		}
	}
	EXPECT_TRUE(texts.contains(QStringLiteral("The tool file does not exist."))) << texts.join('|').toStdString();
	EXPECT_EQ(tip, missing);
}

} // namespace
