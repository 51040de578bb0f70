/*
 * Runs the settings window around the editor page: it opens tools, guards unsaved edits, handles
 * closing and reports its state as JSON. openTool prepares a complete EditedTool on the side and
 * puts it into tool_ only when nothing can fail any more, so the tool on show survives a failed
 * attempt. Operations return a message, empty when there is nothing to report, which showWarning
 * displays. In self-test mode no dialog is opened, since nobody would answer it; the messages go
 * back to the caller instead.
 */
#include "SettingsWindow.h"

#include "LookFolderWriter.h"
#include "LookItems.h"
#include "PreviewCanvas.h"
#include "Thumbnail.h"

#include "orb/LookFolder.h"
#include "orb/ToolManifest.h"
#include "orb/WholeFile.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QStatusBar>
#include <QVBoxLayout>

namespace orb {

namespace {

// The look folder's images and options. unreadable tells that look.json is
// there but could not be read or is not valid; the look then opens empty.
LookFiles readSavedLook(const QString &lookDirPath, bool &unreadable)
{
	LookFiles files = loadLookFiles(lookDirPath);
	// A look.json that is simply absent does not count as unreadable, so a tool that was never
	// saved opens empty without the notice.
	unreadable = isUnusableLookJson(QDir(lookDirPath), files.lookJson, files.lookJsonValid);
	return files;
}

} // namespace

// Shows the start page with its open button; an editor page joins the stack once a tool is opened.
// locale may be null, in which case localText falls back to the keys.
SettingsWindow::SettingsWindow(const QString &productDir, QSettings *locale, bool selfTest)
    : QMainWindow(nullptr), locale_(locale), productDir_(productDir), selfTest_(selfTest)
{
	// Any failure, a refused file included, leaves the last folder empty.
	const BoundedRead app = readBoundedFile(settingsAppPath(productDir_), settingsFileMaxBytes);
	if (app.ok()) {
		// Invalid JSON needs no check of its own: it yields an empty object, whose "last_dir" is
		// undefined and so fails isString.
		const QJsonObject object = QJsonDocument::fromJson(app.bytes).object();
		const QJsonValue last = object.value(QStringLiteral("last_dir"));
		if (last.isString()) {
			lastFolder_ = last.toString();
		}
	}

	pages_ = new QStackedWidget(this);
	setCentralWidget(pages_);
	auto *start = new QWidget(pages_);
	auto *layout = new QVBoxLayout(start);
	auto *open = new QPushButton(text("Plus"), start);
	open->setAccessibleName(text("Open"));
	open->setFixedSize(56, 44);
	layout->addWidget(open, 0, Qt::AlignHCenter | Qt::AlignVCenter);
	pages_->addWidget(start);
	connect(open, &QPushButton::clicked, this, [this] { chooseManifest(); });

	setWindowTitle(text("Title"));
	resize(360, 260);

	// Started once and not restarted per tool, so the time handed to looks keeps growing while the
	// window lives.
	lookClock_.start();
	// About 30 frames a second. The timer is not started here; renderPreview does that when a look
	// asks for more.
	animation_.setInterval(33);
	connect(&animation_, &QTimer::timeout, this, [this] { renderPreview(); });

	QStatusBar *status = statusBar();
	status->hide();
	// The bar takes up room only while it has a message: the signal also comes with an empty text
	// when a message times out, which hides the bar again.
	connect(status, &QStatusBar::messageChanged, this,
		[status](const QString &message) { status->setVisible(!message.isEmpty()); });
}

SettingsWindow::~SettingsWindow()
{
	// The ticks end before the tool goes, and the look is unloaded here, ahead of the child
	// widgets, which the base class destroys later.
	animation_.stop();
	tool_.reset();
}

QString SettingsWindow::settingsAppPath(const QString &productDir)
{
	return QDir(productDir).filePath(QStringLiteral("settings-app.json"));
}

// Looks a text up in the locale. A missing key is returned itself, so without an entry for
// "NoTool" the window shows "NoTool" rather than a blank.
QString SettingsWindow::localText(const char *key) const
{
	const QString name = QString::fromLatin1(key);
	if (locale_ && locale_->contains(name)) {
		return locale_->value(name).toString();
	}
	return name;
}

// Takes the result of an operation as it is: an empty string means there is nothing to tell, so
// callers need no check.
void SettingsWindow::showWarning(const QString &message)
{
	if (selfTest_ || message.isEmpty()) {
		return;
	}
	QMessageBox::warning(this, text("Title"), message, QMessageBox::Ok);
}

void SettingsWindow::chooseManifest()
{
	if (selfTest_) {
		return;
	}
	const QString path = QFileDialog::getOpenFileName(this, text("Open"), lastFolder_, text("ToolFilter"));
	if (!path.isEmpty()) {
		showWarning(openTool(path));
	}
}

double SettingsWindow::lookSeconds() const
{
	return static_cast<double>(lookClock_.nsecsElapsed()) / 1e9;
}

// Opens a tool in place of the current one. An early return destroys the half-built tool, its look
// included, and leaves tool_ alone. An empty result means success, or that the user chose to keep
// the current tool.
QString SettingsWindow::openTool(const QString &manifestPath)
{
	ToolManifest manifest = readManifest(manifestPath);
	if (manifest.error != ManifestOk) {
		return text(manifestErrorName(manifest.error));
	}
	if (manifest.lookPath.isEmpty()) {
		return text("LookRequired");
	}

	auto tool = std::make_unique<EditedTool>();
	tool->manifest = std::move(manifest);

	const std::uint32_t code = tool->host.load(tool->manifest.lookPath, tool->manifest.toolDir);
	if (code != LookLoadOk) {
		return text(lookErrorKey(code));
	}
	const LookApi &api = *tool->host.api;

	std::int32_t slotCount = 0;
	const LookItem *slotTable = api.image_slots(&slotCount);
	if (!copyLookItems(slotTable, slotCount, tool->slotItems)) {
		return text("LookItems");
	}
	std::int32_t actionCount = 0;
	const LookItem *actionTable = api.commands(&actionCount);
	if (!copyLookItems(actionTable, actionCount, tool->actionItems)) {
		return text("LookItems");
	}

	std::int32_t width = 0;
	std::int32_t height = 0;
	api.default_size(&width, &height);
	// Checked before the frame is allocated. 8192 x 2048 is exactly 16777216 pixels and passes, at
	// 4 bytes each 64 MiB; 8192 x 2049 is refused.
	if (!designSizeAllowed(width, height)) {
		return text("LookSize");
	}
	tool->frame = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
	if (tool->frame.isNull()) {
		return text("LookSize");
	}

	// Asked only once the new tool is known to load, so nobody decides about edits for a tool that
	// cannot open. It must also precede the reading below: when the same tool is opened again, a
	// save made here changes the very folder that is read next.
	if (!confirmUnsaved()) {
		return selfTest_ ? text("Unsaved") : QString();
	}

	tool->lookDir = QDir(productDir_).filePath(QStringLiteral("tools/") + tool->manifest.id);
	const LookFiles files = readSavedLook(tool->lookDir, tool->lookUnreadable);
	// Goes by the look's slots, not by the file's entries, so a stored picture for a slot the look
	// does not offer is not taken over.
	for (const auto &slot : std::as_const(tool->slotItems)) {
		const QString path = files.images.value(slot.first);
		if (path.isEmpty()) {
			continue;
		}
		tool->currentImages.insert(slot.first, path);
		tool->thumbnails.insert(slot.first, loadThumbnail(path));
		api.set_image(tool->host.handle, slot.first.toUtf8().constData(), path.toUtf8().constData());
	}
	tool->savedImages = tool->currentImages;

	for (const OptionInfo &option : std::as_const(tool->host.options)) {
		QString value = files.options.value(option.key);
		// A stored value the look does not offer falls back to the default: with choices "red" and
		// "blue", a stored "teal" becomes "". savedOptions is copied afterwards, so this does not
		// count as an edit.
		if (!isAllowedChoice(option, value)) {
			value.clear();
		}
		tool->host.setOption(option.key, value);
		tool->currentOptions.insert(option.key, value);
	}
	tool->savedOptions = tool->currentOptions;

	animation_.stop();
	// Has to be read before the move below, which leaves tool null.
	lastFolder_ = tool->manifest.toolDir;
	// The old look goes only now, after the new one has loaded.
	tool_ = std::move(tool);

	// The page comes first because it creates the canvas that renderPreview fills.
	buildEditor();
	renderPreview();
	rememberLastFolder();
	return {};
}

// Failures are ignored, as they cost only the file dialog's starting folder next time. The file is
// rewritten whole with this one key.
void SettingsWindow::rememberLastFolder()
{
	if (!QDir().mkpath(productDir_)) {
		return;
	}
	QJsonObject object;
	object.insert(QStringLiteral("last_dir"), lastFolder_);
	saveWholeFile(settingsAppPath(productDir_), QJsonDocument(object).toJson(QJsonDocument::Indented));
}

// Compares values instead of recording that something was touched, so setting an option back to
// its saved value makes the tool clean again. Pictures are compared by path, not by content.
bool SettingsWindow::isDirty() const
{
	if (!tool_) {
		return false;
	}
	return tool_->currentImages != tool_->savedImages || tool_->currentOptions != tool_->savedOptions;
}

// Returns true when the caller may drop the current edits: there are none, they were saved, or the
// user discarded them. The self-test gets false for unsaved edits.
bool SettingsWindow::confirmUnsaved()
{
	if (!isDirty()) {
		return true;
	}
	if (selfTest_) {
		return false;
	}
	QMessageBox box(QMessageBox::Question, text("Title"), text("Unsaved"), QMessageBox::NoButton, this);
	QPushButton *save = box.addButton(text("SaveYes"), QMessageBox::AcceptRole);
	QPushButton *discard = box.addButton(text("SaveNo"), QMessageBox::DestructiveRole);
	QPushButton *cancel = box.addButton(text("Cancel"), QMessageBox::RejectRole);
	// Enter, Escape and closing the box all cancel, so edits are lost only by an explicit choice.
	box.setDefaultButton(cancel);
	box.setEscapeButton(cancel);
	box.exec();
	if (box.clickedButton() == save) {
		const QString message = saveTool();
		showWarning(message);
		// A failed save counts as a refusal, which keeps the tool open with its edits.
		return message.isEmpty();
	}
	return box.clickedButton() == discard;
}

void SettingsWindow::closeEvent(QCloseEvent *event)
{
	if (!closeForced_ && !confirmUnsaved()) {
		event->ignore();
		return;
	}
	QMainWindow::closeEvent(event);
}

void SettingsWindow::closeWithoutAsking()
{
	// Set before close(), which delivers the close event at once; closeEvent then skips the
	// question and unsaved edits are dropped.
	closeForced_ = true;
	close();
}

// Writes the last rendered frame at the look's design size, without drawing a new one and without
// the canvas's scaling or checkerboard.
QString SettingsWindow::saveShot(const QString &path)
{
	if (!tool_) {
		return text("NoTool");
	}
	return tool_->frame.save(path, "PNG") ? QString() : text("ShotFailed");
}

// Reports the open tool. Without one, the same keys are there with empty values and "unsaved" is
// false; "notice" appears only while look.json counts as unreadable. Options come twice: "options"
// maps ids to current values, while the array "optionItems" keeps the look's order, which a JSON
// object would not.
QJsonObject SettingsWindow::stateJson() const
{
	QJsonObject state;
	QJsonArray slotArray;
	QJsonObject options;
	QJsonArray optionItems;
	if (tool_) {
		for (const auto &slot : tool_->slotItems) {
			QJsonObject entry;
			entry.insert(QStringLiteral("id"), slot.first);
			entry.insert(QStringLiteral("path"), tool_->currentImages.value(slot.first));
			slotArray.append(entry);
		}
		for (const OptionInfo &option : tool_->host.options) {
			options.insert(option.key, tool_->currentOptions.value(option.key));
			QJsonArray choices;
			for (const auto &choice : option.choices) {
				choices.append(choice.first);
			}
			QJsonObject item;
			item.insert(QStringLiteral("id"), option.key);
			item.insert(QStringLiteral("choices"), choices);
			optionItems.append(item);
		}
	}
	state.insert(QStringLiteral("id"), tool_ ? tool_->manifest.id : QString());
	state.insert(QStringLiteral("manifest"), tool_ ? tool_->manifest.manifestPath : QString());
	state.insert(QStringLiteral("slots"), slotArray);
	state.insert(QStringLiteral("unsaved"), isDirty());
	state.insert(QStringLiteral("options"), options);
	state.insert(QStringLiteral("optionItems"), optionItems);
	if (tool_ && tool_->lookUnreadable) {
		state.insert(QStringLiteral("notice"), text("LookUnreadable"));
	}
	return state;
}

} // namespace orb
