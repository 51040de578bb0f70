// Frame times of the reel look: a spin, a forced stop and the winner shown,
// rendered at 60 fps of look time at the skin's design size and at 1920 x 1080,
// beside the cost of clearing the same buffer and of one full-frame QPainter
// fill at that size.
#include "ReelLook.h"

#include "orb/bench/LookBench.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using orb::bench::cpuMs;
using orb::bench::FrameSize;
using orb::bench::frameStep;

const FrameSize kSizes[] = {{960, 240}, {1920, 1080}};

enum class Segment { Spin, ForcedStop, WinnerShown };

// One whole run (spin for two seconds, a forced stop, the winner until rest);
// only the frames of the chosen segment are timed.
void reelSegment(benchmark::State &state, FrameSize size, Segment segment)
{
	std::vector<uint8_t> &buffer = orb::bench::frameBuffer(size);
	orb::bench::FrameStats stats;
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
			const double start = cpuMs();
			const int32_t more = look.render(t, buffer.data(), size.width, size.height, size.stride());
			const double ms = cpuMs() - start;
			benchmark::DoNotOptimize(buffer.data());
			if (timed) {
				stats.add(ms);
				++segmentFrames;
			}
			if (more != 1 && frame > 120) {
				break;
			}
			t += frameStep;
		}
	}
	stats.report(state, size, segmentFrames);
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
		orb::bench::registerBaselines(size);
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
		orb::bench::printClearUnit(size);
	}
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	return 0;
}
