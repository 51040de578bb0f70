// moduleText and the dock's tool-error line, with the real libobs locale
// lookup of a module that has no locale files.
#include "orb/ModuleText.h"
#include "orb/test/ObsLog.h"

#include <obs-module.h>

#include <gtest/gtest.h>

OBS_DECLARE_MODULE()
OBS_MODULE_USE_DEFAULT_LOCALE("orb-module-text-test", "en-US")

TEST(ModuleText, MissingKeyShowsTheKey)
{
	EXPECT_EQ(orb::moduleText("Dock.Title"), QStringLiteral("Dock.Title"));
	EXPECT_EQ(orb::moduleText("Dice.Roll"), QStringLiteral("Dice.Roll"));
}

TEST(LogToolError, WritesUtf8WarningAfterTheTag)
{
	orb::test::installLogRecorder();
	const orb::test::LogCapture log;
	orb::logToolError(QString::fromUtf8("/ツール/サイコロ.orbtool"), QString::fromUtf8("読めません: 100%s"));
	orb::test::removeLogRecorder();

	const QList<orb::test::LogLine> lines = log.entries();
	ASSERT_EQ(lines.size(), 1);
	EXPECT_EQ(lines[0].level, LOG_WARNING);
	EXPECT_EQ(lines[0].text.toStdString(), "[orbelin] /ツール/サイコロ.orbtool: 読めません: 100%s");
}
