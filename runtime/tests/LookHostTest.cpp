// The look host against fake look libraries that each break one rule.
#include "orb/LookHost.h"
#include "orb/ToolCommon.h"
#include "orb/ToolLook.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>

#include <dlfcn.h>

#include <string>
#include <vector>

namespace {

// Loads fake look libraries through orb::LookHost and checks the result codes, the state left
// behind, the option filter and the calls that reach a look. The fakes report through
// orb_fake_look_event, which this program exports, and each line lands in the one process-wide
// list returned here. Tests clear the list, drive the host and count lines by prefix. Whether a
// library is really gone is asked of the dynamic loader, independently of the host's fields.
std::vector<std::string> &events()
{
	static std::vector<std::string> list;
	return list;
}

// True while the dynamic loader still holds the library.
bool libraryLoaded(const QString &path)
{
	// RTLD_NOLOAD loads nothing and yields a handle only for a library already resident. That
	// handle adds a reference, so it must be closed again or the probe itself would keep the
	// library loaded.
	void *probe = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_NOLOAD);
	if (!probe) {
		return false;
	}
	dlclose(probe);
	return true;
}

int countEvents(const std::string &prefix)
{
	int n = 0;
	for (const std::string &e : events()) {
		// rfind with position 0 can match only at the start, which makes this a prefix test.
		n += e.rfind(prefix, 0) == 0 ? 1 : 0;
	}
	return n;
}

class LookHostTest : public ::testing::Test {
protected:
	void SetUp() override { events().clear(); }
};

} // namespace

// The fake looks report every call into an instance here.
extern "C" __attribute__((visibility("default"))) void orb_fake_look_event(const char *line)
{
	// The text is copied into a std::string, so the look's buffer need not outlive the call.
	events().emplace_back(line);
}

// One library and the state load must leave. path is borrowed, so the byte arrays behind it have
// to outlive the table.
struct LoadCase {
	const char *name;
	const char *path;
	std::uint32_t code;
	bool apiStored;
	bool createCalled;
};

// The codes follow the stage at which load stops: 1 the file does not open, 2 the export is
// missing, 3 the record is null or has the wrong version, 4 render is null, 5 create returned
// null. 0 is success.
TEST_F(LookHostTest, LoadCodesAndUnloadAfterEachResult)
{
	QTemporaryDir temp;
	ASSERT_TRUE(temp.isValid());
	const QString notLibrary = temp.filePath(QStringLiteral("not-a-look.so"));
	{
		// The block closes the file, which flushes its text to disk before load opens it.
		QFile file(notLibrary);
		ASSERT_TRUE(file.open(QIODevice::WriteOnly));
		file.write("not an ELF file");
	}
	const QByteArray notLibraryPath = notLibrary.toUtf8();
	const QByteArray missingPath = temp.filePath(QStringLiteral("missing-look.so")).toUtf8();

	const LoadCase cases[] = {
		{"missing file", missingPath.constData(), 1, false, false},
		{"not a library", notLibraryPath.constData(), 1, false, false},
		{"no api export", FAKE_NO_API, 2, false, false},
		{"null api record", FAKE_NULL_API, 3, false, false},
		{"version 2", FAKE_VERSION2, 3, true, false},
		{"render null", FAKE_NULL_RENDER, 4, true, false},
		{"create returns null", FAKE_CREATE_NULL, 5, true, true},
		{"good", FAKE_GOOD, 0, true, true},
	};
	for (const LoadCase &c : cases) {
		SCOPED_TRACE(c.name);
		events().clear();
		const QString path = QString::fromUtf8(c.path);
		auto *host = new orb::LookHost();
		EXPECT_EQ(host->load(path, QStringLiteral("/base")), c.code);
		// A failed load keeps what it had reached until unload. With code 2, for example, module
		// is set while api and handle are still null.
		EXPECT_EQ(host->module != nullptr, c.code != 1);
		EXPECT_EQ(host->api != nullptr, c.apiStored);
		EXPECT_EQ(host->handle != nullptr, c.code == 0);
		EXPECT_EQ(countEvents("create /base"), c.createCalled ? 1 : 0);

		host->unload();
		// destroy pairs with a handle, not with a create call: "create returns null" logs one
		// create and no destroy.
		EXPECT_EQ(countEvents("destroy"), c.code == 0 ? 1 : 0);
		EXPECT_EQ(host->module, nullptr);
		EXPECT_EQ(host->api, nullptr);
		EXPECT_EQ(host->handle, nullptr);
		EXPECT_TRUE(host->options.isEmpty());
		EXPECT_FALSE(libraryLoaded(path));

		// The owner's deleter runs unload again: nothing is released twice.
		const size_t before = events().size();
		orb::deleteLookHost(host);
		EXPECT_EQ(events().size(), before);
	}
}

// The look's path comes from the module's folder and the given name: orb-sample/orb-sample.so with
// "orb-sample" leads to orb-sample/orb-sample-look.so. That file is tried absent, then without the
// export, then good.
TEST_F(LookHostTest, ToolLookLoadsBesideTheModuleFile)
{
	QTemporaryDir temp;
	ASSERT_TRUE(temp.isValid());
	const QString toolDir = QDir(temp.path()).absoluteFilePath(QStringLiteral("orb-sample"));
	ASSERT_TRUE(QDir().mkpath(toolDir));
	// The module file itself is never opened; only its folder counts.
	const QString moduleFile = QDir(toolDir).filePath(QStringLiteral("orb-sample.so"));

	// No check expects 99, so a matching code proves that the call wrote it.
	std::uint32_t code = 99;
	EXPECT_EQ(orb::loadToolLook(moduleFile, "orb-sample", code), nullptr);
	EXPECT_EQ(code, orb::LookLoadOpenFailed);

	const QString lookFile = QDir(toolDir).filePath(QStringLiteral("orb-sample-look.so"));
	ASSERT_TRUE(QFile::copy(QString::fromUtf8(FAKE_NO_API), lookFile));
	EXPECT_EQ(orb::loadToolLook(moduleFile, "orb-sample", code), nullptr);
	EXPECT_EQ(code, orb::LookLoadNoEntry);
	// The caller got nullptr and has nothing to unload, so loadToolLook must have released the
	// library itself.
	EXPECT_FALSE(libraryLoaded(lookFile));

	// QFile::copy refuses to overwrite an existing file, so the earlier library is removed first.
	ASSERT_TRUE(QFile::remove(lookFile));
	ASSERT_TRUE(QFile::copy(QString::fromUtf8(FAKE_GOOD), lookFile));
	events().clear();
	orb::LookHostPtr look = orb::loadToolLook(moduleFile, "orb-sample", code);
	ASSERT_NE(look, nullptr);
	EXPECT_EQ(code, orb::LookLoadOk);
	EXPECT_NE(look->handle, nullptr);
	// The trailing space ends the path, so a longer folder name with the same beginning would not
	// count.
	EXPECT_EQ(countEvents("create " + toolDir.toStdString() + " "), 1);
	look.reset();
	EXPECT_FALSE(libraryLoaded(lookFile));
}

TEST_F(LookHostTest, BackslashesCountAsSeparators)
{
	QString path = QString::fromUtf8(FAKE_GOOD);
	path.replace(QLatin1Char('/'), QLatin1Char('\\'));
	orb::LookHostPtr host(new orb::LookHost());
	ASSERT_EQ(host->load(path, QString()), 0u);

	// dlopen returns the same handle for a library that is already loaded, so equality shows that
	// load turned the backslashes back and opened this very file.
	void *same = dlopen(FAKE_GOOD, RTLD_NOW | RTLD_NOLOAD);
	EXPECT_EQ(same, host->module);
	if (same) {
		dlclose(same);
	}
}

TEST_F(LookHostTest, OptionListKeepsOnlyValidEntries)
{
	orb::LookHost host;
	ASSERT_EQ(host.load(QString::fromUtf8(FAKE_GOOD), QString()), 0u);
	ASSERT_NE(host.optionsApi, nullptr);

	using Choices = QList<QPair<QString, QString>>;
	// Stops the test here on a wrong size, because the lines below index the list.
	ASSERT_EQ(host.options.size(), 3);
	EXPECT_EQ(host.options[0].key, QStringLiteral("corner"));
	EXPECT_EQ(host.options[0].label, QStringLiteral("Corner"));
	EXPECT_EQ(host.options[0].choices, (Choices{{"round", "Round"}, {"square", "Square"}}));
	EXPECT_EQ(host.options[0].defaultValue, QString());

	// The first shade entry was dropped, so the second may take its key.
	EXPECT_EQ(host.options[1].key, QStringLiteral("shade"));
	EXPECT_EQ(host.options[1].defaultValue, QStringLiteral("hard"));

	// Bad values, a repeated value, a non-UTF-8 label and null pointers drop
	// out one by one.
	EXPECT_EQ(host.options[2].key, QStringLiteral("size"));
	EXPECT_EQ(host.options[2].choices, (Choices{{"big", "Big"}, {"tiny", "Tiny"}}));
	EXPECT_EQ(host.options[2].defaultValue, QStringLiteral("tiny"));
}

// The key must be listed, and the value must be empty or one of that option's choices, matched
// exactly. So corner with "" passes, corner with "Square" fails on case, and edge fails even with
// "" because no such option was kept.
TEST_F(LookHostTest, SetOptionReachesTheLookOnlyForListedValues)
{
	orb::LookHost host;
	ASSERT_EQ(host.load(QString::fromUtf8(FAKE_GOOD), QString()), 0u);

	struct Case {
		const char *key;
		const char *value;
		bool reaches;
	};
	const Case cases[] = {
		{"corner", "", true},       {"corner", "square", true}, {"corner", "Square", false},
		{"edge", "", false},        {"size", "small", false},   {"shade", "soft", true},
		{"tint", "diamond", false}, {"Corner", "round", false},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(std::string(c.key) + "=" + c.value);
		events().clear();
		EXPECT_EQ(host.setOption(QString::fromUtf8(c.key), QString::fromUtf8(c.value)), c.reaches);
		EXPECT_EQ(countEvents(std::string("set_option ") + c.key + " " + c.value), c.reaches ? 1 : 0);
		// Counts every line, so a refused value must cause no call into the look at all.
		EXPECT_EQ(events().size(), c.reaches ? 1u : 0u);
	}
}

// Options are an extra: with a missing or rejected record load still returns 0, but optionsApi
// stays null and setOption refuses even the empty value.
TEST_F(LookHostTest, RejectedOptionRecordsMeanNoOptions)
{
	const char *paths[] = {FAKE_NO_OPTIONS, FAKE_OPTIONS_VERSION2, FAKE_NULL_SET_OPTION};
	for (const char *path : paths) {
		SCOPED_TRACE(path);
		events().clear();
		orb::LookHost host;
		ASSERT_EQ(host.load(QString::fromUtf8(path), QString()), 0u);
		EXPECT_EQ(host.optionsApi, nullptr);
		EXPECT_TRUE(host.options.isEmpty());
		EXPECT_FALSE(host.setOption(QStringLiteral("corner"), QString()));
		EXPECT_FALSE(host.setOption(QStringLiteral("corner"), QStringLiteral("square")));
		EXPECT_EQ(countEvents("set_option"), 0);
	}
}

TEST_F(LookHostTest, ConfigureHandsCompactJson)
{
	orb::LookHost host;
	ASSERT_EQ(host.load(QString::fromUtf8(FAKE_GOOD), QString()), 0u);
	orb::configureLook(host, QJsonObject());
	orb::configureLook(host, QJsonObject{{"count", 2}, {"skin", "pop"}});
	ASSERT_EQ(events().size(), 3u);
	EXPECT_EQ(events()[1], "configure {} ");
	// QJsonObject keeps its keys sorted, which fixes the order of count and skin in the text.
	EXPECT_EQ(events()[2], "configure {\"count\":2,\"skin\":\"pop\"} ");
}

// One bad sequence voids the whole string: "ab" followed by a cut-off two-byte character gives an
// empty string, not "ab".
TEST(Utf8OrEmpty, DecodesOnlyValidUtf8)
{
	struct Case {
		const char *bytes;
		QString text;
	};
	const Case cases[] = {
		{nullptr, QString()},
		{"", QString()},
		{"Corner", QStringLiteral("Corner")},
		{"\xc3\xa9t\xc3\xa9", QString::fromUtf8("\xc3\xa9t\xc3\xa9")},
		{"\xff", QString()},
		{"ab\xc3", QString()},
		{"\xc0\xaf", QString()},     // overlong '/'
		{"\xed\xa0\x80", QString()}, // lone surrogate
	};
	for (const Case &c : cases) {
		EXPECT_EQ(orb::utf8OrEmpty(c.bytes), c.text) << (c.bytes ? c.bytes : "(null)");
	}
}

TEST(IsAllowedChoice, EmptyOrAnExactChoice)
{
	orb::OptionInfo option;
	option.key = QStringLiteral("corner");
	option.label = QStringLiteral("Corner");
	option.choices = {{"round", "Round"}, {"square", "Square"}};
	EXPECT_TRUE(orb::isAllowedChoice(option, QString()));
	EXPECT_TRUE(orb::isAllowedChoice(option, QStringLiteral("square")));
	// "Square" is the label; only the first half of each pair, the value, is compared.
	EXPECT_FALSE(orb::isAllowedChoice(option, QStringLiteral("Square")));
	EXPECT_FALSE(orb::isAllowedChoice(option, QStringLiteral("diamond")));
}

TEST_F(LookHostTest, DestructionUnloadsWhatIsLeft)
{
	{
		orb::LookHost host;
		ASSERT_EQ(host.load(QString::fromUtf8(FAKE_GOOD), QString()), 0u);
	}
	EXPECT_EQ(countEvents("destroy"), 1);
	// The loader counts references for the whole process, so this also fails if an earlier test
	// left the same library open.
	EXPECT_FALSE(libraryLoaded(QString::fromUtf8(FAKE_GOOD)));
}
