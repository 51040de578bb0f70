#include "orb/RefusedFileLog.h"

#include <obs-module.h>

void logRefusedFile(const char *tag, const QString &path, orb::ReadStatus status)
{
	const QByteArray file = path.toUtf8();
	if (status == orb::ReadStatus::NotRegular) {
		blog(LOG_WARNING, "[%s] 普通のファイルではないので読みませんでした: %s", tag, file.constData());
	} else if (status == orb::ReadStatus::TooLarge) {
		blog(LOG_WARNING, "[%s] 大きすぎるので読みませんでした: %s", tag, file.constData());
	} else if (status == orb::ReadStatus::Failed) {
		blog(LOG_WARNING, "[%s] 読めませんでした: %s", tag, file.constData());
	}
}

void logUnusableFile(const char *tag, const QString &path, orb::ReadStatus status)
{
	if (status == orb::ReadStatus::Read) {
		blog(LOG_WARNING, "[%s] 中身が正しくないので使いませんでした: %s", tag, path.toUtf8().constData());
		return;
	}
	logRefusedFile(tag, path, status);
}
