// The dock's self-test channel on arbitrary cmd.txt content: one tick of the
// real channel on a real dock holding one tool, with libobs running in the
// process. Every tick that takes the command appends exactly one result line.
#include "FuzzSupport.h"

#include "DockTestHelpers.h"
#include "SelfTest.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <util/base.h>

using namespace orb::fuzz;

namespace {

QString g_manifest;

// "shot" writes a picture wherever its argument points; only a plain name
// (inside the scratch folder, the working folder) is let through.
bool writesOutside(const QByteArray &input)
{
	const QByteArray line = input.left(input.indexOf('\n'));
	return line.startsWith("shot ") && (line.contains('/') || line.contains('\\') || line.contains(".."));
}

qsizetype lineCount(const QString &path)
{
	QFile file(path);
	return file.open(QIODevice::ReadOnly) ? file.readAll().count('\n') : 0;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
	startApp(AppKind::Widgets);
	startTestObs();
	// The dock logs every refusal; thousands of runs a second need quiet.
	base_set_log_handler([](int, const char *, va_list, void *) {}, nullptr);
	g_manifest = makeToolFolder(QDir(scratchDir()), QStringLiteral("fz-tool"), FAKE_TOOL_GOOD);
	QDir::setCurrent(scratchDir());
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
	const QByteArray input = bytesOf(data, size);
	if (writesOutside(input)) {
		return 0;
	}
	QFile::remove(dockConfigFile());
	const QDir channel(freshDir(QStringLiteral("channel")));
	std::unique_ptr<dock::DockWidget> dock = makeDock({g_manifest});
	QTimer timer;
	timer.start(3600000);
	writeFile(channel.filePath(QStringLiteral("cmd.txt")), input);
	const QString results = channel.filePath(QStringLiteral("result.txt"));
	dock::selfTestTick(&timer, dock.get(), channel);
	const bool ran = checkCommandFileTaken(channel.filePath(QStringLiteral("cmd.txt")), size);
	check(lineCount(results) == 1, "one result line");
	QFile file(results);
	check(file.open(QIODevice::ReadOnly), "result readable");
	const QJsonObject line = QJsonDocument::fromJson(file.readAll()).object();
	check(line.value(QStringLiteral("cmd")).isString() && line.value(QStringLiteral("ok")).isBool() &&
		      line.value(QStringLiteral("panels")).isArray(),
	      "result line complete");
	// Too large to be a command: refused unread.
	check(ran || (line.value(QStringLiteral("cmd")).toString().isEmpty() &&
		      !line.value(QStringLiteral("ok")).toBool()),
	      "an oversized command file is refused");
	return 0;
}
