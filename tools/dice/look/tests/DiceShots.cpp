// Writes whole rolls of the shipped skin, every build with three dice at
// 1920x1080, frame by frame as PNG into the folder it is given, for looking
// at them. The same roll every run, so that shots of two builds compare.
#include "ShippedRolls.h"

#include "orb/shots/ShotWriter.h"

#include <QGuiApplication>

#include <cstdio>

int main(int argc, char **argv)
{
	QGuiApplication app(argc, argv);
	orb::shots::ShotWriter shots(argc, argv);
	if (!shots.ok()) {
		return 2;
	}
	const dicetest::Build builds[] = {
		{dice::RollKind::Flick, "flick", ORB_DICE_FLICK_TOOL_DIR},
		{dice::RollKind::Spin, "spin", ORB_DICE_SPIN_TOOL_DIR},
		{dice::RollKind::Tumble, "tumble", ORB_DICE_TUMBLE_TOOL_DIR},
	};
	for (const dicetest::Build &build : builds) {
		const dice::SkinPtr skin = dice::loadSkin(dicetest::skinsDir(build), QStringLiteral("pop"));
		if (!skin) {
			std::fprintf(stderr, "no shipped skin in %s\n", build.toolDir);
			return 1;
		}
		dice::DicePaintCache cache;
		QRandomGenerator random(7);
		dice::RollPlan plan = dicetest::makePlan(build.kind, 3, {2, 5, 6}, skin, random);
		const QSize size(1920, 1080);
		int n = 0;
		for (const dicetest::RollFrame &f : dicetest::wholeRollFrames(plan, *skin)) {
			shots.save(dicetest::paint(cache, plan, size, f.t, f.alpha),
				   QStringLiteral("%1-roll-%2")
					   .arg(QLatin1String(build.name))
					   .arg(n++, 3, 10, QChar('0')));
		}
	}
	return shots.exitCode();
}
