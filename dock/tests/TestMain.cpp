// Test entry: a widget application on the offscreen platform and libobs
// running in the process for the whole run.
#include "ObsTestEnv.h"

#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char **argv)
{
	if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
		qputenv("QT_QPA_PLATFORM", "offscreen");
	}
	QApplication app(argc, argv);
	testing::InitGoogleTest(&argc, argv);
	startTestObs();
	const int result = RUN_ALL_TESTS();
	stopTestObs();
	return result;
}
