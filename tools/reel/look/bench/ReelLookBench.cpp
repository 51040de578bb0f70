// Frame times of the reel look: the enter slide of a fresh look, a spin, a
// forced stop and the winner shown, rendered at 60 fps of look time at the
// skin's design size and at 1920 x 1080 (and with the shipped skin at
// 1920 x 1080), beside the cost of clearing the same buffer and of one
// full-frame QPainter fill at that size. With the shipped skin also a fresh
// look's whole first spin, every frame of it, and what comes before those
// frames: the look's creation, its configuration and the spin command.
#include "ReelLook.h"

#include "orb/bench/LookBench.h"
#include "orb/bench/SkinLoadBench.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using orb::bench::FrameSize;
using orb::bench::frameStep;

const FrameSize kSizes[] = {{960, 240}, {1920, 1080}};

// Enter: the first frames a look ever shows, up to the spin at full speed.
// Whole: every frame from the spin command until the winner rests.
enum class Segment { Enter, Spin, ForcedStop, WinnerShown, Whole };

const char *const kConfiguration = R"({"next_result":6})";

// Renders the spin commanded at t for two seconds, stops it and shows the
// winner until rest; times the frames of segment when series is given.
void renderSpin(reel::ReelLook &look, FrameSize size, double t, Segment segment, orb::bench::FrameSeries *series)
{
	std::vector<uint8_t> &buffer = orb::bench::frameBuffer(size);
	for (int frame = 0; frame < 100000; ++frame) {
		if (frame == 120) {
			look.command("stop", t);
		}
		const reel::ReelPhase phase = look.machine().phase();
		const bool timed = (segment == Segment::Enter && phase == reel::ReelPhase::Entering) ||
				   (segment == Segment::Spin && frame < 120 && phase == reel::ReelPhase::Spinning) ||
				   (segment == Segment::ForcedStop && phase == reel::ReelPhase::Stopping) ||
				   (segment == Segment::WinnerShown && phase == reel::ReelPhase::Shown) ||
				   segment == Segment::Whole;
		orb::bench::FrameTimer timer(timed && series);
		const int32_t more = look.render(t, buffer.data(), size.width, size.height, size.stride());
		const double ms = timer.elapsedMs();
		benchmark::DoNotOptimize(buffer.data());
		if (timed && series) {
			series->add(ms);
		}
		if (more != 1 && frame > 120) {
			break;
		}
		t += frameStep;
	}
	look.command("clear", t);
	look.render(t + 10.0, buffer.data(), size.width, size.height, size.stride());
}

// Spins, stops and shows the winner as renderSpin does.
void run(reel::ReelLook &look, FrameSize size, double t, Segment segment, orb::bench::FrameSeries *series)
{
	look.configure(kConfiguration);
	look.command("spin", t);
	renderSpin(look, size, t, segment, series);
}

// One repetition: a fresh look, so that every repetition of the enter slide
// is a look's first frames. An empty base folder gives the built-in default
// skin; the reel tool's folder the skin it ships.
void reelSegment(const QString &baseDir, FrameSize size, Segment segment, orb::bench::FrameSeries &series)
{
	reel::ReelLook look{baseDir};
	// A host renders a fresh look at its frame size before anything can spin
	// it (the idle frame, which paints nothing), so the spin prepares for the
	// size its frames have.
	std::vector<uint8_t> &buffer = orb::bench::frameBuffer(size);
	look.render(0.0, buffer.data(), size.width, size.height, size.stride());
	if (segment != Segment::Enter) {
		// One unmeasured run of the same kind first: these are the figures
		// of a look that has spun before, the fresh case those of its first
		// spin.
		run(look, size, 0.0, segment, nullptr);
	}
	run(look, size, 100.0, segment, &series);
}

// A look as a host starts one: created and configured, rendered once idle at
// its frame size, then spun. Times the creation, the configuration and the
// command into setup, unless it is null, and every frame of the spin into
// frames, unless it is null.
void freshSpin(const QString &baseDir, FrameSize size, orb::bench::FrameSeries *setup, orb::bench::FrameSeries *frames)
{
	std::vector<uint8_t> &buffer = orb::bench::frameBuffer(size);
	const double t = 100.0;
	double setupMs = 0.0;
	std::unique_ptr<reel::ReelLook> look;
	{
		orb::bench::FrameTimer timer(setup != nullptr);
		look = std::make_unique<reel::ReelLook>(baseDir);
		look->configure(kConfiguration);
		setupMs += timer.elapsedMs();
	}
	look->render(t - 0.5, buffer.data(), size.width, size.height, size.stride());
	benchmark::DoNotOptimize(buffer.data());
	{
		orb::bench::FrameTimer timer(setup != nullptr);
		look->command("spin", t);
		setupMs += timer.elapsedMs();
	}
	if (setup) {
		setup->add(setupMs);
	}
	renderSpin(*look, size, t, Segment::Whole, frames);
}

} // namespace

int main(int argc, char **argv)
{
	if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
		qputenv("QT_QPA_PLATFORM", "offscreen");
	}
	// The card numbers need the GUI application's fonts.
	QGuiApplication app(argc, argv);
	const std::pair<const char *, Segment> segments[] = {
		{"enter", Segment::Enter},
		{"spin", Segment::Spin},
		{"forced_stop", Segment::ForcedStop},
		{"winner_shown", Segment::WinnerShown},
	};
	const auto registerSegments = [&segments](const std::string &prefix, const QString &baseDir, FrameSize size) {
		for (const auto &[name, segment] : segments) {
			orb::bench::registerCase(
				prefix + size.name() + "/" + name,
				[baseDir, size, segment](orb::bench::FrameSeries &series) {
					reelSegment(baseDir, size, segment, series);
				},
				size);
		}
	};
	for (const FrameSize &size : kSizes) {
		orb::bench::registerBaselines(size);
		registerSegments("reel/", QString(), size);
	}
	// The shipped skin, whose frame, cards and hit are pictures.
	const QString shipped = QStringLiteral(ORB_REEL_TOOL_DIR);
	registerSegments("reel/kin/", shipped, kSizes[1]);
	orb::bench::registerCase(
		"reel/kin/" + kSizes[1].name() + "/fresh",
		[shipped](orb::bench::FrameSeries &series) { freshSpin(shipped, kSizes[1], nullptr, &series); },
		kSizes[1]);
	orb::bench::registerCase(
		"reel/kin/" + kSizes[1].name() + "/fresh_setup",
		[shipped](orb::bench::FrameSeries &series) { freshSpin(shipped, kSizes[1], &series, nullptr); });
	// Loading the shipped skin beside skins of hostile pictures, which are
	// refused (the fallback, the shipped skin, then loaded in their place).
	auto reelLook = std::make_shared<reel::ReelLook>(shipped);
	orb::bench::registerSkinLoadCases(
		"reel/", QDir(shipped).filePath(QStringLiteral("data/skins/kin")),
		[reelLook](const QString &dir, const QString &name) {
			const QByteArray cfg = QJsonDocument(QJsonObject{{"user_skins_dir", dir}, {"skin", name}})
						       .toJson(QJsonDocument::Compact);
			reelLook->configure(cfg.constData());
		});
	return orb::bench::runAndReport(argc, argv);
}
