// Writes whole rolls and spins frame by frame as PNG, for looking at them.
#pragma once

#include <QDir>
#include <QImage>
#include <QString>

namespace orb::shots {

class ShotWriter {
public:
	// The folder is the program's one argument; made if missing.
	// Reports to stderr and leaves ok() false when the arguments do not fit.
	ShotWriter(int argc, char **argv);

	bool ok() const { return m_ok; }

	// A frame of premultiplied ARGB32, laid on a scene behind the source as
	// OBS shows it, saved as <name>.png.
	bool save(const QImage &frame, const QString &name);

	// What main returns: 0 when every frame was written.
	int exitCode() const { return m_ok && m_failed == 0 ? 0 : 1; }

private:
	QDir m_dir;
	bool m_ok = false;
	int m_failed = 0;
};

} // namespace orb::shots
