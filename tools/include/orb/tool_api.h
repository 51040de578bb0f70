/* Tool interface: the only boundary between the dock and a tool module.
 *
 * A tool module is an OBS module that also exports orb_tool_get_api. The dock
 * calls the entries on the UI thread only. The context and its strings are the
 * dock's and live for one create_panel call. */
#pragma once

#include <stdint.h>
#include <stddef.h>

#ifdef __cplusplus
class QWidget;
extern "C" {
#else
typedef struct QWidget QWidget;
#endif

#define ORB_TOOL_API_VERSION     2u
#define ORB_TOOL_CONTEXT_VERSION 2

typedef struct orb_tool_context {
	int32_t version; /* ORB_TOOL_CONTEXT_VERSION */
	int32_t reserved;
	const char *tool_dir;   /* manifest folder, '/' separated, no trailing '/' */
	const char *config_dir; /* the tool's settings folder, already created */
} orb_tool_context;

typedef struct orb_tool_api {
	uint32_t version; /* ORB_TOOL_API_VERSION; the dock accepts 1 and 2 */
	uint32_t reserved;
	QWidget *(*create_panel)(const orb_tool_context *ctx, QWidget *parent);
	void (*destroy_panel)(QWidget *panel);
} orb_tool_api;

typedef const orb_tool_api *(*orb_tool_get_api_fn)(void);

#if defined(_WIN32)
#define ORB_TOOL_EXPORT __declspec(dllexport)
#else
#define ORB_TOOL_EXPORT __attribute__((visibility("default")))
#endif

ORB_TOOL_EXPORT const orb_tool_api *orb_tool_get_api(void);

#ifdef __cplusplus
}
#endif

#if defined(__cplusplus)
#define ORB_STATIC_ASSERT static_assert
#else
#define ORB_STATIC_ASSERT _Static_assert
#endif
ORB_STATIC_ASSERT(sizeof(void *) == 8, "tools are built for 64-bit platforms");
ORB_STATIC_ASSERT(offsetof(orb_tool_api, version) == 0, "orb_tool_api layout");
ORB_STATIC_ASSERT(offsetof(orb_tool_api, create_panel) == 8, "orb_tool_api layout");
ORB_STATIC_ASSERT(offsetof(orb_tool_api, destroy_panel) == 16, "orb_tool_api layout");
ORB_STATIC_ASSERT(sizeof(orb_tool_api) == 24, "orb_tool_api layout");
ORB_STATIC_ASSERT(offsetof(orb_tool_context, tool_dir) == 8, "orb_tool_context layout");
ORB_STATIC_ASSERT(offsetof(orb_tool_context, config_dir) == 16, "orb_tool_context layout");
ORB_STATIC_ASSERT(sizeof(orb_tool_context) == 24, "orb_tool_context layout");
#undef ORB_STATIC_ASSERT
