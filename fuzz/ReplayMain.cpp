// Runs every file named on the command line, or found in a named folder, once
// through the harness: the fuzz corpora as an ordinary test.
#include "FuzzSupport.h"

#include <QByteArray>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <cstdio>

extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *argc, char ***argv);

int main(int argc, char **argv)
{
	// Listed before the harness starts: it may change the working folder.
	QStringList files;
	for (int i = 1; i < argc; ++i) {
		const QString arg = QString::fromLocal8Bit(argv[i]);
		if (QFileInfo(arg).isDir()) {
			QDirIterator it(arg, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
			while (it.hasNext()) {
				files.append(it.next());
			}
		} else {
			files.append(arg);
		}
	}
	std::sort(files.begin(), files.end());
	for (QString &path : files) {
		path = QFileInfo(path).absoluteFilePath();
	}
	if (LLVMFuzzerInitialize) {
		LLVMFuzzerInitialize(&argc, &argv);
	}
	if (files.isEmpty()) {
		std::fprintf(stderr, "no corpus entries\n");
		return 1;
	}
	for (const QString &path : files) {
		QFile file(path);
		if (!file.open(QIODevice::ReadOnly)) {
			std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
			return 1;
		}
		const QByteArray bytes = file.readAll();
		std::fprintf(stderr, "%s\n", qPrintable(path));
		LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t *>(bytes.constData()),
				       static_cast<std::size_t>(bytes.size()));
	}
	std::fprintf(stderr, "%lld entries\n", static_cast<long long>(files.size()));
	return 0;
}
