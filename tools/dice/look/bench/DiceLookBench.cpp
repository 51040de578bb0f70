// Frame times of the dice look at 1920 x 1080: every build's roll of 1, 2 and
// 3 dice, rendered frame by frame at 60 fps of look time from the command to
// rest, against the cost of clearing the same buffer and of one full-frame
// QPainter fill.
#include "dice/DiceLook.h"

#include "orb/LookCommon.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <time.h>
#include <vector>

namespace {

constexpr uint32_t width = 1920;
constexpr uint32_t height = 1080;
constexpr uint32_t stride = width * 4;
constexpr double frameStep = 1.0 / 60.0;

// Frame times are the CPU time of the whole process, so that other load on the
// machine does not count against the look while the work Qt's raster engine
// hands to its own worker threads (it splits large span blends across a
// thread pool) still does: the sum is what one core would have to do.
struct Clock {
	using time_point = double;
	static double now()
	{
		timespec ts{};
		clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
		return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) * 1e-6;
	}
};

double msSince(double start)
{
	return Clock::now() - start;
}

std::vector<uint8_t> &frameBuffer()
{
	static std::vector<uint8_t> buffer(size_t(stride) * height);
	return buffer;
}

// Mean time of one clear of the frame, measured once before the benchmarks so
// that each roll can be reported as a ratio to it.
double clearMeanMs()
{
	static const double mean = [] {
		std::vector<uint8_t> &buffer = frameBuffer();
		constexpr int rounds = 200;
		const double start = Clock::now();
		for (int i = 0; i < rounds; ++i) {
			orb::clearPixels(buffer.data(), width, height, stride);
			benchmark::DoNotOptimize(buffer.data());
			benchmark::ClobberMemory();
		}
		return msSince(start) / rounds;
	}();
	return mean;
}

void clearFrame(benchmark::State &state)
{
	std::vector<uint8_t> &buffer = frameBuffer();
	for (auto _ : state) {
		orb::clearPixels(buffer.data(), width, height, stride);
		benchmark::DoNotOptimize(buffer.data());
		benchmark::ClobberMemory();
	}
	state.counters["x_clear"] = 1.0;
}

void painterFill(benchmark::State &state)
{
	std::vector<uint8_t> &buffer = frameBuffer();
	QImage image(buffer.data(), int(width), int(height), qsizetype(stride), QImage::Format_ARGB32_Premultiplied);
	double total = 0;
	int64_t frames = 0;
	for (auto _ : state) {
		const double start = Clock::now();
		QPainter painter(&image);
		painter.fillRect(image.rect(), QColor(40, 60, 90, 200));
		painter.end();
		total += msSince(start);
		++frames;
		benchmark::DoNotOptimize(buffer.data());
	}
	state.counters["x_clear"] = total / double(frames) / clearMeanMs();
}

void rollToRest(benchmark::State &state, dice::RollKind kind, int count)
{
	std::vector<uint8_t> &buffer = frameBuffer();
	double total = 0;
	double worst = 0;
	int64_t frames = 0;
	int64_t rollFrames = 0;
	for (auto _ : state) {
		state.PauseTiming();
		dice::DiceLook look(kind, QString());
		look.configure(("{\"count\": " + std::to_string(count) + "}").c_str());
		// Warm the face textures, built once per skin, outside the measured frames.
		look.command("roll", 0.0);
		look.render(0.0, buffer.data(), width, height, stride);
		look.command("clear", 0.0);
		look.render(10.0, buffer.data(), width, height, stride);
		state.ResumeTiming();

		double t = 100.0;
		look.command("roll", t);
		rollFrames = 0;
		for (;;) {
			const double start = Clock::now();
			const int32_t more = look.render(t, buffer.data(), width, height, stride);
			const double ms = msSince(start);
			benchmark::DoNotOptimize(buffer.data());
			total += ms;
			worst = std::max(worst, ms);
			++frames;
			++rollFrames;
			if (more != 1 || rollFrames > 100000) {
				break;
			}
			t += frameStep;
		}
	}
	const double mean = total / double(std::max<int64_t>(frames, 1));
	state.counters["frames"] = double(rollFrames);
	state.counters["mean_ms"] = mean;
	state.counters["worst_ms"] = worst;
	state.counters["x_clear"] = mean / clearMeanMs();
}

} // namespace

int main(int argc, char **argv)
{
	benchmark::Initialize(&argc, argv);
	benchmark::RegisterBenchmark("baseline/clear_1920x1080", clearFrame)->Unit(benchmark::kMillisecond);
	benchmark::RegisterBenchmark("baseline/qpainter_fill_1920x1080", painterFill)->Unit(benchmark::kMillisecond);
	for (dice::RollKind kind : {dice::RollKind::Flick, dice::RollKind::Spin, dice::RollKind::Tumble}) {
		for (int count = 1; count <= 3; ++count) {
			const std::string name = std::string("dice/") + dice::kindName(kind) + "/" +
						 std::to_string(count) + "_dice/roll_to_rest";
			benchmark::RegisterBenchmark(name.c_str(),
						     [kind, count](benchmark::State &s) { rollToRest(s, kind, count); })
				->Unit(benchmark::kMillisecond)
				->Iterations(3);
		}
	}
	std::printf("clear of one 1920x1080 frame: %.3f ms (the x_clear unit)\n", clearMeanMs());
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	return 0;
}
