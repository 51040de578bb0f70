// Runs the project's scripts the way a user does and reads back folder trees.
#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <ostream>

// Readable failure messages for the paths and texts the tests compare.
inline void PrintTo(const QString &text, std::ostream *os)
{
	*os << '"' << text.toStdString() << '"';
}

namespace orb::test {

struct ScriptOutcome {
	int code = -1; // -1: did not start, crashed or timed out
	QString out;
	QString err;
};

// Runs program with args in the folder cwd, with the test's environment
// changed by env (an empty value removes the variable).
ScriptOutcome runScript(const QString &program, const QStringList &args, const QString &cwd,
			const QList<QPair<QString, QString>> &env = {}, int timeoutMs = 120000);

// A script of the checkout, by its path below the checkout ("scripts/install").
QString checkoutScript(const QString &name);

// Lays the build's orbelin component out under prefix (cmake --install).
bool stageProduct(const QString &prefix);

// Every entry below dir, relative, sorted; folders end in '/'.
QStringList treeOf(const QString &dir);

} // namespace orb::test
