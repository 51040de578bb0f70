/*
 * Polls a folder for a one-line command, runs it against the dock and answers with a JSON line
 * that also carries the state of the panels. A tick that finds a readable cmd.txt splits its first
 * line into command and argument, hands them to the dock's own operations, deletes the file and
 * only then writes the answer. Deleting comes before answering so that a file is not run again at
 * the next tick; when it fails, polling stops without an answer. The timer is a child of the dock
 * and goes with it.
 */
#include "SelfTest.h"

#include <orb/AppendFile.h>
#include <orb/ModuleText.h>
#include <orb/RefusedFileLog.h>
#include <orb/WholeFile.h>

#include <QAbstractButton>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <QPointer>
#include <QTimer>

#include <obs-module.h>

namespace dock {

namespace {

// A cmd.txt over the size cap is never read, so its command never runs; but
// the driver waits for an answer, and the file would be refused at every
// tick. It goes, as a command's file goes, and its line says it was refused.
void refuseOversizedCommand(QTimer *timer, DockWidget *dock, const QDir &folder, const QString &path)
{
	orb::logRefusedFile("orbelin", path, orb::ReadStatus::TooLarge);
	if (!QFile::remove(path)) {
		timer->stop();
		blog(LOG_WARNING, "[orbelin] 試験の命令を消せなかったので停止しました");
		return;
	}
	// The command name is left empty because nothing of the file was taken as a command.
	writeSelfTestResult(dock, folder, QString(), OpResult{false, orb::moduleText("Test.CommandTooLarge")});
}

} // namespace

QTimer *startSelfTest(DockWidget *dock)
{
	const QString path = qEnvironmentVariable("ORB_SELFTEST_DIR");
	if (path.isEmpty()) {
		return nullptr;
	}
	const QDir folder(path);
	if (!folder.exists()) {
		blog(LOG_WARNING, "[orbelin] 試験用のフォルダーが見つかりません");
		return nullptr;
	}
	auto *timer = new QTimer(dock);
	// refusalLogged lives inside the lambda, so its value carries over from one tick to the next
	// for as long as the connection exists.
	QObject::connect(timer, &QTimer::timeout, dock, [timer, dock, folder, refusalLogged = false]() mutable {
		selfTestTick(timer, dock, folder, &refusalLogged);
	});
	// Written before the timer starts, so this run's "ready" line precedes the answer to any
	// command.
	writeSelfTestResult(dock, folder, QStringLiteral("ready"), OpResult{true, QString()});
	timer->start(200);
	return timer;
}

void selfTestTick(QTimer *timer, DockWidget *dock, const QDir &folder, bool *refusalLogged)
{
	const QString path = folder.filePath(QStringLiteral("cmd.txt"));
	const orb::BoundedRead read = orb::readBoundedFile(path, orb::commandFileMaxBytes);
	if (read.status == orb::ReadStatus::TooLarge) {
		refuseOversizedCommand(timer, dock, folder, path);
		return;
	}
	if (read.refused() || read.status == orb::ReadStatus::Failed) {
		// The file stays and is refused (or fails) again at every tick: one
		// warning for it.
		if (!refusalLogged || !*refusalLogged) {
			orb::logRefusedFile("orbelin", path, read.status);
		}
		if (refusalLogged) {
			*refusalLogged = true;
		}
		return;
	}
	if (refusalLogged) {
		*refusalLogged = false;
	}
	if (!read.ok()) {
		return;
	}
	// Only the first line counts; whatever follows it is deleted unread with the file. A CRLF
	// ending leaves a '\r' behind, which the loop below takes off.
	const qsizetype end = read.bytes.indexOf('\n');
	QByteArray line = end < 0 ? read.bytes : read.bytes.left(end);
	while (line.endsWith('\n') || line.endsWith('\r')) {
		line.chop(1);
	}
	const QString text = QString::fromUtf8(line);
	// The split is at the first space only, so a path with spaces stays whole: "add /my
	// tools/a.orbtool" gives "add" and "/my tools/a.orbtool".
	const qsizetype space = text.indexOf(QLatin1Char(' '));
	const QString command = space < 0 ? text : text.left(space);
	const QString argument = space < 0 ? QString() : text.mid(space + 1);

	QPointer<DockWidget> guardDock(dock);
	QPointer<QTimer> guardTimer(timer);
	const OpResult result = runSelfTestCommand(dock, command, argument);
	// The command may have destroyed the dock or the timer, or stopped the timer, so this is
	// checked before either is used again. In those cases cmd.txt stays and no answer is written.
	if (!guardDock || !guardTimer || !timer->isActive()) {
		return;
	}
	if (!QFile::remove(path)) {
		timer->stop();
		blog(LOG_WARNING, "[orbelin] 試験の命令を消せなかったので停止しました");
		return;
	}
	writeSelfTestResult(dock, folder, command, result);
}

namespace {

bool parseCollapse(const QString &argument, QString &id, bool &collapsed)
{
	// "clock 1" gives id "clock" and collapsed true. No space (-1) and a leading space (0, an
	// empty id) both fail, and so does an id with a space in it, since the value would then be
	// more than one digit.
	const qsizetype space = argument.indexOf(QLatin1Char(' '));
	if (space < 1) {
		return false;
	}
	const QString value = argument.mid(space + 1);
	if (value != QLatin1String("0") && value != QLatin1String("1")) {
		return false;
	}
	id = argument.left(space);
	collapsed = value == QLatin1String("1");
	return true;
}

OpResult clickButton(DockWidget *dock, const QString &objectName)
{
	auto *button = dock->findChild<QAbstractButton *>(objectName);
	if (!button || !button->isEnabled()) {
		return {false, orb::moduleText("Test.ButtonMissing")};
	}
	// click() runs the connected handlers before it returns. The result says that the button was
	// pressed, not that its action succeeded.
	button->click();
	return {true, QString()};
}

OpResult saveShot(DockWidget *dock, const QString &path)
{
	// A dock that is not on screen gets a fixed size first, so the picture does not depend on a
	// layout that was never shown.
	if (!dock->isVisible()) {
		dock->resize(360, 520);
	}
	const QPixmap pixmap = dock->grab();
	if (pixmap.save(path, "PNG")) {
		return {true, QString()};
	}
	return {false, QStringLiteral("shot failed")};
}

} // namespace

OpResult runSelfTestCommand(DockWidget *dock, const QString &command, const QString &argument)
{
	if (command == QLatin1String("add") && !argument.isEmpty()) {
		return dock->addTool(argument);
	}
	if (command == QLatin1String("remove") && !argument.isEmpty()) {
		return dock->removeTool(argument);
	}
	QString id;
	bool collapsed = false;
	if (command == QLatin1String("collapse") && parseCollapse(argument, id, collapsed)) {
		return dock->setCollapsed(id, collapsed);
	}
	if (command == QLatin1String("click") && !argument.isEmpty()) {
		return clickButton(dock, argument);
	}
	// Nothing to do here: the answer line carries the panels anyway.
	if (command == QLatin1String("dump") && argument.isEmpty()) {
		return {true, QString()};
	}
	if (command == QLatin1String("shot") && !argument.isEmpty()) {
		return saveShot(dock, argument);
	}
	return {false, orb::moduleText("Test.BadCommand")};
}

void writeSelfTestResult(DockWidget *dock, const QDir &folder, const QString &command, const OpResult &result)
{
	QJsonObject object;
	object.insert(QLatin1String("cmd"), command);
	object.insert(QLatin1String("ok"), result.ok);
	// Read after the command has run, so the line shows the panels as the command left them.
	object.insert(QLatin1String("panels"), dock->panelsJson());
	if (command != QLatin1String("ready")) {
		object.insert(QLatin1String("detail"), result.detail);
	}
	// Compact JSON holds no raw line breaks, so the driver can read result.txt one line per
	// answer.
	const QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
	if (!orb::appendToRegularFile(folder.filePath(QStringLiteral("result.txt")), line)) {
		blog(LOG_WARNING, "[orbelin] 試験の返事を書けませんでした");
	}
}

} // namespace dock
