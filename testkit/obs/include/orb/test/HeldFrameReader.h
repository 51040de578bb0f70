// A source on the graphics thread holding a taken frame, for the hosts'
// frame hand-off tests.
#pragma once

#include <QImage>

#include <atomic>
#include <functional>
#include <thread>

namespace orb::test {

// Starts a thread of its own that takes the newest frame, reads its pixels as
// an upload does for about 20 ms, then hands it back. take returns the held
// frame's image, or null when nothing was taken; handBack hands it back. The
// reader reads through that image only, so nothing of the frame outlives the
// hand-back on this side.
class HeldFrameReader {
public:
	HeldFrameReader(std::function<const QImage *()> take, std::function<void()> handBack);
	// Joins the thread.
	~HeldFrameReader();
	HeldFrameReader(const HeldFrameReader &) = delete;
	HeldFrameReader &operator=(const HeldFrameReader &) = delete;

	// True once the take has returned.
	bool held() const { return taken.load(); }
	// Joins the thread; true when a frame was taken and its pixels never
	// changed while it was held.
	bool finish();

private:
	void run(const std::function<const QImage *()> &take, const std::function<void()> &handBack);

	// Written by the thread, read by the test's thread.
	std::atomic<bool> taken{false};
	std::atomic<bool> unchanged{true};
	std::thread worker;
};

} // namespace orb::test
