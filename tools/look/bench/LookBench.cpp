#include "orb/bench/LookBench.h"

#include "orb/LookCommon.h"

#include <QColor>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <map>
#include <time.h>

namespace orb::bench {

double cpuMs()
{
	timespec ts{};
	clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
	return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) * 1e-6;
}

std::vector<std::uint8_t> &frameBuffer(const FrameSize &size)
{
	static std::map<std::pair<std::uint32_t, std::uint32_t>, std::vector<std::uint8_t>> buffers;
	std::vector<std::uint8_t> &buffer = buffers[{size.width, size.height}];
	buffer.resize(std::size_t(size.stride()) * size.height);
	return buffer;
}

double clearMeanMs(const FrameSize &size)
{
	static std::map<std::pair<std::uint32_t, std::uint32_t>, double> means;
	const auto key = std::make_pair(size.width, size.height);
	if (const auto it = means.find(key); it != means.end()) {
		return it->second;
	}
	std::vector<std::uint8_t> &buffer = frameBuffer(size);
	constexpr int rounds = 200;
	const double start = cpuMs();
	for (int i = 0; i < rounds; ++i) {
		orb::clearPixels(buffer.data(), size.width, size.height, size.stride());
		benchmark::DoNotOptimize(buffer.data());
		benchmark::ClobberMemory();
	}
	return means[key] = (cpuMs() - start) / rounds;
}

namespace {

void clearFrame(benchmark::State &state, FrameSize size)
{
	std::vector<std::uint8_t> &buffer = frameBuffer(size);
	for (auto _ : state) {
		orb::clearPixels(buffer.data(), size.width, size.height, size.stride());
		benchmark::DoNotOptimize(buffer.data());
		benchmark::ClobberMemory();
	}
	state.counters["x_clear"] = 1.0;
}

void painterFill(benchmark::State &state, FrameSize size)
{
	std::vector<std::uint8_t> &buffer = frameBuffer(size);
	QImage image(buffer.data(), int(size.width), int(size.height), qsizetype(size.stride()),
		     QImage::Format_ARGB32_Premultiplied);
	FrameStats stats;
	for (auto _ : state) {
		const double start = cpuMs();
		QPainter painter(&image);
		painter.fillRect(image.rect(), QColor(40, 60, 90, 200));
		painter.end();
		stats.add(cpuMs() - start);
		benchmark::DoNotOptimize(buffer.data());
	}
	stats.report(state, size, 1);
}

} // namespace

void registerBaselines(const FrameSize &size)
{
	benchmark::RegisterBenchmark(("baseline/clear_" + size.name()).c_str(), [size](benchmark::State &s) {
		clearFrame(s, size);
	})->Unit(benchmark::kMillisecond);
	benchmark::RegisterBenchmark(("baseline/qpainter_fill_" + size.name()).c_str(), [size](benchmark::State &s) {
		painterFill(s, size);
	})->Unit(benchmark::kMillisecond);
}

void printClearUnit(const FrameSize &size)
{
	std::printf("clear of one %s frame: %.3f ms (the x_clear unit)\n", size.name().c_str(), clearMeanMs(size));
}

void FrameStats::add(double ms)
{
	m_total += ms;
	m_worst = std::max(m_worst, ms);
	++m_frames;
}

void FrameStats::report(benchmark::State &state, const FrameSize &size, std::int64_t framesPerRun) const
{
	const double mean = m_total / double(std::max<std::int64_t>(m_frames, 1));
	state.counters["frames"] = double(framesPerRun);
	state.counters["mean_ms"] = mean;
	state.counters["worst_ms"] = m_worst;
	state.counters["x_clear"] = mean / clearMeanMs(size);
}

} // namespace orb::bench
