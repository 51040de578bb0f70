/*
 * Turns command lines found in cmd.txt into calls on the window and answers with JSON lines in
 * result.txt. startTestChannel writes the ready line before it starts the timer, so a driver that
 * has seen that line can send commands. A tick runs pollCommandFile, which reads, deletes, runs
 * and reports in that order; deleting first keeps a command from running twice. A granted close
 * travels back as a flag and is carried out only after its result line was written.
 */
#include "TestChannel.h"

#include "SettingsWindow.h"

#include "orb/AppendFile.h"
#include "orb/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTimer>

namespace orb {

namespace {

enum class Argument { None, Required };

struct CommandRule {
	const char *word;
	TestCommandKind kind;
	Argument argument;
};

// In the order the words are compared.
constexpr CommandRule kRules[] = {
	{"open", TestCommandKind::Open, Argument::Required},
	{"browse", TestCommandKind::Browse, Argument::Required},
	{"clear", TestCommandKind::Clear, Argument::Required},
	{"action", TestCommandKind::Action, Argument::Required},
	{"option", TestCommandKind::Option, Argument::Required},
	{"save", TestCommandKind::Save, Argument::None},
	{"close", TestCommandKind::Close, Argument::None},
	{"close-discard", TestCommandKind::CloseDiscard, Argument::None},
	{"shot", TestCommandKind::Shot, Argument::Required},
	{"dump", TestCommandKind::Dump, Argument::None},
};

bool argumentFits(Argument rule, const QString &argument)
{
	switch (rule) {
	case Argument::None:
		return argument.isEmpty();
	case Argument::Required:
		return !argument.isEmpty();
	}
	// Reached only by a value outside the enum. The switch has no default, so compilers can warn
	// when a new enumerator is not handled.
	return false;
}

} // namespace

QString splitFirstWord(QString &text)
{
	const qsizetype blank = text.indexOf(QLatin1Char(' '));
	if (blank < 0) {
		QString word = text;
		text.clear();
		return word;
	}
	const QString word = text.left(blank);
	// Blanks inside the remainder stay, so a path may contain them: "face1 my pictures/a.png"
	// gives "face1" and "my pictures/a.png".
	text = text.mid(blank + 1).trimmed();
	return word;
}

TestCommand parseTestCommand(const QString &line)
{
	TestCommand command;
	command.argument = line;
	command.word = splitFirstWord(command.argument);
	for (const CommandRule &rule : kRules) {
		// A known word with an unfit argument matches no row and stays Bad: "save now" and a bare
		// "open" both end that way, with the word kept for the answer.
		if (command.word == QLatin1String(rule.word) && argumentFits(rule.argument, command.argument)) {
			command.kind = rule.kind;
			break;
		}
	}
	if (command.kind == TestCommandKind::Browse || command.kind == TestCommandKind::Option) {
		command.rest = command.argument;
		command.first = splitFirstWord(command.rest);
	}
	return command;
}

QJsonObject runTestCommand(SettingsWindow &window, const QString &line, bool &closeGranted)
{
	const TestCommand command = parseTestCommand(line);
	QString message;
	QJsonObject result;
	switch (command.kind) {
	case TestCommandKind::Open:
		message = window.openTool(command.argument);
		break;
	case TestCommandKind::Browse:
		// The table only asks that some argument exists, so "browse face" gets this far with an
		// empty rest. An option with an empty rest is passed on as an empty value instead.
		if (command.first.isEmpty() || command.rest.isEmpty()) {
			message = window.localText("BadCommand");
		} else {
			message = window.setSlotImage(command.first, command.rest);
		}
		break;
	case TestCommandKind::Clear:
		message = window.clearSlotImage(command.argument);
		break;
	case TestCommandKind::Action:
		message = window.runAction(command.argument);
		break;
	case TestCommandKind::Option:
		message = window.setOption(command.first, command.rest);
		break;
	case TestCommandKind::Save:
		message = window.saveTool();
		break;
	case TestCommandKind::Close:
		// A refused close sets no message, which is why ok below also looks at closeGranted.
		closeGranted = !window.isDirty();
		if (!closeGranted) {
			result.insert(QStringLiteral("unsaved"), true);
		}
		break;
	case TestCommandKind::CloseDiscard:
		closeGranted = true;
		break;
	case TestCommandKind::Shot:
		message = window.saveShot(command.argument);
		break;
	case TestCommandKind::Dump:
		result = window.stateJson();
		break;
	case TestCommandKind::Bad:
		message = window.localText("BadCommand");
		break;
	}
	// Set after the switch because Dump replaces the whole result object.
	result.insert(QStringLiteral("cmd"), command.word);
	result.insert(QStringLiteral("ok"),
		      message.isEmpty() && (command.kind != TestCommandKind::Close || closeGranted));
	if (!message.isEmpty()) {
		result.insert(QStringLiteral("detail"), message);
	}
	return result;
}

bool appendResultLine(const QString &resultPath, const QJsonObject &object)
{
	// Compact JSON holds no raw line break, so the added newline is the only one and ends the
	// record.
	return appendToRegularFile(resultPath, QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n');
}

void pollCommandFile(SettingsWindow &window, const QString &cmdPath, const QString &resultPath)
{
	const BoundedRead read = readBoundedFile(cmdPath, commandFileMaxBytes);
	// Over the size cap: never read, so never run. The driver still waits for
	// an answer, so the file goes as a command's file goes and the line says
	// it was refused; a file that stays is tried again next tick.
	if (read.status == ReadStatus::TooLarge) {
		if (QFile::remove(cmdPath)) {
			appendResultLine(resultPath,
					 QJsonObject{{QStringLiteral("cmd"), QString()},
						     {QStringLiteral("ok"), false},
						     {QStringLiteral("detail"), window.localText("CommandTooLarge")}});
		}
		return;
	}
	// Any other cmd.txt that is refused (not a regular file) counts as one
	// that cannot be opened: it is looked at again next tick.
	if (!read.ok()) {
		return;
	}
	// A file without a newline counts as one line; the trim also drops a carriage return before
	// the newline.
	const qsizetype end = read.bytes.indexOf('\n');
	const QString line = QString::fromUtf8(end < 0 ? read.bytes : read.bytes.left(end)).trimmed();
	// A command whose file stays is not run; it is tried again next tick.
	if (!QFile::remove(cmdPath)) {
		return;
	}
	bool closeGranted = false;
	const QJsonObject result = runTestCommand(window, line, closeGranted);
	// When the result line cannot be written, a granted close is not carried out and the window
	// stays open.
	if (appendResultLine(resultPath, result) && closeGranted) {
		window.closeWithoutAsking();
	}
}

bool startTestChannel(SettingsWindow &window, const QString &folder)
{
	if (!QDir().mkpath(folder)) {
		return false;
	}
	const QDir dir(folder);
	const QString cmdPath = dir.filePath(QStringLiteral("cmd.txt"));
	const QString resultPath = dir.filePath(QStringLiteral("result.txt"));
	QJsonObject ready;
	ready.insert(QStringLiteral("cmd"), QStringLiteral("ready"));
	ready.insert(QStringLiteral("ok"), true);
	if (!appendResultLine(resultPath, ready)) {
		return false;
	}
	// The window is the timer's parent and the connection's context, so the captured reference is
	// not used after the window is gone.
	auto *timer = new QTimer(&window);
	timer->setInterval(200);
	QObject::connect(timer, &QTimer::timeout, &window,
			 [&window, cmdPath, resultPath] { pollCommandFile(window, cmdPath, resultPath); });
	timer->start();
	return true;
}

} // namespace orb
