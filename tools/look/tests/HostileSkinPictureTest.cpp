// Skins whose pictures are hostile SVG documents, each family at the edge of
// the limit meant to stop it, loaded by every look that ships skins through
// its C interface, as a host loads it. Each case runs in a process of its
// own, so that its peak memory is its own: the skin must be refused (the look
// reports its fallback skin) or drawn, within a second, within 50 times the
// shipped skin's load in the same process, and growing the peak by at most
// 300 MB. The libraries come as arguments "path=minSide".
#include "orb/SkinFiles.h"
#include "orb/look_api.h"
#include "orb/test/HeavyPictures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <dlfcn.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

// Under AddressSanitizer every allocation costs many times its time and
// memory (Qt's parser makes one per element), so a sanitized build checks
// what happens to each picture, not what it costs.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kJudgeCost = false;
#elif defined(__has_feature)
constexpr bool kJudgeCost = !__has_feature(address_sanitizer);
#else
constexpr bool kJudgeCost = true;
#endif

std::vector<std::string> &looksUnderTest()
{
	static std::vector<std::string> looks;
	return looks;
}

struct Family {
	const char *name;
	QByteArray (*make)();
	// What the child reports: "refused", "drawn", or either.
	const char *outcome;
};

// Within the bounds of the text and cheap to draw: what a skin may hold.
constexpr const char *drawn = "drawn: ";
constexpr const char *refused = "refused: ";

const Family families[] = {
	// A number of the longest length allowed hides none of the legs after
	// it; one digit more is refused before any reading.
	{"long_number_path_at_limit", [] { return orb::test::longNumberPathSvg(orb::svgMaxNumberLength, 10000); },
	 refused},
	{"long_number_path_over_limit", [] { return orb::test::longNumberPathSvg(orb::svgMaxNumberLength + 1, 10000); },
	 refused},
	{"long_number_short_path", [] { return orb::test::longNumberPathSvg(orb::svgMaxNumberLength, 3); }, drawn},
	// The root element holds three attributes of its own, the rect two.
	{"attributes_at_limit", [] { return orb::test::manyAttributesSvg(orb::svgMaxAttributesPerElement - 2); },
	 drawn},
	{"attributes_over_limit", [] { return orb::test::manyAttributesSvg(orb::svgMaxAttributesPerElement - 1); },
	 refused},
	{"attributes_180000", [] { return orb::test::manyAttributesSvg(180000); }, refused},
	// The root is an element too.
	{"elements_at_limit", [] { return orb::test::manyElementsSvg(orb::svgMaxElements - 1); }, drawn},
	{"elements_over_limit", [] { return orb::test::manyElementsSvg(orb::svgMaxElements); }, refused},
	{"round_dashes", [] { return orb::test::roundDashesSvg("0.01"); }, refused},
	{"round_dashes_thin", [] { return orb::test::roundDashesSvg("0.001", "1"); }, refused},
	// As many subpaths as the numbers allow: what Qt makes of them is judged.
	{"zero_length_subpaths", [] { return orb::test::zeroLengthSubpathsSvg(49990); }, ""},
	{"nested_layers", [] { return orb::test::nestedLayersSvg(60, 100); }, refused},
	{"depth_at_limit", [] { return orb::test::nestedGroupsSvg(orb::svgMaxDepth - 2); }, drawn},
	{"depth_over_limit", [] { return orb::test::nestedGroupsSvg(orb::svgMaxDepth - 1); }, refused},
	{"numbers_at_limit", [] { return orb::test::manyNumbersSvg(orb::svgMaxNumbers); }, drawn},
	{"numbers_over_limit", [] { return orb::test::manyNumbersSvg(orb::svgMaxNumbers + 1); }, refused},
	{"heavy_path_2mib", [] { return orb::test::heavyPathSvg(2000000); }, refused},
	{"translucent_circles", [] { return orb::test::translucentCirclesSvg(40000); }, refused},
	{"huge_declared_size", [] { return orb::test::hugeDeclaredSizeSvg(false); }, ""},
	{"huge_view_box", [] { return orb::test::hugeDeclaredSizeSvg(true); }, ""},
};

struct Case {
	std::string look;
	Family family;
};

std::vector<Case> cases()
{
	std::vector<Case> all;
	for (const std::string &look : looksUnderTest()) {
		for (const Family &f : families) {
			all.push_back({look, f});
		}
	}
	return all;
}

double cpuMs()
{
	timespec ts{};
	clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
	return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) * 1e-6;
}

double peakBytes()
{
	rusage usage{};
	getrusage(RUSAGE_SELF, &usage);
	return double(usage.ru_maxrss) * 1024;
}

bool copyFolder(const QString &from, const QString &to)
{
	if (!QDir().mkpath(to)) {
		return false;
	}
	for (const QString &name : QDir(from).entryList(QDir::Files)) {
		if (!QFile::copy(QDir(from).filePath(name), QDir(to).filePath(name))) {
			return false;
		}
	}
	return true;
}

class HostileSkinPicture : public testing::TestWithParam<Case> {};

// In the child: loads the look, times the shipped skin (the fastest of three
// loads), then the hostile one, and exits 0 when it stayed within bounds.
[[noreturn]] void loadAndJudge(const std::string &path, const QString &user, const QString &fallback)
{
	const auto fail = [](const std::string &why) {
		std::fprintf(stderr, "%s\n", why.c_str());
		std::fflush(stderr);
		std::_Exit(1);
	};
	void *module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
	if (!module) {
		fail("no look");
	}
	const auto get = reinterpret_cast<orb_look_get_api_fn>(dlsym(module, "orb_look_get_api"));
	const LookApi *api = get ? get() : nullptr;
	if (!api) {
		fail("no look interface");
	}
	const QByteArray base = QFileInfo(QString::fromStdString(path)).absolutePath().toUtf8();
	LookInstance *look = api->create(base.constData());
	const auto configure = [&](const QString &skin) {
		const QByteArray cfg = QJsonDocument(QJsonObject{{"user_skins_dir", user}, {"skin", skin}})
					       .toJson(QJsonDocument::Compact);
		const double from = cpuMs();
		api->configure(look, cfg.constData());
		return cpuMs() - from;
	};
	const auto skin = [&] {
		return QJsonDocument::fromJson(QByteArray(api->state_json(look))).object().value("skin").toString();
	};
	double shippedMs = 1e9;
	for (int i = 0; i < 3; ++i) {
		shippedMs = std::min(shippedMs, configure(i % 2 ? "copy-b" : "copy-a"));
		if (skin() != (i % 2 ? "copy-b" : "copy-a")) {
			fail("the shipped skin's copy did not load");
		}
	}
	const double before = peakBytes();
	const double hostileMs = configure("hostile");
	const double grown = peakBytes() - before;
	const QString shown = skin();
	if (shown != "hostile" && shown != fallback) {
		fail("showing " + shown.toStdString());
	}
	char line[256];
	std::snprintf(line, sizeof line, "%s: %.1f ms (shipped %.1f ms), peak grown %.1f MB",
		      shown == "hostile" ? "drawn" : "refused", hostileMs, shippedMs, grown / 1e6);
	if (kJudgeCost && (hostileMs > 1000 || hostileMs > 50 * shippedMs || grown > 300e6)) {
		fail(line);
	}
	std::fprintf(stderr, "%s\n", line);
	api->destroy(look);
	std::_Exit(0);
}

TEST_P(HostileSkinPicture, IsRefusedOrDrawnWithinBounds)
{
	const std::string &path = GetParam().look;
	const QString base = QFileInfo(QString::fromStdString(path)).absolutePath();
	const QDir skins(orb::builtinSkinsDir(base));
	const QStringList names = skins.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
	if (names.isEmpty()) {
		GTEST_SKIP() << "no skins ship beside " << path;
	}
	// The look's fallback is the skin a fresh look shows.
	const QString fallback = names.front();
	const QString shipped = orb::skinFolderPath(skins.path(), fallback);
	QTemporaryDir user;
	ASSERT_TRUE(user.isValid());
	ASSERT_TRUE(copyFolder(shipped, user.filePath("copy-a")));
	ASSERT_TRUE(copyFolder(shipped, user.filePath("copy-b")));
	ASSERT_TRUE(copyFolder(shipped, user.filePath("hostile")));
	const std::optional<QJsonObject> description = orb::readSkinDescription(skins.path(), fallback);
	ASSERT_TRUE(description);
	const QByteArray svg = GetParam().family.make();
	ASSERT_LE(svg.size(), orb::svgMaxBytes);
	int replaced = 0;
	for (const QString &picture : orb::skinPictureNames(description->value("images").toObject())) {
		if (picture.endsWith(".svg")) {
			QFile file(user.filePath("hostile/" + picture));
			ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
			ASSERT_EQ(file.write(svg), svg.size());
			++replaced;
		}
	}
	ASSERT_GT(replaced, 0);
	EXPECT_EXIT(loadAndJudge(path, user.path(), fallback), testing::ExitedWithCode(0), GetParam().family.outcome);
}

std::string caseName(const testing::TestParamInfo<Case> &info)
{
	std::string name = QFileInfo(QString::fromStdString(info.param.look)).completeBaseName().toStdString() + "_" +
			   info.param.family.name;
	for (char &c : name) {
		if (!std::isalnum(static_cast<unsigned char>(c))) {
			c = '_';
		}
	}
	return name;
}

INSTANTIATE_TEST_SUITE_P(Looks, HostileSkinPicture, testing::ValuesIn(cases()), caseName);

} // namespace

int main(int argc, char **argv)
{
	for (int i = 1; i < argc; ++i) {
		const std::string arg = argv[i];
		if (arg.rfind("-", 0) != 0) {
			looksUnderTest().push_back(arg.substr(0, arg.rfind('=')));
		}
	}
	// Each case's child runs this program afresh, not a copy of a process
	// whose Qt threads a fork would leave behind.
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	testing::InitGoogleTest(&argc, argv);
	QGuiApplication app(argc, argv);
	return RUN_ALL_TESTS();
}
