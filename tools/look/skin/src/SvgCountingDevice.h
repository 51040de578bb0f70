// A paint device of a given size whose engine only counts (SvgCostEngine).
#pragma once

#include "SvgCostEngine.h"

#include <QPaintDevice>

namespace orb {

class SvgCountingDevice final : public QPaintDevice {
public:
	SvgCountingDevice(QSize size, bool translucent);
	~SvgCountingDevice() override;

	QPaintEngine *paintEngine() const override { return &m_engine; }
	const SvgCostEngine &engine() const { return m_engine; }

protected:
	int metric(PaintDeviceMetric metric) const override;

private:
	QSize m_size;
	mutable SvgCostEngine m_engine;
};

} // namespace orb
