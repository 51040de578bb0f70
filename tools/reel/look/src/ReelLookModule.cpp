// The reel look's C entries: each adapts one call to ReelLook.
#include "ReelLook.h"

#include "orb/look_api.h"

#include <new>

// Kept outside the anonymous namespace, where it would be a different type from the one the C
// interface names.
struct LookInstance {
	explicit LookInstance(const QString &baseDir) : look(baseDir) {}
	reel::ReelLook look;
};

namespace {

// The first string is the name that ReelLook::setImage parses, so it must be "frame" or "item"
// with two digits.
const LookItem kSlots[] = {
	{"frame", "枠"},       {"item01", "項目 1"},  {"item02", "項目 2"},  {"item03", "項目 3"},
	{"item04", "項目 4"},  {"item05", "項目 5"},  {"item06", "項目 6"},  {"item07", "項目 7"},
	{"item08", "項目 8"},  {"item09", "項目 9"},  {"item10", "項目 10"}, {"item11", "項目 11"},
	{"item12", "項目 12"}, {"item13", "項目 13"}, {"item14", "項目 14"}, {"item15", "項目 15"},
	{"item16", "項目 16"}, {"item17", "項目 17"}, {"item18", "項目 18"}, {"item19", "項目 19"},
	{"item20", "項目 20"}, {"item21", "項目 21"}, {"item22", "項目 22"}, {"item23", "項目 23"},
	{"item24", "項目 24"}, {"item25", "項目 25"}, {"item26", "項目 26"}, {"item27", "項目 27"},
	{"item28", "項目 28"}, {"item29", "項目 29"}, {"item30", "項目 30"},
};
// One frame and 30 items; this guards the 31 that reel_image_slots reports.
static_assert(sizeof(kSlots) / sizeof(kSlots[0]) == 31);

// The names must match those ReelLook::command compares; a new entry also needs a new count in
// reel_commands.
const LookItem kCommands[] = {
	{"spin", "回す"},
	{"stop", "止める"},
	{"clear", "消す"},
};

const LookItem *reel_image_slots(int32_t *count)
{
	if (count) {
		*count = 31;
	}
	return kSlots;
}

const LookItem *reel_commands(int32_t *count)
{
	if (count) {
		*count = 3;
	}
	return kCommands;
}

// Takes no look: the answer is the size last stored on the calling thread. Either pointer may be
// null.
void reel_default_size(int32_t *width, int32_t *height)
{
	const QSize size = reel::lastSkinSize();
	if (width) {
		*width = size.width();
	}
	if (height) {
		*height = size.height();
	}
}

LookInstance *reel_create(const char *baseDir)
{
	// Running out of memory becomes a null handle, which the other entries accept.
	try {
		return new LookInstance(baseDir ? QString::fromUtf8(baseDir) : QString());
	} catch (const std::bad_alloc &) {
		return nullptr;
	}
}

void reel_destroy(LookInstance *look)
{
	delete look;
}

void reel_set_image(LookInstance *look, const char *slot, const char *path)
{
	if (look) {
		look->look.setImage(slot, path);
	}
}

void reel_command(LookInstance *look, const char *name, double now)
{
	if (look) {
		look->look.command(name, now);
	}
}

const char *reel_state_json(LookInstance *look)
{
	return look ? look->look.stateJson() : orb::emptyStateJson();
}

void reel_configure(LookInstance *look, const char *json)
{
	if (look) {
		look->look.configure(json);
	}
}

int32_t reel_render(LookInstance *look, double now, uint8_t *pixels, uint32_t width, uint32_t height, uint32_t stride)
{
	// Without a look the answer is 0, the same as when no further frame is needed.
	return look ? look->look.render(now, pixels, width, height, stride) : 0;
}

// Filled by position, so the order must follow the fields of LookApi.
const LookApi kApi = {
	ORB_LOOK_API_VERSION, 0,
	reel_image_slots,     reel_commands,
	reel_default_size,    reel_create,
	reel_destroy,         reel_set_image,
	reel_command,         reel_state_json,
	reel_configure,       reel_render,
};

} // namespace

// C linkage keeps the plain symbol name; the table is static, so the pointer stays good while the
// module is loaded.
extern "C" const LookApi *orb_look_get_api(void)
{
	return &kApi;
}
