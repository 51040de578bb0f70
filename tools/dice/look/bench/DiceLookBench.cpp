// Frame times of the dice look at 1920 x 1080: every build's roll of 1, 2 and
// 3 dice, rendered frame by frame at 60 fps of look time from the command to
// rest, against the cost of clearing the same buffer and of one full-frame
// QPainter fill.
#include "dice/DiceLook.h"

#include "orb/bench/LookBench.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using orb::bench::cpuMs;

constexpr orb::bench::FrameSize frameSize{1920, 1080};

void rollToRest(benchmark::State &state, dice::RollKind kind, int count)
{
	std::vector<uint8_t> &buffer = orb::bench::frameBuffer(frameSize);
	const uint32_t width = frameSize.width, height = frameSize.height, stride = frameSize.stride();
	orb::bench::FrameStats stats;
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
			const double start = cpuMs();
			const int32_t more = look.render(t, buffer.data(), width, height, stride);
			stats.add(cpuMs() - start);
			benchmark::DoNotOptimize(buffer.data());
			++rollFrames;
			if (more != 1 || rollFrames > 100000) {
				break;
			}
			t += orb::bench::frameStep;
		}
	}
	stats.report(state, frameSize, rollFrames);
}

} // namespace

int main(int argc, char **argv)
{
	benchmark::Initialize(&argc, argv);
	orb::bench::registerBaselines(frameSize);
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
	orb::bench::printClearUnit(frameSize);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	return 0;
}
