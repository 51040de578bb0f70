// The scripts' command lines, and scripts/install's check of the OBS it
// installs for, with stand-in obs and ldd programs. Nothing here builds.
#include "ScriptRun.h"

#include "orb/test/Files.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

namespace {

using orb::test::checkoutScript;
using orb::test::runScript;

// One script call and the answer it must give. In the tables, code 2 goes with a rejected command
// line or setting, and 1 with an install refused because of where it runs.
struct ArgsCase {
	const char *script;
	QStringList args;
	const char *cwd; // empty: the checkout
	QList<QPair<QString, QString>> env;
	int code;
	const char *out; // text stdout must hold (empty: stdout must be empty)
	const char *err; // text stderr must hold (empty: stderr must be empty)
};

class ScriptArgs : public testing::TestWithParam<ArgsCase> {};

// A text that is given is searched for within its stream, while an empty one demands silence
// there. For scripts/run --help that means code 0, the usage line somewhere in stdout and nothing
// on stderr.
TEST_P(ScriptArgs, AnswerAsDocumented)
{
	const ArgsCase &c = GetParam();
	// Looks at the first character to tell whether the text is empty, so cwd, out and err must not
	// be null in a case.
	const QString cwd = *c.cwd ? QString::fromUtf8(c.cwd) : QStringLiteral(ORB_SOURCE_DIR);
	const auto outcome = runScript(checkoutScript(QString::fromUtf8(c.script)), c.args, cwd, c.env, 30000);
	EXPECT_EQ(outcome.code, c.code) << outcome.err.toStdString();
	if (*c.out) {
		EXPECT_TRUE(outcome.out.contains(QString::fromUtf8(c.out))) << outcome.out.toStdString();
	} else {
		EXPECT_TRUE(outcome.out.isEmpty()) << outcome.out.toStdString();
	}
	if (*c.err) {
		EXPECT_TRUE(outcome.err.contains(QString::fromUtf8(c.err))) << outcome.err.toStdString();
	} else {
		EXPECT_TRUE(outcome.err.isEmpty()) << outcome.err.toStdString();
	}
}

// An option without its value is answered like an unknown one. A home outside the checkout is
// refused whether it comes from --home or from ORB_RUN_HOME.
INSTANTIATE_TEST_SUITE_P(
	Run, ScriptArgs,
	testing::Values(
		ArgsCase{"scripts/run", {"--help"}, "", {}, 0, "usage: scripts/run", ""},
		ArgsCase{"scripts/run", {"-h"}, "", {}, 0, "scripts/install", ""},
		ArgsCase{"scripts/run", {"--bogus"}, "", {}, 2, "", "usage: scripts/run"},
		ArgsCase{"scripts/run", {"--home"}, "", {}, 2, "", "usage: scripts/run"},
		ArgsCase{"scripts/run", {"--home", "/tmp/elsewhere"}, "", {}, 2, "", "use scripts/install"},
		// Relative to where the user is, not to the checkout.
		ArgsCase{"scripts/run", {"--home", "sub"}, "/tmp", {}, 2, "", "/tmp/sub is outside the checkout"},
		ArgsCase{"scripts/run", {}, "", {{"ORB_RUN_HOME", "/tmp/elsewhere"}}, 2, "", "use scripts/install"}));

// The last case gives no --stage-dir, unlike the installs in the tests further down, and its
// command line is well formed, hence code 1 and not 2.
INSTANTIATE_TEST_SUITE_P(
	Install, ScriptArgs,
	testing::Values(ArgsCase{"scripts/install", {"--help"}, "", {}, 0, "--uninstall", ""},
			ArgsCase{"scripts/install", {"--bogus"}, "", {}, 2, "", "usage: scripts/install"},
			ArgsCase{"scripts/install", {"--obs-config"}, "", {}, 2, "", "usage: scripts/install"},
			ArgsCase{"scripts/install", {"--purge"}, "", {}, 2, "", "--purge goes with --uninstall"},
			// Inside the build root the files would vanish with it.
			ArgsCase{"scripts/install", {"--obs-config", "/tmp/x"}, "", {}, 1, "", "runs on the host"}));

// A folder of stand-in programs put first on PATH.
class FakeObs {
public:
	FakeObs(const QString &version, const QString &lddLine)
	{
		write("obs", "#!/bin/sh\n[ \"$1\" = --version ] && echo '" + version.toUtf8() + "'\n");
		write("ldd", "#!/bin/sh\necho '\tlinux-vdso.so.1 (0x1)'\necho '\t" + lddLine.toUtf8() + "'\n");
	}
	// The first match on PATH wins, so these two hide an installed obs and ldd, while the script's
	// other commands are still found behind them.
	QString path() const { return dir.path() + QLatin1Char(':') + qEnvironmentVariable("PATH"); }

private:
	void write(const char *name, const QByteArray &text)
	{
		const QString file = dir.filePath(QString::fromLatin1(name));
		orb::test::writeFile(file, text);
		// A newly written file has no execute bit, and the PATH lookup would pass it over.
		QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
	}
	// The folder goes away with the object, so a FakeObs must outlive the script run that uses it.
	QTemporaryDir dir;
};

// The version line and ldd line to fake, and what the installer must make of them; says is looked
// for on stderr even when the install succeeds.
struct ObsCase {
	const char *version;
	const char *ldd;
	bool force;
	int code;
	const char *says;
};

// The product is staged once and shared by the cases, while each case installs into a target
// folder of its own.
class ObsCheck : public testing::TestWithParam<ObsCase> {
protected:
	static void SetUpTestSuite()
	{
		stage = new QTemporaryDir;
		ASSERT_TRUE(orb::test::stageProduct(stage->filePath("stage")));
	}
	static void TearDownTestSuite()
	{
		delete stage;
		stage = nullptr;
	}
	// Static because gtest makes a new fixture object for each case.
	static QTemporaryDir *stage;
};
QTemporaryDir *ObsCheck::stage = nullptr;

TEST_P(ObsCheck, RefusesWhatCannotLoadTheBuild)
{
	const ObsCase &c = GetParam();
	FakeObs fake(QString::fromUtf8(c.version), QString::fromUtf8(c.ldd));
	QTemporaryDir target;
	// Only the temporary folder exists beforehand, not obs below it, so finding obs afterwards
	// means the script made it.
	QStringList args{"--stage-dir", stage->filePath("stage"), "--obs-config", target.filePath("obs")};
	if (c.force) {
		args.append("--force");
	}
	const auto outcome = runScript(checkoutScript("scripts/install"), args, target.path(), {{"PATH", fake.path()}});
	EXPECT_EQ(outcome.code, c.code) << outcome.err.toStdString();
	EXPECT_TRUE(outcome.err.contains(QString::fromUtf8(c.says))) << outcome.err.toStdString();
	const bool installed = QFile::exists(target.filePath("obs/plugins/orbelin/bin/64bit/orbelin.so"));
	// The plug-in must be there exactly when the script reports success, forced installs included.
	EXPECT_EQ(installed, c.code == 0);
	if (c.code != 0) {
		// Looks for the folder itself, so even an empty one left behind by a refused install
		// fails.
		EXPECT_FALSE(QFile::exists(target.filePath("obs"))) << "a refused install leaves nothing";
	}
}

INSTANTIATE_TEST_SUITE_P(
	Versions, ObsCheck,
	testing::Values(ObsCase{"OBS Studio - 29.1.3 (linux)", "libQt6Core.so.6 => /x/libQt6Core.so.6.4.2 (0x1)", false,
				1, "OBS Studio 29.1.3, older than 30"},
			ObsCase{"OBS Studio - 29.1.3 (linux)", "libQt6Core.so.6 => /x/libQt6Core.so.6.4.2 (0x1)", true,
				0, "installing anyway (--force)"},
			ObsCase{"OBS Studio - 30.0.2", "libQt5Core.so.5 => /x/libQt5Core.so.5.15.8 (0x1)", false, 1,
				"built on Qt 5.15.8"},
			ObsCase{"OBS Studio - 30.2.3", "libQt6Core.so.6 => /x/libQt6Core.so.6.4.2 (0x1)", false, 1,
				"Qt 6.4.2, older than the Qt 6.8"},
			ObsCase{"OBS Studio - 31.0.1", "libQt6Core.so.6 => /x/libQt6Core.so.6.8.2 (0x1)", false, 0,
				"found OBS Studio 31.0.1 on Qt 6.8.2"}));

// A relative --obs-config is taken from the caller's folder, for install and
// uninstall alike.
TEST(InstallPaths, RelativeObsConfigFromTheCallersFolder)
{
	QTemporaryDir temp;
	ASSERT_TRUE(orb::test::stageProduct(temp.filePath("stage")));
	QDir().mkpath(temp.filePath("caller"));
	// Both paths are relative to caller: ../stage leads to the stage folder beside it, and rel/obs
	// to a folder that does not exist yet.
	const auto installed =
		runScript(checkoutScript("scripts/install"), {"--stage-dir", "../stage", "--obs-config", "rel/obs"},
			  temp.filePath("caller"));
	ASSERT_EQ(installed.code, 0) << installed.err.toStdString();
	EXPECT_TRUE(QFile::exists(temp.filePath("caller/rel/obs/plugins/orbelin/bin/64bit/orbelin.so")));
	// The output must name the full path, not rel/obs as it was typed.
	EXPECT_TRUE(installed.out.contains(temp.filePath("caller/rel/obs/plugins/orbelin")));

	// Uninstalling needs no stage folder, only the same relative path from the same working
	// folder.
	const auto removed = runScript(checkoutScript("scripts/install"), {"--uninstall", "--obs-config", "rel/obs"},
				       temp.filePath("caller"));
	ASSERT_EQ(removed.code, 0) << removed.err.toStdString();
	EXPECT_FALSE(QFile::exists(temp.filePath("caller/rel/obs/plugins/orbelin")));
}

// Run through sudo as root, the installed files belong to the user who ran sudo.
TEST(InstallPaths, ThroughSudoTheFilesBelongToTheUser)
{
	// Only root can give files to another user, so other users skip this test.
	if (geteuid() != 0) {
		GTEST_SKIP() << "needs root";
	}
	QTemporaryDir temp;
	ASSERT_TRUE(orb::test::stageProduct(temp.filePath("stage")));
	// sudo itself is not run; setting SUDO_USER while being root stands for it.
	const auto installed =
		runScript(checkoutScript("scripts/install"), {"--stage-dir", "stage", "--obs-config", "obs"},
			  temp.path(), {{"SUDO_USER", "nobody"}});
	ASSERT_EQ(installed.code, 0) << installed.err.toStdString();
	// Covers a folder the install creates, a file copied from the stage and the list the installer
	// adds.
	for (const QString &path : {QStringLiteral("obs"), QStringLiteral("obs/plugins/orbelin/bin/64bit/orbelin.so"),
				    QStringLiteral("obs/plugins/orbelin/.orbelin-install-list")}) {
		EXPECT_EQ(QFileInfo(temp.filePath(path)).owner(), QStringLiteral("nobody")) << path.toStdString();
	}
}

} // namespace

int main(int argc, char **argv)
{
	QCoreApplication app(argc, argv);
	testing::InitGoogleTest(&argc, argv);
	return RUN_ALL_TESTS();
}
