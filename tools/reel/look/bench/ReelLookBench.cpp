// Frame times of the reel look: a spin, a forced stop and the winner shown,
// rendered at 60 fps of look time at the skin's design size and at 1920 x 1080,
// beside the cost of clearing the same buffer and of one full-frame QPainter
// fill at that size.
#include "ReelLook.h"

#include "orb/LookCommon.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr double frameStep = 1.0 / 60.0;

using Clock = std::chrono::steady_clock;

struct FrameSize {
	uint32_t width;
	uint32_t height;
	uint32_t stride() const { return width * 4; }
	std::string name() const { return std::to_string(width) + "x" + std::to_string(height); }
};

const FrameSize kSizes[] = {{960, 240}, {1920, 1080}};

// CPU time of the calling thread, which a loaded machine does not inflate.
double threadCpuMs()
{
	timespec ts{};
	clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
	return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

double msSince(Clock::time_point start)
{
	return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::vector<uint8_t> &frameBuffer(const FrameSize &size)
{
	static std::map<uint32_t, std::vector<uint8_t>> buffers;
	std::vector<uint8_t> &buffer = buffers[size.width];
	buffer.resize(size_t(size.stride()) * size.height);
	return buffer;
}

// Mean time of one clear of a frame of that size: the x_clear unit.
double clearMeanMs(const FrameSize &size)
{
	static std::map<uint32_t, double> means;
	auto it = means.find(size.width);
	if (it != means.end()) {
		return it->second;
	}
	std::vector<uint8_t> &buffer = frameBuffer(size);
	constexpr int rounds = 200;
	const Clock::time_point start = Clock::now();
	for (int i = 0; i < rounds; ++i) {
		orb::clearPixels(buffer.data(), size.width, size.height, size.stride());
		benchmark::DoNotOptimize(buffer.data());
		benchmark::ClobberMemory();
	}
	return means[size.width] = msSince(start) / rounds;
}

void clearFrame(benchmark::State &state, FrameSize size)
{
	std::vector<uint8_t> &buffer = frameBuffer(size);
	for (auto _ : state) {
		orb::clearPixels(buffer.data(), size.width, size.height, size.stride());
		benchmark::DoNotOptimize(buffer.data());
		benchmark::ClobberMemory();
	}
	state.counters["x_clear"] = 1.0;
}

void painterFill(benchmark::State &state, FrameSize size)
{
	std::vector<uint8_t> &buffer = frameBuffer(size);
	QImage image(buffer.data(), int(size.width), int(size.height), qsizetype(size.stride()),
		     QImage::Format_ARGB32_Premultiplied);
	double total = 0;
	int64_t frames = 0;
	for (auto _ : state) {
		const Clock::time_point start = Clock::now();
		QPainter painter(&image);
		painter.fillRect(image.rect(), QColor(40, 60, 90, 200));
		painter.end();
		total += msSince(start);
		++frames;
		benchmark::DoNotOptimize(buffer.data());
	}
	state.counters["x_clear"] = total / double(frames) / clearMeanMs(size);
}

enum class Segment { Spin, ForcedStop, WinnerShown };

// One whole run (spin for two seconds, a forced stop, the winner until rest);
// only the frames of the chosen segment are timed.
void reelSegment(benchmark::State &state, FrameSize size, Segment segment)
{
	std::vector<uint8_t> &buffer = frameBuffer(size);
	double total = 0;
	double worst = 0;
	double cpuTotal = 0;
	double cpuWorst = 0;
	int64_t frames = 0;
	int64_t segmentFrames = 0;
	for (auto _ : state) {
		state.PauseTiming();
		reel::ReelLook look{QString()};
		look.configure(R"({"next_result":6})");
		// Warm the card faces (each is made on its first use), the dimmed
		// faces of the winner's neighbours and the frame outside the measured
		// frames, with one whole run of the same kind.
		look.command("spin", 0.0);
		for (double w = 0.0; w < 6.0; w += frameStep) {
			if (w >= 1.5 && w < 1.5 + frameStep) {
				look.command("stop", w);
			}
			look.render(w, buffer.data(), size.width, size.height, size.stride());
		}
		look.command("clear", 6.0);
		look.render(10.0, buffer.data(), size.width, size.height, size.stride());
		look.configure(R"({"next_result":6})");
		state.ResumeTiming();

		double t = 100.0;
		look.command("spin", t);
		segmentFrames = 0;
		for (int frame = 0; frame < 100000; ++frame) {
			if (frame == 120) {
				look.command("stop", t);
			}
			const reel::ReelPhase phase = look.machine().phase();
			const bool timed = (segment == Segment::Spin && frame < 120) ||
					   (segment == Segment::ForcedStop && phase == reel::ReelPhase::Stopping) ||
					   (segment == Segment::WinnerShown && phase == reel::ReelPhase::Shown);
			const double cpuStart = threadCpuMs();
			const Clock::time_point start = Clock::now();
			const int32_t more = look.render(t, buffer.data(), size.width, size.height, size.stride());
			const double ms = msSince(start);
			const double cpuMs = threadCpuMs() - cpuStart;
			benchmark::DoNotOptimize(buffer.data());
			if (timed) {
				total += ms;
				worst = std::max(worst, ms);
				cpuTotal += cpuMs;
				cpuWorst = std::max(cpuWorst, cpuMs);
				++frames;
				++segmentFrames;
			}
			if (more != 1 && frame > 120) {
				break;
			}
			t += frameStep;
		}
	}
	const double mean = total / double(std::max<int64_t>(frames, 1));
	state.counters["frames"] = double(segmentFrames);
	state.counters["mean_ms"] = mean;
	state.counters["worst_ms"] = worst;
	state.counters["cpu_mean_ms"] = cpuTotal / double(std::max<int64_t>(frames, 1));
	state.counters["cpu_worst_ms"] = cpuWorst;
	state.counters["x_clear"] = mean / clearMeanMs(size);
}

} // namespace

int main(int argc, char **argv)
{
	if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
		qputenv("QT_QPA_PLATFORM", "offscreen");
	}
	// The card numbers need the GUI application's fonts.
	QGuiApplication app(argc, argv);
	benchmark::Initialize(&argc, argv);
	for (const FrameSize &size : kSizes) {
		benchmark::RegisterBenchmark(("baseline/clear_" + size.name()).c_str(), [size](benchmark::State &s) {
			clearFrame(s, size);
		})->Unit(benchmark::kMillisecond);
		benchmark::RegisterBenchmark(("baseline/qpainter_fill_" + size.name()).c_str(),
					     [size](benchmark::State &s) { painterFill(s, size); })
			->Unit(benchmark::kMillisecond);
		const std::pair<const char *, Segment> segments[] = {
			{"spin", Segment::Spin},
			{"forced_stop", Segment::ForcedStop},
			{"winner_shown", Segment::WinnerShown},
		};
		for (const auto &[name, segment] : segments) {
			benchmark::RegisterBenchmark(
				("reel/" + size.name() + "/" + name).c_str(),
				[size, segment](benchmark::State &s) { reelSegment(s, size, segment); })
				->Unit(benchmark::kMillisecond)
				->Iterations(3);
		}
	}
	for (const FrameSize &size : kSizes) {
		std::printf("clear of one %s frame: %.3f ms (the x_clear unit)\n", size.name().c_str(),
			    clearMeanMs(size));
	}
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	return 0;
}
