/*
 * Creates the file conditions under which reading or writing fails: files without read permission,
 * links to themselves, unusable look JSON and a tiny filesystem that can be filled up. The
 * permission case works only while the process cannot override file permissions, which
 * NoFileOverride arranges for its lifetime. SmallFilesystem mounts a tmpfs and detaches it when
 * destroyed.
 */
#include "orb/test/UnreadableFiles.h"

#include "orb/test/FileOverride.h"
#include "orb/test/Files.h"
#include "orb/test/HostileFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orb::test {

QList<Unreadable> allUnreadable()
{
	return {Unreadable::NoPermission, Unreadable::LinkLoop};
}

const char *unreadableName(Unreadable kind)
{
	switch (kind) {
	case Unreadable::NoPermission:
		return "no read permission";
	case Unreadable::LinkLoop:
		return "link loop";
	}
	return "?";
}

bool makeUnreadable(Unreadable kind, const QString &path, const QByteArray &valid)
{
	const QByteArray name = QFile::encodeName(path);
	// A link to a folder is unlinked like a file; removing it recursively would empty the folder
	// it points to.
	if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink()) {
		QDir(path).removeRecursively();
	} else {
		::unlink(name.constData());
	}
	QDir().mkpath(QFileInfo(path).absolutePath());
	switch (kind) {
	case Unreadable::NoPermission: {
		QFile file(path);
		// The content is valid, so a failed read can come only from the missing permission.
		return file.open(QIODevice::WriteOnly) && file.write(valid) == valid.size() &&
		       file.setPermissions(QFileDevice::WriteOwner);
	}
	case Unreadable::LinkLoop:
		// The link names itself, so opening it fails with ELOOP.
		return ::symlink(name.constData(), name.constData()) == 0;
	}
	return false;
}

QList<UnusableLookJson> unusableLookJsons()
{
	const QByteArray empty = R"({"v": 1, "images": {}})";
	QList<UnusableLookJson> ways;
	for (const Hostile kind : allHostile()) {
		ways.append({hostileName(kind),
			     [kind, empty](const QString &path) { return makeHostile(kind, path, empty); }});
	}
	for (const Unreadable kind : allUnreadable()) {
		ways.append({unreadableName(kind),
			     [kind, empty](const QString &path) { return makeUnreadable(kind, path, empty); }, true});
	}
	// In turn: JSON cut short, an array instead of an object, no version, and version 2 where the
	// other samples have 1.
	for (const QByteArray &content : {QByteArray(R"({"v": 1, "images": {)"), QByteArray("[]"),
					  QByteArray(R"({"images": {}})"), QByteArray(R"({"v": 2, "images": {}})")}) {
		ways.append({content.toStdString(), [content](const QString &path) {
				     removeHostile(path);
				     return saveFile(path, content);
			     }});
	}
	return ways;
}

NoFileOverride::NoFileOverride() : dropped(setFileOverride(false)) {}

NoFileOverride::~NoFileOverride()
{
	if (dropped) {
		setFileOverride(true);
	}
}

SmallFilesystem::SmallFilesystem(const QString &folder, int kib)
    : root(QDir(folder).absolutePath()), filler(QDir(root).filePath(QStringLiteral(".filler")))
{
	QDir().mkpath(root);
	// For a kib of 64 this gives "size=64k,mode=0755".
	const QByteArray options = "size=" + QByteArray::number(kib) + "k,mode=0755";
	isMounted = ::mount("orb-test", QFile::encodeName(root).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
			    options.constData()) == 0;
}

SmallFilesystem::~SmallFilesystem()
{
	if (isMounted) {
		::umount2(QFile::encodeName(root).constData(), MNT_DETACH);
	}
}

bool SmallFilesystem::fill()
{
	// Appending lets a later fill continue after the filler's present end.
	const int fd = ::open(QFile::encodeName(filler).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
	if (fd < 0) {
		return false;
	}
	const QByteArray block(4096, 'x');
	bool full = false;
	for (;;) {
		const ssize_t n = ::write(fd, block.constData(), size_t(block.size()));
		if (n < 0 && errno == EINTR) {
			continue;
		}
		if (n < 0) {
			// Only a full filesystem counts as success; any other write error gives false.
			full = errno == ENOSPC;
			break;
		}
		if (n < block.size()) {
			// The last few bytes fitted; the next write says whether any more do.
			continue;
		}
	}
	::close(fd);
	return full;
}

void SmallFilesystem::makeRoom()
{
	// Deleting the filler frees its blocks, and fill can then be called again.
	QFile::remove(filler);
}

} // namespace orb::test
