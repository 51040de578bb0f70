/* Look plug-in interface: the C boundary between a look library and its hosts.
 *
 * A look paints the picture of one tool into a caller-owned buffer of 32-bit
 * premultiplied ARGB pixels and reports its state as compact JSON. Every record,
 * table and string returned by the entries that take no handle is static data of
 * the look, valid while its library is loaded. */
#pragma once

#include <stdint.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ORB_LOOK_API_VERSION     1u
#define ORB_LOOK_OPTIONS_VERSION 1u

typedef struct LookInstance LookInstance;

typedef struct LookItem {
	const char *key;   /* ASCII identifier, [A-Za-z0-9_-]{1,64} */
	const char *label; /* UTF-8 display text */
} LookItem;

typedef struct LookApi {
	uint32_t version;  /* ORB_LOOK_API_VERSION */
	uint32_t reserved; /* zero */
	const LookItem *(*image_slots)(int32_t *count);
	const LookItem *(*commands)(int32_t *count);
	void (*default_size)(int32_t *width, int32_t *height);
	LookInstance *(*create)(const char *base_dir);
	void (*destroy)(LookInstance *look);
	void (*set_image)(LookInstance *look, const char *slot, const char *path);
	void (*command)(LookInstance *look, const char *name, double now);
	const char *(*state_json)(LookInstance *look);
	void (*configure)(LookInstance *look, const char *json);
	int32_t (*render)(LookInstance *look, double now, uint8_t *pixels, uint32_t width, uint32_t height,
			  uint32_t stride);
} LookApi;

typedef struct LookOption {
	const char *key;
	const char *label;
	const LookItem *choices;
	int32_t choice_count;
	int32_t reserved;
	const char *default_value; /* never null; "" is the look's own default */
} LookOption;

typedef struct LookOptionsApi {
	uint32_t version; /* ORB_LOOK_OPTIONS_VERSION */
	uint32_t reserved;
	const LookOption *(*option_list)(int32_t *count);
	void (*set_option)(LookInstance *look, const char *key, const char *value);
} LookOptionsApi;

typedef const LookApi *(*orb_look_get_api_fn)(void);
typedef const LookOptionsApi *(*orb_look_get_options_fn)(void);

#if defined(_WIN32)
#define ORB_LOOK_EXPORT __declspec(dllexport)
#else
#define ORB_LOOK_EXPORT __attribute__((visibility("default")))
#endif

/* The two exports a look library may provide; only the first is required. */
ORB_LOOK_EXPORT const LookApi *orb_look_get_api(void);
ORB_LOOK_EXPORT const LookOptionsApi *orb_look_get_options(void);

#ifdef __cplusplus
}
#endif

/* Other modules rely on these layouts. */
#if defined(__cplusplus)
#define ORB_STATIC_ASSERT static_assert
#else
#define ORB_STATIC_ASSERT _Static_assert
#endif
ORB_STATIC_ASSERT(sizeof(void *) == 8, "looks are built for 64-bit platforms");
ORB_STATIC_ASSERT(sizeof(LookItem) == 16, "LookItem layout");
ORB_STATIC_ASSERT(offsetof(LookItem, label) == 8, "LookItem layout");
ORB_STATIC_ASSERT(sizeof(LookOption) == 40, "LookOption layout");
ORB_STATIC_ASSERT(offsetof(LookOption, choices) == 16, "LookOption layout");
ORB_STATIC_ASSERT(offsetof(LookOption, choice_count) == 24, "LookOption layout");
ORB_STATIC_ASSERT(offsetof(LookOption, default_value) == 32, "LookOption layout");
ORB_STATIC_ASSERT(offsetof(LookApi, version) == 0, "LookApi layout");
ORB_STATIC_ASSERT(offsetof(LookApi, image_slots) == 8, "LookApi layout");
ORB_STATIC_ASSERT(offsetof(LookApi, render) == 80, "LookApi layout");
ORB_STATIC_ASSERT(sizeof(LookApi) == 88, "LookApi layout");
ORB_STATIC_ASSERT(offsetof(LookOptionsApi, option_list) == 8, "LookOptionsApi layout");
ORB_STATIC_ASSERT(sizeof(LookOptionsApi) == 24, "LookOptionsApi layout");
#undef ORB_STATIC_ASSERT
