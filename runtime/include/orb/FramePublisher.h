// The frame side of a renderer host: the render thread, the frame request, the
// published frame with its serial, and the hand-back of frames that sources
// took. Both tools' hosts own one and keep only their look's part: when a
// frame is due, how it is painted, and where the look lock sits.
//
// Locks of a renderer host:
//
// | lock        | owner           | guards                                          |
// |-------------|-----------------|-------------------------------------------------|
// | look lock   | the host        | every call into the look, the look time         |
// | frame lock  | FramePublisher  | size, published frame, serial, flags, taken map |
//
// Order: the look lock before the frame lock. No path takes the look lock
// while it holds the frame lock: the publisher holds the frame lock only for
// its own fields and calls the paint step with it released. The paint step
// takes the look lock itself and calls publish either after releasing it or
// inside it (the frame lock then nests in the look lock).
#pragma once

#include <QImage>
#include <QRect>
#include <QSize>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace orb {

class FramePublisher;

// A published frame as a source takes it: a shallow copy of the image with its
// serial and whether the look showed anything at that frame. The publisher
// counts the frame as taken until it is handed back (reset, destroyed, or
// replaced by the next take) and repaints its buffer only after that. The
// count lives under the frame lock, so the hand-back is ordered by our own
// lock and not only by QImage's reference count. A taken frame must not
// outlive its publisher.
struct PublishedFrame {
	PublishedFrame() = default;
	~PublishedFrame() { reset(); }
	PublishedFrame(const PublishedFrame &) = delete;
	PublishedFrame &operator=(const PublishedFrame &) = delete;

	// Hands the frame back; the image is null afterwards.
	void reset();

	QImage image;
	QRect box; // the painted pixels (orb::paintedBox); empty for a frame not shown
	std::uint64_t serial = 0;
	bool shown = false;
	const FramePublisher *publisher = nullptr; // set while the frame is taken
};

// The frame-side fields at one moment, read under the frame lock.
struct FrameStatus {
	QSize size;      // the size frames are painted at
	QSize frameSize; // the published frame's size
	std::uint64_t serial = 0;
	bool shown = false;
	bool dirty = false;
	bool animating = false;
	bool requested = false;
};

class FramePublisher {
public:
	// Called once by the paint step with the look's answer: animating (the
	// look wants further frames) and shown (the frame shows something). A
	// shown frame's painted box is found here, before the frame lock is taken.
	using Publish = std::function<void(bool animating, bool shown)>;
	// Render thread, frame lock released: paints image at look time t (the
	// time stamped at the request) and calls publish exactly once.
	using Paint = std::function<void(QImage &image, double t, const Publish &publish)>;

	FramePublisher() = default;
	// Stops the render thread when the owner has not.
	~FramePublisher();
	FramePublisher(const FramePublisher &) = delete;
	FramePublisher &operator=(const FramePublisher &) = delete;

	// Starts the render thread. Throws std::system_error when it cannot.
	void start(Paint paint);
	// Wakes the render thread to end and joins it; a pending request is
	// dropped. The owner calls it before the paint step's look goes.
	void stop();

	// Asks for a frame and wakes the render thread when one is due (dirty or
	// animating, at a non-empty size). size, when given, becomes the paint
	// size first (an empty one drops the request; a new one makes a frame
	// due). frameTime, when given, drops a request for the same video frame
	// as the last accepted one, so several sources ticking in one frame cause
	// one render.
	void request(std::optional<QSize> size = std::nullopt, std::optional<std::uint64_t> frameTime = std::nullopt);
	// Sets the paint size and makes a frame due, changed or not.
	void resize(QSize size);
	// Makes a frame due; wakes nothing.
	void markDirty();

	// The paint size; invalid until set.
	QSize size() const;
	// For a source whose last frame has serial shownSerial: the newest frame
	// when it is newer and of the current paint size. A frame out already
	// held is handed back first; out stays as it was when false.
	bool takeFrame(std::uint64_t shownSerial, PublishedFrame &out) const;
	FrameStatus status() const;

private:
	friend struct PublishedFrame;

	void renderLoop(const Paint &paint);
	// The frame lock held: drops out's image and its count in taken.
	void handBackLocked(PublishedFrame &out) const;

	// The frame lock: guards everything from here to stopping; wake waits
	// with it.
	mutable std::mutex frameLock;
	std::condition_variable wake;
	QSize paintSize;
	QImage frame;
	QRect frameBox;
	std::uint64_t serial = 0;
	bool shown = false;
	// Published serial -> copies taken by sources and not handed back yet.
	mutable std::map<std::uint64_t, int> taken;
	std::optional<std::uint64_t> lastFrameTime;
	double requestTime = 0.0;
	bool dirty = true; // so the first request after start always renders
	bool animating = false;
	bool requested = false;
	bool stopping = false;

	// Touched by start and stop only.
	std::thread thread;
};

} // namespace orb
