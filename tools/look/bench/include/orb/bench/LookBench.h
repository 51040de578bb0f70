// What the look benchmarks share: frame buffers, the baselines every look's
// frame time is compared with (one clear of the frame, one full-frame QPainter
// fill) and the per-frame statistics they report.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace orb::bench {

constexpr double frameStep = 1.0 / 60.0;

struct FrameSize {
	std::uint32_t width;
	std::uint32_t height;
	std::uint32_t stride() const { return width * 4; }
	std::string name() const { return std::to_string(width) + "x" + std::to_string(height); }
};

// CPU time of the whole process in milliseconds. Other load on the machine does
// not count, while the work Qt's raster engine hands to its own thread pool
// (it splits large span blends) does: the sum is what one core has to do.
double cpuMs();

// One buffer per frame size, kept for the whole run.
std::vector<std::uint8_t> &frameBuffer(const FrameSize &size);

// Mean time of one clear of a frame of that size, measured once: the unit of
// the x_clear counters.
double clearMeanMs(const FrameSize &size);

// Registers baseline/clear_<size> and baseline/qpainter_fill_<size>.
void registerBaselines(const FrameSize &size);

// Prints the x_clear unit of that size before the benchmarks run.
void printClearUnit(const FrameSize &size);

// Mean and worst of the timed frames of one benchmark.
class FrameStats {
public:
	void add(double ms);
	// Sets frames, mean_ms, worst_ms and x_clear on the benchmark.
	void report(benchmark::State &state, const FrameSize &size, std::int64_t framesPerRun) const;

private:
	double m_total = 0;
	double m_worst = 0;
	std::int64_t m_frames = 0;
};

} // namespace orb::bench
