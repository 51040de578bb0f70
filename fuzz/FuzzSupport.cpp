/*
 * Gives the harnesses one Qt application per process, one scratch folder and a check that aborts.
 * freshDir and writeSkinFolder build their paths below scratchDir, and the file writers create
 * missing parent folders, so a caller can name a deep path at once. Failed writes end in check,
 * which stops the process before a reader runs on the wrong input.
 */
#include "FuzzSupport.h"

#include "orb/WholeFile.h"

#include <QApplication>
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QSaveFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace orb::fuzz {

namespace {

// Qt takes argc by reference and keeps using argv, so these must live as long as the application
// object.
int g_argc = 1;
char g_name[] = "orb-fuzz";
char *g_argv[] = {g_name, nullptr};

} // namespace

void startApp(AppKind kind)
{
	// Never destroyed: the process ends inside libFuzzer or the replay with
	// the application still in use, and Qt's own globals may be gone by then.
	static QCoreApplication *app = nullptr;
	if (app) {
		return;
	}
	// Has to come before the constructors below, because the platform plugin is chosen while the
	// application object is built.
	qputenv("QT_QPA_PLATFORM", "offscreen");
	// Readers log their refusals; thousands of runs a second need quiet.
	qputenv("QT_LOGGING_RULES", "*.debug=false;*.warning=false");
	switch (kind) {
	case AppKind::Core:
		app = new QCoreApplication(g_argc, g_argv);
		break;
	case AppKind::Gui:
		app = new QGuiApplication(g_argc, g_argv);
		break;
	case AppKind::Widgets:
		app = new QApplication(g_argc, g_argv);
		break;
	}
}

QString scratchDir()
{
	// Made on the first call and removed by the destructor at a normal exit; an abort skips that,
	// so the folder then stays behind.
	static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/orb-fuzz-XXXXXX"));
	check(dir.isValid(), "scratch folder");
	return dir.path();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
	check(QDir().mkpath(QFileInfo(path).absolutePath()), "make folder");
	QFile file(path);
	check(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "open for writing");
	// A short write counts as a failure too, as does the -1 that write returns on an error.
	check(file.write(bytes) == bytes.size(), "write");
}

QString freshDir(const QString &name)
{
	QDir dir(scratchDir() + QLatin1Char('/') + name);
	if (dir.exists()) {
		dir.removeRecursively();
	}
	check(QDir().mkpath(dir.absolutePath()), "fresh folder");
	return dir.absolutePath();
}

void writePng(const QString &path)
{
	QImage image(10, 10, QImage::Format_ARGB32);
	image.fill(QColor(200, 40, 90, 180));
	check(QDir().mkpath(QFileInfo(path).absolutePath()) && image.save(path, "PNG"), "write png");
}

void writeSvg(const QString &path)
{
	writeFile(path, QByteArrayLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">"
					  "<rect width=\"10\" height=\"10\" fill=\"#3a8\"/></svg>"));
}

QString writeSkinFolder(std::initializer_list<const char *> names)
{
	const QString skins = scratchDir() + QStringLiteral("/skins");
	const QString skin = skins + QStringLiteral("/fz/");
	for (const char *name : names) {
		writePng(skin + QLatin1String(name) + QStringLiteral(".png"));
		writeSvg(skin + QLatin1String(name) + QStringLiteral(".svg"));
	}
	writePng(skins + QStringLiteral("/outside.png"));
	return skins;
}

void check(bool ok, const char *what)
{
	if (!ok) {
		std::fprintf(stderr, "orb-fuzz: harness check failed: %s\n", what);
		std::fflush(stderr);
		std::abort();
	}
}

bool allFinite(std::initializer_list<double> values)
{
	for (double v : values) {
		if (!std::isfinite(v)) {
			return false;
		}
	}
	return true;
}

bool checkCommandFileTaken(const QString &path, std::size_t size)
{
	check(!QFile::exists(path), "command file taken");
	// The limit itself still counts as small enough; one byte more gives false.
	return qint64(size) <= orb::commandFileMaxBytes;
}

} // namespace orb::fuzz
