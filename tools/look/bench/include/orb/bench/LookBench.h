// What the look benchmarks share: frame buffers, the baselines every look's
// frame time is read against (one clear of the frame, one full-frame QPainter
// fill), the per-frame statistics and the one table they are printed in.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <optional>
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
// not count, while work Qt hands to a thread of its own does: the sum is what
// one core has to do.
double cpuMs();

// Times one frame, from construction to elapsedMs(). While a counted frame
// (one whose time goes into a series) renders, callgrind's collection is on:
// scripts/bench --count starts callgrind with it off, so its total is the
// counted frames' instructions alone. Outside valgrind the switch costs a few
// instructions, outside the time measured.
class FrameTimer {
public:
	explicit FrameTimer(bool counted);
	FrameTimer(const FrameTimer &) = delete;
	FrameTimer &operator=(const FrameTimer &) = delete;
	~FrameTimer();

	// The frame's CPU time in milliseconds; ends the frame.
	double elapsedMs();

private:
	bool m_collecting;
	double m_start = 0.0;
};

// One buffer per frame size, kept for the whole run.
std::vector<std::uint8_t> &frameBuffer(const FrameSize &size);

// Registers baseline/clear_<size> and baseline/qpainter_fill_<size>.
void registerBaselines(const FrameSize &size);

// The times of one case's frames over several repetitions of the same frames.
// Each frame counts with its fastest repetition: other work on the machine
// (on the core, or in the caches and memory it shares) only ever adds time, so
// the fastest is the closest to what the frame itself costs. The case reports
// the median, mean and worst of those frame times.
class FrameSeries {
public:
	// Starts the next repetition; its frames are matched by their order.
	void startRepetition();
	void add(double ms);
	// Sets the counters frames, median_ms, mean_ms and worst_ms.
	void report(benchmark::State &state) const;

private:
	std::vector<std::vector<double>> m_repetitions;
};

// One repetition of a case: renders its frames, adding each frame's time to
// the series. It is called repetitions() times, with the same frames each time.
using Repetition = std::function<void(FrameSeries &series)>;

// Registers a case. Its repetitions are interleaved at random with those of
// every other case, so that a slow spell of the machine (a busy neighbour on a
// shared host lasts seconds) falls on different frames of each case, rather
// than on all repetitions of one. cleared is the size of the frame that each
// of the case's frames clears, whose cost baseline/clear_<size> measures;
// none for a case whose frames clear nothing.
void registerCase(const std::string &name, Repetition repetition, std::optional<FrameSize> cleared = std::nullopt);

// How many times every case renders its frames (ORB_BENCH_REPETITIONS, at
// least 1; 25 by default).
int repetitions();

// Runs the registered cases and prints one line per case, in the order they
// were registered: its frames and the median, mean and worst frame in
// milliseconds. Returns the exit status. With --orb_list_clears it runs
// nothing and prints, per case, its name and the baseline that measures its
// frames' clear ("-" for none), for scripts/bench to take that clear out of
// the case's count.
int runAndReport(int &argc, char **argv);

} // namespace orb::bench
