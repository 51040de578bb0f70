// Manifest reading over real tool folders: every check in its order.
#include <orb/ToolManifest.h>
#include <orb/test/HostileFiles.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <functional>

namespace {

// Creates an empty file, which is enough for a module because reading a manifest never loads one.
// The parent folder must exist; the file is closed when the QFile goes.
void touch(const QString &path)
{
	QFile file(path);
	file.open(QIODevice::WriteOnly);
}

// Opening with WriteOnly truncates, so text written over an existing manifest replaces it whole.
void writeText(const QString &path, const QByteArray &text)
{
	QFile file(path);
	file.open(QIODevice::WriteOnly);
	file.write(text);
}

// One run of readManifest: fields shape the manifest, setup then changes the folder, and the rest
// is expected. code is written as a number, which also pins the values of ManifestError.
struct ManifestCase {
	const char *label;
	QJsonObject fields;                         // replace the valid manifest's fields; null removes one
	std::function<QString(const QDir &)> setup; // may alter the folder; returns the path to read ("" = default)
	int code;
	QString id;   // expected id ("" = empty)
	QString name; // expected name
};

const QString kId = QStringLiteral("orb-x");
const QString kName = QStringLiteral("X Tool");
// Equal to kId in value but used for another purpose: as an expected name it shows that the preset
// from the file name was kept, where kName shows that the JSON was read.
const QString kBase = QStringLiteral("orb-x"); // manifest base name

// A valid tool folder: <root>/tool/orb-x.orbtool, orb-x.so, orb-x-look.so, data/.
QString makeValidTool(const QDir &root, const QJsonObject &fields)
{
	root.mkpath(QStringLiteral("tool/data"));
	const QDir tool(root.filePath(QStringLiteral("tool")));
	touch(tool.filePath(kId + QStringLiteral(".so")));
	touch(tool.filePath(kId + QStringLiteral("-look.so")));
	QJsonObject manifest{{"id", kId},         {"name", kName},  {"orb_api", 2},           {"version", "1.0"},
			     {"dll", "orb-x.so"}, {"data", "data"}, {"look", "orb-x-look.so"}};
	// Merges the overrides: a null "look" drops the key altogether, an "orb_api" of 1.5 takes the
	// place of the 2.
	for (auto it = fields.begin(); it != fields.end(); ++it) {
		if (it.value().isNull()) {
			manifest.remove(it.key());
		} else {
			manifest.insert(it.key(), it.value());
		}
	}
	const QString path = tool.filePath(kBase + QStringLiteral(".orbtool"));
	writeText(path, QJsonDocument(manifest).toJson());
	return path;
}

QString withManifestText(const QDir &tool, const QByteArray &text)
{
	const QString path = tool.filePath(kBase + QStringLiteral(".orbtool"));
	writeText(path, text);
	return path;
}

// Makes a sibling of the tool folder, still below the temporary directory and so deleted with it.
// It holds the named file and a data folder, so a link to either has a real target and fails on
// its place alone.
QString outsideTarget(const QDir &tool, const QString &what)
{
	// Something real outside the tool folder for a link to point to.
	QDir outside(tool.absoluteFilePath(QStringLiteral("../outside")));
	outside.mkpath(QStringLiteral("."));
	outside.mkpath(QStringLiteral("data"));
	touch(outside.filePath(what));
	return outside.filePath(what);
}

const QJsonValue kNull = QJsonValue(QJsonValue::Null);

std::vector<ManifestCase> cases()
{
	const QString id32 = QStringLiteral("a") + QString(31, QLatin1Char('b'));
	// 1 + 32 = 33 characters, one more than the id rule takes.
	const QString id33 = QStringLiteral("a") + QString(32, QLatin1Char('b'));
	// The expected id and name show how far reading came. Codes 1 to 4 stop before any field is
	// taken, so the id is empty and the name is the file's base name. Code 5 comes after both were
	// read. In code 6 a bad id is left empty and a blank name leaves the preset.
	return {
		{"valid", {}, nullptr, 0, kId, kName},
		{"missing file",
		 {},
		 [](const QDir &t) { return t.filePath(QStringLiteral("gone.orbtool")); },
		 1,
		 "",
		 "gone"},
		{"folder with the suffix",
		 {},
		 [](const QDir &t) {
			 t.mkpath(QStringLiteral("dir.orbtool"));
			 return t.filePath(QStringLiteral("dir.orbtool"));
		 },
		 2,
		 "",
		 "dir"},
		{"wrong suffix",
		 {},
		 [](const QDir &t) {
			 QFile::rename(t.filePath(QStringLiteral("orb-x.orbtool")),
				       t.filePath(QStringLiteral("orb-x.json")));
			 return t.filePath(QStringLiteral("orb-x.json"));
		 },
		 2,
		 "",
		 kBase},
		{"suffix in mixed case passes",
		 {},
		 [](const QDir &t) {
			 QFile::rename(t.filePath(QStringLiteral("orb-x.orbtool")),
				       t.filePath(QStringLiteral("orb-x.OrbTool")));
			 return t.filePath(QStringLiteral("orb-x.OrbTool"));
		 },
		 0,
		 kId,
		 kName},
		{"read error",
		 {},
		 [](const QDir &t) {
			 // Opens, but every read fails.
			 QFile::link(QStringLiteral("/proc/self/mem"), t.filePath(QStringLiteral("mem.orbtool")));
			 // The link's own name carries the suffix and its target counts as a regular file, so
			 // the case gets past the type checks to the read.
			 return t.filePath(QStringLiteral("mem.orbtool"));
		 },
		 3,
		 "",
		 "mem"},
		{"invalid json", {}, [](const QDir &t) { return withManifestText(t, "{\"id\":"); }, 4, "", kBase},
		{"top-level array", {}, [](const QDir &t) { return withManifestText(t, "[1,2]"); }, 4, "", kBase},
		{"empty file", {}, [](const QDir &t) { return withManifestText(t, ""); }, 4, "", kBase},
		{"orb_api 1.5", {{"orb_api", 1.5}}, nullptr, 5, kId, kName},
		{"orb_api as a string", {{"orb_api", "2"}}, nullptr, 5, kId, kName},
		{"orb_api absent", {{"orb_api", kNull}}, nullptr, 5, kId, kName},
		{"orb_api 2.0 passes", {{"orb_api", 2.0}}, nullptr, 0, kId, kName},
		{"id upper case", {{"id", "Orb-x"}}, nullptr, 6, "", kName},
		{"id of one character", {{"id", "o"}}, nullptr, 6, "", kName},
		{"id of 33 characters", {{"id", id33}}, nullptr, 6, "", kName},
		{"id not a string", {{"id", 5}}, nullptr, 6, "", kName},
		{"blank name", {{"name", "   "}}, nullptr, 6, kId, kBase},
		{"blank version", {{"version", " "}}, nullptr, 6, kId, kName},
		{"dll with ..", {{"dll", "../orb-x.so"}}, nullptr, 7, kId, kName},
		{"dll with a drive", {{"dll", "C:/orb-x.so"}}, nullptr, 7, kId, kName},
		{"dll from the root", {{"dll", "/tmp/orb-x.so"}}, nullptr, 7, kId, kName},
		{"dll on a share", {{"dll", "\\\\server\\share\\orb-x.so"}}, nullptr, 7, kId, kName},
		{"dll with a colon", {{"dll", "a:b/orb-x.so"}}, nullptr, 7, kId, kName},
		{"data with .. in backslashes", {{"data", "sub\\..\\..\\data"}}, nullptr, 7, kId, kName},
		{"dll suffix upper case", {{"dll", "orb-x.SO"}}, nullptr, 8, kId, kName},
		{"dll with a further dot part", {{"dll", "orb-x.old.so"}}, nullptr, 8, kId, kName},
		{"dll missing", {{"dll", "sub/orb-x.so"}}, nullptr, 9, kId, kName},
		{"data missing", {{"data", "nodata"}}, nullptr, 10, kId, kName},
		{"data . is the tool folder", {{"data", "."}}, nullptr, 0, kId, kName},
		{"dll link leaving the folder",
		 {{"dll", "lnk/orb-x.so"}},
		 [](const QDir &t) {
			 // lnk is a real folder and only the file in it is a link. The text of the path, the
			 // file name and the existence test all pass, which leaves the canonical path to give
			 // code 7.
			 t.mkpath(QStringLiteral("lnk"));
			 QFile::link(outsideTarget(t, QStringLiteral("orb-x.so")),
				     t.filePath(QStringLiteral("lnk/orb-x.so")));
			 // Empty makes the test read the default manifest.
			 return QString();
		 },
		 7,
		 kId,
		 kName},
		{"data link leaving the folder",
		 {{"data", "ext"}},
		 [](const QDir &t) {
			 // Called for its side effect: it creates ../outside/data, the target of the link.
			 outsideTarget(t, QStringLiteral("x"));
			 QFile::link(t.absoluteFilePath(QStringLiteral("../outside/data")),
				     t.filePath(QStringLiteral("ext")));
			 return QString();
		 },
		 7,
		 kId,
		 kName},
		{"look absent with API 2", {{"look", kNull}}, nullptr, 11, kId, kName},
		{"look with ..", {{"look", "../orb-x-look.so"}}, nullptr, 12, kId, kName},
		{"look link leaving the folder",
		 {{"look", "lnk/orb-x-look.so"}},
		 [](const QDir &t) {
			 // Module and data are valid here, so the chain reaches the look and the same kind of
			 // link gives 12, not 7.
			 t.mkpath(QStringLiteral("lnk"));
			 QFile::link(outsideTarget(t, QStringLiteral("orb-x-look.so")),
				     t.filePath(QStringLiteral("lnk/orb-x-look.so")));
			 return QString();
		 },
		 12,
		 kId,
		 kName},
		{"look name differs in case", {{"look", "ORB-X-look.so"}}, nullptr, 13, kId, kName},
		{"look missing", {{"look", "sub/orb-x-look.so"}}, nullptr, 14, kId, kName},
		{"API 1 with a missing look", {{"orb_api", 1}, {"look", "sub/orb-x-look.so"}}, nullptr, 0, kId, kName},
	};
}

TEST(ToolManifest, ChecksInOrder)
{
	for (const ManifestCase &c : cases()) {
		SCOPED_TRACE(c.label);
		QTemporaryDir temp;
		// Built before setup runs, since setup renames or overwrites files of a complete tool.
		const QString valid = makeValidTool(QDir(temp.path()), c.fields);
		const QDir tool(QDir(temp.path()).filePath(QStringLiteral("tool")));
		QString path = c.setup ? c.setup(tool) : QString();
		if (path.isEmpty()) {
			path = valid;
		}
		const orb::ToolManifest m = orb::readManifest(path);
		EXPECT_EQ(m.error, c.code);
		EXPECT_EQ(m.id, c.id);
		EXPECT_EQ(m.name, c.name);
		EXPECT_EQ(m.manifestPath, QFileInfo(path).absoluteFilePath());
		EXPECT_EQ(m.toolDir, tool.absolutePath());
		// Codes 1 to 10 end before the module path is stored; 11 to 14 are look failures and keep
		// it.
		EXPECT_EQ(m.dllPath.isEmpty(), m.error != 0 && m.error < 11);
		// Without an override value() is undefined and not equal to 1, so a level 2 success must
		// have a look path.
		EXPECT_EQ(m.lookPath.isEmpty(), m.error != 0 || c.fields.value("orb_api") == QJsonValue(1));
	}
}

TEST(ToolManifest, HostileManifestFilesAreRefused)
{
	struct Case {
		orb::test::Hostile kind;
		int code;
	};
	// A FIFO, a device and a folder are no manifest; an oversized one, valid but
	// for its size, and a sparse one cannot be read.
	const Case cases[] = {
		{orb::test::Hostile::Fifo, orb::ManifestType},   {orb::test::Hostile::DevZeroLink, orb::ManifestType},
		{orb::test::Hostile::Folder, orb::ManifestType}, {orb::test::Hostile::Oversized, orb::ManifestRead},
		{orb::test::Hostile::Sparse, orb::ManifestRead},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(orb::test::hostileName(c.kind));
		QTemporaryDir root;
		const QString path = makeValidTool(QDir(root.path()), {});
		QFile file(path);
		ASSERT_TRUE(file.open(QIODevice::ReadOnly));
		const QByteArray valid = file.readAll();
		file.close();
		// Proves the manifest good beforehand, so the later code comes from the swap alone.
		ASSERT_EQ(orb::readManifest(path).error, 0);
		ASSERT_TRUE(orb::test::makeHostile(c.kind, path, valid));
		// Opening a FIFO for reading normally waits for a writer, so this stands ready before the
		// read and is asked afterwards whether it blocked.
		const orb::test::FifoRescue rescue(path);
		const orb::ToolManifest m = orb::readManifest(path);
		EXPECT_FALSE(rescue.blocked());
		EXPECT_EQ(m.error, c.code);
		EXPECT_EQ(m.name, kBase);
	}
}

TEST(ToolManifest, IdLengthBounds)
{
	for (int length : {2, 32}) {
		QTemporaryDir temp;
		// 'a' plus length - 1 digits: "a9" for 2, and 1 + 31 characters for 32, the two ends of
		// the id rule.
		const QString id = QStringLiteral("a") + QString(length - 1, QLatin1Char('9'));
		QDir(temp.path()).mkpath(QStringLiteral("data"));
		touch(temp.filePath(id + QStringLiteral(".so")));
		touch(temp.filePath(id + QStringLiteral("-look.so")));
		// The manifest's own base name need not match the id; only the module and look names must.
		const QString path = temp.filePath(QStringLiteral("t.orbtool"));
		writeText(path, QJsonDocument(QJsonObject{{"id", id},
							  {"name", "n"},
							  {"orb_api", 2},
							  {"version", "1"},
							  {"dll", id + ".so"},
							  {"data", "data"},
							  {"look", id + "-look.so"}})
					.toJson());
		const orb::ToolManifest m = orb::readManifest(path);
		EXPECT_EQ(m.error, 0) << length;
		EXPECT_EQ(m.id, id);
	}
}

TEST(ToolManifest, ResolvedPaths)
{
	QTemporaryDir temp;
	// Both spellings must collapse: the backslash turns into '/', then "." and the doubled slash
	// disappear.
	const QString path = makeValidTool(QDir(temp.path()), {{"dll", ".\\orb-x.so"}, {"data", "./data//"}});
	const orb::ToolManifest m = orb::readManifest(path);
	const QString tool = QDir(temp.path()).filePath(QStringLiteral("tool"));
	ASSERT_EQ(m.error, 0);
	EXPECT_EQ(m.dllPath, tool + QStringLiteral("/orb-x.so"));
	EXPECT_EQ(m.dataPath, tool + QStringLiteral("/data"));
	EXPECT_EQ(m.lookPath, tool + QStringLiteral("/orb-x-look.so"));
	EXPECT_EQ(m.version, QStringLiteral("1.0"));
}

TEST(ToolManifest, SafeRelativePaths)
{
	EXPECT_TRUE(orb::isSafeRelativePath(QStringLiteral("a/./b//c.so")));
	// Three dots are an ordinary name; only a part that is exactly ".." is refused.
	EXPECT_TRUE(orb::isSafeRelativePath(QStringLiteral("...")));
	EXPECT_FALSE(orb::isSafeRelativePath(QString()));
	EXPECT_FALSE(orb::isSafeRelativePath(QStringLiteral("a\\..\\b")));
	EXPECT_FALSE(orb::isSafeRelativePath(QStringLiteral("a") + QChar(0) + QStringLiteral("b")));
}

TEST(ToolManifest, ErrorKeys)
{
	EXPECT_STREQ(orb::manifestErrorKey(0), "");
	EXPECT_STREQ(orb::manifestErrorKey(1), "Error.ManifestMissing");
	EXPECT_STREQ(orb::manifestErrorKey(14), "Error.LookMissing");
	// One past the last code and one below the first both take the default branch.
	EXPECT_STREQ(orb::manifestErrorKey(15), "Error.ManifestRead");
	EXPECT_STREQ(orb::manifestErrorKey(-1), "Error.ManifestRead");
}

} // namespace
