// Files that no reader of settings, state or command files may take: they
// block, never end, or are far larger than any such file. Each is made for
// real on the given path.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <thread>

namespace orb::test {

enum class Hostile {
	Fifo,        // a named pipe: a plain open blocks until a writer comes
	DevZeroLink, // a link to /dev/zero: a plain read never ends
	Folder,      // a folder where the file should be
	Oversized,   // valid content padded to 2 MiB
	Sparse,      // a 300 MB sparse file, made by truncate, never written
};

// Every kind, for tables of readers against them.
QList<Hostile> allHostile();

const char *hostileName(Hostile kind);

// Puts the hostile file at path, replacing whatever is there. For Oversized,
// valid is the content a reader would accept; it is padded behind its first
// line (padLine) or inside its JSON object (a "pad" key) to 2 MiB.
bool makeHostile(Hostile kind, const QString &path, const QByteArray &valid = QByteArrayLiteral("{}"));

// Removes whatever makeHostile put at path.
void removeHostile(const QString &path);

// 2 MiB of valid: the JSON object valid with a "pad" key, or, when valid is
// not an object, valid with a line of padding after it.
QByteArray padded(const QByteArray &valid, qint64 size);

// While it lives, a reader blocked in open() on the FIFO at path is let go
// after a grace time by opening the write end; blocked() then tells that a
// reader had to be freed.
class FifoRescue {
public:
	explicit FifoRescue(const QString &path, int graceMs = 3000);
	~FifoRescue();
	FifoRescue(const FifoRescue &) = delete;
	FifoRescue &operator=(const FifoRescue &) = delete;

	bool blocked() const { return freed.load(); }

private:
	std::atomic<bool> done{false};
	std::atomic<bool> freed{false};
	std::thread thread;
};

} // namespace orb::test
