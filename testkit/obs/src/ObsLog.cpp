/*
 * Records the libobs log in one process-wide list that LogCapture objects view from the position
 * where they began. Nothing removes entries from the list, so a start position stays valid and
 * several captures can overlap. Messages arrive through recordLog once installLogRecorder has run.
 */
#include "orb/test/ObsLog.h"

#include <util/base.h>

#include <QMutex>

#include <cstdarg>
#include <cstdio>

namespace orb::test {

namespace {

// Guards recorded and echo; libobs logs from any of its threads.
QMutex recorderMutex;
QList<LogLine> recorded;
LogEcho echo = LogEcho::None;

void recordLog(int level, const char *format, va_list args, void *)
{
	char text[4096];
	// Cuts a message at 4095 bytes plus the terminator.
	std::vsnprintf(text, sizeof(text), format, args);
	QMutexLocker lock(&recorderMutex);
	// More severe levels have lower numbers, so this passes errors and warnings; the variable lets
	// the rest through too, but only in Warnings mode.
	if (echo == LogEcho::Warnings && (level <= LOG_WARNING || qEnvironmentVariableIsSet("ORB_TEST_LOG"))) {
		std::fprintf(stderr, "%s\n", text);
	}
	recorded.append(LogLine{level, QString::fromUtf8(text)});
}

qsizetype recordedCount()
{
	QMutexLocker lock(&recorderMutex);
	return recorded.size();
}

} // namespace

void installLogRecorder(LogEcho how)
{
	{
		QMutexLocker lock(&recorderMutex);
		echo = how;
	}
	base_set_log_handler(recordLog, nullptr);
}

void removeLogRecorder()
{
	base_set_log_handler(nullptr, nullptr);
}

LogCapture::LogCapture() : from(recordedCount()) {}

QList<LogLine> LogCapture::entries() const
{
	QMutexLocker lock(&recorderMutex);
	return recorded.mid(from);
}

QStringList LogCapture::lines() const
{
	QStringList out;
	for (const LogLine &line : entries()) {
		out.append(line.text);
	}
	return out;
}

QStringList LogCapture::linesWithLevel() const
{
	QStringList out;
	for (const LogLine &line : entries()) {
		out.append(QString::number(line.level) + QLatin1Char(' ') + line.text);
	}
	return out;
}

// Copies and advances the start under one lock, so that a line logged by another thread meanwhile
// is neither lost nor returned twice.
QStringList LogCapture::takeLinesWithLevel()
{
	QStringList out;
	{
		QMutexLocker lock(&recorderMutex);
		for (qsizetype i = from; i < recorded.size(); ++i) {
			out.append(QString::number(recorded[i].level) + QLatin1Char(' ') + recorded[i].text);
		}
		from = recorded.size();
	}
	return out;
}

bool LogCapture::contains(const QString &text) const
{
	return !linesContaining(lines(), text).isEmpty();
}

QStringList linesContaining(const QStringList &lines, const QString &part)
{
	QStringList out;
	for (const QString &line : lines) {
		if (line.contains(part)) {
			out.append(line);
		}
	}
	return out;
}

} // namespace orb::test
