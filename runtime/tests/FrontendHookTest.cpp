// The tools' front-end event hook in a process without a front end, where the
// real front-end library logs every call it gets: its lines show which calls
// the hook made.
#include "orb/FrontendHook.h"
#include "orb/test/ObsLog.h"

#include <gtest/gtest.h>

#include <QList>

namespace {

QList<obs_frontend_event> heard;

void record(enum obs_frontend_event event, void *data)
{
	EXPECT_EQ(data, nullptr);
	heard.append(event);
}

qsizetype callsOf(const orb::test::LogCapture &log, const char *function)
{
	return orb::test::linesContaining(log.lines(), QLatin1String(function)).size();
}

TEST(FrontendHook, RemovesOnlyWhatTheFrontEndHolds)
{
	orb::test::installLogRecorder();
	const struct Case {
		const char *name;
		QList<obs_frontend_event> events;
		qsizetype removedOnEvents; // removals while the events come
		qsizetype removedOnUnload;
	} cases[] = {
		{"never called: no front end holds it", {}, 0, 0},
		{"called, then unloaded",
		 {OBS_FRONTEND_EVENT_FINISHED_LOADING, OBS_FRONTEND_EVENT_SCENE_CHANGED},
		 0,
		 1},
		{"the exit takes it out", {OBS_FRONTEND_EVENT_FINISHED_LOADING, OBS_FRONTEND_EVENT_EXIT}, 1, 0},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		heard.clear();
		orb::FrontendHook hook(record);
		orb::test::LogCapture log;
		hook.add();
		hook.add();
		EXPECT_EQ(callsOf(log, "obs_frontend_add_event_callback"), 1);
		for (const obs_frontend_event event : c.events) {
			hook.onEvent(event);
		}
		EXPECT_EQ(heard, c.events);
		EXPECT_EQ(callsOf(log, "obs_frontend_remove_event_callback"), c.removedOnEvents);
		hook.remove();
		hook.remove();
		EXPECT_EQ(callsOf(log, "obs_frontend_remove_event_callback"), c.removedOnEvents + c.removedOnUnload);
		// Nothing reaches the tool once the hook is off.
		hook.onEvent(OBS_FRONTEND_EVENT_SCENE_CHANGED);
		EXPECT_EQ(heard, c.events);
	}
	orb::test::removeLogRecorder();
}

} // namespace
