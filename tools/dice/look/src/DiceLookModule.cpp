// The C entries of a dice look build. The same file is compiled once per build;
// ORB_DICE_KIND picks the motion style (0 flick, 1 spin, 2 tumble) and nothing
// else differs between the builds.
#include "dice/DiceLook.h"

#include "orb/LookCommon.h"
#include "orb/look_api.h"

#include <new>

#ifndef ORB_DICE_KIND
#error "ORB_DICE_KIND must name the build's motion style"
#endif

// Wraps one dice::DiceLook behind two constant tables of C function pointers, one for the look and
// one for its options. A caller gets an instance from create, hands that pointer to the later
// calls and ends with destroy. Calls on an instance go straight to the wrapped look, whose own
// members hold the state; the item and option tables are constants shared by all instances.
struct LookInstance {
	explicit LookInstance(const char *baseDir)
	    : look(dice::RollKind(ORB_DICE_KIND), QString::fromUtf8(baseDir ? baseDir : ""))
	{}
	dice::DiceLook look;
};

namespace {

constexpr dice::RollKind buildKind = dice::RollKind(ORB_DICE_KIND);

// No exception may cross the C boundary: a call that runs out of memory is
// dropped and gives its neutral result.
template<typename Fn, typename Result>
Result guarded(Fn &&fn, Result fallback)
{
	try {
		return fn();
	} catch (const std::bad_alloc &) {
		return fallback;
	}
}

template<typename Fn>
void guarded(Fn &&fn)
{
	try {
		fn();
	} catch (const std::bad_alloc &) {
	}
}

const LookItem slotTable[] = {
	{"face1", "1 の面"}, {"face2", "2 の面"}, {"face3", "3 の面"}, {"face4", "4 の面"},
	{"face5", "5 の面"}, {"face6", "6 の面"}, {"mat", "マット"},
};

const LookItem commandTable[] = {
	{"roll", "振る"},
	{"count", "個数を変える"},
	{"clear", "消す"},
};

const LookItem cornerChoices[] = {
	{"round", "丸"},
	{"square", "四角"},
};

const LookOption optionTable[] = {
	{"corner", "角", cornerChoices, 2, 0, ""},
};

const LookItem *imageSlots(int32_t *count)
{
	// The count comes from the build's kind, not from the table's length, so it must not exceed
	// the seven rows; a smaller count hides rows from the end, mat first.
	if (count) {
		*count = dice::DiceLook::slotCount(buildKind);
	}
	return slotTable;
}

const LookItem *commands(int32_t *count)
{
	// Written by hand to match commandTable: a fourth row stays unseen until this is 4.
	if (count) {
		*count = 3;
	}
	return commandTable;
}

void defaultSize(int32_t *width, int32_t *height)
{
	if (width) {
		*width = 1920;
	}
	if (height) {
		*height = 1080;
	}
}

LookInstance *create(const char *baseDir)
{
	// Not done through guarded, which would deduce its result type from a bare nullptr. The null
	// given here is accepted by every entry that takes an instance.
	try {
		return new LookInstance(baseDir);
	} catch (const std::bad_alloc &) {
		return nullptr;
	}
}

void destroy(LookInstance *look)
{
	delete look;
}

void setImage(LookInstance *look, const char *slot, const char *path)
{
	if (look) {
		guarded([&] { look->look.setImage(slot, path); });
	}
}

void command(LookInstance *look, const char *name, double now)
{
	if (look) {
		guarded([&] { look->look.command(name, now); });
	}
}

const char *stateJson(LookInstance *look)
{
	if (!look) {
		return orb::emptyStateJson();
	}
	return guarded([&] { return look->look.stateJson(); }, orb::emptyStateJson());
}

void configure(LookInstance *look, const char *json)
{
	if (look) {
		guarded([&] { look->look.configure(json); });
	}
}

int32_t render(LookInstance *look, double now, uint8_t *pixels, uint32_t width, uint32_t height, uint32_t stride)
{
	if (!look) {
		return 0;
	}
	// The typed zero makes guarded return int32_t; running out of memory thus looks the same as a
	// null instance.
	return guarded([&] { return look->look.render(now, pixels, width, height, stride); }, int32_t(0));
}

const LookOption *optionList(int32_t *count)
{
	if (count) {
		*count = 1;
	}
	return optionTable;
}

void setOption(LookInstance *look, const char *key, const char *value)
{
	if (look) {
		guarded([&] { look->look.setOption(key, value); });
	}
}

// Filled by position, so the order must follow the declaration of LookApi.
const LookApi lookApi = {
	ORB_LOOK_API_VERSION,
	0,
	imageSlots,
	commands,
	defaultSize,
	create,
	destroy,
	setImage,
	command,
	stateJson,
	configure,
	render,
};

const LookOptionsApi optionsApi = {ORB_LOOK_OPTIONS_VERSION, 0, optionList, setOption};

} // namespace

extern "C" const LookApi *orb_look_get_api(void)
{
	return &lookApi;
}

extern "C" const LookOptionsApi *orb_look_get_options(void)
{
	return &optionsApi;
}
