/*
 * Checks on a worker thread that a borrowed image keeps its pixels while it is held: the worker
 * compares it 20 times with a copy, then hands it back, and finish joins the worker before reading
 * the verdict.
 */
#include "orb/test/HeldFrameReader.h"

#include <chrono>
#include <cstring>

namespace orb::test {

HeldFrameReader::HeldFrameReader(std::function<const QImage *()> take, std::function<void()> handBack)
    : worker([this, take = std::move(take), handBack = std::move(handBack)] { run(take, handBack); })
{}

HeldFrameReader::~HeldFrameReader()
{
	finish();
}

bool HeldFrameReader::finish()
{
	if (worker.joinable()) {
		worker.join();
	}
	return unchanged.load();
}

void HeldFrameReader::run(const std::function<const QImage *()> &take, const std::function<void()> &handBack)
{
	const QImage *image = take();
	taken = true;
	if (!image) {
		unchanged = false;
		return;
	}
	// A deep copy: a plain QImage assignment would share the pixels and compare equal whatever
	// happened.
	const QImage before = image->copy();
	for (int i = 0; i < 20; ++i) {
		// What an upload reads.
		if (std::memcmp(image->constBits(), before.constBits(), before.sizeInBytes()) != 0) {
			unchanged = false;
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	handBack();
}

} // namespace orb::test
