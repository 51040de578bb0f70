// The settings program's self-test channel: a driver writes one command line
// into cmd.txt in the self-test folder; the program runs it as the matching
// click would and appends one compact JSON line with the outcome to result.txt.
#pragma once

#include <QJsonObject>
#include <QString>

namespace orb {

class SettingsWindow;

// The commands of the channel; Bad for every line that is none of them.
enum class TestCommandKind { Bad, Open, Browse, Clear, Action, Option, Save, Close, CloseDiscard, Shot, Dump };

struct TestCommand {
	TestCommandKind kind = TestCommandKind::Bad;
	QString word;     // as read, also when it is no command
	QString argument; // the trimmed rest of the line
	QString first;    // browse and option: the first word of the argument
	QString rest;     // browse and option: the trimmed remainder
};

// Word and argument of a line; a word matches only with the argument its
// command allows (required or none).
TestCommand parseTestCommand(const QString &line);

// Returns the text before the first blank and replaces text with the trimmed
// rest, or returns all of text and empties it when there is no blank.
QString splitFirstWord(QString &text);

// Runs one command line on the window; closeGranted is set when the window
// is to close after the result line was written.
QJsonObject runTestCommand(SettingsWindow &window, const QString &line, bool &closeGranted);

// Appends the object as one compact JSON line, only to a regular file (or a
// new one) and never blocking; true only when it was written in full.
bool appendResultLine(const QString &resultPath, const QJsonObject &object);

// One poll of cmd.txt: read its first line, delete it, run it, report it.
void pollCommandFile(SettingsWindow &window, const QString &cmdPath, const QString &resultPath);

// Creates the folder, writes the first result line and starts the 200 ms poll
// timer owned by the window. False when the folder or the line fails.
bool startTestChannel(SettingsWindow &window, const QString &folder);

} // namespace orb
