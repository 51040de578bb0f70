// Frame times of the dice look at 1920 x 1080: every build rolling 1, 2 and 3
// dice (and 3 with the skin it ships), each roll rendered at 60 fps of look
// time from the command through the result display and the clear fade, beside
// the cost of clearing the same buffer and of one full-frame QPainter fill.
// The fresh cases take a new look with the shipped skin for every repetition
// and time its first roll, and the fresh setup cases what comes before that
// roll's frames: the look's creation, its configuration and the command. The
// rolls are the same in every run: the look draws its faces, axes and
// placements from a generator seeded before each roll.
#include "dice/DiceLook.h"

#include "orb/bench/LookBench.h"
#include "orb/bench/SkinLoadBench.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr orb::bench::FrameSize frameSize{1920, 1080};
constexpr quint32 rollSeeds[] = {11, 23};

// Renders from the command given at from until the look is done, and returns
// the time after the last frame. Frames fall half a frame after the steps of
// 60 fps from the command, never on a whole number of steps: a phase that
// lasts a whole number of frames (0.5 s, say) then ends between the same two
// frames in every repetition, whatever rounding the clock's value brings.
double renderUntilDone(dice::DiceLook &look, double from, orb::bench::FrameSeries *series)
{
	std::vector<uint8_t> &buffer = orb::bench::frameBuffer(frameSize);
	for (int frame = 0; frame < 100000; ++frame) {
		const double t = from + (frame + 0.5) * orb::bench::frameStep;
		orb::bench::FrameTimer timer(series != nullptr);
		const int32_t more =
			look.render(t, buffer.data(), frameSize.width, frameSize.height, frameSize.stride());
		const double ms = timer.elapsedMs();
		benchmark::DoNotOptimize(buffer.data());
		if (series) {
			series->add(ms);
		}
		if (more != 1) {
			return from + (frame + 1) * orb::bench::frameStep;
		}
	}
	return from;
}

// Every roll of rollSeeds, each to rest, through its result display and
// cleared. Each roll is commanded on a whole second, so that every repetition
// renders its frames at the same offsets.
void rollSet(dice::DiceLook &look, QRandomGenerator &random, double &t, orb::bench::FrameSeries *series)
{
	for (quint32 seed : rollSeeds) {
		random.seed(seed);
		t = std::floor(t) + 1.0;
		look.command("roll", t);
		const double settled = renderUntilDone(look, t, series);
		look.command("clear", settled);
		t = renderUntilDone(look, settled, series);
	}
}

// One case's look, kept from repetition to repetition.
struct RollCase {
	RollCase(dice::RollKind kind, int count, const QString &toolDir) : look(kind, toolDir)
	{
		look.useRandom(random);
		look.configure(("{\"count\": " + std::to_string(count) + "}").c_str());
		// One unmeasured set first: these are the figures of a look that has
		// rolled before, the fresh cases those of its first roll.
		rollSet(look, random, t, nullptr);
	}

	dice::DiceLook look;
	QRandomGenerator random;
	double t = 100.0;
};

} // namespace

std::string caseName(const std::string &prefix, dice::RollKind kind, int count)
{
	return prefix + dice::kindName(kind) + "/" + std::to_string(count) + "_dice";
}

void registerRolls(const std::string &prefix, dice::RollKind kind, int count, const QString &toolDir)
{
	std::shared_ptr<RollCase> roll;
	orb::bench::registerCase(
		caseName(prefix, kind, count),
		[kind, count, toolDir, roll](orb::bench::FrameSeries &series) mutable {
			if (!roll) {
				roll = std::make_shared<RollCase>(kind, count, toolDir);
			}
			rollSet(roll->look, roll->random, roll->t, &series);
		},
		frameSize);
}

// A look as a host starts one: created and configured, then rendered once
// while idle at its frame size (a host renders it as soon as it is set up),
// then rolled. Times the creation, the configuration and the command into
// setup, unless it is null, and the roll's frames, through its result
// display and its clear, into frames, unless it is null.
void freshRoll(dice::RollKind kind, int count, const QString &toolDir, orb::bench::FrameSeries *setup,
	       orb::bench::FrameSeries *frames)
{
	QRandomGenerator random(rollSeeds[0]);
	std::vector<uint8_t> &buffer = orb::bench::frameBuffer(frameSize);
	const double t = 100.0;
	double setupMs = 0.0;
	std::unique_ptr<dice::DiceLook> look;
	{
		orb::bench::FrameTimer timer(setup != nullptr);
		look = std::make_unique<dice::DiceLook>(kind, toolDir);
		look->useRandom(random);
		look->configure(("{\"count\": " + std::to_string(count) + "}").c_str());
		setupMs += timer.elapsedMs();
	}
	look->render(t - 0.5, buffer.data(), frameSize.width, frameSize.height, frameSize.stride());
	benchmark::DoNotOptimize(buffer.data());
	{
		orb::bench::FrameTimer timer(setup != nullptr);
		look->command("roll", t);
		setupMs += timer.elapsedMs();
	}
	if (setup) {
		setup->add(setupMs);
	}
	const double settled = renderUntilDone(*look, t, frames);
	look->command("clear", settled);
	renderUntilDone(*look, settled, frames);
}

void registerFreshRolls(dice::RollKind kind, int count, const QString &toolDir)
{
	orb::bench::registerCase(
		caseName("dice/pop/fresh/", kind, count),
		[kind, count, toolDir](orb::bench::FrameSeries &series) {
			freshRoll(kind, count, toolDir, nullptr, &series);
		},
		frameSize);
	orb::bench::registerCase(caseName("dice/pop/fresh_setup/", kind, count),
				 [kind, count, toolDir](orb::bench::FrameSeries &series) {
					 freshRoll(kind, count, toolDir, &series, nullptr);
				 });
}

int main(int argc, char **argv)
{
	orb::bench::registerBaselines(frameSize);
	for (dice::RollKind kind : {dice::RollKind::Flick, dice::RollKind::Spin, dice::RollKind::Tumble}) {
		for (int count = 1; count <= 3; ++count) {
			registerRolls("dice/", kind, count, QString());
		}
	}
	// The skin each tool folder ships, whose faces, pips, mat and focus
	// frame are pictures and whose faces leave the body showing around them.
	registerRolls("dice/pop/", dice::RollKind::Flick, 3, QStringLiteral(ORB_DICE_FLICK_TOOL_DIR));
	registerRolls("dice/pop/", dice::RollKind::Spin, 3, QStringLiteral(ORB_DICE_SPIN_TOOL_DIR));
	registerRolls("dice/pop/", dice::RollKind::Tumble, 3, QStringLiteral(ORB_DICE_TUMBLE_TOOL_DIR));
	registerFreshRolls(dice::RollKind::Flick, 3, QStringLiteral(ORB_DICE_FLICK_TOOL_DIR));
	registerFreshRolls(dice::RollKind::Spin, 3, QStringLiteral(ORB_DICE_SPIN_TOOL_DIR));
	registerFreshRolls(dice::RollKind::Tumble, 3, QStringLiteral(ORB_DICE_TUMBLE_TOOL_DIR));
	// Loading the shipped skin beside skins of hostile pictures, which are
	// refused (the fallback, the shipped skin, then loaded in their place).
	const QString tumbleDir = QStringLiteral(ORB_DICE_TUMBLE_TOOL_DIR);
	auto tumble = std::make_shared<dice::DiceLook>(dice::RollKind::Tumble, tumbleDir);
	orb::bench::registerSkinLoadCases("dice/tumble/", QDir(tumbleDir).filePath(QStringLiteral("data/skins/pop")),
					  [tumble](const QString &dir, const QString &name) {
						  const QByteArray cfg = QJsonDocument(QJsonObject{
											       {"user_skins_dir", dir},
											       {"skin", name},
										       })
										 .toJson(QJsonDocument::Compact);
						  tumble->configure(cfg.constData());
					  });
	return orb::bench::runAndReport(argc, argv);
}
