// Pieces every fuzz harness shares: the entry points libFuzzer calls, a
// private scratch folder for the files a reader is given, and the harness's
// own checks, which abort so both libFuzzer and the corpus replay see them.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <initializer_list>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);

namespace orb::fuzz {

// Starts a Qt application object of the kind the reader needs (once; later
// calls do nothing). Gui and Widgets run on the offscreen platform.
enum class AppKind { Core, Gui, Widgets };
void startApp(AppKind kind);

// A folder of this process, removed at exit; the same for every call.
QString scratchDir();

// Replaces path's content with bytes, creating its folders; aborts when that fails.
void writeFile(const QString &path, const QByteArray &bytes);

// A fresh, empty folder below the scratch folder (the same name every call).
QString freshDir(const QString &name);

// Writes a small valid PNG and SVG (10 x 10) to path.
void writePng(const QString &path);
void writeSvg(const QString &path);

// Writes a PNG and an SVG for each name into the skin "fz" of a skins folder
// below the scratch folder, and a PNG beside the skin folders that a skin must
// not reach; returns the skins folder.
QString writeSkinFolder(std::initializer_list<const char *> names);

inline QByteArray bytesOf(const std::uint8_t *data, std::size_t size)
{
	return QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
}

// A harness check: prints what failed and aborts when ok is false.
void check(bool ok, const char *what);

// True when no value is infinite or NaN.
bool allFinite(std::initializer_list<double> values);

// After one turn of a self-test channel on a command file of size bytes:
// checks that the file was taken, also one too large to be a command, which
// is refused unread. True when it was small enough to run.
bool checkCommandFileTaken(const QString &path, std::size_t size);

} // namespace orb::fuzz
