// What a command inside the build root sees of the machine's devices: a /dev
// of the root's own, so nothing run in the root as root can replace or fill
// the machine's device nodes.
#include "ScriptRun.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <dirent.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

#include <set>
#include <string>

namespace {

long filesystemOf(const char *path)
{
	struct statfs fs{};
	return statfs(path, &fs) == 0 ? static_cast<long>(fs.f_type) : -1;
}

TEST(Devroot, DevIsTheRootsOwn)
{
	EXPECT_EQ(filesystemOf("/dev"), static_cast<long>(TMPFS_MAGIC));
	EXPECT_EQ(filesystemOf("/dev/pts"), static_cast<long>(DEVPTS_SUPER_MAGIC));
	EXPECT_EQ(filesystemOf("/dev/shm"), static_cast<long>(TMPFS_MAGIC));

	struct stat dev{}, shm{};
	ASSERT_EQ(stat("/dev", &dev), 0);
	ASSERT_EQ(stat("/dev/shm", &shm), 0);
	EXPECT_NE(dev.st_dev, shm.st_dev) << "/dev/shm is a filesystem of its own";

	// Only the character devices programs expect; no disk, loop or console of the machine.
	const std::set<std::string> expected{"null", "zero", "full", "random", "urandom", "tty"};
	DIR *dir = opendir("/dev");
	ASSERT_NE(dir, nullptr);
	std::set<std::string> nodes;
	while (const dirent *entry = readdir(dir)) {
		struct stat st{};
		const std::string path = std::string("/dev/") + entry->d_name;
		if (lstat(path.c_str(), &st) == 0 && (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))) {
			nodes.insert(entry->d_name);
		}
	}
	closedir(dir);
	EXPECT_EQ(nodes, expected);
}

TEST(Devroot, StandardNodesAreTheStandardDevices)
{
	struct Node {
		const char *path;
		unsigned major, minor;
	};
	for (const Node &node : {Node{"/dev/null", 1, 3}, Node{"/dev/zero", 1, 5}, Node{"/dev/urandom", 1, 9}}) {
		struct stat st{};
		ASSERT_EQ(lstat(node.path, &st), 0) << node.path;
		EXPECT_TRUE(S_ISCHR(st.st_mode)) << node.path;
		EXPECT_EQ(major(st.st_rdev), node.major) << node.path;
		EXPECT_EQ(minor(st.st_rdev), node.minor) << node.path;
	}
}

// The root a checkout would use, from a copy of the devroot script with the given package list.
QString rootFor(const QTemporaryDir &tmp, const QString &name, const QByteArray &packages,
		const QList<QPair<QString, QString>> &env = {{QStringLiteral("ORB_DEVROOT"), QString()}})
{
	const QString checkout = tmp.filePath(name);
	QDir().mkpath(checkout + QStringLiteral("/scripts"));
	QFile::copy(orb::test::checkoutScript(QStringLiteral("scripts/devroot")),
		    checkout + QStringLiteral("/scripts/devroot"));
	QFile list(checkout + QStringLiteral("/scripts/devroot-packages"));
	if (!list.open(QIODevice::WriteOnly) || list.write(packages) != packages.size()) {
		return {};
	}
	list.close();
	const auto outcome = orb::test::runScript(
		QStringLiteral("bash"), {checkout + QStringLiteral("/scripts/devroot"), QStringLiteral("path")},
		checkout, env, 30000);
	return outcome.code == 0 ? outcome.out.trimmed() : QString();
}

// A checkout with another package list (an older commit) gets a root of its own
// instead of replacing the one the other checkouts use.
TEST(Devroot, OneRootPerPackageList)
{
	QTemporaryDir tmp;
	ASSERT_TRUE(tmp.isValid());
	const QString plain = rootFor(tmp, QStringLiteral("a"), "g++\ncmake\n");
	ASSERT_FALSE(plain.isEmpty());
	EXPECT_TRUE(plain.startsWith(QStringLiteral("/var/cache/orbelin/devroot-trixie-"))) << plain.toStdString();
	// Order, comments and blank lines do not make another list.
	EXPECT_EQ(rootFor(tmp, QStringLiteral("b"), "# tools\ncmake\n\ng++  \n"), plain);
	EXPECT_NE(rootFor(tmp, QStringLiteral("c"), "g++\ncmake\nvalgrind\n"), plain);
	EXPECT_EQ(rootFor(tmp, QStringLiteral("d"), "g++\n",
			  {{QStringLiteral("ORB_DEVROOT"), tmp.filePath(QStringLiteral("mine"))}}),
		  tmp.filePath(QStringLiteral("mine")));
}

} // namespace
