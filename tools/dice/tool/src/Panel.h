// The dice panel in the dock's tool row: count, roll, next, clear, add to
// scene and the result text. It keeps no dice state; every refresh reads the
// look state through the renderer host.
#pragma once

#include <obs-frontend-api.h>
#include <obs.h>

#include <QString>
#include <QTimer>
#include <QWidget>

class QButtonGroup;
class QHBoxLayout;
class QLabel;
class QPushButton;

namespace dice {

class Panel : public QWidget {
public:
	explicit Panel(QWidget *parent);
	~Panel() override;

	void roll();
	void refresh();
	void updateAddButton();

private:
	QHBoxLayout *buildCountRow();
	QPushButton *makeButton(const char *key, const char *suffix);
	void countClicked(int count);
	void clearClicked();
	void addClicked();
	void timerTick();
	void writeStateFile(const QByteArray &text);

	const QString m_selfTestDir;
	QPushButton *m_count[3] = {};
	QButtonGroup *m_countGroup = nullptr;
	QPushButton *m_roll = nullptr;
	QPushButton *m_next = nullptr;
	QPushButton *m_clear = nullptr;
	QPushButton *m_addToScene = nullptr;
	QLabel *m_result = nullptr;
	QTimer m_timer;
	bool m_sourceExists = false;
	bool m_canAdd = false;
	bool m_ready = false;
	bool m_wasMoving = false;
	signal_handler_t *m_signalHandler = nullptr;
};

// The panel that exists now, or null.
Panel *livePanel();

// Front-end events that can change whether a source can be added.
void onFrontendEvent(enum obs_frontend_event event, void *data);
// "source_create", "source_remove" and "source_destroy"; any thread.
void onSourceSignal(void *data, calldata_t *cd);

bool isDiceSource(obs_source_t *source);
// A dice source of this build exists that can draw (orb::sourceCanDraw).
bool diceSourceExists();
void addDiceToScene();
// The panel's object name for a widget suffix: the build's prefix + suffix.
QString objectNameFor(const char *suffix);

Panel *newPanel(QWidget *parent);

} // namespace dice
