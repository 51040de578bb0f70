// config.json: what is taken, what is moved aside and how, the exact bytes
// written, and a write that cannot succeed.
#include "DockConfig.h"
#include "ObsTestEnv.h"
#include "orb/test/FileOverride.h"
#include "orb/test/Files.h"
#include "orb/test/HostileFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

TEST(DockConfig, InvalidContentsAreMovedAside)
{
	// Each text has a single defect: broken JSON, a wrong root, or a key that is missing, of the
	// wrong type or out of range. The case with two tools starts with a good one, which shows that
	// one bad entry discards the whole file and not just itself.
	const char *invalid[] = {
		"not json",
		"[]",
		R"({"v": 2, "last_dir": "", "tools": []})",
		R"({"v": "1", "last_dir": "", "tools": []})",
		R"({"last_dir": "", "tools": []})",
		R"({"v": 1, "last_dir": "", "tools": {}})",
		R"({"v": 1, "last_dir": 3, "tools": []})",
		R"({"v": 1, "tools": []})",
		R"({"v": 1, "last_dir": "", "tools": [{"manifest": "/a.orbtool", "collapsed": false}, {"manifest": "", "collapsed": false}]})",
		R"({"v": 1, "last_dir": "", "tools": [{"manifest": "/a.orbtool"}]})",
		R"({"v": 1, "last_dir": "", "tools": [{"manifest": "/a.orbtool", "collapsed": 0}]})",
		R"({"v": 1, "last_dir": "", "tools": [{"manifest": "/a.orbtool", "collapsed": "true"}]})",
		R"({"v": 1, "last_dir": "", "tools": ["/a.orbtool"]})",
	};
	for (const char *content : invalid) {
		SCOPED_TRACE(content);
		// A new folder for each text keeps the plain ".bad" name free, so no number is added to
		// it.
		QTemporaryDir temp;
		const QString path = temp.filePath(QStringLiteral("config.json"));
		ASSERT_TRUE(orb::test::writeFile(path, content));
		orb::test::LogCapture log;
		const dock::DockConfig config = dock::readConfigFile(path);
		EXPECT_TRUE(config.entries.isEmpty());
		EXPECT_TRUE(config.lastDir.isEmpty());
		// The contents were read and found bad, which is a different outcome from a file that
		// could not be read.
		EXPECT_FALSE(config.unreadable);
		EXPECT_FALSE(QFile::exists(path));
		// The moved file must hold the same bytes, so the user's old settings can still be
		// recovered by hand.
		EXPECT_EQ(orb::test::readFile(path + QStringLiteral(".bad")), QByteArray(content));
		EXPECT_TRUE(log.contains(QStringLiteral("[orbelin] こわれた設定を別名で残しました: ") + path + ".bad"));
	}
}

TEST(DockConfig, SetAsideNamesCount)
{
	QTemporaryDir temp;
	const QString path = temp.filePath(QStringLiteral("config.json"));
	// Each round writes its own expected suffix as the file's contents. That text is not valid
	// JSON, so the file is moved aside, and reading it back proves that this round's file got this
	// name: ".bad" first, then ".bad.1", then ".bad.2".
	for (const char *suffix : {".bad", ".bad.1", ".bad.2"}) {
		ASSERT_TRUE(orb::test::writeFile(path, suffix));
		dock::readConfigFile(path);
		EXPECT_EQ(orb::test::readFile(path + QLatin1String(suffix)), QByteArray(suffix));
	}
	EXPECT_FALSE(QFile::exists(path));
}

TEST(DockConfig, ValidFileIsTakenAndLeftAlone)
{
	QTemporaryDir temp;
	const QString path = temp.filePath(QStringLiteral("config.json"));
	// Covers what the reader tolerates: a version written as 1.0, unknown keys at both levels, and
	// a relative manifest path, which comes back as it was written.
	const QByteArray text =
		R"({"v": 1.0, "last_dir": "/t", "extra": 1, "tools": [{"manifest": "/t/a.orbtool", "collapsed": true, "x": 2}, {"manifest": "b.orbtool", "collapsed": false}]})";
	ASSERT_TRUE(orb::test::writeFile(path, text));
	const dock::DockConfig config = dock::readConfigFile(path);
	EXPECT_EQ(config.lastDir, QStringLiteral("/t"));
	ASSERT_EQ(config.entries.size(), 2);
	EXPECT_EQ(config.entries[0].manifest, QStringLiteral("/t/a.orbtool"));
	EXPECT_TRUE(config.entries[0].collapsed);
	EXPECT_EQ(config.entries[1].manifest, QStringLiteral("b.orbtool"));
	EXPECT_FALSE(config.entries[1].collapsed);
	// Reading must not rewrite the file; the unknown keys are still in it afterwards.
	EXPECT_EQ(orb::test::readFile(path), text);
}

TEST(DockConfig, MissingOrEmptyPathGivesEmptyWithoutLog)
{
	QTemporaryDir temp;
	orb::test::LogCapture log;
	// A config.json that does not exist is the normal state of a first start, so it gives an empty
	// config and no warning.
	EXPECT_TRUE(dock::readConfigFile(temp.filePath(QStringLiteral("config.json"))).entries.isEmpty());
	EXPECT_TRUE(dock::readConfigFile(QString()).entries.isEmpty());
	EXPECT_TRUE(log.lines().isEmpty());
}

TEST(DockConfig, RefusedFilesAreKeptWithOneWarning)
{
	// Valid content, so only the size cap turns the oversized file away.
	const QByteArray valid =
		R"({"v": 1, "last_dir": "", "tools": [{"manifest": "/a.orbtool", "collapsed": false}]})";
	for (const orb::test::Hostile kind : orb::test::allHostile()) {
		SCOPED_TRACE(orb::test::hostileName(kind));
		QTemporaryDir temp;
		const QString path = temp.filePath(QStringLiteral("config.json"));
		ASSERT_TRUE(orb::test::makeHostile(kind, path, valid));
		orb::test::LogCapture log;
		// Opening a FIFO for reading normally waits for a writer. The rescue is set up before the
		// read, and blocked() must stay false afterwards: reading the config may not hang the
		// dock.
		const orb::test::FifoRescue rescue(path);
		const dock::DockConfig config = dock::readConfigFile(path);
		EXPECT_FALSE(rescue.blocked());
		EXPECT_TRUE(config.unreadable);
		EXPECT_TRUE(config.entries.isEmpty());
		// Reading alone does not move a refused file; setting it aside is a separate step, tested
		// below.
		EXPECT_FALSE(QFile::exists(path + QStringLiteral(".bad")));
		// exists() follows links and is false for a dangling one, so isSymLink() is needed to see
		// that the link itself is still there.
		EXPECT_TRUE(QFileInfo(path).exists() || QFileInfo(path).isSymLink());
		EXPECT_EQ(orb::test::linesContaining(log.lines(), path).size(), 1)
			<< log.lines().join('\n').toStdString();
	}
}

// What the dock could not read is moved out of the way of its first save
// as it is, never opened.
TEST(DockConfig, RefusedFilesAreSetAsideUnopened)
{
	for (const orb::test::Hostile kind : orb::test::allHostile()) {
		SCOPED_TRACE(orb::test::hostileName(kind));
		QTemporaryDir temp;
		const QString path = temp.filePath(QStringLiteral("config.json"));
		// With ".bad" already taken, the move has to pick ".bad.1" and leave the older file
		// untouched.
		ASSERT_TRUE(orb::test::writeFile(path + QStringLiteral(".bad"), "older"));
		ASSERT_TRUE(orb::test::makeHostile(kind, path));
		// Noted before the move, while the path still exists. Comparing it afterwards shows that a
		// link was moved as a link and not replaced by what it points to.
		const bool link = QFileInfo(path).isSymLink();
		QString movedTo;
		{
			const orb::test::FifoRescue rescue(path);
			EXPECT_TRUE(dock::setConfigAside(path, movedTo));
			EXPECT_FALSE(rescue.blocked());
		}
		EXPECT_EQ(movedTo, path + QStringLiteral(".bad.1"));
		EXPECT_FALSE(QFileInfo(path).exists() || QFileInfo(path).isSymLink());
		EXPECT_EQ(QFileInfo(movedTo).isSymLink(), link);
		EXPECT_EQ(orb::test::readFile(path + QStringLiteral(".bad")), QByteArray("older"));
	}
	QTemporaryDir temp;
	// Starts non-empty to show that the call clears it: with no file to move, the result is
	// success and an empty name.
	QString movedTo = QStringLiteral("x");
	EXPECT_TRUE(dock::setConfigAside(temp.filePath(QStringLiteral("config.json")), movedTo));
	EXPECT_TRUE(movedTo.isEmpty());
}

TEST(DockConfig, UnreadableFileIsLeftInPlace)
{
	QTemporaryDir temp;
	// A config.json that exists but that this process may not read.
	const QString path = temp.filePath(QStringLiteral("config.json"));
	// "{}" would count as invalid contents if it could be read, and would be moved to ".bad". The
	// missing ".bad" below therefore shows that the read itself failed.
	ASSERT_TRUE(orb::test::writeFile(path, "{}"));
	ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::WriteOwner));
	orb::test::LogCapture log;
	// The override is off for this one read only and is back on before the checks, so a failing
	// check cannot leave it off for later tests.
	ASSERT_TRUE(orb::test::setFileOverride(false));
	const dock::DockConfig config = dock::readConfigFile(path);
	orb::test::setFileOverride(true);
	EXPECT_TRUE(config.unreadable);
	EXPECT_TRUE(config.entries.isEmpty());
	EXPECT_TRUE(QFileInfo::exists(path));
	EXPECT_FALSE(QFile::exists(path + QStringLiteral(".bad")));
	EXPECT_TRUE(log.contains(QStringLiteral("[orbelin] 設定を読めませんでした: ") + path));
}

TEST(DockConfig, ExactBytesWritten)
{
	QTemporaryDir temp;
	// Neither "sub" nor "dir" exists yet, so the writer has to create the folders as well.
	const QString path = temp.filePath(QStringLiteral("sub/dir/config.json"));
	dock::writeConfigFile(
		path, QStringLiteral("/tools/a"),
		{{QStringLiteral("/tools/a/a.orbtool"), true}, {QStringLiteral("/tools/b/b.orbtool"), false}});
	// QJsonObject keeps its keys sorted, which is why "v" comes last and "collapsed" stands before
	// "manifest", whatever order the writer inserts them in.
	const QByteArray expected = "{\n"
				    "    \"last_dir\": \"/tools/a\",\n"
				    "    \"tools\": [\n"
				    "        {\n"
				    "            \"collapsed\": true,\n"
				    "            \"manifest\": \"/tools/a/a.orbtool\"\n"
				    "        },\n"
				    "        {\n"
				    "            \"collapsed\": false,\n"
				    "            \"manifest\": \"/tools/b/b.orbtool\"\n"
				    "        }\n"
				    "    ],\n"
				    "    \"v\": 1\n"
				    "}\n";
	EXPECT_EQ(orb::test::readFile(path), expected);
	// What the writer produces must also pass the reader's own checks.
	const dock::DockConfig back = dock::readConfigFile(path);
	EXPECT_EQ(back.entries.size(), 2);
	EXPECT_EQ(back.lastDir, QStringLiteral("/tools/a"));
}

TEST(DockConfig, UnwritablePathWarns)
{
	QTemporaryDir temp;
	// The folder of the file cannot be made: a plain file is in its way.
	ASSERT_TRUE(orb::test::writeFile(temp.filePath(QStringLiteral("blocker")), "x"));
	// "blocker" is a file, so it cannot serve as a folder and the save must fail with a warning
	// that names the path.
	const QString path = temp.filePath(QStringLiteral("blocker/config.json"));
	orb::test::LogCapture log;
	dock::writeConfigFile(path, QString(), {});
	EXPECT_TRUE(log.contains(QStringLiteral("[orbelin] 設定を保存できませんでした: ") + path));
	dock::writeConfigFile(QString(), QString(), {});
	EXPECT_TRUE(log.contains(QStringLiteral("[orbelin] 設定を保存できませんでした: ")));
}

} // namespace

int main(int argc, char **argv)
{
	testing::InitGoogleTest(&argc, argv);
	// Installed before the tests run, since many of them check what was logged.
	installTestLogHandler();
	return RUN_ALL_TESTS();
}
