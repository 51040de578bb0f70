// The settings program's only window: a start page with an open button, then
// the look editor page of the tool opened by its manifest. Every operation a
// user or the self-test channel can trigger returns a message that is empty on
// success and otherwise the display text of a locale key.
#pragma once

#include "EditedTool.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QMainWindow>
#include <QTimer>

#include <memory>

class QSettings;
class QStackedWidget;

namespace orb {

class PreviewCanvas;

class SettingsWindow : public QMainWindow {
public:
	// locale is borrowed and outlives the window; productDir is absolute.
	SettingsWindow(const QString &productDir, QSettings *locale, bool selfTest);
	~SettingsWindow() override;

	// The locale file's text for key, or the key itself.
	QString localText(const char *key) const;
	void showWarning(const QString &message);

	bool selfTestMode() const { return selfTest_; }
	const QString &productDir() const { return productDir_; }
	const EditedTool *tool() const { return tool_.get(); }

	void chooseManifest();
	QString openTool(const QString &manifestPath);
	bool isDirty() const;
	bool confirmUnsaved();
	void closeWithoutAsking();

	// The editor page and what its widgets do.
	void buildEditor();
	void refreshSlotRow(const QString &slot);
	void browseImage(const QString &slot);
	QString setSlotImage(const QString &slot, const QString &path);
	QString clearSlotImage(const QString &slot);
	QString runAction(const QString &action);
	QString setOption(const QString &option, const QString &value);
	void renderPreview();
	QString saveTool();

	// What the self-test channel reads.
	QString saveShot(const QString &path);
	QJsonObject stateJson() const;

	// The settings-app.json of a product folder.
	static QString settingsAppPath(const QString &productDir);

protected:
	void closeEvent(QCloseEvent *event) override;

private:
	QString text(const char *key) const { return localText(key); }
	double lookSeconds() const;
	void rememberLastFolder();

	QSettings *locale_;
	QString productDir_;
	bool selfTest_;
	bool closeForced_ = false;
	QString lastFolder_;
	QStackedWidget *pages_ = nullptr;
	QWidget *editorPage_ = nullptr;
	PreviewCanvas *canvas_ = nullptr;
	QTimer animation_; // 33 ms while the look asks for frames
	QElapsedTimer lookClock_;
	std::unique_ptr<EditedTool> tool_;
};

} // namespace orb
