// Pixel arithmetic on premultiplied ARGB32, rounded as Qt's painter rounds.
#pragma once

#include <cstdint>

namespace orb {

// Each 8-bit channel of p times m / 255, rounded like the painter's blending.
inline uint32_t scalePixel(uint32_t p, uint32_t m)
{
	uint32_t rb = (p & 0xff00ffu) * m;
	rb = ((rb + ((rb >> 8) & 0xff00ffu) + 0x800080u) >> 8) & 0xff00ffu;
	uint32_t ag = ((p >> 8) & 0xff00ffu) * m;
	ag = (ag + ((ag >> 8) & 0xff00ffu) + 0x800080u) & 0xff00ff00u;
	return ag | rb;
}

} // namespace orb
