/*
 * Waits on the calling thread while its Qt events keep running, until a condition holds or a time
 * has passed.
 */
#include "orb/test/Wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace orb::test {

namespace {

void processEventsAndPause(int sleepMs)
{
	QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
	if (sleepMs > 0) {
		QThread::msleep(static_cast<unsigned long>(sleepMs));
	}
}

} // namespace

bool waitFor(const std::function<bool()> &done, int timeoutMs, int sleepMs)
{
	QElapsedTimer clock;
	clock.start();
	// The condition is tested before the clock, so even a timeout of 0 tests it at least once.
	while (!done()) {
		if (clock.elapsed() > timeoutMs) {
			return false;
		}
		processEventsAndPause(sleepMs);
	}
	return true;
}

void settle(int ms, int sleepMs)
{
	QElapsedTimer clock;
	clock.start();
	while (clock.elapsed() < ms) {
		processEventsAndPause(sleepMs);
	}
}

} // namespace orb::test
