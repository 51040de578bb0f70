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
	return width <= stride / 4;
}

void clearPixels(std::uint8_t *pixels, std::uint32_t width, std::uint32_t height, std::uint32_t stride)
{
	const std::size_t rowBytes = std::size_t(width) * 4;
	for (std::uint32_t y = 0; y < height; ++y) {
		std::memset(pixels + std::size_t(y) * stride, 0, rowBytes);
	}
}

} // namespace orb
