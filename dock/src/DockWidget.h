// The dock: one collapsible row per remembered tool, each holding the tool's
// panel or the reason it is not available, and an add button below the rows.
#pragma once

#include "DockConfig.h"
#include "ToolRegistry.h"

#include <QJsonArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class QFrame;
class QLabel;
class QToolButton;
class QVBoxLayout;

namespace dock {

// Outcome of an operation the user or the self-test channel can trigger.
struct OpResult {
	bool ok = false;
	QString detail; // translated; empty on plain success
};

struct DockRow {
	QString manifest;
	bool collapsed = false;
	QString id;
	QString name;
	ToolStatus status = ToolStatus::Ok;
	const orb_tool_api *api = nullptr;
	QFrame *frame = nullptr;
	QWidget *body = nullptr;
	QToolButton *toggle = nullptr;
	QWidget *panel = nullptr; // handed back to the tool exactly once
};

// Number of existing OBS sources whose type id is in the list.
int countSourcesOfTypes(const QStringList &typeIds);

class DockWidget : public QWidget {
public:
	DockWidget(ToolRegistry *registry, DockConfig config, const QList<ToolEntry> &tools);
	~DockWidget() override;

	OpResult addTool(const QString &manifestPath);
	OpResult removeTool(const QString &id);
	OpResult setCollapsed(const QString &id, bool collapsed);
	QJsonArray panelsJson() const;
	void shutdown();

private:
	QString addRow(const DockConfigEntry &entry, const ToolEntry &tool, bool keepOnError);
	void removeRowAt(int index);
	void destroyPanel(DockRow &row);
	void setRowCollapsed(DockRow &row, bool collapsed);
	void updateStretch();
	// The index in rowsLayout just after the last row: the first of the
	// kItemsAfterRows items that follow the rows.
	int endOfRows() const;
	int findRowById(const QString &id) const;
	// The first row of that id that holds the tool's panel; -1 when none.
	int findWorkingRowById(const QString &id) const;
	// One id, one row: the rows without a panel that have the id or the
	// manifest of the working row at index go, and it takes the place of the
	// first of them.
	void replaceFailedRows(int index);
	// Shows text above the rows, in place of an earlier notice.
	void showConfigNotice(const QString &text);
	// Takes the notice away, if one is shown.
	void dropConfigNotice();
	int findRowByFrame(const QFrame *frame) const;
	// userChange: the save follows something the user did in the dock.
	void saveConfig(bool userChange);
	void onAddClicked();
	void onRemoveClicked(QFrame *frame);
	void onToggleClicked(QFrame *frame);

	ToolRegistry *registry;
	QString lastDir;
	QList<DockConfigEntry> configEntries;
	QList<DockRow> rows;
	// The rows, then kItemsAfterRows items: a stretch, the add button and a stretch.
	QVBoxLayout *rowsLayout = nullptr;
	static constexpr int kItemsAfterRows = 3;
	// Says that config.json could not be used and where it went; shown until
	// the user adds a tool.
	QLabel *configNotice = nullptr;
	bool closing = false;
	// False while config.json exists but could not be read: the dock then
	// does not know the user's tool list and leaves the file alone until the
	// user changes the dock, when it is moved aside before the first save.
	bool configKnown = true;
};

} // namespace dock
