// The settings program's self-test channel on arbitrary cmd.txt content: one
// poll of the real channel on a real window. Every poll that takes the
// command appends exactly one result line.
#include "FuzzSupport.h"

#include "SettingsWindow.h"
#include "TestChannel.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

using namespace orb::fuzz;

namespace {

// "shot" writes a picture and "save" the look folder; a shot is let through
// only with a plain name (inside the scratch folder, the working folder).
bool writesOutside(const QByteArray &input)
{
	const QByteArray line = input.left(input.indexOf('\n')).trimmed();
	return line.startsWith("shot") && (line.contains('/') || line.contains('\\') || line.contains(".."));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
	startApp(AppKind::Widgets);
	QDir::setCurrent(scratchDir());
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
	const QByteArray input = bytesOf(data, size);
	if (writesOutside(input)) {
		return 0;
	}
	const QString product = freshDir(QStringLiteral("obs-studio")) + QStringLiteral("/plugin_config/orbelin");
	const QDir channel(freshDir(QStringLiteral("channel")));
	const QString cmd = channel.filePath(QStringLiteral("cmd.txt"));
	const QString results = channel.filePath(QStringLiteral("result.txt"));
	orb::SettingsWindow window(product, nullptr, true);
	writeFile(cmd, input);
	orb::pollCommandFile(window, cmd, results);
	const bool ran = checkCommandFileTaken(cmd, size);
	QFile file(results);
	check(file.open(QIODevice::ReadOnly), "result written");
	const QByteArray all = file.readAll();
	check(all.count('\n') == 1 && all.endsWith('\n'), "one result line");
	const QJsonObject line = QJsonDocument::fromJson(all).object();
	check(line.value(QStringLiteral("cmd")).isString() && line.value(QStringLiteral("ok")).isBool(),
	      "result line complete");
	// Too large to be a command: refused unread.
	check(ran || (line.value(QStringLiteral("cmd")).toString().isEmpty() &&
		      !line.value(QStringLiteral("ok")).toBool()),
	      "an oversized command file is refused");
	return 0;
}
