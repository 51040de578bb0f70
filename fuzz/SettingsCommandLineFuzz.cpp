// The settings program's command line: the input split at NUL bytes into
// arguments, parsed with the program's options and planned as its start does.
#include "FuzzSupport.h"

#include "AppOptions.h"

#include <QCommandLineParser>
#include <QDir>
#include <QStringList>

using namespace orb::fuzz;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
	startApp(AppKind::Core);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
	QStringList args{QStringLiteral("orbelin-settings")};
	for (const QByteArray &arg : bytesOf(data, size).split('\0')) {
		args.append(QString::fromLocal8Bit(arg));
	}
	QCommandLineParser parser;
	orb::addStartOptions(parser);
	// The program ends in process() on a parse error or --help.
	if (!parser.parse(args) || parser.isSet(QStringLiteral("help"))) {
		return 0;
	}
	for (const QString &parent : {QStringLiteral("/home/u/.config"), QString()}) {
		const orb::StartPlan plan = orb::planStart(parser, parent);
		if (!plan.ok) {
			continue;
		}
		check(QDir::isAbsolutePath(plan.productDir), "product folder absolute");
		check(plan.productDir.endsWith(QStringLiteral("/plugin_config/orbelin")), "product folder name");
		check(plan.productDir == QDir::cleanPath(plan.productDir), "product folder clean");
		check(!plan.selfTest || !plan.selfTestDir.isEmpty(), "self-test folder named");
	}
	return 0;
}
