/*
 * Takes the output folder from the command line, then flattens each frame onto an opaque backdrop
 * and saves it there, counting failures for exitCode().
 */
#include "orb/shots/ShotWriter.h"

#include <QPainter>

#include <cstdio>

namespace orb::shots {

ShotWriter::ShotWriter(int argc, char **argv)
{
	if (argc != 2 || !*argv[1]) {
		std::fprintf(stderr, "usage: %s FOLDER\n", argc > 0 ? argv[0] : "shots");
		return;
	}
	m_dir.setPath(QString::fromLocal8Bit(argv[1]));
	if (!QDir().mkpath(m_dir.path())) {
		std::fprintf(stderr, "%s: cannot make the folder %s\n", argv[0], argv[1]);
		return;
	}
	m_ok = true;
}

bool ShotWriter::save(const QImage &frame, const QString &name)
{
	QImage shown(frame.size(), QImage::Format_ARGB32_Premultiplied);
	shown.fill(QColor(40, 44, 52));
	{
		// The inner scope ends the painter before shown is saved.
		QPainter p(&shown);
		p.drawImage(0, 0, frame);
	}
	const QString path = m_dir.filePath(name + QStringLiteral(".png"));
	if (!shown.save(path, "PNG")) {
		std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
		// One failed write makes exitCode() 1, yet later frames can still be saved.
		++m_failed;
		return false;
	}
	return true;
}

} // namespace orb::shots
