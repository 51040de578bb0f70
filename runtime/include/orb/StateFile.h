// A tool's state.json: the settings its host remembers, saved whole into the
// tool's settings folder.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace orb {

class StateFile {
public:
	// folder is the tool's settings folder; warn writes the tool's warning
	// line for a failed save.
	StateFile(const QString &folder, std::function<void()> warn);

	// Makes the folder again when it has gone, then replaces the file whole
	// (saveWholeFile). A save that keeps failing warns once, at the first
	// failure of the run; a success ends the run, so a later failure warns
	// again. False when the file could not be written; the old one stays.
	// Takes no lock: the caller serialises its saves.
	bool save(const QByteArray &bytes);

	QString path() const { return file; }

private:
	QString folder;
	QString file;
	std::function<void()> warn;
	bool failing = false; // the last save failed and has warned
};

} // namespace orb
