#include "orb/test/HeldFrameReader.h"

#include <chrono>
#include <cstring>

namespace orb::test {

HeldFrameReader::HeldFrameReader(std::function<const QImage *()> take, std::function<void()> handBack)
    : m_thread([this, take = std::move(take), handBack = std::move(handBack)] { run(take, handBack); })
{}

HeldFrameReader::~HeldFrameReader()
{
	finish();
}

bool HeldFrameReader::finish()
{
	if (m_thread.joinable()) {
		m_thread.join();
	}
	return m_unchanged.load();
}

void HeldFrameReader::run(const std::function<const QImage *()> &take, const std::function<void()> &handBack)
{
	const QImage *image = take();
	m_held = true;
	if (!image) {
		m_unchanged = false;
		return;
	}
	const QImage before = image->copy();
	for (int i = 0; i < 20; ++i) {
		// What an upload reads.
		if (std::memcmp(image->constBits(), before.constBits(), before.sizeInBytes()) != 0) {
			m_unchanged = false;
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	handBack();
}

} // namespace orb::test
