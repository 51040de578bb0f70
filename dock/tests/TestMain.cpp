// Test entry: a widget application on the offscreen platform and libobs
// running in the process for the whole run, with the dock's real locale when
// ORB_DOCK_LOCALE_DATA names its data folder.
#include "ObsTestEnv.h"
#include "orb/test/ObsStart.h"

#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char **argv)
{
	if (!orb::test::displayAvailable(argv[0])) {
		return 1;
	}
	if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
		qputenv("QT_QPA_PLATFORM", "offscreen");
	}
	QApplication app(argc, argv);
	testing::InitGoogleTest(&argc, argv);
#ifdef ORB_DOCK_LOCALE_DATA
	startTestObs(QStringLiteral(ORB_DOCK_LOCALE_DATA));
#else
	startTestObs();
#endif
	const int result = RUN_ALL_TESTS();
	stopTestObs();
	return result;
}
