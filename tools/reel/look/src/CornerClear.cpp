/*
 * Stores one clear's effect as runs of changed pixels over one flat list of factors, which apply()
 * replays on later frames only while their size and translation equal what learn() was given.
 */
#include "CornerClear.h"

#include "orb/PixelMath.h"

namespace reel {

void CornerClear::reset()
{
	m_runs.clear();
	m_factors.clear();
	m_valid = false;
}

void CornerClear::learn(const QImage &cleared, const std::vector<QRect> &rows, const QPointF &shift)
{
	// Done before the format check, so that a refused image leaves nothing for matches() to
	// accept.
	reset();
	if (cleared.format() != QImage::Format_ARGB32_Premultiplied) {
		return;
	}
	for (const QRect &band : rows) {
		const QRect area = band.intersected(cleared.rect());
		for (int y = area.top(); y <= area.bottom(); ++y) {
			const auto *row = reinterpret_cast<const std::uint32_t *>(cleared.constScanLine(y));
			for (int x = area.left(); x <= area.right(); ++x) {
				if (row[x] == 0xffffffffu) {
					continue;
				}
				// A gap or a new row starts a run: from empty lists, changed pixels at x 3, 4 and
				// 7 give lengths 2 and 1, with first 0 and 2.
				if (m_runs.empty() || m_runs.back().y != y ||
				    m_runs.back().x + m_runs.back().length != x) {
					m_runs.push_back({y, x, 0, m_factors.size()});
				}
				m_factors.push_back(std::uint8_t(row[x] >> 24));
				++m_runs.back().length;
			}
		}
	}
	m_device = cleared.size();
	m_shift = shift;
	m_valid = true;
}

bool CornerClear::matches(const QSize &device, const QTransform &deviceTransform) const
{
	// Compared exactly: a stage still sliding in has another shift, and paintStage() then clears
	// the corners by path.
	return m_valid && device == m_device && deviceTransform.type() <= QTransform::TxTranslate &&
	       deviceTransform.dx() == m_shift.x() && deviceTransform.dy() == m_shift.y();
}

bool CornerClear::apply(QImage &target, const QTransform &deviceTransform) const
{
	if (target.format() != QImage::Format_ARGB32_Premultiplied || !matches(target.size(), deviceTransform)) {
		return false;
	}
	for (const Run &run : m_runs) {
		auto *row = reinterpret_cast<std::uint32_t *>(target.scanLine(run.y)) + run.x;
		const std::uint8_t *factor = m_factors.data() + run.first;
		// A factor of 0 gives zero, as Qt's clear of a fully covered pixel.
		for (int i = 0; i < run.length; ++i) {
			row[i] = orb::scalePixel(row[i], factor[i]);
		}
	}
	return true;
}

} // namespace reel
