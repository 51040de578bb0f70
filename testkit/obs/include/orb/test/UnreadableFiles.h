// Files that are there but cannot be read, and a full file system: the cases
// where a reader or a save fails for a reason of the file system's own.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <string>

namespace orb::test {

enum class Unreadable {
	NoPermission, // a regular file with no read permission (held while NoFileOverride lives)
	LinkLoop,     // a link to itself: resolving it fails
};

// Every kind, for tables of readers against them.
QList<Unreadable> allUnreadable();

const char *unreadableName(Unreadable kind);

// Puts the file at path, replacing whatever is there; valid is the content a
// reader would take from a readable NoPermission file.
bool makeUnreadable(Unreadable kind, const QString &path, const QByteArray &valid = QByteArrayLiteral("{}"));

// One way a look.json can be there and still give nothing to use: refused
// (every hostile kind), unreadable, or not a version-1 JSON object. make puts
// it at the path; withoutOverride tells that the reader must run with a live
// NoFileOverride for the file to be unreadable.
struct UnusableLookJson {
	std::string name;
	std::function<bool(const QString &path)> make;
	bool withoutOverride = false;
};

// Every such way, each made from an otherwise valid empty look.
QList<UnusableLookJson> unusableLookJsons();

// While it lives, root's file-override rights are off on the calling thread,
// so a file without read permission is unreadable to code run on it.
class NoFileOverride {
public:
	NoFileOverride();
	~NoFileOverride();
	NoFileOverride(const NoFileOverride &) = delete;
	NoFileOverride &operator=(const NoFileOverride &) = delete;

	bool active() const { return dropped; }

private:
	bool dropped = false;
};

// A tmpfs of a few pages mounted on folder (made when missing), which must lie
// inside the test's temporary folder; the tests run as root in a mount
// namespace of their own. Unmounted when it goes.
class SmallFilesystem {
public:
	explicit SmallFilesystem(const QString &folder, int kib = 64);
	~SmallFilesystem();
	SmallFilesystem(const SmallFilesystem &) = delete;
	SmallFilesystem &operator=(const SmallFilesystem &) = delete;

	// False when the mount was refused; the test then skips.
	bool mounted() const { return isMounted; }
	// Takes every free byte with one filler file; true when the next byte of
	// a write fails for want of space.
	bool fill();
	// Deletes the filler again.
	void makeRoom();

private:
	QString root;
	QString filler;
	bool isMounted = false;
};

} // namespace orb::test
