#include "orb/StateFile.h"

#include "orb/WholeFile.h"

#include <QDir>

#include <utility>

namespace orb {

StateFile::StateFile(const QString &folder, std::function<void()> warn)
    : folder(QDir(folder).absolutePath()), file(QDir(this->folder).filePath(QStringLiteral("state.json"))),
      warn(std::move(warn))
{}

bool StateFile::save(const QByteArray &bytes)
{
	// The settings folder may have been deleted while the tool runs.
	QDir().mkpath(folder);
	if (saveWholeFile(file, bytes)) {
		failing = false;
		return true;
	}
	if (!failing && warn) {
		warn();
	}
	failing = true;
	return false;
}

} // namespace orb
