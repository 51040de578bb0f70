// orbelin-settings: edits a tool's look outside OBS.
#include "AppOptions.h"
#include "SettingsWindow.h"
#include "TestChannel.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QSettings>

#include <memory>

int main(int argc, char **argv)
{
	QApplication app(argc, argv);
	QApplication::setApplicationName(QStringLiteral("orbelin-settings"));

	QCommandLineParser parser;
	orb::addStartOptions(parser);
	parser.process(app);

	const orb::StartPlan plan = orb::planStart(parser, orb::defaultObsParent());
	if (!plan.ok) {
		return 1;
	}

	// Looked up beside the program, not in the working directory.
	QSettings locale(QDir(QApplication::applicationDirPath()).filePath(QStringLiteral("ja-JP.ini")),
			 QSettings::IniFormat);
	// Destroyed before the locale, which it borrows.
	auto window = std::make_unique<orb::SettingsWindow>(plan.productDir, &locale, plan.selfTest);
	// The ready line is written here, but commands are only taken once exec runs the timer.
	if (plan.selfTest && !orb::startTestChannel(*window, plan.selfTestDir)) {
		return 1;
	}
	window->show();
	const int code = QApplication::exec();
	// Widgets have to go while the application object still exists, and the borrowed locale must
	// outlive the window too.
	window.reset();
	return code;
}
