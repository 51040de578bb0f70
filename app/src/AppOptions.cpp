/*
 * Turns the command line into a start plan. addStartOptions declares the options, and planStart
 * reads them once the parser has been processed. Each early return of planStart leaves ok false,
 * so a caller has to test ok before it uses productDir.
 */
#include "AppOptions.h"

#include <QDir>
#include <QStandardPaths>

namespace orb {

namespace {

const QString kConfigDir = QStringLiteral("config-dir");
const QString kSelfTest = QStringLiteral("selftest");

} // namespace

void addStartOptions(QCommandLineParser &parser)
{
	parser.addHelpOption();
	parser.addOption(QCommandLineOption(kConfigDir, QStringLiteral("OBS の設定フォルダー"), QStringLiteral("dir")));
	parser.addOption(
		QCommandLineOption(kSelfTest, QStringLiteral("試験の命令を受けるフォルダー"), QStringLiteral("dir")));
}

StartPlan planStart(const QCommandLineParser &parser, const QString &defaultParent)
{
	StartPlan plan;
	const bool hasConfigDir = parser.isSet(kConfigDir);
	QString obsDir;
	if (hasConfigDir) {
		obsDir = parser.value(kConfigDir);
	} else {
		if (defaultParent.isEmpty()) {
			return plan;
		}
		obsDir = QDir(defaultParent).filePath(QStringLiteral("obs-studio"));
	}
	plan.selfTest = parser.isSet(kSelfTest);
	plan.selfTestDir = parser.value(kSelfTest);
	// The self-test needs an explicit config-dir: "--selftest x" alone is refused even when
	// defaultParent is known.
	if (obsDir.isEmpty() || (plan.selfTest && (!hasConfigDir || plan.selfTestDir.isEmpty()))) {
		return plan;
	}
	// A relative config-dir is resolved against the current directory, so with /home/u current,
	// "a/../b" ends as "/home/u/b/plugin_config/orbelin".
	plan.productDir = QDir::cleanPath(QDir(obsDir).absoluteFilePath(QStringLiteral("plugin_config/orbelin")));
	plan.ok = true;
	return plan;
}

QString defaultObsParent()
{
#ifdef Q_OS_WIN
	return qEnvironmentVariable("APPDATA");
#else
	return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
#endif
}

} // namespace orb
