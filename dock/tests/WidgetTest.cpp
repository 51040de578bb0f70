// The dock widget offscreen, with real libobs and fake tool modules.
#include "DockTestHelpers.h"
#include "orb/test/FileOverride.h"

#include <gtest/gtest.h>

#include <QBoxLayout>
#include <QDir>
#include <QFrame>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTemporaryDir>

#include <obs.h>

namespace {

class DockWidgetTest : public ::testing::Test {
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
	QString tool(const QString &id, const char *fixture = FAKE_TOOL_GOOD, const QJsonObject &extra = {})
	{
		return makeToolFolder(QDir(temp.path()), id, fixture, extra);
	}
	QTemporaryDir temp;
};

QList<QFrame *> rowFrames(QWidget *dock)
{
	QList<QFrame *> frames;
	for (QFrame *frame : dock->findChildren<QFrame *>()) {
		if (frame->frameShape() == QFrame::StyledPanel) {
			frames.append(frame);
		}
	}
	return frames;
}

QJsonArray savedTools()
{
	return QJsonDocument::fromJson(orb::test::readFile(dockConfigFile())).object().value("tools").toArray();
}

TEST_F(DockWidgetTest, ShutdownHandsEveryPanelBackAndSavesOnce)
{
	const QStringList manifests{tool("wa-one"), tool("wa-two"), tool("wa-three"),
				    temp.filePath("gone/wa-gone.orbtool")};
	auto dock = makeDock(manifests, {false, true, false, true});
	const QJsonArray panels = dock->panelsJson();
	ASSERT_EQ(panels.size(), 4);
	EXPECT_EQ(panels[1].toObject().value("collapsed").toBool(), true);
	EXPECT_EQ(panels[3].toObject().value("state").toString(), QStringLiteral("missing"));
	EXPECT_FALSE(QFile::exists(dockConfigFile())); // loading does not save

	dock->shutdown();
	for (const char *id : {"wa-one", "wa-two", "wa-three"}) {
		EXPECT_EQ(fakeCount(moduleOf(id), "orb_fake_destroy_count"), 1) << id;
	}
	const QJsonArray saved = savedTools();
	ASSERT_EQ(saved.size(), 4);
	for (int i = 0; i < 4; ++i) {
		EXPECT_EQ(saved[i].toObject().value("manifest").toString(), manifests[i]);
	}
	EXPECT_TRUE(rowFrames(dock.get()).isEmpty());
	EXPECT_TRUE(dock->panelsJson().isEmpty());
	EXPECT_FALSE(dock->isEnabled());
	EXPECT_EQ(dock->addTool(manifests[0]).detail, QStringLiteral("Error.Closing"));
	EXPECT_EQ(dock->removeTool("wa-one").detail, QStringLiteral("Error.Closing"));

	// A second shut-down, and the destructor, do nothing more.
	QFile::remove(dockConfigFile());
	dock->shutdown();
	dock.reset();
	EXPECT_FALSE(QFile::exists(dockConfigFile()));
	EXPECT_EQ(fakeCount(moduleOf("wa-one"), "orb_fake_destroy_count"), 1);
}

TEST_F(DockWidgetTest, RemoveHandsThePanelBackBeforeTheFrameLeaves)
{
	auto dock = makeDock({tool("wb-keep"), tool("wb-gone")});
	obs_module_t *gone = moduleOf("wb-gone");
	const dock::OpResult removed = dock->removeTool("wb-gone");
	EXPECT_TRUE(removed.ok);
	EXPECT_EQ(fakeCount(gone, "orb_fake_destroy_count"), 1);
	EXPECT_EQ(fakeCount(gone, "orb_fake_frame_in_layout_at_destroy"), 1);
	EXPECT_EQ(dock->panelsJson().size(), 1);
	EXPECT_EQ(savedTools().size(), 1);

	const dock::OpResult again = dock->removeTool("wb-gone");
	EXPECT_FALSE(again.ok);
	EXPECT_EQ(again.detail, QStringLiteral("Error.ToolNotFound"));
	dock->shutdown();
	EXPECT_EQ(fakeCount(gone, "orb_fake_destroy_count"), 1);
}

TEST_F(DockWidgetTest, CollapseSavesOnlyOnChange)
{
	auto dock = makeDock({tool("wc-tool")});
	EXPECT_TRUE(dock->setCollapsed("wc-tool", false).ok);
	EXPECT_FALSE(QFile::exists(dockConfigFile()));
	EXPECT_TRUE(dock->setCollapsed("wc-tool", true).ok);
	EXPECT_TRUE(savedTools()[0].toObject().value("collapsed").toBool());
	QFile::remove(dockConfigFile());
	EXPECT_TRUE(dock->setCollapsed("wc-tool", true).ok);
	EXPECT_FALSE(QFile::exists(dockConfigFile()));
	EXPECT_EQ(dock->setCollapsed("wc-none", true).detail, QStringLiteral("Error.ToolNotFound"));

	// The toggle button always saves.
	QToolButton *toggle = buttonNamed(dock.get(), "Dock.Expand");
	ASSERT_NE(toggle, nullptr);
	EXPECT_EQ(toggle->text(), QStringLiteral("Dock.Closed"));
	toggle->click();
	EXPECT_EQ(toggle->text(), QStringLiteral("Dock.Open"));
	EXPECT_EQ(toggle->accessibleName(), QStringLiteral("Dock.Collapse"));
	EXPECT_FALSE(savedTools()[0].toObject().value("collapsed").toBool());
}

TEST_F(DockWidgetTest, AddButtonStretch)
{
	auto dock = makeDock({});
	QToolButton *add = buttonNamed(dock.get(), "Dock.Add");
	ASSERT_NE(add, nullptr);
	auto *layout = qobject_cast<QBoxLayout *>(add->parentWidget()->layout());
	ASSERT_NE(layout, nullptr);
	const auto stretchAbove = [layout] { return layout->stretch(layout->count() - 3); };
	EXPECT_EQ(stretchAbove(), 1);
	ASSERT_TRUE(dock->addTool(tool("wd-tool")).ok);
	EXPECT_EQ(stretchAbove(), 0);
	EXPECT_EQ(layout->indexOf(rowFrames(dock.get()).value(0)), 0);
	EXPECT_EQ(layout->indexOf(add), 2);
	ASSERT_TRUE(dock->removeTool("wd-tool").ok);
	EXPECT_EQ(stretchAbove(), 1);
}

TEST_F(DockWidgetTest, AddingTools)
{
	auto dock = makeDock({});
	const QString manifest = tool("we-tool");
	const dock::OpResult added = dock->addTool(manifest);
	EXPECT_TRUE(added.ok);
	EXPECT_TRUE(added.detail.isEmpty());
	const QJsonObject saved = QJsonDocument::fromJson(orb::test::readFile(dockConfigFile())).object();
	EXPECT_EQ(saved.value("last_dir").toString(), QFileInfo(manifest).absolutePath());

	// The panel got the tool folder and its created settings folder.
	QWidget *panel = dock->findChild<QWidget *>("fakePanel");
	ASSERT_NE(panel, nullptr);
	EXPECT_EQ(panel->property("toolDir").toString(), QFileInfo(manifest).absolutePath());
	const QString configDir = testConfigRoot() + QStringLiteral("/orbelin/tools/we-tool");
	EXPECT_EQ(QDir::cleanPath(panel->property("configDir").toString()), configDir);
	EXPECT_TRUE(QFileInfo(configDir).isDir());

	// A second manifest with the same id is a duplicate, whatever else is wrong with it.
	QDir(temp.filePath("other")).mkpath(".");
	const QString other =
		makeToolFolder(QDir(temp.filePath("other")), "we-tool", FAKE_TOOL_GOOD, {{"dll", "x/we-tool.so"}});
	orb::test::LogCapture log;
	const dock::OpResult duplicate = dock->addTool(other);
	EXPECT_FALSE(duplicate.ok);
	EXPECT_EQ(duplicate.detail, QStringLiteral("Error.Duplicate"));
	EXPECT_TRUE(log.contains(QStringLiteral("[orbelin] ") + other + QStringLiteral(": Error.Duplicate")));
	EXPECT_EQ(dock->panelsJson().size(), 1);

	// Removed and added again: the same module gives a fresh panel.
	ASSERT_TRUE(dock->removeTool("we-tool").ok);
	EXPECT_TRUE(dock->addTool(manifest).ok);
	EXPECT_EQ(fakeCount(moduleOf("we-tool"), "orb_fake_create_count"), 2);
	EXPECT_NE(dock->findChild<QWidget *>("fakePanel"), nullptr);

	// A rejected manifest adds nothing and leaves config.json alone.
	QFile::remove(dockConfigFile());
	const dock::OpResult missing = dock->addTool(temp.filePath("nothing.orbtool"));
	EXPECT_EQ(missing.detail, QStringLiteral("Error.ManifestMissing"));
	EXPECT_FALSE(QFile::exists(dockConfigFile()));
}

TEST_F(DockWidgetTest, PanelRefusedByTheTool)
{
	auto dock = makeDock({tool("wf-start", FAKE_TOOL_NO_PANEL)});
	EXPECT_EQ(dock->panelsJson()[0].toObject().value("state").toString(), QStringLiteral("load_failed"));
	const dock::OpResult added = dock->addTool(tool("wf-added", FAKE_TOOL_NO_PANEL));
	EXPECT_FALSE(added.ok);
	EXPECT_EQ(added.detail, QStringLiteral("Error.PanelCreate"));
	EXPECT_EQ(dock->panelsJson().size(), 1);
	EXPECT_FALSE(QFile::exists(dockConfigFile()));
}

TEST_F(DockWidgetTest, ReloadedToolCountsExistingSources)
{
	// A scene already holds a source of the tool's type before its module is loaded.
	obs_source_t *source = obs_source_create("wg_tool_a", "left over", nullptr, nullptr);
	ASSERT_NE(source, nullptr);
	auto dock = makeDock({});
	const dock::OpResult added = dock->addTool(tool("wg-tool"));
	EXPECT_TRUE(added.ok);
	EXPECT_EQ(added.detail, QStringLiteral("Dock.Readded"));
	obs_source_release(source);
}

QString nameTip(QWidget *dock, const QString &name)
{
	for (QLabel *label : dock->findChildren<QLabel *>()) {
		if (label->text() == name) {
			return label->toolTip();
		}
	}
	return QStringLiteral("(no such row)");
}

QStringList rowStates(const dock::DockWidget &dock)
{
	QStringList states;
	for (const QJsonValue &panel : dock.panelsJson()) {
		states.append(panel.toObject().value("id").toString() + QLatin1Char(':') +
			      panel.toObject().value("state").toString());
	}
	return states;
}

TEST_F(DockWidgetTest, FailedRowsBlockNothingAndGiveWayToTheirManifestOrId)
{
	// Remembered: a tool whose folder is gone, a working one, a second copy of
	// that one (refused as a duplicate) and one whose module file is missing.
	const QString gone = temp.filePath("xa-back/xa-back.orbtool");
	const QString first = tool("xa-twice");
	QDir(temp.filePath("copy")).mkpath(".");
	const QString copy = makeToolFolder(QDir(temp.filePath("copy")), "xa-twice", FAKE_TOOL_GOOD);
	const QString broken = tool("xa-broken", FAKE_TOOL_GOOD, {{"dll", "none/xa-broken.so"}});
	auto dock = makeDock({gone, first, copy, broken});
	// One id, one row: the refused copy gives way to the working row of its id.
	EXPECT_EQ(rowStates(*dock), (QStringList{":missing", "xa-twice:ok", "xa-broken:rejected"}));
	EXPECT_EQ(nameTip(dock.get(), "xa-back"), gone);
	EXPECT_EQ(nameTip(dock.get(), "Tool xa-twice"), QString()); // the working row
	EXPECT_EQ(nameTip(dock.get(), "Tool xa-broken"), broken);

	// The tool is back in its folder: it takes its failed row's place.
	makeToolFolder(QDir(temp.path()), "xa-back", FAKE_TOOL_GOOD);
	const dock::OpResult back = dock->addTool(gone);
	EXPECT_TRUE(back.ok) << back.detail.toStdString();
	EXPECT_EQ(rowStates(*dock), (QStringList{"xa-back:ok", "xa-twice:ok", "xa-broken:rejected"}));
	EXPECT_EQ(savedTools().size(), 3);
	EXPECT_EQ(savedTools()[0].toObject().value("manifest").toString(), gone);

	// A working row still refuses its id.
	EXPECT_EQ(dock->addTool(copy).detail, QStringLiteral("Error.Duplicate"));

	// Another manifest of the failed row's id takes its place, and "remove"
	// and "collapse" by id reach the working row.
	QDir(temp.filePath("fixed")).mkpath(".");
	const QString fixed = makeToolFolder(QDir(temp.filePath("fixed")), "xa-broken", FAKE_TOOL_GOOD);
	EXPECT_TRUE(dock->addTool(fixed).ok);
	EXPECT_EQ(rowStates(*dock), (QStringList{"xa-back:ok", "xa-twice:ok", "xa-broken:ok"}));
	EXPECT_EQ(savedTools().size(), 3);
	EXPECT_EQ(savedTools()[2].toObject().value("manifest").toString(), fixed);
	EXPECT_TRUE(dock->setCollapsed("xa-broken", true).ok);
	EXPECT_TRUE(savedTools()[2].toObject().value("collapsed").toBool());
	const int destroyed = fakeCount(moduleOf("xa-broken"), "orb_fake_destroy_count");
	ASSERT_TRUE(dock->removeTool("xa-broken").ok);
	EXPECT_EQ(fakeCount(moduleOf("xa-broken"), "orb_fake_destroy_count"), destroyed + 1);
	EXPECT_EQ(rowStates(*dock), (QStringList{"xa-back:ok", "xa-twice:ok"}));
}

// Two manifests of one id remembered, the failed one first: at start-up the
// working row takes its place, and the next save keeps one entry.
TEST_F(DockWidgetTest, WorkingRowTakesThePlaceOfAnEarlierFailedRowOfItsId)
{
	const QString broken = tool("xc-one", FAKE_TOOL_GOOD, {{"dll", "none/xc-one.so"}});
	const QString other = tool("xc-other");
	QDir(temp.filePath("fixed")).mkpath(".");
	const QString fixed = makeToolFolder(QDir(temp.filePath("fixed")), "xc-one", FAKE_TOOL_GOOD);
	auto dock = makeDock({broken, other, fixed}, {true, false, false});
	EXPECT_EQ(rowStates(*dock), (QStringList{"xc-one:ok", "xc-other:ok"}));
	// Only the place is the failed row's; the working row keeps its own state.
	EXPECT_FALSE(dock->panelsJson()[0].toObject().value("collapsed").toBool());
	dock->shutdown();
	const QJsonArray saved = savedTools();
	ASSERT_EQ(saved.size(), 2);
	EXPECT_EQ(saved[0].toObject().value("manifest").toString(), fixed);
	EXPECT_EQ(saved[1].toObject().value("manifest").toString(), other);
}

TEST_F(DockWidgetTest, PanelWithoutItsLookMarksTheRowFailed)
{
	const QString started = tool("xb-start", FAKE_TOOL_LOOK_FAILED);
	auto dock = makeDock({started});
	EXPECT_EQ(rowStates(*dock), QStringList{"xb-start:load_failed"});
	// The panel stays: it shows the reason itself.
	EXPECT_NE(dock->findChild<QWidget *>("fakePanel"), nullptr);
	EXPECT_EQ(nameTip(dock.get(), "Tool xb-start"), started);
	// Its panel is in the dock, so the tool is there already.
	EXPECT_EQ(dock->addTool(started).detail, QStringLiteral("Error.Duplicate"));

	EXPECT_TRUE(dock->addTool(tool("xb-added", FAKE_TOOL_LOOK_FAILED)).ok);
	EXPECT_EQ(rowStates(*dock), (QStringList{"xb-start:load_failed", "xb-added:load_failed"}));
}

// A config.json that could not be read is not replaced until the user changes the dock.
TEST_F(DockWidgetTest, UnreadableConfigIsKeptUntilTheUserChangesTheDock)
{
	QDir().mkpath(QFileInfo(dockConfigFile()).absolutePath());
	const auto writeSentinel = [] {
		QFile file(dockConfigFile());
		file.open(QIODevice::WriteOnly);
		file.write("sentinel");
	};
	writeSentinel();
	makeDock({}, {}, true)->shutdown();
	EXPECT_EQ(orb::test::readFile(dockConfigFile()), QByteArray("sentinel"));

	// The first change keeps the file under a new name before it saves.
	auto dock = makeDock({}, {}, true);
	orb::test::LogCapture log;
	ASSERT_TRUE(dock->addTool(tool("wh-tool")).ok);
	EXPECT_EQ(savedTools().size(), 1);
	EXPECT_EQ(orb::test::readFile(dockConfigFile() + ".bad"), QByteArray("sentinel"));
	EXPECT_TRUE(
		log.contains(QStringLiteral("[orbelin] こわれた設定を別名で残しました: ") + dockConfigFile() + ".bad"));
	// Later changes just save.
	ASSERT_TRUE(dock->setCollapsed("wh-tool", true).ok);
	EXPECT_TRUE(savedTools()[0].toObject().value("collapsed").toBool());
	EXPECT_FALSE(QFileInfo::exists(dockConfigFile() + ".bad.1"));
}

// While the unread file cannot be moved aside, no change replaces it.
TEST_F(DockWidgetTest, UnreadableConfigThatCannotBeMovedIsNotReplaced)
{
	const QString folder = QFileInfo(dockConfigFile()).absolutePath();
	QDir().mkpath(folder);
	ASSERT_TRUE(orb::test::writeFile(dockConfigFile(), "sentinel"));
	auto dock = makeDock({}, {}, true);
	ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
	ASSERT_TRUE(orb::test::setFileOverride(false));
	orb::test::LogCapture log;
	const dock::OpResult added = dock->addTool(tool("wi-tool"));
	orb::test::setFileOverride(true);
	QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
	EXPECT_TRUE(added.ok);
	EXPECT_EQ(orb::test::readFile(dockConfigFile()), QByteArray("sentinel"));
	EXPECT_TRUE(
		log.contains(QStringLiteral("[orbelin] こわれた設定を別名で残せませんでした: ") + dockConfigFile()));
	EXPECT_TRUE(log.contains(QStringLiteral("[orbelin] 設定を保存できませんでした: ") + dockConfigFile()));

	// Once it can be moved, the next change keeps it and saves.
	ASSERT_TRUE(dock->setCollapsed("wi-tool", true).ok);
	EXPECT_EQ(orb::test::readFile(dockConfigFile() + ".bad"), QByteArray("sentinel"));
	EXPECT_EQ(savedTools().size(), 1);
}

} // namespace
