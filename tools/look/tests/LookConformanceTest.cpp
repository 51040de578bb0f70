// Checks the look contract on every look library, loaded through its C
// interface as a host loads it. The libraries come as arguments "path=minSide".
#include "orb/SkinFiles.h"
#include "orb/look_api.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QString>

#include <dlfcn.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// One library to test and the smallest picture side it accepts, taken from one "path=minSide"
// argument; the side stays 1 when the argument gives none.
struct LookUnderTest {
	std::string path;
	uint32_t minSide = 1;
};

// A function-local static, so the list exists whenever it is first asked for. main fills it, and
// the suite instantiation at the end of the file reads it while Google Test initializes.
std::vector<LookUnderTest> &looksUnderTest()
{
	static std::vector<LookUnderTest> looks;
	return looks;
}

// Loads the library for one test and unloads it afterwards, instance first.
class LookLibrary {
public:
	// RTLD_NOW makes an unresolved symbol fail here instead of in the middle of a test. RTLD_LOCAL
	// keeps the entry points, which have the same names in every look, out of global symbol
	// lookup. A failed load leaves a null handle, which loaded() reports and symbol() tolerates.
	explicit LookLibrary(const std::string &path) : m_module(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {}
	~LookLibrary()
	{
		// The code behind destroy lives in the library, so this loop must run before dlclose.
		// m_api cannot be null when there is an instance, because create() obtains each one
		// through api().
		for (LookInstance *look : m_instances) {
			m_api->destroy(look);
		}
		if (m_module) {
			dlclose(m_module);
		}
	}
	// A copy would destroy the same instances and close the same handle a second time.
	LookLibrary(const LookLibrary &) = delete;
	LookLibrary &operator=(const LookLibrary &) = delete;

	void *symbol(const char *name) const { return m_module ? dlsym(m_module, name) : nullptr; }
	bool loaded() const { return m_module != nullptr; }

	// Looks the record up once and keeps it; a null result is not remembered, so the next call
	// tries again. The pointer is good only while this object lives.
	const LookApi *api()
	{
		if (!m_api) {
			auto get = reinterpret_cast<orb_look_get_api_fn>(symbol("orb_look_get_api"));
			m_api = get ? get() : nullptr;
		}
		return m_api;
	}

	// The options interface is optional: a library without the symbol yields null, and callers
	// skip their option checks. The result is not cached, so two calls really ask the library
	// twice, which the test of static records relies on.
	const LookOptionsApi *options() const
	{
		auto get = reinterpret_cast<orb_look_get_options_fn>(symbol("orb_look_get_options"));
		return get ? get() : nullptr;
	}

	// Creates an instance that this object owns; tests must not destroy it themselves. A null
	// result is returned but not recorded, so the destructor never passes null to destroy.
	LookInstance *create()
	{
		LookInstance *look = api()->create("");
		if (look) {
			m_instances.push_back(look);
		}
		return look;
	}

	// The first command of the look's table: the one that starts its picture.
	const char *firstCommand()
	{
		// Stays 0 if the look leaves it alone, and then the empty string is returned instead of
		// reading items[0]. Otherwise the returned key points into the look's own table and lasts
		// as long as the library is loaded.
		int32_t count = 0;
		const LookItem *items = api()->commands(&count);
		return count > 0 ? items[0].key : "";
	}

private:
	void *m_module;
	const LookApi *m_api = nullptr;
	std::vector<LookInstance *> m_instances;
};

// A pixel buffer with a byte pattern, to see what render wrote.
struct Buffer {
	// The 64 bytes beyond the last row give a slightly overlong write memory that the vector owns.
	// Widening the stride first keeps the product from wrapping in 32 bits.
	Buffer(uint32_t w, uint32_t h, uint32_t s, uint8_t fill)
	    : width(w), height(h), stride(s), bytes(size_t(s) * h + 64, fill)
	{}
	uint32_t width, height, stride;
	std::vector<uint8_t> bytes;
	// The pixel bytes of every row, without what lies past them.
	std::vector<uint8_t> picture() const
	{
		std::vector<uint8_t> out;
		for (uint32_t y = 0; y < height; ++y) {
			// Rows start a stride apart, but only four bytes per pixel are copied: with width 24
			// and stride 108, 96 bytes are taken and 12 are skipped.
			const auto row = bytes.begin() + std::ptrdiff_t(size_t(y) * stride);
			out.insert(out.end(), row, row + std::ptrdiff_t(width) * 4);
		}
		return out;
	}
	int32_t render(const LookApi *api, LookInstance *look, double now)
	{
		return api->render(look, now, bytes.data(), width, height, stride);
	}
};

// Null fails before the pattern is tried. Latin-1 decoding turns each byte into one character, so
// both bytes of a UTF-8 encoded accented letter fall outside the allowed set.
bool isIdentifier(const char *key)
{
	static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
	return key && pattern.match(QString::fromLatin1(key)).hasMatch();
}

// Decoding replaces malformed bytes with U+FFFD, so encoding again gives different bytes: a lone
// 0xFF comes back as three bytes and fails the comparison.
bool isUtf8(const char *text)
{
	if (!text) {
		return false;
	}
	const QByteArray bytes(text);
	return QString::fromUtf8(bytes).toUtf8() == bytes;
}

// Compact JSON (no white space outside strings) whose object keys come out in
// sorted order at every depth. Returns an empty string when it is, else why not.
std::string compactSortedProblem(const QByteArray &json)
{
	// One open object or array. expectKey is true after an object's opening brace or comma, when
	// the next string is a key rather than a value; lastKey holds the raw bytes of the previous
	// key at this depth.
	struct Level {
		bool object;
		bool expectKey;
		QByteArray lastKey;
		bool hasKey;
	};
	std::vector<Level> stack;
	for (qsizetype i = 0; i < json.size(); ++i) {
		const char c = json[i];
		if (c == '"') {
			qsizetype end = i + 1;
			while (end < json.size() && json[end] != '"') {
				// A backslash takes the byte after it along, so an escaped quote does not end the
				// string.
				end += json[end] == '\\' ? 2 : 1;
			}
			if (!stack.empty() && stack.back().object && stack.back().expectKey) {
				const QByteArray key = json.mid(i + 1, end - i - 1);
				// The comparison is strict, so a repeated key is reported as well as a misplaced
				// one. In {"b":1,"a":2}, "b" is stored first, then "a" is not greater and is named
				// in the message. Keys are compared as written, with escapes left undecoded.
				if (stack.back().hasKey && !(stack.back().lastKey < key)) {
					return "key \"" + key.toStdString() + "\" out of order";
				}
				stack.back().lastKey = key;
				stack.back().hasKey = true;
				stack.back().expectKey = false;
			}
			// Continues from the closing quote, so spaces, commas and brackets inside a string are
			// never judged as structure.
			i = end;
		} else if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
			return "white space at " + std::to_string(i);
		} else if (c == '{' || c == '[') {
			// An array's level expects no keys, so its strings may come in any order.
			stack.push_back({c == '{', c == '{', {}, false});
		} else if (c == '}' || c == ']') {
			// Only the nesting depth is tracked here; whether the text is valid JSON is left to
			// the caller, which also parses it.
			if (stack.empty()) {
				return "unbalanced";
			}
			stack.pop_back();
		} else if (c == ',' && !stack.empty() && stack.back().object) {
			// A nested value has already been popped, so this is the level the comma belongs to,
			// with its lastKey intact. In {"a":{"z":1},"b":2}, "b" is compared with "a", not with
			// "z".
			stack.back().expectKey = true;
		}
	}
	return stack.empty() ? std::string() : "unbalanced";
}

// Text that does not parse, or that has no such string, gives an empty phase instead of an error.
QString phaseOf(const QByteArray &state)
{
	return QJsonDocument::fromJson(state).object().value("phase").toString();
}

// Google Test builds a new fixture for each test, so each one loads the library itself and
// destroys its instances at the end. A fatal failure in SetUp keeps the test body from running, so
// the bodies use library and api without checking them.
class LookConformance : public testing::TestWithParam<LookUnderTest> {
protected:
	void SetUp() override
	{
		library = std::make_unique<LookLibrary>(GetParam().path);
		ASSERT_TRUE(library->loaded()) << dlerror();
		api = library->api();
		ASSERT_NE(api, nullptr);
		minSide = GetParam().minSide;
	}

	// Copies the text, so a state saved earlier stays as it was while later calls change the look.
	QByteArray state(LookInstance *look) { return QByteArray(api->state_json(look)); }

	std::unique_ptr<LookLibrary> library;
	const LookApi *api = nullptr;
	uint32_t minSide = 1;
};

TEST_P(LookConformance, RecordIsStaticVersionedAndComplete)
{
	auto get = reinterpret_cast<orb_look_get_api_fn>(library->symbol("orb_look_get_api"));
	// A second request must return the very same record, not an equal one. The symbol cannot be
	// null here, since SetUp already got a record through it.
	EXPECT_EQ(get(), api);
	uint32_t head[2];
	// Reads the record's first eight bytes as two 32-bit numbers, which checks their place in
	// memory and not just their values.
	std::memcpy(head, api, sizeof head);
	EXPECT_EQ(head[0], 1u);
	EXPECT_EQ(head[1], 0u);
	const void *entries[] = {
		reinterpret_cast<const void *>(api->image_slots),  reinterpret_cast<const void *>(api->commands),
		reinterpret_cast<const void *>(api->default_size), reinterpret_cast<const void *>(api->create),
		reinterpret_cast<const void *>(api->destroy),      reinterpret_cast<const void *>(api->set_image),
		reinterpret_cast<const void *>(api->command),      reinterpret_cast<const void *>(api->state_json),
		reinterpret_cast<const void *>(api->configure),    reinterpret_cast<const void *>(api->render)};
	for (const void *entry : entries) {
		EXPECT_NE(entry, nullptr);
	}

	if (const LookOptionsApi *options = library->options()) {
		EXPECT_EQ(library->options(), options);
		std::memcpy(head, options, sizeof head);
		EXPECT_EQ(head[0], 1u);
		EXPECT_EQ(head[1], 0u);
	}
}

TEST_P(LookConformance, TablesAreStaticAndWellFormed)
{
	for (auto entry : {api->image_slots, api->commands}) {
		// Starts at -1, so an entry that never writes the count fails the range check below
		// instead of passing as an empty table.
		int32_t count = -1;
		const LookItem *items = entry(&count);
		// The count pointer may be null, and the table must be the same one on both calls.
		EXPECT_EQ(entry(nullptr), items);
		ASSERT_GE(count, 0);
		for (int32_t i = 0; i < count; ++i) {
			EXPECT_TRUE(isIdentifier(items[i].key)) << i;
			EXPECT_TRUE(isUtf8(items[i].label)) << i;
		}
	}

	int32_t width = -1, height = -1;
	// Either pointer, or both, may be null. Width and height are each filled by a call in which
	// the other is null, so a look that writes only when both are given leaves -1 and fails.
	api->default_size(nullptr, nullptr);
	api->default_size(&width, nullptr);
	api->default_size(nullptr, &height);
	EXPECT_GT(width, 0);
	EXPECT_GT(height, 0);

	if (const LookOptionsApi *options = library->options()) {
		int32_t count = -1;
		const LookOption *list = options->option_list(&count);
		EXPECT_EQ(options->option_list(nullptr), list);
		ASSERT_GE(count, 0);
		for (int32_t i = 0; i < count; ++i) {
			EXPECT_TRUE(isIdentifier(list[i].key)) << i;
			EXPECT_TRUE(isUtf8(list[i].label)) << i;
			ASSERT_NE(list[i].default_value, nullptr) << i;
			for (int32_t c = 0; c < list[i].choice_count; ++c) {
				EXPECT_TRUE(isIdentifier(list[i].choices[c].key)) << i << "/" << c;
			}
		}
	}
}

TEST_P(LookConformance, NullHandleDoesNothing)
{
	Buffer buffer(16, 16, 64, 0xa5);
	const auto before = buffer.bytes;
	api->destroy(nullptr);
	api->set_image(nullptr, "face", "/nowhere.png");
	api->command(nullptr, library->firstCommand(), 1.0);
	api->configure(nullptr, "{}");
	// Without an instance the state is still a readable empty object, not a null pointer.
	EXPECT_STREQ(api->state_json(nullptr), "{}");
	EXPECT_EQ(buffer.render(api, nullptr, 1.0), 0);
	EXPECT_EQ(buffer.bytes, before);
	if (const LookOptionsApi *options = library->options()) {
		options->set_option(nullptr, "x", "y");
	}
}

TEST_P(LookConformance, NullArgumentsAreIgnored)
{
	LookInstance *look = library->create();
	ASSERT_NE(look, nullptr);
	const QByteArray before = state(look);
	int32_t slotCount = 0;
	const LookItem *slotTable = api->image_slots(&slotCount);
	api->set_image(look, nullptr, "/nowhere.png");
	if (slotCount > 0) {
		// The key is a real slot, so only the missing path can be the reason for ignoring these
		// two calls.
		api->set_image(look, slotTable[0].key, nullptr);
		api->set_image(look, slotTable[0].key, "");
	}
	api->command(look, nullptr, 1.0);
	api->configure(look, nullptr);
	if (const LookOptionsApi *options = library->options()) {
		int32_t count = 0;
		const LookOption *list = options->option_list(&count);
		options->set_option(look, nullptr, "x");
		if (count > 0) {
			options->set_option(look, list[0].key, nullptr);
		}
	}
	EXPECT_EQ(state(look), before);
}

// One render call that must be refused: its name for failure messages, whether the pixel pointer
// is null, and the sizes passed.
struct RefusedRender {
	const char *name;
	bool nullPixels;
	uint32_t width, height, stride;
};

TEST_P(LookConformance, RefusedRenderWritesNothing)
{
	LookInstance *look = library->create();
	ASSERT_NE(look, nullptr);
	// Starts the picture first, so that a result of 0 comes from the bad arguments and not from an
	// idle look.
	api->command(look, library->firstCommand(), 10.0);
	// Four bytes per pixel times this width is 2^33, which wraps to 0 in 32 bits, so a look that
	// compares the row size with the stride in 32-bit arithmetic would accept it.
	const uint32_t big = 0x80000000u;
	const std::vector<RefusedRender> cases = {
		{"null pixels", true, 8, 8, 32},
		{"zero width", false, 0, 8, 32},
		{"zero height", false, 8, 0, 32},
		{"stride one short", false, 8, 8, 31},
		{"stride zero", false, 8, 8, 0},
		{"width too large", false, big, 1, big},
		{"height too large", false, 8, big, 32},
		{"stride too large", false, 8, 1, big},
		{"below the smallest side", false, minSide - 1, minSide - 1, 64},
	};
	for (const RefusedRender &c : cases) {
		// With a smallest side of 1 the last case becomes 0 by 0.
		if (c.width == 0 && c.height == 0 && minSide == 1) {
			continue; // same as the zero-size cases
		}
		std::vector<uint8_t> bytes(4096, 0x5a);
		const auto before = bytes;
		const int32_t result =
			api->render(look, 10.5, c.nullPixels ? nullptr : bytes.data(), c.width, c.height, c.stride);
		EXPECT_EQ(result, 0) << c.name;
		EXPECT_EQ(bytes, before) << c.name;
	}
}

TEST_P(LookConformance, IdleFrameIsTransparent)
{
	LookInstance *look = library->create();
	ASSERT_NE(look, nullptr);
	// The non-zero fill means that transparent pixels can only come from render having cleared
	// them.
	Buffer buffer(40, 30, 160, 0xab);
	// An idle frame returns 0 just as a refused one does; the difference is that here the pixels
	// are cleared.
	EXPECT_EQ(buffer.render(api, look, 0.0), 0);
	for (uint32_t y = 0; y < buffer.height; ++y) {
		for (uint32_t x = 0; x < buffer.width * 4; ++x) {
			ASSERT_EQ(buffer.bytes[size_t(y) * buffer.stride + x], 0) << x << "," << y;
		}
	}
}

// The bytes after each row's pixels are not part of the picture, whatever the
// look is doing.
TEST_P(LookConformance, BytesPastEachRowStayUntouched)
{
	int32_t count = 0;
	const LookItem *commands = api->commands(&count);
	std::vector<const char *> names = {""};
	for (int32_t i = 0; i < count; ++i) {
		names.push_back(commands[i].key);
	}
	for (const char *name : names) {
		LookInstance *look = library->create();
		ASSERT_NE(look, nullptr);
		api->command(look, library->firstCommand(), 10.0);
		api->command(look, name, 10.2);
		// A stride that is not a multiple of 4 leaves the rows unaligned.
		for (double t : {10.3, 11.0, 20.0}) {
			// Pixels take 96 bytes of each row. The stride is 108 for the first two times and 99
			// at 20.0, where rows start at 0, 99, 198 and so on.
			Buffer buffer(24, 18, 24 * 4 + (t > 15 ? 3 : 12), 0xcd);
			const int32_t result = buffer.render(api, look, t);
			EXPECT_TRUE(result == 0 || result == 1) << name;
			for (uint32_t y = 0; y < buffer.height; ++y) {
				for (uint32_t x = buffer.width * 4; x < buffer.stride; ++x) {
					ASSERT_EQ(buffer.bytes[size_t(y) * buffer.stride + x], 0xcd)
						<< name << " row " << y;
				}
			}
		}
	}
}

TEST_P(LookConformance, NonFiniteCommandChangesNothing)
{
	const double nan = std::numeric_limits<double>::quiet_NaN();
	const double inf = std::numeric_limits<double>::infinity();
	LookInstance *plain = library->create();
	LookInstance *poked = library->create();
	ASSERT_TRUE(plain && poked);
	const QByteArray fresh = state(poked);
	api->command(poked, library->firstCommand(), inf);
	api->command(poked, library->firstCommand(), nan);
	api->command(poked, library->firstCommand(), -inf);
	EXPECT_EQ(state(poked), fresh);

	// Had the clock moved to +inf, the later command would be judged at +inf
	// and the picture would never settle. Looks may roll at random, so compare
	// the course of the two instances rather than their pixels.
	for (LookInstance *look : {plain, poked}) {
		api->command(look, library->firstCommand(), 5.0);
	}
	// The first time is a quarter of a second after the command, the second a full minute after
	// it.
	for (double t : {5.25, 65.0}) {
		Buffer a(32, 32, 128, 0), b(32, 32, 128, 0);
		EXPECT_EQ(a.render(api, plain, t), b.render(api, poked, t)) << t;
		EXPECT_EQ(phaseOf(state(plain)), phaseOf(state(poked))) << t;
	}
}

TEST_P(LookConformance, RenderAtNonFiniteOrEarlierTimeShowsTheCurrentClock)
{
	LookInstance *look = library->create();
	ASSERT_NE(look, nullptr);
	api->command(look, library->firstCommand(), 10.0);
	Buffer reference(32, 32, 128, 0);
	const int32_t result = reference.render(api, look, 10.4);
	// All four times go to the same instance, so one that wrongly moved the clock would also spoil
	// the frames after it. The clock must stay at 10.4, the time of the reference frame.
	for (double t :
	     {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 10.1, 0.0}) {
		// Filled differently from the reference, so pixels that render leaves unwritten show up as
		// a difference.
		Buffer frame(32, 32, 128, 0x77);
		EXPECT_EQ(frame.render(api, look, t), result) << t;
		EXPECT_EQ(frame.picture(), reference.picture()) << t;
	}
}

TEST_P(LookConformance, StateIsCompactSortedObjectWithCommonKeys)
{
	LookInstance *look = library->create();
	ASSERT_NE(look, nullptr);
	auto check = [&](const char *when) {
		const QByteArray text = state(look);
		EXPECT_EQ(compactSortedProblem(text), "") << when << ": " << text.toStdString();
		const QJsonDocument doc = QJsonDocument::fromJson(text);
		EXPECT_TRUE(doc.isObject()) << when << ": " << text.toStdString();
		const QJsonObject object = doc.object();
		// A missing or non-numeric value reads as -1 and fails.
		EXPECT_EQ(object.value("v").toDouble(-1), 1.0) << when;
		EXPECT_TRUE(object.value("build").isString()) << when;
		EXPECT_TRUE(object.value("skin").isString()) << when;
		EXPECT_TRUE(object.value("phase").isString()) << when;
		return object;
	};
	EXPECT_EQ(check("fresh").value("phase").toString(), QStringLiteral("idle"));
	// Neither broken JSON nor an unknown key may spoil the state, which is checked again after the
	// render below.
	api->configure(look, "not json");
	api->configure(look, R"({"v":7,"no_such_key":[1,2]})");
	api->command(look, library->firstCommand(), 3.0);
	Buffer buffer(16, 16, 64, 0);
	buffer.render(api, look, 3.5);
	check("after a command");
}

// The skins a look's folder ships in data/skins are whole: every picture its
// skin.json names decodes, every SVG there passes the allow-list, and a fresh
// look created in that folder reports one of them.
TEST_P(LookConformance, ShippedSkinsAreWholeAndFound)
{
	const QString base = QFileInfo(QString::fromStdString(GetParam().path)).absolutePath();
	const QDir skins(orb::builtinSkinsDir(base));
	const QStringList names = skins.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
	if (names.isEmpty()) {
		GTEST_SKIP() << "no skins ship beside " << GetParam().path;
	}
	for (const QString &name : names) {
		const std::optional<QJsonObject> description = orb::readSkinDescription(skins.path(), name);
		ASSERT_TRUE(description) << name.toStdString();
		const QString folder = orb::skinFolderPath(skins.path(), name);
		const QStringList pictures = orb::skinPictureNames(description->value("images").toObject());
		EXPECT_FALSE(pictures.isEmpty()) << name.toStdString();
		for (const QString &picture : pictures) {
			EXPECT_FALSE(orb::loadSkinImage(folder, picture, 2048).isNull())
				<< name.toStdString() << "/" << picture.toStdString();
		}
		// Goes through the folder and not the description, so an SVG that skin.json does not name
		// is checked too.
		for (const QString &svg : QDir(folder).entryList({"*.svg"}, QDir::Files)) {
			QFile file(QDir(folder).filePath(svg));
			ASSERT_TRUE(file.open(QIODevice::ReadOnly));
			EXPECT_TRUE(orb::isSafeSvg(file.readAll())) << name.toStdString() << "/" << svg.toStdString();
		}
	}
	// Created directly, because the helper passes an empty base folder and this test needs the
	// real one. The library object does not know this instance, so it must be destroyed here,
	// before the library is unloaded.
	LookInstance *look = api->create(base.toUtf8().constData());
	ASSERT_NE(look, nullptr);
	const QString reported = QJsonDocument::fromJson(state(look)).object().value("skin").toString();
	// Not a fatal check, so that the destroy call below is still reached when it fails.
	EXPECT_TRUE(names.contains(reported)) << reported.toStdString();
	api->destroy(look);
}

// Google Test accepts only letters, digits and underscores here, so "my-look.1.so" becomes
// "my_look_1". The names must also differ, so two libraries whose file names reduce to the same
// text cannot be tested in one run.
std::string lookName(const testing::TestParamInfo<LookUnderTest> &info)
{
	std::string name = QFileInfo(QString::fromStdString(info.param.path)).completeBaseName().toStdString();
	for (char &c : name) {
		if (!std::isalnum(static_cast<unsigned char>(c))) {
			c = '_';
		}
	}
	return name;
}

INSTANTIATE_TEST_SUITE_P(Looks, LookConformance, testing::ValuesIn(looksUnderTest()), lookName);

} // namespace

int main(int argc, char **argv)
{
	// The table must be known before Google Test registers the instances.
	for (int i = 1; i < argc; ++i) {
		const std::string arg = argv[i];
		// Arguments with a leading dash are options, left for the initialization calls below.
		if (arg.rfind("-", 0) == 0) {
			continue;
		}
		// The last equals sign separates the side, so a path may contain others: "/a=b/look.so=16"
		// gives "/a=b/look.so" and 16. Whatever follows it must start with a number, or std::stoul
		// throws. Without any sign, the whole argument is the path.
		const auto eq = arg.rfind('=');
		LookUnderTest look;
		look.path = arg.substr(0, eq);
		look.minSide = eq == std::string::npos ? 1u : uint32_t(std::stoul(arg.substr(eq + 1)));
		looksUnderTest().push_back(look);
	}
	// Removes Google Test's own flags from argv before Qt reads what is left.
	testing::InitGoogleTest(&argc, argv);
	// Every host of a look runs a Qt GUI application (OBS, the settings
	// program), which also keeps Qt Gui loaded while look libraries come and
	// go; Qt's image threads would otherwise outlive an unloaded Qt Gui.
	QGuiApplication app(argc, argv);
	return RUN_ALL_TESTS();
}
