// The scripts' command lines, scripts/test's selection check with stand-in
// cmake and ctest programs, and scripts/install's check of the OBS it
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

// One command line and the answer it must get. Rows fill the fields by position, and the text
// fields are dereferenced to test for empty, so they may be "" but never null.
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

// The suites Run, Install, Help and Refused all pass through this body. An empty expected text is
// a strict demand for silence: a help answer must leave stderr empty, and a refusal must leave
// stdout empty.
TEST_P(ScriptArgs, AnswerAsDocumented)
{
	const ArgsCase &c = GetParam();
	// The folder matters for relative arguments: "--home sub" run from /tmp must be reported as
	// /tmp/sub, not as a folder of the checkout.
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

// Help ends with 0 and a refusal with 2. The last row names the folder through the environment
// instead of --home and must meet the same refusal.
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

// Every argument is checked before the build, and the check names it.
INSTANTIATE_TEST_SUITE_P(
	Install, ScriptArgs,
	testing::Values(ArgsCase{"scripts/install", {"--help"}, "", {}, 0, "--uninstall", ""},
			ArgsCase{"scripts/install", {"--bogus"}, "", {}, 2, "", "usage: scripts/install"},
			ArgsCase{"scripts/install", {"--obs-config"}, "", {}, 2, "", "usage: scripts/install"},
			ArgsCase{"scripts/install", {"--purge"}, "", {}, 2, "", "--purge goes with --uninstall"},
			// Inside the build root the files would vanish with it.
			ArgsCase{"scripts/install", {"--obs-config", "/tmp/x"}, "", {}, 1, "", "runs on the host"},
			ArgsCase{"scripts/install",
				 {"--obs-config", "README.md"},
				 "",
				 {},
				 2,
				 "",
				 "--obs-config " ORB_SOURCE_DIR "/README.md is a file, not a folder"},
			ArgsCase{"scripts/install",
				 {"--obs-config", "README.md/obs"},
				 "",
				 {},
				 2,
				 "",
				 "lies under " ORB_SOURCE_DIR "/README.md, which is a file"},
			ArgsCase{"scripts/install",
				 {"--uninstall", "--obs-config", "README.md"},
				 "",
				 {},
				 2,
				 "",
				 "README.md is a file, not a folder"},
			ArgsCase{"scripts/install",
				 {"--stage-dir", "/nonexistent-stage"},
				 "",
				 {},
				 2,
				 "",
				 "--stage-dir /nonexistent-stage holds no plugins/orbelin"}));

// Each script answers --help itself at once, without entering the build root.
INSTANTIATE_TEST_SUITE_P(
	Help, ScriptArgs,
	testing::Values(
		ArgsCase{"scripts/test", {"--help"}, "", {}, 0, "usage: scripts/test [--sanitize]", ""},
		ArgsCase{"scripts/test", {"--sanitize", "-h"}, "", {}, 0, "ORB_JOBS", ""},
		ArgsCase{"scripts/shots", {"--help"}, "", {}, 0, "usage: scripts/shots [DIR]", ""},
		ArgsCase{"scripts/obs-frame-bench", {"--help"}, "", {}, 0, "render_main_texture", ""},
		ArgsCase{"scripts/bench",
			 {"--help"},
			 "",
			 {},
			 0,
			 "usage: scripts/bench [--count] [--compare FILE] [--save FILE]",
			 ""},
		ArgsCase{"scripts/bench", {"--count", "-h"}, "", {}, 0, "ORB_BENCH_REPETITIONS", ""},
		ArgsCase{"scripts/fuzz", {"--help"}, "", {}, 0, "usage: scripts/fuzz [TARGET|all] [SECONDS]", ""},
		ArgsCase{"scripts/fuzz", {"-h"}, "", {}, 0, "\n  skin-picture\n", ""},
		ArgsCase{"scripts/with-display", {"--help"}, "", {}, 0, "usage: scripts/with-display", ""},
		ArgsCase{"scripts/build-product", {"--help"}, "", {}, 0, "usage: scripts/build-product", ""}));

// Each row expects exit code 2, a message on stderr and nothing on stdout. The name ../fuzz must
// be refused as an unknown target, not followed as a path.
INSTANTIATE_TEST_SUITE_P(
	Refused, ScriptArgs,
	testing::Values(ArgsCase{"scripts/fuzz", {"no-such-target"}, "", {}, 2, "", "no fuzz target no-such-target"},
			ArgsCase{"scripts/fuzz", {"../fuzz"}, "", {}, 2, "", "no fuzz target ../fuzz"},
			ArgsCase{
				"scripts/fuzz", {"skin-picture", "0"}, "", {}, 2, "", "SECONDS must be a whole number"},
			ArgsCase{"scripts/fuzz", {"all", "60", "x"}, "", {}, 2, "", "too many arguments"},
			ArgsCase{"scripts/bench", {"--bogus"}, "", {}, 2, "", "unknown argument: --bogus"},
			ArgsCase{"scripts/bench", {"--save"}, "", {}, 2, "", "--save needs a file"},
			ArgsCase{"scripts/bench",
				 {"--save", "/tmp/before.txt"},
				 "",
				 {},
				 2,
				 "",
				 "--save /tmp/before.txt is outside the checkout"},
			// Relative to where the user is.
			ArgsCase{"scripts/bench",
				 {"--compare", "before.txt"},
				 "/tmp",
				 {},
				 2,
				 "",
				 "--compare /tmp/before.txt is outside the checkout"},
			ArgsCase{"scripts/bench",
				 {"--compare", "no-such-table.txt"},
				 "",
				 {},
				 2,
				 "",
				 "--compare " ORB_SOURCE_DIR "/no-such-table.txt: no such file"},
			ArgsCase{"scripts/shots", {"/tmp/shots"}, "", {}, 2, "", "/tmp/shots is outside the checkout"},
			// Relative to where the user is.
			ArgsCase{"scripts/shots", {"shots"}, "/tmp", {}, 2, "", "/tmp/shots is outside the checkout"},
			ArgsCase{"scripts/shots", {"a", "b"}, "", {}, 2, "", "too many arguments"},
			ArgsCase{"scripts/shots", {"--bogus"}, "", {}, 2, "", "unknown option: --bogus"},
			ArgsCase{"scripts/obs-frame-bench", {"--bogus"}, "", {}, 2, "", "unknown argument: --bogus"},
			ArgsCase{"scripts/obs-frame-bench",
				 {"--counts", "0"},
				 "",
				 {},
				 2,
				 "",
				 "--counts 0 is not a usable value"}));

// A folder of stand-in programs put first on PATH.
class StandIns {
public:
	// Writes one program into the folder; a second call with the same name replaces the first.
	void write(const char *name, const QByteArray &text)
	{
		const QString file = dir.filePath(QString::fromLatin1(name));
		orb::test::writeFile(file, text);
		// The execute bit is needed: a PATH search passes over a file that cannot be run and would
		// go on to the machine's own program.
		QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
	}
	// The inherited PATH stays behind the folder, so programs that are not replaced here, such as
	// those the scripts call for ordinary work, are still found.
	QString path() const { return dir.path() + QLatin1Char(':') + qEnvironmentVariable("PATH"); }
	QString filePath(const QString &name) const { return dir.filePath(name); }

private:
	// Deleted together with the object, so a StandIns must live until the script has ended and any
	// log in the folder has been read.
	QTemporaryDir dir;
};

// Fakes the two programs that tell which OBS is installed and which Qt it is linked to.
class FakeObs : public StandIns {
public:
	// Both texts end up between single quotes in a shell script, so neither may contain a single
	// quote.
	FakeObs(const QString &version, const QString &lddLine)
	{
		// Prints the version for --version only; with any other first argument the test fails and
		// the program ends with a non-zero code and no output.
		write("obs", "#!/bin/sh\n[ \"$1\" = --version ] && echo '" + version.toUtf8() + "'\n");
		// Answers the same two lines whatever file is asked about. The vdso line comes first and
		// has no "=>" path, so the Qt line has to be searched for rather than taken from the top.
		write("ldd", "#!/bin/sh\necho '\tlinux-vdso.so.1 (0x1)'\necho '\t" + lddLine.toUtf8() + "'\n");
	}
};

// scripts/test against stand-in cmake and ctest: the stand-ins log their
// arguments, and ctest -N lists as many tests as the case says.
struct SelectionCase {
	QStringList args;
	int listed;      // what ctest -N reports
	const char *cwd; // below the checkout
	QList<QPair<QString, QString>> env;
	int code;
	const char *err; // text stderr must hold (empty: any)
	// Whether "cmake --build" must show up in the log; false demands that it does not.
	bool built;
	const char *ran; // text the ctest run's arguments must hold (empty: no run)
};

class TestSelection : public testing::TestWithParam<SelectionCase> {};

// The log of the fake programs shows how far the script got: configuring is expected in each case,
// while the build and the ctest run depend on the number of tests listed.
TEST_P(TestSelection, FailsBeforeTheBuildWhenNoTestIsSelected)
{
	const SelectionCase &c = GetParam();
	StandIns tools;
	const QByteArray log = tools.filePath("log").toUtf8();
	// Appending with >> keeps every call of both programs in one log.
	tools.write("cmake", "#!/bin/sh\necho \"cmake $*\" >>'" + log + "'\n");
	// The arguments are padded with spaces so that -N matches as a whole word in any place: "-N -L
	// dock" becomes " -N -L dock ". The listing call exits before the echo into the log, so a
	// "ctest" found there is a real run.
	tools.write("ctest",
		    "#!/bin/sh\ncase \" $* \" in *' -N '*) echo 'Total Tests: " + QByteArray::number(c.listed) +
			    "'; exit 0;; esac\necho \"ctest $*\" >>'" + log + "'\n");
	QList<QPair<QString, QString>> env = c.env;
	env.append({"PATH", tools.path()});
	const QString cwd = QStringLiteral(ORB_SOURCE_DIR "/") + QString::fromUtf8(c.cwd);
	const auto outcome = runScript(checkoutScript("scripts/test"), c.args, cwd, env, 60000);
	EXPECT_EQ(outcome.code, c.code) << outcome.err.toStdString();
	if (*c.err) {
		EXPECT_TRUE(outcome.err.contains(QString::fromUtf8(c.err))) << outcome.err.toStdString();
	}
	// If neither program was called there is no log and this is empty, which the next check
	// reports as a failure.
	const QString calls = QString::fromUtf8(orb::test::readFile(tools.filePath("log")));
	// Expected for refused selections too. The text is matched as a beginning, so a build folder
	// whose name merely starts with "build" also fits.
	EXPECT_TRUE(calls.contains("cmake -S . -B build")) << calls.toStdString();
	EXPECT_EQ(calls.contains("cmake --build"), c.built) << calls.toStdString();
	if (*c.ran) {
		EXPECT_TRUE(calls.contains(QString::fromUtf8(c.ran))) << calls.toStdString();
	} else {
		EXPECT_FALSE(calls.contains("ctest")) << calls.toStdString();
	}
}

// With 0 tests listed the script must end with 1 before building; with 4 it builds and runs. In
// the second row the message goes straight from "selection: " to "-R nosuch", so --sanitize must
// not be reported as part of the selection.
INSTANTIATE_TEST_SUITE_P(Labels, TestSelection,
			 testing::Values(SelectionCase{{"-L", "nosuchlabel"},
						       0,
						       "",
						       {},
						       1,
						       "test: no test matches the selection: -L nosuchlabel",
						       false,
						       ""},
					 SelectionCase{{"--sanitize", "-R", "nosuch"},
						       0,
						       "",
						       {},
						       1,
						       "test: no test matches the selection: -R nosuch",
						       false,
						       ""},
					 SelectionCase{{"-L", "dock"}, 4, "", {}, 0, "", true, "--no-tests=error -j"}));

// One installed OBS, as its own version line and ldd's Qt line describe it, and what
// scripts/install must make of it.
struct ObsCase {
	const char *version;
	const char *ldd;
	bool force;
	int code;
	// Looked for on stderr, for accepted installs as well as refused ones.
	const char *says;
};

// One staged product serves all rows, while each row installs into a temporary folder of its own.
class ObsCheck : public testing::TestWithParam<ObsCase> {
protected:
	static void SetUpTestSuite()
	{
		stage = new QTemporaryDir;
		ASSERT_TRUE(orb::test::stageProduct(stage->filePath("stage")));
	}
	static void TearDownTestSuite()
	{
		// Deleting the object also removes the staged folder. The reset leaves no dangling pointer
		// should the suite be set up again, as --gtest_repeat does.
		delete stage;
		stage = nullptr;
	}
	static QTemporaryDir *stage;
};
QTemporaryDir *ObsCheck::stage = nullptr;

TEST_P(ObsCheck, RefusesWhatCannotLoadTheBuild)
{
	const ObsCase &c = GetParam();
	FakeObs fake(QString::fromUtf8(c.version), QString::fromUtf8(c.ldd));
	// Only the temporary folder exists at first, not the obs folder below it, so finding obs after
	// a refusal would mean that the script had created something.
	QTemporaryDir target;
	QStringList args{"--stage-dir", stage->filePath("stage"), "--obs-config", target.filePath("obs")};
	if (c.force) {
		args.append("--force");
	}
	// PATH puts the fake obs and ldd ahead of any real ones, so the result does not depend on the
	// OBS of the machine.
	const auto outcome = runScript(checkoutScript("scripts/install"), args, target.path(), {{"PATH", fake.path()}});
	EXPECT_EQ(outcome.code, c.code) << outcome.err.toStdString();
	EXPECT_TRUE(outcome.err.contains(QString::fromUtf8(c.says))) << outcome.err.toStdString();
	const bool installed = QFile::exists(target.filePath("obs/plugins/orbelin/bin/64bit/orbelin.so"));
	// Checked both ways: code 0 must come with the plugin file in place, any other code without
	// it.
	EXPECT_EQ(installed, c.code == 0);
	if (c.code != 0) {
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
	// The folder must exist before the scripts can be started in it.
	QDir().mkpath(temp.filePath("caller"));
	// Both paths are relative to caller: ../stage leads to the staged folder beside it, and
	// rel/obs to a folder that does not exist yet.
	const auto installed =
		runScript(checkoutScript("scripts/install"), {"--stage-dir", "../stage", "--obs-config", "rel/obs"},
			  temp.filePath("caller"));
	// Stops here on failure, since the uninstall below would otherwise find nothing to remove and
	// its last check would pass for no reason.
	ASSERT_EQ(installed.code, 0) << installed.err.toStdString();
	EXPECT_TRUE(QFile::exists(temp.filePath("caller/rel/obs/plugins/orbelin/bin/64bit/orbelin.so")));
	// The output must name the full path, not the relative one that was typed.
	EXPECT_TRUE(installed.out.contains(temp.filePath("caller/rel/obs/plugins/orbelin")));

	const auto removed = runScript(checkoutScript("scripts/install"), {"--uninstall", "--obs-config", "rel/obs"},
				       temp.filePath("caller"));
	ASSERT_EQ(removed.code, 0) << removed.err.toStdString();
	EXPECT_FALSE(QFile::exists(temp.filePath("caller/rel/obs/plugins/orbelin")));
}

// The closing lines say how to start OBS on the folder installed into, and
// uninstalling takes away the plugins folder that install made.
struct ClosingCase {
	const char *obsConfig; // below the temporary folder; empty: OBS's own
	// Whether the plugins folder is there before the first install; uninstalling must then leave
	// it in place.
	bool pluginsBefore;
	// With 2, the second install finds a plugins folder that the first one made. It must not take
	// that folder for the user's own, or uninstalling would leave it behind.
	int installs;
	const char *says; // %1: the temporary folder
};

class InstallClosing : public testing::TestWithParam<ClosingCase> {};

// Installs once or twice, checks the closing lines each time, then uninstalls with the same folder
// choice and looks at what is left.
TEST_P(InstallClosing, SaysHowToStartObsAndTakesAwayWhatItMade)
{
	const ClosingCase &c = GetParam();
	QTemporaryDir temp;
	ASSERT_TRUE(orb::test::stageProduct(temp.filePath("stage")));
	const QString home = temp.filePath("home");
	// Both variables point into the temporary folder, so a row without --obs-config works on a
	// made-up home and not on the settings of whoever runs the test.
	const QList<QPair<QString, QString>> env{{"HOME", home}, {"XDG_CONFIG_HOME", home + "/.config"}};
	const QString obsConfig = *c.obsConfig ? temp.filePath(QString::fromUtf8(c.obsConfig))
					       : home + QStringLiteral("/.config/obs-studio");
	if (c.pluginsBefore) {
		ASSERT_TRUE(QDir().mkpath(obsConfig + "/plugins"));
	}
	// Stays empty when no folder is named, so that install and uninstall each have to find OBS's
	// own folder from the environment.
	QStringList where;
	if (*c.obsConfig) {
		where << "--obs-config" << QString::fromUtf8(c.obsConfig);
	}
	const QString install = checkoutScript("scripts/install");
	for (int i = 0; i < c.installs; ++i) {
		const auto installed =
			runScript(install, QStringList{"--stage-dir", "stage"} + where, temp.path(), env);
		ASSERT_EQ(installed.code, 0) << installed.err.toStdString();
		// Rows without %1 keep their text unchanged; in the others it becomes the temporary
		// folder, so %1/other turns into the full path the user has to type.
		EXPECT_TRUE(installed.out.contains(QString::fromUtf8(c.says).arg(temp.path())))
			<< installed.out.toStdString();
	}
	const auto removed = runScript(install, QStringList{"--uninstall"} + where, temp.path(), env);
	ASSERT_EQ(removed.code, 0) << removed.err.toStdString();
	EXPECT_FALSE(QFileInfo::exists(obsConfig + "/plugins/orbelin"));
	// The plugins folder must be there afterwards exactly when it was there before.
	EXPECT_EQ(QFileInfo::exists(obsConfig + "/plugins"), c.pluginsBefore);
}

// The second row names OBS's own folder explicitly and must get the same answer as the first,
// which names none. OBS looks for obs-studio below XDG_CONFIG_HOME, so other/obs-studio can be
// reached by setting the variable to its parent, other. No value leads to a folder called
// settings, hence the last row's message.
INSTANTIATE_TEST_SUITE_P(
	Folders, InstallClosing,
	testing::Values(ClosingCase{"", false, 1, "Start OBS Studio (this is its own settings folder), show the dock"},
			ClosingCase{"home/.config/obs-studio", true, 1,
				    "Start OBS Studio (this is its own settings folder)"},
			ClosingCase{"other/obs-studio", false, 2,
				    "start it on this one with\n  XDG_CONFIG_HOME=%1/other obs\n"},
			ClosingCase{"other/obs-studio", true, 2, "XDG_CONFIG_HOME=%1/other obs"},
			ClosingCase{"other/settings", false, 1, "it cannot start on %1/other/settings."}));

// Run through sudo as root, the installed files belong to the user who ran sudo.
TEST(InstallPaths, ThroughSudoTheFilesBelongToTheUser)
{
	// Only root may give files to another user, so an ordinary run skips the test.
	if (geteuid() != 0) {
		GTEST_SKIP() << "needs root";
	}
	QTemporaryDir temp;
	ASSERT_TRUE(orb::test::stageProduct(temp.filePath("stage")));
	// SUDO_USER is set by hand in place of a real sudo call. The user nobody has to exist on the
	// machine for the owner checks below.
	const auto installed =
		runScript(checkoutScript("scripts/install"), {"--stage-dir", "stage", "--obs-config", "obs"},
			  temp.path(), {{"SUDO_USER", "nobody"}});
	ASSERT_EQ(installed.code, 0) << installed.err.toStdString();
	// Covers the settings folder the install creates, the plugin deep inside it and the install
	// list, so a change of owner that stops at the top or misses one of these files is noticed.
	for (const QString &path : {QStringLiteral("obs"), QStringLiteral("obs/plugins/orbelin/bin/64bit/orbelin.so"),
				    QStringLiteral("obs/plugins/orbelin/.orbelin-install-list")}) {
		EXPECT_EQ(QFileInfo(temp.filePath(path)).owner(), QStringLiteral("nobody")) << path.toStdString();
	}
}

} // namespace

// A main of its own is needed because the one that comes with GoogleTest creates no
// QCoreApplication.
int main(int argc, char **argv)
{
	// Qt keeps a reference to argc, which the next line may lower as GoogleTest takes out its own
	// flags; both argc and app live until the tests have ended.
	QCoreApplication app(argc, argv);
	testing::InitGoogleTest(&argc, argv);
	return RUN_ALL_TESTS();
}
