// Writes whole spins of the shipped "kin" frame by frame as PNG into the
// folder it is given, for looking at them: at the skin's design size at
// 30 fps and at 1920x1080 at 60 fps, each stopping on the same winner.
#include "ReelLook.h"

#include "orb/shots/ShotWriter.h"

#include <QGuiApplication>

namespace {

void writeSpin(orb::shots::ShotWriter &shots, const QSize &size, double fps, int stopFrame, const QString &prefix)
{
	reel::ReelLook look(QStringLiteral(ORB_REEL_TOOL_DIR));
	look.configure(R"({"next_result":5})");
	look.command("spin", 0.0);
	QImage frame(size, QImage::Format_ARGB32_Premultiplied);
	const auto render = [&](double t) {
		return look.render(t, frame.bits(), uint32_t(frame.width()), uint32_t(frame.height()),
				   uint32_t(frame.bytesPerLine()));
	};
	int n = 0;
	double t = 0.0;
	for (; t < 12.0 && render(t) == 1; t += 1.0 / fps) {
		shots.save(frame, QStringLiteral("%1-%2").arg(prefix).arg(n++, 3, 10, QChar('0')));
		if (n == stopFrame) {
			look.command("stop", t);
		}
	}
	render(t + 1.0);
	shots.save(frame, prefix + QStringLiteral("-shown"));
}

} // namespace

int main(int argc, char **argv)
{
	QGuiApplication app(argc, argv);
	orb::shots::ShotWriter shots(argc, argv);
	if (!shots.ok()) {
		return 2;
	}
	writeSpin(shots, QSize(960, 240), 30.0, 45, QStringLiteral("reel"));
	writeSpin(shots, QSize(1920, 1080), 60.0, 90, QStringLiteral("reel-1080"));
	return shots.exitCode();
}
