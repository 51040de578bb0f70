#include "SvgCountingDevice.h"

#include <climits>

namespace orb {

SvgCountingDevice::SvgCountingDevice(QSize size, bool translucent) : m_size(size), m_engine(size, translucent) {}

SvgCountingDevice::~SvgCountingDevice() = default;

int SvgCountingDevice::metric(PaintDeviceMetric metric) const
{
	// The metrics of a 96 dpi image of the same size, as the loader draws into.
	switch (metric) {
	case PdmWidth:
		return m_size.width();
	case PdmHeight:
		return m_size.height();
	case PdmWidthMM:
		return qRound(m_size.width() * 25.4 / 96);
	case PdmHeightMM:
		return qRound(m_size.height() * 25.4 / 96);
	case PdmNumColors:
		return INT_MAX;
	case PdmDepth:
		return 32;
	case PdmDpiX:
	case PdmDpiY:
	case PdmPhysicalDpiX:
	case PdmPhysicalDpiY:
		return 96;
	case PdmDevicePixelRatio:
		return 1;
	case PdmDevicePixelRatioScaled:
		return int(devicePixelRatioFScale());
	default:
		return 0;
	}
}

} // namespace orb
