// moduleText and the dock's tool-error line, with the real libobs locale
// lookup of a module that has no locale files.
#include "orb/ModuleText.h"

#include <obs-module.h>

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

OBS_DECLARE_MODULE()
OBS_MODULE_USE_DEFAULT_LOCALE("orb-module-text-test", "en-US")

namespace {

struct Line {
	int level;
	std::string text;
};

std::vector<Line> &lines()
{
	static std::vector<Line> list;
	return list;
}

void captureLog(int level, const char *format, va_list args, void *)
{
	char buffer[4096];
	vsnprintf(buffer, sizeof buffer, format, args);
	lines().push_back({level, buffer});
}

} // namespace

TEST(ModuleText, MissingKeyShowsTheKey)
{
	EXPECT_EQ(moduleText("Dock.Title"), QStringLiteral("Dock.Title"));
	EXPECT_EQ(moduleText("Dice.Roll"), QStringLiteral("Dice.Roll"));
}

TEST(LogToolError, WritesUtf8WarningAfterTheTag)
{
	lines().clear();
	base_set_log_handler(captureLog, nullptr);
	logToolError(QString::fromUtf8("/ツール/サイコロ.orbtool"), QString::fromUtf8("読めません: 100%s"));
	base_set_log_handler(nullptr, nullptr);

	ASSERT_EQ(lines().size(), 1u);
	EXPECT_EQ(lines()[0].level, LOG_WARNING);
	EXPECT_EQ(lines()[0].text, "[orbelin] /ツール/サイコロ.orbtool: 読めません: 100%s");
}
