// Tool loading with real libobs in the process and fake tool modules.
#include "ObsTestEnv.h"
#include "ToolRegistry.h"

#include <gtest/gtest.h>

#include <obs-module.h>

#include <QTemporaryDir>

namespace {

// Loads tool folders built in a temporary folder through loadTools or loadToolModule, then checks
// each entry's status, error text and loaded pointer. entriesOf turns manifest paths into the
// config entries that loadTools takes, in the same order, so tools[i] answers to the i-th
// manifest. Each test has its own registry, but an opened module stays open in libobs for the
// whole process, so no two tests share a tool id. Errors are compared as locale keys, which holds
// only while libobs runs without the dock's real locale.
QList<dock::DockConfigEntry> entriesOf(const QStringList &manifests)
{
	QList<dock::DockConfigEntry> entries;
	for (const QString &m : manifests) {
		entries.append(dock::DockConfigEntry{m, false});
	}
	return entries;
}

TEST(ToolLoading, FaultyModulesFailWithTheirTexts)
{
	// Versions 0 and 3 lie just outside 1 and 2, which the tests below load with success. The last
	// case passes the API check and fails later, in its init, so it carries another text.
	struct Case {
		const char *id;
		const char *fixture;
		const char *text;
	} cases[] = {
		{"fl-no-export", FAKE_TOOL_NO_EXPORT, "Error.ToolApi"},
		{"fl-null-api", FAKE_TOOL_NULL_API, "Error.ToolApi"},
		{"fl-version-0", FAKE_TOOL_VERSION_0, "Error.ToolApi"},
		{"fl-version-3", FAKE_TOOL_VERSION_3, "Error.ToolApi"},
		{"fl-no-destroy", FAKE_TOOL_NO_DESTROY, "Error.ToolApi"},
		{"fl-init-fails", FAKE_TOOL_INIT_FAILS, "Error.ModuleInit"},
	};
	QTemporaryDir temp;
	for (const Case &c : cases) {
		SCOPED_TRACE(c.id);
		// A new registry for each case lets the isEmpty check speak for this load alone.
		dock::ToolRegistry registry;
		const QString manifest = makeToolFolder(QDir(temp.path()), QString::fromUtf8(c.id), c.fixture);
		const QList<dock::ToolEntry> tools = dock::loadTools(registry, entriesOf({manifest}));
		ASSERT_EQ(tools.size(), 1);
		EXPECT_EQ(tools[0].status, dock::ToolStatus::LoadFailed);
		EXPECT_EQ(tools[0].error, QString::fromUtf8(c.text));
		EXPECT_EQ(tools[0].loaded, nullptr);
		EXPECT_TRUE(registry.isEmpty());
		// The module stays open, so the same id cannot be loaded again.
		EXPECT_NE(obs_get_module(c.id), nullptr);
		// The registry is still empty, so there is no hit to hand back. The call gets as far as
		// the open module and reports the collision, not the first error again.
		const dock::LoadResult again = dock::loadToolModule(registry, tools[0]);
		EXPECT_EQ(again.tool, nullptr);
		EXPECT_EQ(again.error, QStringLiteral("Error.ModuleCollision"));
	}
}

TEST(ToolLoading, GoodModuleRegistersAndFindsItsSourceTypes)
{
	QTemporaryDir temp;
	dock::ToolRegistry registry;
	const QString manifest = makeToolFolder(QDir(temp.path()), QStringLiteral("fl-good"), FAKE_TOOL_GOOD);
	// Has to exist before loadTools runs, or the line logged during the load is missed.
	orb::test::LogCapture log;
	const QList<dock::ToolEntry> tools = dock::loadTools(registry, entriesOf({manifest}));
	ASSERT_EQ(tools.size(), 1);
	ASSERT_EQ(tools[0].status, dock::ToolStatus::Ok);
	ASSERT_NE(tools[0].loaded, nullptr);
	EXPECT_TRUE(log.contains(QStringLiteral("[orbelin] 道具を読みこみました: fl-good")));
	const dock::LoadedTool *tool = tools[0].loaded;
	// The entry points at the registry's own element and not at a copy, so the registry must
	// outlive the entries.
	EXPECT_EQ(tool, &registry[QStringLiteral("fl-good")]);
	EXPECT_EQ(tool->api->version, 2u);
	EXPECT_EQ(tool->manifest.manifestPath, manifest);
	// Sorted so that the order of registration does not matter. The type names follow the tool id
	// with '-' turned into '_': fl-good gives fl_good_a and fl_good_b.
	QStringList ids = tool->sourceIds;
	ids.sort();
	EXPECT_EQ(ids, (QStringList{QStringLiteral("fl_good_a"), QStringLiteral("fl_good_b")}));

	// A second load of the same id is a registry hit: nothing opened, no log line.
	orb::test::LogCapture again;
	dock::ToolEntry other = tools[0];
	// Only the path differs, so a hit here shows that the registry goes by id. The registered tool
	// keeps the path it was first loaded from.
	other.manifest.manifestPath = QStringLiteral("/elsewhere/fl-good.orbtool");
	const dock::LoadResult hit = dock::loadToolModule(registry, other);
	EXPECT_EQ(hit.tool, tool);
	EXPECT_FALSE(hit.freshlyLoaded);
	EXPECT_TRUE(hit.error.isEmpty());
	EXPECT_EQ(hit.tool->manifest.manifestPath, manifest);
	EXPECT_TRUE(again.lines().isEmpty());
}

TEST(ToolLoading, VersionOneAndNoSources)
{
	QTemporaryDir temp;
	dock::ToolRegistry registry;
	const QList<dock::ToolEntry> tools = dock::loadTools(
		registry,
		entriesOf({makeToolFolder(QDir(temp.path()), QStringLiteral("fl-v1"), FAKE_TOOL_VERSION_1),
			   makeToolFolder(QDir(temp.path()), QStringLiteral("fl-nosrc"), FAKE_TOOL_NO_SOURCES)}));
	ASSERT_EQ(tools.size(), 2);
	EXPECT_EQ(tools[0].status, dock::ToolStatus::Ok);
	EXPECT_EQ(tools[1].status, dock::ToolStatus::Ok);
	// Stops the test on null, since the next line follows the pointer. A tool without source types
	// is still Ok.
	ASSERT_NE(tools[1].loaded, nullptr);
	EXPECT_TRUE(tools[1].loaded->sourceIds.isEmpty());
}

TEST(ToolLoading, DuplicatesAndFailedManifests)
{
	QTemporaryDir temp;
	const QDir root(temp.path());
	dock::ToolRegistry registry;
	const QString good = makeToolFolder(root, QStringLiteral("fl-dup"), FAKE_TOOL_GOOD);
	// The copy needs a parent folder of its own: makeToolFolder writes to <parent>/<id>/, so the
	// same id under root would land in the first tool's folder.
	QDir(root.filePath(QStringLiteral("copy"))).mkpath(QStringLiteral("."));
	const QString copy =
		makeToolFolder(QDir(root.filePath(QStringLiteral("copy"))), QStringLiteral("fl-dup"), FAKE_TOOL_GOOD);
	// Same id whose first entry fails to load: the second is still a duplicate.
	const QString failing = makeToolFolder(root, QStringLiteral("fl-dup-fail"), FAKE_TOOL_INIT_FAILS);
	QDir(root.filePath(QStringLiteral("copy2"))).mkpath(QStringLiteral("."));
	// This copy holds a good module, so it would load if only ids that loaded with success counted
	// as taken.
	const QString failingCopy = makeToolFolder(QDir(root.filePath(QStringLiteral("copy2"))),
						   QStringLiteral("fl-dup-fail"), FAKE_TOOL_GOOD);
	// A manifest rejected after its id was read takes no id.
	QDir(root.filePath(QStringLiteral("broken"))).mkpath(QStringLiteral("."));
	// The module file lies directly in the tool folder, while the manifest points into sub/, so
	// the entry is rejected before a module is opened.
	const QString broken = makeToolFolder(QDir(root.filePath(QStringLiteral("broken"))), QStringLiteral("fl-later"),
					      FAKE_TOOL_GOOD, QJsonObject{{"dll", "sub/fl-later.so"}});
	const QString later = makeToolFolder(root, QStringLiteral("fl-later"), FAKE_TOOL_GOOD);
	const QString missing = root.filePath(QStringLiteral("nowhere/fl-x.orbtool"));

	const QList<dock::ToolEntry> tools =
		dock::loadTools(registry, entriesOf({good, copy, failing, failingCopy, broken, later, missing}));
	ASSERT_EQ(tools.size(), 7);
	const dock::ToolStatus expected[] = {dock::ToolStatus::Ok,         dock::ToolStatus::Rejected,
					     dock::ToolStatus::LoadFailed, dock::ToolStatus::Rejected,
					     dock::ToolStatus::Rejected,   dock::ToolStatus::Ok,
					     dock::ToolStatus::Missing};
	for (int i = 0; i < 7; ++i) {
		EXPECT_EQ(tools[i].status, expected[i]) << i;
	}
	EXPECT_EQ(tools[1].error, QStringLiteral("Error.Duplicate"));
	EXPECT_EQ(tools[3].error, QStringLiteral("Error.Duplicate"));
	EXPECT_EQ(tools[4].error, QStringLiteral("Error.DllMissing"));
	EXPECT_EQ(tools[6].error, QStringLiteral("Error.ManifestMissing"));
	// There is no manifest to read a name from, so it comes from the file name:
	// nowhere/fl-x.orbtool gives fl-x.
	EXPECT_EQ(tools[6].manifest.name, QStringLiteral("fl-x"));
	// Only fl-dup and fl-later are in; the duplicates, the failed init, the broken path and the
	// missing file leave nothing behind.
	EXPECT_EQ(registry.size(), 2);
}

TEST(ToolLoading, ModuleAlreadyLoadedByOthers)
{
	QTemporaryDir temp;
	const QString manifest = makeToolFolder(QDir(temp.path()), QStringLiteral("fl-taken"), FAKE_TOOL_GOOD);
	obs_module_t *module = nullptr;
	const QByteArray dll = (QFileInfo(manifest).absolutePath() + QStringLiteral("/fl-taken.so")).toUtf8();
	// Opened directly through libobs, so the registry knows nothing of it. Opening without
	// initialising is enough to make the later load collide.
	ASSERT_EQ(obs_open_module(&module, dll.constData(), nullptr), MODULE_SUCCESS);
	dock::ToolRegistry registry;
	const QList<dock::ToolEntry> tools = dock::loadTools(registry, entriesOf({manifest}));
	EXPECT_EQ(tools[0].status, dock::ToolStatus::LoadFailed);
	EXPECT_EQ(tools[0].error, QStringLiteral("Error.ModuleCollision"));
}

TEST(ToolLoading, OpenFailureTextCarriesTheCode)
{
	QTemporaryDir temp;
	// Not a shared library at all: OBS cannot open it.
	const QString manifest = makeToolFolder(QDir(temp.path()), QStringLiteral("fl-junk"), FAKE_TOOL_GOOD);
	// Overwrites the copied module in place, so the manifest and its path stay valid and only the
	// content is wrong. That makes the result LoadFailed and not Rejected.
	QFile junk(QFileInfo(manifest).absolutePath() + QStringLiteral("/fl-junk.so"));
	ASSERT_TRUE(junk.open(QIODevice::WriteOnly | QIODevice::Truncate));
	junk.write("junk");
	// QFile buffers its writes; closing puts the bytes on disk before the load opens the file.
	junk.close();
	dock::ToolRegistry registry;
	const QList<dock::ToolEntry> tools = dock::loadTools(registry, entriesOf({manifest}));
	EXPECT_EQ(tools[0].status, dock::ToolStatus::LoadFailed);
	EXPECT_EQ(tools[0].error, QStringLiteral("Error.OpenBlocked"));
}

TEST(ToolLoading, WordsAndKeys)
{
	EXPECT_EQ(dock::stateWord(dock::ToolStatus::Ok), QStringLiteral("ok"));
	EXPECT_EQ(dock::stateWord(dock::ToolStatus::Missing), QStringLiteral("missing"));
	EXPECT_EQ(dock::stateWord(dock::ToolStatus::Rejected), QStringLiteral("rejected"));
	// A value other than the three above still gets a word, here the one for a failed load.
	EXPECT_EQ(dock::stateWord(static_cast<dock::ToolStatus>(7)), QStringLiteral("load_failed"));
	EXPECT_STREQ(dock::openErrorKey(-4), "Error.OpenVersion");
	EXPECT_STREQ(dock::openErrorKey(-5), "Error.OpenSkipped");
	// A code without a text of its own falls back to the unknown key.
	EXPECT_STREQ(dock::openErrorKey(-7), "Error.OpenUnknown");
}

} // namespace
