/*
 * Moves an unusable file to a free name beside it. moveAside tries numbered names, skips those
 * occupiedPath reports taken and lets renameNoReplace claim the first other one. The errno left by
 * a failed rename decides what follows: EEXIST means the name was taken meanwhile and the next is
 * tried, anything else ends the search.
 */
#include "orb/SetAside.h"

#include <QFile>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>

namespace orb {

namespace {

// Most names tried for one file.
constexpr int maxAsideNames = 1000;

} // namespace

bool occupiedPath(const QString &path)
{
	struct stat info{};
	// Errors other than ENOENT count as occupied, so a name that cannot be checked is passed over.
	return ::lstat(QFile::encodeName(path).constData(), &info) == 0 || errno != ENOENT;
}

bool renameNoReplace(const QString &from, const QString &to)
{
	const QByteArray source = QFile::encodeName(from);
	const QByteArray target = QFile::encodeName(to);
	if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0) {
		return true;
	}
	if (errno != EINVAL && errno != ENOSYS) {
		return false;
	}
	// A file system without the no-replace flag.
	return !occupiedPath(to) && ::rename(source.constData(), target.constData()) == 0;
}

QString moveAside(const QString &path)
{
	for (int n = 0; n < maxAsideNames; ++n) {
		const QString target =
			path + QLatin1String(".bad") + (n == 0 ? QString() : QLatin1Char('.') + QString::number(n));
		if (occupiedPath(target)) {
			continue;
		}
		if (renameNoReplace(path, target)) {
			return target;
		}
		if (errno != EEXIST) {
			return {};
		}
	}
	return {};
}

} // namespace orb
