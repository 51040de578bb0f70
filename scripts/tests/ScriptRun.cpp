/*
 * Starts child processes for tests and turns what they leave behind into values a test can
 * compare. runScript is the common path: it blocks until the child ends or the timeout passes,
 * then returns the exit code and both output streams in one ScriptOutcome. stageProduct goes
 * through it to run CMake, while treeOf lists a folder without starting a process.
 */
#include "ScriptRun.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>

namespace orb::test {

ScriptOutcome runScript(const QString &program, const QStringList &args, const QString &cwd,
			const QList<QPair<QString, QString>> &env, int timeoutMs)
{
	QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
	for (const auto &[name, value] : env) {
		if (value.isEmpty()) {
			environment.remove(name);
		} else {
			environment.insert(name, value);
		}
	}
	QProcess process;
	process.setProcessEnvironment(environment);
	process.setWorkingDirectory(cwd);
	// A script that asks for input reads end of file at once instead of waiting until the timeout.
	process.setStandardInputFile(QProcess::nullDevice());
	process.start(program, args);
	ScriptOutcome outcome;
	if (!process.waitForFinished(timeoutMs)) {
		process.kill();
		process.waitForFinished(10000);
		outcome.err = QStringLiteral("did not finish in time");
		return outcome;
	}
	outcome.out = QString::fromUtf8(process.readAllStandardOutput());
	outcome.err = QString::fromUtf8(process.readAllStandardError());
	if (process.exitStatus() == QProcess::NormalExit) {
		outcome.code = process.exitCode();
	}
	return outcome;
}

QString checkoutScript(const QString &name)
{
	return QStringLiteral(ORB_SOURCE_DIR) + QLatin1Char('/') + name;
}

bool stageProduct(const QString &prefix)
{
	const ScriptOutcome staged =
		runScript(QStringLiteral(ORB_CMAKE_COMMAND),
			  {"--install", ORB_BINARY_DIR, "--component", "orbelin", "--prefix", prefix},
			  prefix.section('/', 0, -2));
	return staged.code == 0;
}

QStringList treeOf(const QString &dir)
{
	QStringList entries;
	const QDir root(dir);
	QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
			QDirIterator::Subdirectories);
	while (it.hasNext()) {
		it.next();
		const QFileInfo info = it.fileInfo();
		QString entry = root.relativeFilePath(info.filePath());
		// isDir follows links, so a link to a folder is told apart here and gets no slash; the
		// iterator does not descend into it either.
		if (info.isDir() && !info.isSymLink()) {
			entry += QLatin1Char('/');
		}
		entries.append(entry);
	}
	entries.sort();
	return entries;
}

} // namespace orb::test
