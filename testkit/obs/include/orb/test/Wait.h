// Waiting in tests while the Qt event loop keeps running.
#pragma once

#include <functional>

namespace orb::test {

// Processes events until done() holds; false once timeoutMs has passed.
// sleepMs is the pause between polls (0 polls without pausing).
bool waitFor(const std::function<bool()> &done, int timeoutMs = 20000, int sleepMs = 2);

// Lets events run for ms, for checks that something did not happen.
void settle(int ms, int sleepMs = 2);

} // namespace orb::test
