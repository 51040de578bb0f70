/*
 * Holds what a look needs around a render call: a clock that does not run backwards, storage for
 * the state text, argument checks and a canvas over the caller's pixels. renderArgsValid() has to
 * pass before FrameCanvas::begin(), which narrows the sizes to int; finish() then ends the frame.
 */
#include "orb/LookCommon.h"

#include <cmath>
#include <cstring>

namespace orb {

bool LookClock::advance(double t)
{
	if (!std::isfinite(t)) {
		return false;
	}
	if (t > m_now) {
		m_now = t;
	}
	return true;
}

const char *StateText::set(QByteArray json)
{
	m_text = std::move(json);
	// The pointer stays good only until the next set() or the end of this object.
	return m_text.constData();
}

const char *emptyStateJson()
{
	return "{}";
}

bool renderArgsValid(const std::uint8_t *pixels, std::uint32_t width, std::uint32_t height, std::uint32_t stride,
		     std::uint32_t minSide)
{
	constexpr std::uint32_t maxValue = 2147483647u;
	if (!pixels || width == 0 || height == 0) {
		return false;
	}
	if (width < minSide || height < minSide) {
		return false;
	}
	if (width > maxValue || height > maxValue || stride > maxValue) {
		return false;
	}
	// Dividing the stride avoids overflow in width * 4. Width 8 with stride 31 fails, as 31 / 4 is
	// 7.
	return width <= stride / 4;
}

void clearPixels(std::uint8_t *pixels, std::uint32_t width, std::uint32_t height, std::uint32_t stride)
{
	const std::size_t rowBytes = std::size_t(width) * 4;
	for (std::uint32_t y = 0; y < height; ++y) {
		std::memset(pixels + std::size_t(y) * stride, 0, rowBytes);
	}
}

QImage *FrameCanvas::begin(std::uint8_t *pixels, std::uint32_t width, std::uint32_t height, std::uint32_t stride)
{
	m_pixels = pixels;
	m_stride = stride;
	// QImage needs 32-bit aligned rows, so other buffers are drawn through m_scratch and copied in
	// finish().
	m_copyBack = stride % 4 != 0 || reinterpret_cast<std::uintptr_t>(pixels) % 4 != 0;
	if (m_copyBack) {
		const QSize size{int(width), int(height)};
		if (m_scratch.size() != size) {
			m_scratch = QImage(size, QImage::Format_ARGB32_Premultiplied);
		}
		if (m_scratch.isNull()) {
			return nullptr;
		}
		m_scratch.fill(Qt::transparent);
		m_frame = QImage();
	} else {
		m_frame =
			QImage(pixels, int(width), int(height), qsizetype(stride), QImage::Format_ARGB32_Premultiplied);
		if (m_frame.isNull()) {
			return nullptr;
		}
	}
	// Clearing comes last, so a failed begin() leaves the caller's pixels untouched.
	clearPixels(pixels, width, height, stride);
	return m_copyBack ? &m_scratch : &m_frame;
}

void FrameCanvas::finish()
{
	if (m_copyBack && m_pixels) {
		const std::size_t rowBytes = std::size_t(m_scratch.width()) * 4;
		for (int y = 0; y < m_scratch.height(); ++y) {
			std::memcpy(m_pixels + std::size_t(y) * m_stride, m_scratch.constScanLine(y), rowBytes);
		}
	}
	// Drop the view of the caller's buffer, which is theirs again.
	m_frame = QImage();
	m_pixels = nullptr;
}

} // namespace orb
