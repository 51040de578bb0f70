#include "orb/FramePublisher.h"

#include "orb/PaintedArea.h"
#include "orb/ToolCommon.h"

#include <utility>

namespace orb {

FramePublisher::~FramePublisher()
{
	stop();
}

void FramePublisher::start(Paint paint)
{
	thread = std::thread([this, paint = std::move(paint)] { renderLoop(paint); });
}

void FramePublisher::stop()
{
	{
		std::lock_guard<std::mutex> lock(frameLock);
		stopping = true;
	}
	wake.notify_all();
	if (thread.joinable()) {
		thread.join();
	}
	frame = QImage();
}

void FramePublisher::request(std::optional<QSize> size, std::optional<std::uint64_t> frameTime)
{
	if (size && size->isEmpty()) {
		return;
	}
	{
		std::lock_guard<std::mutex> lock(frameLock);
		if (size && *size != paintSize) {
			paintSize = *size;
			dirty = true;
		}
		if (paintSize.isEmpty() || (!dirty && !animating)) {
			return;
		}
		if (frameTime) {
			if (lastFrameTime == frameTime) {
				return;
			}
			lastFrameTime = frameTime;
		}
		requestTime = nowSeconds();
		requested = true;
	}
	wake.notify_one();
}

void FramePublisher::resize(QSize size)
{
	std::lock_guard<std::mutex> lock(frameLock);
	paintSize = size;
	dirty = true;
}

void FramePublisher::markDirty()
{
	std::lock_guard<std::mutex> lock(frameLock);
	dirty = true;
}

QSize FramePublisher::size() const
{
	std::lock_guard<std::mutex> lock(frameLock);
	return paintSize;
}

void PublishedFrame::reset()
{
	if (publisher) {
		std::lock_guard<std::mutex> lock(publisher->frameLock);
		publisher->handBackLocked(*this);
	}
	image = QImage();
}

void FramePublisher::handBackLocked(PublishedFrame &out) const
{
	const auto it = taken.find(out.serial);
	if (it != taken.end() && --it->second == 0) {
		taken.erase(it);
	}
	// The reference goes while the lock is held: the render thread sees the
	// buffer free only after this point.
	out.image = QImage();
	out.publisher = nullptr;
}

bool FramePublisher::takeFrame(std::uint64_t shownSerial, PublishedFrame &out) const
{
	if (out.publisher && out.publisher != this) {
		out.reset();
	}
	std::lock_guard<std::mutex> lock(frameLock);
	if (shownSerial == serial || frame.size() != paintSize) {
		return false;
	}
	if (out.publisher) {
		handBackLocked(out);
	}
	out.image = frame;
	out.box = frameBox;
	out.serial = serial;
	out.shown = shown;
	out.publisher = this;
	++taken[serial];
	return true;
}

FrameStatus FramePublisher::status() const
{
	std::lock_guard<std::mutex> lock(frameLock);
	FrameStatus s;
	s.size = paintSize;
	s.frameSize = frame.size();
	s.serial = serial;
	s.shown = shown;
	s.dirty = dirty;
	s.animating = animating;
	s.requested = requested;
	return s;
}

void FramePublisher::renderLoop(const Paint &paint)
{
	// Kept between frames; after a publication it holds the previous frame,
	// published as imageSerial (0: never published).
	QImage image;
	std::uint64_t imageSerial = 0;
	std::unique_lock<std::mutex> lock(frameLock);
	for (;;) {
		wake.wait(lock, [this] { return stopping || requested; });
		if (stopping) {
			return;
		}
		requested = false;
		if (!dirty && !animating) {
			continue;
		}
		dirty = false;
		const QSize size = paintSize;
		const double t = requestTime;
		// A source may still hold the frame we got back at the last swap.
		const bool held = taken.count(imageSerial) != 0;
		lock.unlock();

		if (held || image.size() != size || !image.isDetached()) {
			image = QImage(size, QImage::Format_ARGB32_Premultiplied);
			imageSerial = 0;
		}
		if (image.isNull()) {
			lock.lock();
			// No frame came of this request; a resting look would never be
			// asked again unless the next request knows it is still due.
			dirty = true;
			continue;
		}

		paint(image, t, [&](bool nowAnimating, bool nowShown) {
			// Sources upload only this box; finding it costs one read of
			// the frame on this thread instead of a whole-frame upload per
			// new frame on the graphics thread.
			const QRect box = nowShown ? paintedBox(image) : QRect();
			std::lock_guard<std::mutex> publish(frameLock);
			animating = nowAnimating;
			if (paintSize == size) {
				image.swap(frame);
				frameBox = box;
				imageSerial = serial;
				++serial;
				shown = nowShown;
			}
			// Otherwise the size changed meanwhile: the frame is dropped, and
			// the change has made the next one due.
		});
		lock.lock();
	}
}

} // namespace orb
