/*
 * Shows one framed row per tool and keeps the settings file in step with the rows. Adding goes
 * from the manifest through the module to addRow, which has the tool create its panel; removal and
 * shutdown give that panel back through the same api before the frame is deleted. rows and
 * rowsLayout hold the rows in the same order, so a row's index in one is valid in the other.
 * closing is set once and turns later requests away. User changes end in saveConfig, which first
 * moves an unreadable settings file aside.
 */
#include "DockWidget.h"

#include <orb/ModuleText.h>
#include <orb/ToolPanelEntry.h>

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <obs-module.h>
#include <util/bmem.h>

#include <memory>

namespace dock {

namespace {

// The tools folder of the installed product: the module lies in
// plugins/orbelin/bin/64bit/, the tools in plugins/orbelin/tools/.
QString defaultToolsFolder()
{
	const char *binary = obs_get_module_binary_path(obs_current_module());
	if (!binary || !*binary) {
		return QString();
	}
	// From .../orbelin/bin/64bit the two ".." lead up to .../orbelin, and cleanPath removes them
	// from the result.
	const QString folder =
		QDir::cleanPath(QFileInfo(QString::fromUtf8(binary)).absolutePath() + QStringLiteral("/../../tools"));
	return QFileInfo(folder).isDir() ? folder : QString();
}

// The tool's settings folder below the dock's configuration path, created.
QString makeToolConfigDir(const QString &id)
{
	const QByteArray sub = (QStringLiteral("tools/") + id).toUtf8();
	char *path = obs_module_get_config_path(obs_current_module(), sub.constData());
	const QString folder = QString::fromUtf8(path);
	bfree(path);
	// Empty tells addRow to fail the row without calling the tool.
	if (folder.isEmpty() || !QDir().mkpath(folder)) {
		return QString();
	}
	return folder;
}

} // namespace

int countSourcesOfTypes(const QStringList &typeIds)
{
	struct Count {
		const QStringList *ids;
		int n;
	} count{&typeIds, 0};
	// The lambda captures nothing because OBS takes a plain function pointer; the counter travels
	// through param. Returning true goes on to the next source.
	obs_enum_sources(
		[](void *param, obs_source_t *source) {
			auto *c = static_cast<Count *>(param);
			if (c->ids->contains(QString::fromUtf8(obs_source_get_id(source)))) {
				++c->n;
			}
			return true;
		},
		&count);
	return count.n;
}

// registry is only borrowed and must outlive the dock. movedAside and unreadable are not moved
// from, so the body can still use them.
DockWidget::DockWidget(ToolRegistry *registry, DockConfig config, const QList<ToolEntry> &tools)
    : registry(registry), lastDir(std::move(config.lastDir)), configEntries(std::move(config.entries)),
      configKnown(!config.unreadable)
{
	auto *outer = new QVBoxLayout(this);
	outer->setContentsMargins(0, 0, 0, 0);
	auto *scroll = new QScrollArea(this);
	scroll->setWidgetResizable(true);
	scroll->setFrameShape(QFrame::NoFrame);
	outer->addWidget(scroll);

	auto *content = new QWidget(scroll);
	rowsLayout = new QVBoxLayout(content);
	rowsLayout->addStretch(1);
	auto *add = new QToolButton(content);
	add->setText(orb::moduleText("Dock.Plus"));
	add->setAccessibleName(orb::moduleText("Dock.Add"));
	add->setToolTip(orb::moduleText("Dock.Add"));
	rowsLayout->addWidget(add, 0, Qt::AlignHCenter);
	rowsLayout->addStretch(1);
	scroll->setWidget(content);
	connect(add, &QToolButton::clicked, this, [this] { onAddClicked(); });

	const QList<DockConfigEntry> entries = configEntries;
	// Entries and tools belong together by index; the shorter list sets the end.
	for (qsizetype i = 0; i < tools.size() && i < entries.size(); ++i) {
		addRow(entries[i], tools[i], true);
	}
	// Another manifest of a tool that is in the dock may have failed before it.
	QList<QFrame *> working;
	for (const DockRow &row : rows) {
		if (row.panel) {
			working.append(row.frame);
		}
	}
	// Frames are collected first because each call may remove and move rows, which would upset
	// indexes. Rows with a panel are skipped by the removal, so these frames stay valid.
	for (QFrame *frame : working) {
		replaceFailedRows(findRowByFrame(frame));
	}
	updateStretch();

	// Without a word the user would face an empty dock and not know why.
	if (!config.movedAside.isEmpty()) {
		showConfigNotice(
			orb::moduleText("Dock.ConfigMovedAside").arg(QDir::toNativeSeparators(config.movedAside)));
	} else if (config.unreadable) {
		showConfigNotice(orb::moduleText("Dock.ConfigUnreadable").arg(QDir::toNativeSeparators(configPath())));
	}
}

DockWidget::~DockWidget()
{
	shutdown();
}

void DockWidget::showConfigNotice(const QString &text)
{
	if (!configNotice) {
		configNotice = new QLabel(this);
		configNotice->setTextFormat(Qt::PlainText);
		configNotice->setWordWrap(true);
		static_cast<QVBoxLayout *>(layout())->insertWidget(0, configNotice);
	}
	configNotice->setText(text);
}

void DockWidget::dropConfigNotice()
{
	if (!configNotice) {
		return;
	}
	layout()->removeWidget(configNotice);
	configNotice->hide();
	configNotice->deleteLater();
	configNotice = nullptr;
}

// Returns the error text only when a failed row is not kept; a kept one shows its error in the
// body and returns empty, as success does.
QString DockWidget::addRow(const DockConfigEntry &entry, const ToolEntry &tool, bool keepOnError)
{
	QString error = tool.error;
	// Ours until the rows layout takes it, so a row that is not kept goes at once.
	auto ownedFrame = std::make_unique<QFrame>(this);
	QFrame *frame = ownedFrame.get();
	frame->setFrameShape(QFrame::StyledPanel);
	auto *frameLayout = new QVBoxLayout(frame);
	auto *header = new QHBoxLayout();
	frameLayout->addLayout(header);
	auto *toggle = new QToolButton(frame);
	auto *label = new QLabel(frame);
	label->setTextFormat(Qt::PlainText);
	label->setText(tool.manifest.name);
	auto *remove = new QToolButton(frame);
	remove->setText(orb::moduleText("Dock.Cross"));
	remove->setAccessibleName(orb::moduleText("Dock.Remove"));
	remove->setToolTip(orb::moduleText("Dock.Remove"));
	header->addWidget(toggle, 0);
	header->addWidget(label, 1);
	header->addWidget(remove, 0);
	auto *body = new QWidget(frame);
	auto *bodyLayout = new QVBoxLayout(body);
	bodyLayout->setContentsMargins(0, 0, 0, 0);
	frameLayout->addWidget(body);

	DockRow row;
	row.manifest = entry.manifest;
	row.collapsed = entry.collapsed;
	row.id = tool.manifest.id;
	row.name = tool.manifest.name;
	row.status = tool.status;
	row.api = tool.loaded ? tool.loaded->api : nullptr;
	row.frame = frame;
	row.body = body;
	row.toggle = toggle;

	if (tool.loaded) {
		const QString configDir = makeToolConfigDir(tool.loaded->manifest.id);
		if (configDir.isEmpty()) {
			error = orb::moduleText("Error.ToolConfig");
		} else {
			QString toolDir = tool.loaded->manifest.toolDir;
			if (toolDir.endsWith(QLatin1Char('/'))) {
				toolDir.chop(1);
			}
			// The context holds bare pointers into these arrays, so they must live until
			// create_panel returns.
			const QByteArray toolDirUtf8 = toolDir.toUtf8();
			const QByteArray configDirUtf8 = configDir.toUtf8();
			orb_tool_context context{};
			context.version = ORB_TOOL_CONTEXT_VERSION;
			context.tool_dir = toolDirUtf8.constData();
			context.config_dir = configDirUtf8.constData();
			row.panel = row.api->create_panel(&context, body);
			if (!row.panel) {
				error = orb::moduleText("Error.PanelCreate");
			}
		}
		// A panel without its look shows the reason itself; the row still failed.
		if (!row.panel || row.panel->property(orb::kPanelLookFailed).toBool()) {
			// For a panel whose look failed, error stays empty, so the panel is still shown while
			// the state reports the failure.
			row.status = ToolStatus::LoadFailed;
		}
	}
	// A failed tool still has a path the user may want to check.
	if (row.status != ToolStatus::Ok) {
		label->setToolTip(QDir::toNativeSeparators(entry.manifest));
	}

	if (error.isEmpty()) {
		bodyLayout->addWidget(row.panel);
	} else {
		orb::logToolError(entry.manifest, error);
		if (!keepOnError) {
			// ownedFrame deletes the frame and its children; nothing has entered rows or the rows
			// layout yet.
			return error;
		}
		auto *errorLabel = new QLabel(body);
		errorLabel->setTextFormat(Qt::PlainText);
		errorLabel->setWordWrap(true);
		errorLabel->setText(error);
		bodyLayout->addWidget(errorLabel);
	}

	// The frame identifies the row, since its index shifts when others are removed or moved.
	connect(toggle, &QToolButton::clicked, this, [this, frame] { onToggleClicked(frame); });
	connect(remove, &QToolButton::clicked, this, [this, frame] { onRemoveClicked(frame); });
	setRowCollapsed(row, entry.collapsed);
	rowsLayout->insertWidget(endOfRows(), ownedFrame.release());
	// row is copied, so it must be complete by now. Appending matches the layout place just used.
	rows.append(row);
	updateStretch();
	return QString();
}

OpResult DockWidget::addTool(const QString &manifestPath)
{
	if (closing) {
		return {false, orb::moduleText("Error.Closing")};
	}
	ToolEntry tool = toolEntryFromManifest(manifestPath);
	// A row that failed blocks nothing: only a tool whose panel is in the dock is there already.
	if (findWorkingRowById(tool.manifest.id) >= 0) {
		// Replaces whatever the manifest check reported.
		tool.status = ToolStatus::Rejected;
		tool.error = orb::moduleText("Error.Duplicate");
	}
	if (tool.status != ToolStatus::Ok) {
		orb::logToolError(manifestPath, tool.error);
		return {false, tool.error};
	}
	const LoadResult loaded = loadToolModule(*registry, tool);
	if (!loaded.tool) {
		orb::logToolError(manifestPath, loaded.error);
		return {false, loaded.error};
	}
	tool.loaded = loaded.tool;
	// Stores the absolute manifest path, not the one passed in, and starts expanded.
	const QString error = addRow(DockConfigEntry{tool.manifest.manifestPath, false}, tool, false);
	if (!error.isEmpty()) {
		return {false, error};
	}
	// The new attempt takes the place of the failed rows of its manifest and its id.
	replaceFailedRows(int(rows.size()) - 1);
	// Before the save, because saveConfig may put up a new notice that has to stay.
	dropConfigNotice();
	lastDir = tool.manifest.toolDir;
	saveConfig(true);
	if (loaded.freshlyLoaded && !loaded.tool->sourceIds.isEmpty()) {
		const int count = countSourcesOfTypes(loaded.tool->sourceIds);
		if (count > 0) {
			// One call, so a name holding "%2" stays as it is.
			return {true, orb::moduleText("Dock.Readded").arg(tool.manifest.name, QString::number(count))};
		}
	}
	return {true, QString()};
}

OpResult DockWidget::removeTool(const QString &id)
{
	if (closing) {
		return {false, orb::moduleText("Error.Closing")};
	}
	const int index = findRowById(id);
	if (index < 0) {
		return {false, orb::moduleText("Error.ToolNotFound")};
	}
	removeRowAt(index);
	return {true, QString()};
}

OpResult DockWidget::setCollapsed(const QString &id, bool collapsed)
{
	if (closing) {
		return {false, orb::moduleText("Error.Closing")};
	}
	const int index = findRowById(id);
	if (index < 0) {
		return {false, orb::moduleText("Error.ToolNotFound")};
	}
	// Asking for the present state succeeds without a save.
	if (rows[index].collapsed != collapsed) {
		setRowCollapsed(rows[index], collapsed);
		saveConfig(true);
	}
	return {true, QString()};
}

QJsonArray DockWidget::panelsJson() const
{
	QJsonArray panels;
	for (const DockRow &row : rows) {
		QJsonObject panel;
		panel.insert(QLatin1String("id"), row.id);
		panel.insert(QLatin1String("name"), row.name);
		panel.insert(QLatin1String("state"), stateWord(row.status));
		panel.insert(QLatin1String("collapsed"), row.collapsed);
		panels.append(panel);
	}
	return panels;
}

void DockWidget::shutdown()
{
	if (closing) {
		return;
	}
	// Set before anything else, so a call that comes back in while panels are destroyed returns at
	// once.
	closing = true;
	setEnabled(false);
	for (DockRow &row : rows) {
		destroyPanel(row);
	}
	// Must come before rows.clear(), since the list is built from rows. With false an unreadable
	// file is left alone.
	saveConfig(false);
	// At once, unlike a removed row's frame: from here on the dock holds no row.
	for (DockRow &row : rows) {
		delete row.frame;
	}
	rows.clear();
}

void DockWidget::removeRowAt(int index)
{
	DockRow row = rows.takeAt(index);
	// The tool destroys its own panel before Qt deletes the frame around it.
	destroyPanel(row);
	rowsLayout->removeWidget(row.frame);
	row.frame->hide();
	// Deferred, because the remove button whose click can lead here is a child of this frame.
	row.frame->deleteLater();
	updateStretch();
	saveConfig(true);
}

void DockWidget::destroyPanel(DockRow &row)
{
	QWidget *panel = row.panel;
	// Cleared before the call, so a second one finds nothing to destroy.
	row.panel = nullptr;
	if (panel) {
		row.api->destroy_panel(panel);
	}
}

void DockWidget::setRowCollapsed(DockRow &row, bool collapsed)
{
	row.collapsed = collapsed;
	row.body->setVisible(!collapsed);
	row.toggle->setText(orb::moduleText(collapsed ? "Dock.Closed" : "Dock.Open"));
	const QString hint = orb::moduleText(collapsed ? "Dock.Expand" : "Dock.Collapse");
	row.toggle->setAccessibleName(hint);
	row.toggle->setToolTip(hint);
}

void DockWidget::updateStretch()
{
	// The stretch above the add button: it centres the button while no row is there.
	rowsLayout->setStretch(endOfRows(), rows.isEmpty() ? 1 : 0);
}

int DockWidget::endOfRows() const
{
	// The first stretch, the add button and the last stretch come after the rows, so this is both
	// the insert place for a new row and the index of the first stretch.
	return rowsLayout->count() - kItemsAfterRows;
}

int DockWidget::findRowById(const QString &id) const
{
	if (id.isEmpty()) {
		return -1;
	}
	for (qsizetype i = 0; i < rows.size(); ++i) {
		if (rows[i].id == id) {
			return int(i);
		}
	}
	return -1;
}

int DockWidget::findWorkingRowById(const QString &id) const
{
	if (id.isEmpty()) {
		return -1;
	}
	for (qsizetype i = 0; i < rows.size(); ++i) {
		// The panel decides, not the status: a row whose look failed still counts as present.
		if (rows[i].id == id && rows[i].panel) {
			return int(i);
		}
	}
	return -1;
}

// Removes rows without a panel that share the kept row's id or manifest file, then puts the kept
// row where the first of them was. With rows F1, A, F2, N and N at index 3, F2 and F1 go, place
// ends at 0, and the order becomes N, A. An empty id matches no other row, so then the file path
// alone counts.
void DockWidget::replaceFailedRows(int index)
{
	const auto fileOf = [](const QString &manifest) {
		return QDir::cleanPath(QFileInfo(manifest).absoluteFilePath());
	};
	const QString id = rows[index].id;
	const QString file = fileOf(rows[index].manifest);
	QFrame *frame = rows[index].frame;
	int place = -1;
	// Backwards, so takeAt shifts only rows already visited and place ends at the lowest index
	// removed.
	for (int i = int(rows.size()) - 1; i >= 0; --i) {
		const DockRow &row = rows[i];
		if (row.frame == frame || row.panel ||
		    ((id.isEmpty() || row.id != id) && fileOf(row.manifest) != file)) {
			continue;
		}
		place = i;
		DockRow old = rows.takeAt(i);
		destroyPanel(old);
		rowsLayout->removeWidget(old.frame);
		old.frame->hide();
		old.frame->deleteLater();
	}
	// Removals before it have shifted the kept row. If place is not in front of it, it already
	// stands right.
	index = findRowByFrame(frame);
	if (place < 0 || place >= index) {
		return;
	}
	// Rows before the first one that went are all still there, so it is the place.
	rows.move(index, place);
	rowsLayout->removeWidget(frame);
	rowsLayout->insertWidget(place, frame);
}

int DockWidget::findRowByFrame(const QFrame *frame) const
{
	for (qsizetype i = 0; i < rows.size(); ++i) {
		if (rows[i].frame == frame) {
			return int(i);
		}
	}
	return -1;
}

void DockWidget::saveConfig(bool userChange)
{
	configEntries.clear();
	for (const DockRow &row : rows) {
		configEntries.append(DockConfigEntry{row.manifest, row.collapsed});
	}
	if (userChange && !configKnown) {
		// The file that could not be read is kept, under a new name, before
		// the first save replaces it; while it cannot be moved, nothing is saved.
		QString movedTo;
		if (!setConfigAside(configPath(), movedTo)) {
			blog(LOG_WARNING, "[orbelin] 設定を保存できませんでした: %s",
			     configPath().toUtf8().constData());
			// configKnown stays false, so the next user change tries the move again.
			return;
		}
		configKnown = true;
		if (!movedTo.isEmpty()) {
			showConfigNotice(
				orb::moduleText("Dock.ConfigKeptAside").arg(QDir::toNativeSeparators(movedTo)));
		}
	}
	if (configKnown) {
		writeConfig(lastDir, configEntries);
	}
}

void DockWidget::onAddClicked()
{
	if (closing) {
		return;
	}
	QString start = lastDir;
	if (start.isEmpty()) {
		start = defaultToolsFolder();
	}
	// The dialog runs its own event loop, in which the dock may be shut down or deleted. self is
	// tested first, since reading closing needs a living object.
	QPointer<DockWidget> self(this);
	const QString path =
		QFileDialog::getOpenFileName(this, orb::moduleText("Dock.Add"), start, orb::moduleText("Dock.Filter"));
	if (!self || closing || path.isEmpty()) {
		return;
	}
	const OpResult result = addTool(path);
	// The tool's code ran in between, so both are tested again.
	if (!self || closing) {
		return;
	}
	// A detail on success is the notice about existing sources, not an error.
	if (result.ok && !result.detail.isEmpty()) {
		QMessageBox::information(this, orb::moduleText("Dock.Title"), result.detail, QMessageBox::Ok);
	} else if (!result.ok) {
		QMessageBox::warning(this, orb::moduleText("Dock.Title"), result.detail, QMessageBox::Ok);
	}
}

void DockWidget::onRemoveClicked(QFrame *frame)
{
	const int index = findRowByFrame(frame);
	if (closing || index < 0) {
		return;
	}
	QPointer<DockWidget> self(this);
	QPointer<QFrame> guardFrame(frame);
	const auto answer = QMessageBox::question(this, orb::moduleText("Dock.Title"),
						  orb::moduleText("Dock.ConfirmRemove").arg(rows[index].name),
						  QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
	if (!self || !guardFrame || closing || answer != QMessageBox::Yes) {
		return;
	}
	// Looked up again, because rows may have been added, removed or moved while the question was
	// open.
	const int again = findRowByFrame(frame);
	if (again >= 0) {
		removeRowAt(again);
	}
}

void DockWidget::onToggleClicked(QFrame *frame)
{
	const int index = findRowByFrame(frame);
	if (closing || index < 0) {
		return;
	}
	setRowCollapsed(rows[index], !rows[index].collapsed);
	saveConfig(true);
}

} // namespace dock
