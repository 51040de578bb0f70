// libobs log lines recorded for a test's assertions.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace orb::test {

struct LogLine {
	int level;
	QString text;
};

enum class LogEcho {
	None,
	// Warnings and errors also go to stderr, every line when ORB_TEST_LOG is set.
	Warnings,
};

// Makes the recorder libobs's log handler; every line from then on is kept.
void installLogRecorder(LogEcho echo = LogEcho::None);
// Gives libobs its own handler back; the kept lines stay.
void removeLogRecorder();

// The lines recorded since it was made (or since the last take).
class LogCapture {
public:
	LogCapture();

	QList<LogLine> entries() const;
	// The texts alone.
	QStringList lines() const;
	// "<level> <text>", e.g. "200 [orb-reel] ...".
	QStringList linesWithLevel() const;
	// linesWithLevel(), then starts again after them.
	QStringList takeLinesWithLevel();
	bool contains(const QString &text) const;

private:
	qsizetype from;
};

// The lines among lines that hold part.
QStringList linesContaining(const QStringList &lines, const QString &part);

} // namespace orb::test
