/*
 * Logs a warning, worded by the read status, for a file that was not used. logUnusableFile words
 * the case of a file that was read but had bad content and leaves the rest to logRefusedFile,
 * which stays silent on statuses it has no text for.
 */
#include "orb/RefusedFileLog.h"

#include <obs-module.h>

namespace orb {

void logRefusedFile(const char *tag, const QString &path, ReadStatus status)
{
	const QByteArray file = path.toUtf8();
	if (status == ReadStatus::NotRegular) {
		blog(LOG_WARNING, "[%s] 普通のファイルではないので読みませんでした: %s", tag, file.constData());
	} else if (status == ReadStatus::TooLarge) {
		blog(LOG_WARNING, "[%s] 大きすぎるので読みませんでした: %s", tag, file.constData());
	} else if (status == ReadStatus::Failed) {
		blog(LOG_WARNING, "[%s] 読めませんでした: %s", tag, file.constData());
	}
}

void logUnusableFile(const char *tag, const QString &path, ReadStatus status)
{
	if (status == ReadStatus::Read) {
		blog(LOG_WARNING, "[%s] 中身が正しくないので使いませんでした: %s", tag, path.toUtf8().constData());
		return;
	}
	logRefusedFile(tag, path, status);
}

} // namespace orb
