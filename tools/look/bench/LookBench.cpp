/*
 * Times frames in process CPU time and prints one line of figures per case through Google
 * Benchmark. Each registered case wraps a function that plays one repetition, times its frames
 * with FrameTimer and adds them to a FrameSeries shared by all repetitions of that case. The
 * series reduces the repetitions to the fastest time of each frame, and the reporter holds the
 * figures back until the end. Cases have to be registered before runAndReport, which lists or runs
 * what is there by then.
 */
#include "orb/bench/LookBench.h"

#include "orb/LookCommon.h"

#include <QColor>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <time.h>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
// A toggle, not a switch: calls must come in pairs, and the frames are what gets counted only if
// collection is off when the run starts.
#define ORB_TOGGLE_COLLECT() CALLGRIND_TOGGLE_COLLECT
#else
#define ORB_TOGGLE_COLLECT() ((void)0)
#endif

namespace orb::bench {

// CPU time of all threads of the process, so waiting is left out but helper threads count. 2 s and
// 500000 ns give 2000.5.
double cpuMs()
{
	timespec ts{};
	clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
	return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) * 1e-6;
}

FrameTimer::FrameTimer(bool counted) : m_collecting(counted)
{
	if (m_collecting) {
		// Toggled before the clock is read, as elapsedMs toggles after reading it, so the toggle's
		// own cost stays out of the time.
		ORB_TOGGLE_COLLECT();
	}
	m_start = cpuMs();
}

// Closes the pair when elapsedMs was never called; otherwise the next timer would turn collection
// off instead of on.
FrameTimer::~FrameTimer()
{
	if (m_collecting) {
		ORB_TOGGLE_COLLECT();
	}
}

double FrameTimer::elapsedMs()
{
	const double ms = cpuMs() - m_start;
	if (m_collecting) {
		ORB_TOGGLE_COLLECT();
		m_collecting = false;
	}
	return ms;
}

// One buffer per width and height, kept until the process ends. Cases of the same size share it
// and find the pixels the last one left. References stay valid when other sizes are added, as map
// nodes do not move.
std::vector<std::uint8_t> &frameBuffer(const FrameSize &size)
{
	static std::map<std::pair<std::uint32_t, std::uint32_t>, std::vector<std::uint8_t>> buffers;
	std::vector<std::uint8_t> &buffer = buffers[{size.width, size.height}];
	buffer.resize(std::size_t(size.stride()) * size.height);
	return buffer;
}

int repetitions()
{
	// Unset gives 25. Text without a leading number reads as 0 and, like a negative number, is
	// raised to 1.
	const char *text = std::getenv("ORB_BENCH_REPETITIONS");
	const int n = text ? std::atoi(text) : 25;
	return std::max(1, n);
}

void FrameSeries::startRepetition()
{
	m_repetitions.emplace_back();
}

void FrameSeries::add(double ms)
{
	if (m_repetitions.empty()) {
		startRepetition();
	}
	m_repetitions.back().push_back(ms);
}

namespace {

// Takes a copy because nth_element reorders the values.
double median(std::vector<double> values)
{
	if (values.empty()) {
		return 0.0;
	}
	const std::size_t mid = values.size() / 2;
	std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(mid), values.end());
	const double upper = values[mid];
	if (values.size() % 2 == 1) {
		return upper;
	}
	// nth_element leaves nothing greater than upper in front of mid, so the largest value there is
	// the lower middle one. For 4, 1, 3, 2 mid is 2, upper is 3 and the lower one 2, which gives
	// 2.5.
	return (upper + *std::max_element(values.begin(), values.begin() + std::ptrdiff_t(mid))) / 2.0;
}

} // namespace

void FrameSeries::report(benchmark::State &state) const
{
	// Cut to the shortest repetition, so that index i below exists in each of them.
	std::size_t frames = m_repetitions.empty() ? 0 : m_repetitions.front().size();
	for (const auto &repetition : m_repetitions) {
		frames = std::min(frames, repetition.size());
	}
	std::vector<double> times;
	times.reserve(frames);
	for (std::size_t i = 0; i < frames; ++i) {
		// Frame i must be the same work in every repetition: the lowest of its times is then the
		// one least disturbed. Times of 2.0, 1.5 and 1.8 count as 1.5, and worst_ms is the slowest
		// of these minima.
		double fastest = m_repetitions.front()[i];
		for (const auto &repetition : m_repetitions) {
			fastest = std::min(fastest, repetition[i]);
		}
		times.push_back(fastest);
	}
	double total = 0.0;
	for (double t : times) {
		total += t;
	}
	state.counters["frames"] = double(frames);
	state.counters["median_ms"] = median(times);
	state.counters["mean_ms"] = frames ? total / double(frames) : 0.0;
	state.counters["worst_ms"] = times.empty() ? 0.0 : *std::max_element(times.begin(), times.end());
}

namespace {

constexpr int clearsPerRepetition = 100;

void clearFrame(FrameSize size, FrameSeries &series)
{
	std::vector<std::uint8_t> &buffer = frameBuffer(size);
	for (int i = 0; i < clearsPerRepetition; ++i) {
		FrameTimer timer(true);
		orb::clearPixels(buffer.data(), size.width, size.height, size.stride());
		// Nothing reads the pixels, so without these two barriers the compiler could drop the
		// writes.
		benchmark::DoNotOptimize(buffer.data());
		benchmark::ClobberMemory();
		series.add(timer.elapsedMs());
	}
}

void painterFill(FrameSize size, FrameSeries &series)
{
	std::vector<std::uint8_t> &buffer = frameBuffer(size);
	// The image draws straight into the buffer without owning it, so the buffer must not be
	// resized while the image is in use.
	QImage image(buffer.data(), int(size.width), int(size.height), qsizetype(size.stride()),
		     QImage::Format_ARGB32_Premultiplied);
	for (int i = 0; i < clearsPerRepetition; ++i) {
		FrameTimer timer(true);
		QPainter painter(&image);
		// With alpha 200 the default mode blends with the pixels already there, so this costs more
		// than a plain store.
		painter.fillRect(image.rect(), QColor(40, 60, 90, 200));
		// Ended before the clock is read, so that finishing the painter counts as part of the
		// frame.
		painter.end();
		benchmark::DoNotOptimize(buffer.data());
		series.add(timer.elapsedMs());
	}
}

struct CaseInfo {
	std::string name;
	std::string clearBaseline; // empty for none
};

std::string clearBaselineName(const FrameSize &size)
{
	return "baseline/clear_" + size.name();
}

// The cases in the order they were registered, the order of the table.
std::vector<CaseInfo> &registeredCases()
{
	static std::vector<CaseInfo> cases;
	return cases;
}

// One line per case with only the frame figures, printed once every
// repetition has run: Google Benchmark's own time columns would time whole
// repetitions, set-up included, and each repetition's counters already hold
// the figures of all repetitions so far.
class FrameReporter : public benchmark::BenchmarkReporter {
public:
	// Returning false would stop the run before the first case.
	bool ReportContext(const Context &) override { return true; }

	void ReportRuns(const std::vector<Run> &runs) override
	{
		for (const Run &run : runs) {
			// Aggregate rows over the repetitions carry the same function name and would overwrite
			// the case's line.
			if (run.run_type != Run::RT_Iteration) {
				continue;
			}
			// The name as registered, without the suffixes for iterations and repetitions, so that
			// Finalize finds it again.
			const std::string name = run.run_name.function_name;
			if (run.skipped != benchmark::internal::NotSkipped) {
				m_lines[name] = "skipped: " + run.skip_message;
				// Stays set even if a later repetition replaces the line, so the run still ends
				// with 1.
				m_failed = true;
				continue;
			}
			const auto value = [&run](const char *key) {
				const auto it = run.counters.find(key);
				return it == run.counters.end() ? 0.0 : double(it->second);
			};
			char line[160];
			std::snprintf(line, sizeof line, "%7.0f %10.4f %10.4f %10.4f", value("frames"),
				      value("median_ms"), value("mean_ms"), value("worst_ms"));
			m_lines[name] = line;
		}
	}

	void Finalize() override
	{
		std::printf("%-44s %7s %10s %10s %10s\n", "case", "frames", "median_ms", "mean_ms", "worst_ms");
		for (const CaseInfo &info : registeredCases()) {
			// A case left out by a filter has no line and is not printed.
			const auto it = m_lines.find(info.name);
			if (it != m_lines.end()) {
				std::printf("%-44s %s\n", info.name.c_str(), it->second.c_str());
			}
		}
		std::fflush(stdout);
	}

	bool failed() const { return m_failed; }

private:
	std::map<std::string, std::string> m_lines;
	bool m_failed = false;
};

} // namespace

void registerCase(const std::string &name, Repetition repetition, std::optional<FrameSize> cleared)
{
	registeredCases().push_back({name, cleared ? clearBaselineName(*cleared) : std::string()});
	// Owned by the benchmark's closure, so the times outlive each call and add up over the
	// repetitions.
	auto series = std::make_shared<FrameSeries>();
	benchmark::RegisterBenchmark(name.c_str(),
				     [series, repetition = std::move(repetition)](benchmark::State &state) {
					     for (auto _ : state) {
						     series->startRepetition();
						     repetition(*series);
					     }
					     series->report(state);
				     })
		->Iterations(1)
		->Repetitions(repetitions());
}

void registerBaselines(const FrameSize &size)
{
	registerCase(clearBaselineName(size), [size](FrameSeries &series) { clearFrame(size, series); });
	registerCase("baseline/qpainter_fill_" + size.name(),
		     [size](FrameSeries &series) { painterFill(size, series); });
}

int runAndReport(int &argc, char **argv)
{
	for (int i = 1; i < argc; ++i) {
		// Handled before Google Benchmark sees the arguments, which would reject this one as
		// unknown.
		if (std::strcmp(argv[i], "--orb_list_clears") == 0) {
			for (const CaseInfo &info : registeredCases()) {
				std::printf("%s %s\n", info.name.c_str(),
					    info.clearBaseline.empty() ? "-" : info.clearBaseline.c_str());
			}
			return 0;
		}
	}
	// Interleaving first; a later argument may still turn it off.
	static char interleave[] = "--benchmark_enable_random_interleaving=true";
	std::vector<char *> args(argv, argv + argc);
	args.insert(args.begin() + (argc > 0 ? 1 : 0), interleave);
	// Keeps the closing null of argv, which count leaves out: an argc of 3 gives 5 entries and a
	// count of 4.
	args.push_back(nullptr);
	int count = int(args.size()) - 1;
	benchmark::Initialize(&count, args.data());
	if (benchmark::ReportUnrecognizedArguments(count, args.data())) {
		return 2;
	}
	FrameReporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	benchmark::Shutdown();
	return reporter.failed() ? 1 : 0;
}

} // namespace orb::bench
