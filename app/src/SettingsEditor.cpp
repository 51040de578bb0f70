// The look editor page of the settings window and the operations behind its
// widgets: slot pictures, actions, options, the preview and saving.
#include "SettingsWindow.h"

#include "LookFolderWriter.h"
#include "LookItems.h"
#include "PreviewCanvas.h"
#include "Thumbnail.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QStatusBar>
#include <QVBoxLayout>

namespace orb {

namespace {

// Selects the entry whose item data equals value. An empty value picks index 0, where buildEditor
// puts the look's default; a value that no entry holds leaves the selection as it was. It compares
// the data and not the visible label, since the data carries the choice id.
void selectValue(QComboBox *combo, const QString &value)
{
	if (value.isEmpty()) {
		combo->setCurrentIndex(0);
		return;
	}
	for (int i = 0; i < combo->count(); ++i) {
		if (combo->itemData(i).toString() == value) {
			combo->setCurrentIndex(i);
			return;
		}
	}
}

} // namespace

// Builds a fresh page for the tool in tool_, which must be set, and makes it the current one. The
// widgets are made from the tool's slot, action and option lists, and the pointers that later
// updates need are kept in slotRows, optionCombos, lookNotice and canvas_.
void SettingsWindow::buildEditor()
{
	if (editorPage_) {
		pages_->removeWidget(editorPage_);
		// Deletion is deferred because the old page's own open button can be what led here: its
		// click handler is still running while openTool builds the new page, and deleting the
		// sender under it would crash. removeWidget alone would not delete the page.
		editorPage_->deleteLater();
	}
	EditedTool &tool = *tool_;
	// Both maps hold bare pointers into a page, so they must be emptied before the new page fills
	// them.
	tool.slotRows.clear();
	tool.optionCombos.clear();

	editorPage_ = new QWidget(pages_);
	auto *columns = new QHBoxLayout(editorPage_);
	auto *left = new QVBoxLayout;
	auto *right = new QVBoxLayout;
	columns->addLayout(left, 3);
	columns->addLayout(right, 2);

	auto *open = new QPushButton(text("Plus"), editorPage_);
	open->setAccessibleName(text("Open"));
	left->addWidget(open, 0, Qt::AlignLeft);
	connect(open, &QPushButton::clicked, this, [this] { chooseManifest(); });

	canvas_ = new PreviewCanvas(editorPage_);
	canvas_->setMinimumSize(180, 120);
	left->addWidget(canvas_, 1);

	auto *actionRow = new QHBoxLayout;
	actionRow->addStretch();
	for (const auto &action : std::as_const(tool.actionItems)) {
		auto *button = new QPushButton(text("Try").arg(action.second), editorPage_);
		button->setObjectName(QStringLiteral("orbAction_") + action.first);
		// The id is copied for the handler, as action is a loop reference that is gone when the
		// button is clicked.
		const QString id = action.first;
		connect(button, &QPushButton::clicked, this, [this, id] { showWarning(runAction(id)); });
		actionRow->addWidget(button);
	}
	actionRow->addStretch();
	left->addLayout(actionRow);

	auto *scroll = new QScrollArea(editorPage_);
	scroll->setWidgetResizable(true);
	auto *content = new QWidget(scroll);
	auto *contentLayout = new QVBoxLayout(content);
	for (const auto &slot : std::as_const(tool.slotItems)) {
		const QString id = slot.first;
		auto *title = new QLabel(content);
		// Labels supplied by the look are shown literally; left to itself, QLabel would render a
		// text that resembles HTML as rich text.
		title->setTextFormat(Qt::PlainText);
		title->setText(slot.second);
		contentLayout->addWidget(title);

		auto *row = new QHBoxLayout;
		SlotRow widgets;
		widgets.thumbnail = new QLabel(content);
		widgets.thumbnail->setFixedSize(64, 64);
		widgets.thumbnail->setFrameShape(QFrame::StyledPanel);
		widgets.thumbnail->setAlignment(Qt::AlignCenter);
		widgets.file = new QLabel(content);
		widgets.file->setTextFormat(Qt::PlainText);
		widgets.file->setWordWrap(true);
		// Ignoring the width hint lets a long file name wrap or be cut instead of pushing the
		// buttons out of the row.
		widgets.file->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
		auto *browse = new QPushButton(text("Browse"), content);
		browse->setObjectName(QStringLiteral("orbBrowse_") + id);
		widgets.remove = new QPushButton(text("Remove"), content);
		row->addWidget(widgets.thumbnail);
		row->addWidget(widgets.file, 1);
		row->addWidget(browse);
		row->addWidget(widgets.remove);
		contentLayout->addLayout(row);

		// The row must be in the map before refreshSlotRow runs, which looks it up by id and
		// returns without effect when it is absent.
		tool.slotRows.insert(id, widgets);
		refreshSlotRow(id);
		connect(browse, &QPushButton::clicked, this, [this, id] { browseImage(id); });
		connect(widgets.remove, &QPushButton::clicked, this, [this, id] { showWarning(clearSlotImage(id)); });
	}

	if (!tool.host.options.isEmpty()) {
		auto *group = new QGroupBox(text("Options"), content);
		auto *form = new QFormLayout(group);
		for (const OptionInfo &option : std::as_const(tool.host.options)) {
			auto *label = new QLabel(group);
			label->setTextFormat(Qt::PlainText);
			label->setText(option.label);
			auto *combo = new QComboBox(group);
			combo->setObjectName(QStringLiteral("orbOption_") + option.key);
			label->setBuddy(combo);
			// Must stay the first entry: selectValue maps the empty value to index 0, and the
			// empty data set here is what setOption receives when the user goes back to the
			// default.
			combo->addItem(text("SkinDefault"), QString());
			for (const auto &choice : option.choices) {
				combo->addItem(choice.second, choice.first);
			}
			selectValue(combo, tool.currentOptions.value(option.key));
			form->addRow(label, combo);
			tool.optionCombos.insert(option.key, combo);
			// Connected only now, so building the page never sets an option.
			const QString key = option.key;
			connect(combo, &QComboBox::currentIndexChanged, this, [this, combo, key](int index) {
				showWarning(setOption(key, combo->itemData(index).toString()));
			});
		}
		contentLayout->addWidget(group);
	}
	contentLayout->addStretch();
	scroll->setWidget(content);
	right->addWidget(scroll, 1);

	// Reset first, since saveTool uses a non-null pointer as the sign that a notice is on the
	// page.
	tool.lookNotice = nullptr;
	if (tool.lookUnreadable) {
		// Stays until a save has kept the unreadable file aside.
		tool.lookNotice = new QLabel(editorPage_);
		tool.lookNotice->setTextFormat(Qt::PlainText);
		tool.lookNotice->setWordWrap(true);
		tool.lookNotice->setText(text("LookUnreadable"));
		right->addWidget(tool.lookNotice);
	}
	auto *save = new QPushButton(text("Save"), editorPage_);
	save->setObjectName(QStringLiteral("orbSave"));
	right->addWidget(save, 0, Qt::AlignRight);
	connect(save, &QPushButton::clicked, this, [this] { showWarning(saveTool()); });

	pages_->addWidget(editorPage_);
	pages_->setCurrentWidget(editorPage_);
	setWindowTitle(text("ToolTitle").arg(tool.manifest.name));
	resize(1100, 700);
}

// Brings one row in line with currentImages and thumbnails, so callers change those maps first.
// The two are looked at separately: a slot with a path but no thumbnail still shows its file name
// and can be cleared. For "/home/a/logo.png" the label reads "logo.png" and the tooltip gives the
// whole path.
void SettingsWindow::refreshSlotRow(const QString &slot)
{
	if (!tool_ || !tool_->slotRows.contains(slot)) {
		return;
	}
	const SlotRow row = tool_->slotRows.value(slot);
	const QString path = tool_->currentImages.value(slot);
	const QImage thumbnail = tool_->thumbnails.value(slot);
	if (thumbnail.isNull()) {
		row.thumbnail->clear();
	} else {
		row.thumbnail->setPixmap(QPixmap::fromImage(thumbnail));
	}
	row.file->setText(path.isEmpty() ? text("NoImage") : QFileInfo(path).fileName());
	row.file->setToolTip(path);
	row.remove->setEnabled(!path.isEmpty());
}

void SettingsWindow::browseImage(const QString &slot)
{
	// A file dialog would wait for a user, so the self-test never opens one.
	if (selfTest_ || !tool_) {
		return;
	}
	const QString current = tool_->currentImages.value(slot);
	const QString start = current.isEmpty() ? QString() : QFileInfo(current).absolutePath();
	const QString path = QFileDialog::getOpenFileName(this, text("BrowseTitle"), start, text("ImageFilter"));
	// An empty path means the dialog was cancelled; the slot then keeps its picture.
	if (!path.isEmpty()) {
		showWarning(setSlotImage(slot, path));
	}
}

// Puts a picture into a slot for editing and returns an empty string, or the message to show. The
// checks and the decoding come before the first change, so a refused picture leaves the slot, the
// look and the preview as they were. Nothing is written to disk until saveTool.
QString SettingsWindow::setSlotImage(const QString &slot, const QString &path)
{
	if (!tool_) {
		return text("NoTool");
	}
	if (!tool_->slotRows.contains(slot)) {
		return text("SlotMissing");
	}
	// Made absolute so that the stored path does not depend on the working directory and compares
	// equal to the same path in savedImages.
	const QString absolute = QFileInfo(path).absoluteFilePath();
	const RasterPicture thumbnail = readThumbnail(absolute);
	if (thumbnail.image.isNull()) {
		return text(pictureFaultKey(thumbnail.fault));
	}
	tool_->currentImages.insert(slot, absolute);
	tool_->thumbnails.insert(slot, thumbnail.image);
	tool_->host.api->set_image(tool_->host.handle, slot.toUtf8().constData(), absolute.toUtf8().constData());
	refreshSlotRow(slot);
	renderPreview();
	return {};
}

// Empties a slot. The map entry is removed rather than set to "", because currentImages holds only
// slots with a picture and isDirty compares whole maps: an empty entry would differ from a missing
// one.
QString SettingsWindow::clearSlotImage(const QString &slot)
{
	if (!tool_) {
		return text("NoTool");
	}
	if (!tool_->slotRows.contains(slot)) {
		return text("SlotMissing");
	}
	tool_->currentImages.remove(slot);
	tool_->thumbnails.remove(slot);
	tool_->host.api->set_image(tool_->host.handle, slot.toUtf8().constData(), "");
	refreshSlotRow(slot);
	renderPreview();
	return {};
}

// Passes a command to the look and redraws. Only ids from the look's own command table get
// through. No edited image or option changes here, so an action never makes the tool count as
// unsaved.
QString SettingsWindow::runAction(const QString &action)
{
	if (!tool_) {
		return text("NoTool");
	}
	bool known = false;
	for (const auto &item : std::as_const(tool_->actionItems)) {
		known = known || item.first == action;
	}
	if (!known) {
		return text("ActionMissing");
	}
	tool_->host.api->command(tool_->host.handle, action.toUtf8().constData(), lookSeconds());
	renderPreview();
	return {};
}

// Sets an option from the combo's handler or from a direct call. The look is asked first, and
// currentOptions takes the value only once the look has accepted it, so a refused value is never
// saved.
QString SettingsWindow::setOption(const QString &option, const QString &value)
{
	if (!tool_) {
		return text("NoTool");
	}
	QComboBox *combo = tool_->optionCombos.value(option);
	if (!combo) {
		return text("OptionMissing");
	}
	if (!tool_->host.setOption(option, value)) {
		return text("OptionValue");
	}
	tool_->currentOptions.insert(option, value);
	{
		// Moving the combo must not set the option a second time.
		const QSignalBlocker blocker(combo);
		selectValue(combo, value);
		renderPreview();
	}
	return {};
}

// Draws one frame at the current clock time and decides whether the animation goes on. Edits call
// it directly and the timer calls it on each tick, so a look that reports 1 keeps itself running,
// and any other result stops the timer until a later render reports 1 again.
void SettingsWindow::renderPreview()
{
	if (!tool_) {
		return;
	}
	QImage &frame = tool_->frame;
	// Wipes the previous frame, so pixels the look leaves untouched come out transparent instead
	// of stale.
	frame.fill(Qt::transparent);
	// The look gets the raw pixel buffer with its row length in bytes, which is 4 per pixel here:
	// a frame 300 wide has rows of 1200 bytes.
	const std::int32_t more = tool_->host.api->render(
		tool_->host.handle, lookSeconds(), frame.bits(), static_cast<std::uint32_t>(frame.width()),
		static_cast<std::uint32_t>(frame.height()), static_cast<std::uint32_t>(frame.bytesPerLine()));
	if (canvas_) {
		// The canvas gets its own pixels, so the next render does not alter the picture on show.
		canvas_->setFrame(frame.copy());
	}
	if (more == 1) {
		if (!animation_.isActive()) {
			animation_.start();
		}
	} else {
		animation_.stop();
	}
}

// Checks the pictures, writes the look folder, then makes the stored copies the edited state.
// Until the write has succeeded nothing in the tool changes, so after a failure the edits still
// count as unsaved and can be saved again.
QString SettingsWindow::saveTool()
{
	if (!tool_) {
		return text("NoTool");
	}
	// A picture may have changed since it was chosen: each is checked again
	// as the looks will read it, so no copy is stored that they refuse.
	for (const auto &slot : std::as_const(tool_->slotItems)) {
		const QString path = tool_->currentImages.value(slot.first);
		if (path.isEmpty()) {
			continue;
		}
		const RasterPicture picture = readThumbnail(path);
		if (picture.image.isNull()) {
			return text("SaveImage").arg(slot.second, text(pictureFaultKey(picture.fault)));
		}
	}
	const SaveResult result = saveLookFolder(*tool_);
	if (result.kind != SaveOk) {
		return text(saveErrorKey(result.kind));
	}
	EditedTool &tool = *tool_;
	tool.lookUnreadable = false;
	if (tool.lookNotice) {
		tool.lookNotice->hide();
	}
	// The paths now name the copies: for slot "cam", "/home/a/logo.png" becomes a file "cam-<12
	// hex digits>.png" in images/. Setting both maps alike makes isDirty false.
	tool.currentImages = result.storedImages;
	tool.savedImages = result.storedImages;
	tool.savedOptions = tool.currentOptions;
	for (const auto &slot : std::as_const(tool.slotItems)) {
		const QString path = tool.currentImages.value(slot.first);
		// Each slot is handed over again because its path has changed, and the copy it used before
		// may just have been removed by the save. A slot without a picture gets "", as in
		// clearSlotImage.
		tool.host.api->set_image(tool.host.handle, slot.first.toUtf8().constData(), path.toUtf8().constData());
		if (path.isEmpty()) {
			tool.thumbnails.remove(slot.first);
		} else {
			tool.thumbnails.insert(slot.first, loadThumbnail(path));
		}
		refreshSlotRow(slot.first);
	}
	renderPreview();
	QString status = result.cleanupFailed ? text("SavedCleanup") : text("Saved");
	if (!result.movedAside.isEmpty()) {
		// May replace the cleanup message without losing it: a save that moves the old look.json
		// aside removes no pictures, so cleanupFailed is false then.
		status = text("SavedAside").arg(QFileInfo(result.movedAside).fileName());
	}
	statusBar()->showMessage(status, 3000);
	return {};
}

} // namespace orb
