/*
 * Shows the reel's state in buttons and labels and turns clicks into commands or settings patches
 * for the look. The reel buttons and the checkbox act first and then call refresh, which reads the
 * state text anew and sets the widgets from it; while the reel is busy, a timer repeats that.
 * Adding a source follows a second path: OBS signals and front-end events queue updateAddButton.
 * The two paths meet in m_ready and m_sceneAvailable, which together enable the add button. With
 * ORB_SELFTEST_DIR set, files in that folder supply a stop's winner and receive the resting state.
 */
#include "Panel.h"

#include "ForcedResult.h"
#include "ReelAccess.h"
#include "ReelIdentity.h"

#include "orb/ModuleText.h"
#include "orb/RefusedFileLog.h"
#include "orb/SourceTexture.h"
#include "orb/ToolCommon.h"
#include "orb/ToolPanelEntry.h"
#include "orb/ToolSources.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

namespace reel {

namespace {

// The constructor and destructor both walk this list, so each connect has its matching disconnect.
constexpr const char *kSourceSignals[] = {"source_create", "source_remove", "source_destroy"};

// A JSON number that holds a whole value, else 0.
int integralOrZero(const QJsonValue &value)
{
	if (!value.isDouble()) {
		return 0;
	}
	// 4.0 gives 4; 2.5 and the out-of-range 1e10 both give 0.
	const int i = value.toInt(0);
	return static_cast<double>(i) == value.toDouble() ? i : 0;
}

// Lives on the UI thread; source signals from other threads reach it only through
// queueAddButtonUpdate.
class Panel : public QWidget {
public:
	explicit Panel(QWidget *parent);
	~Panel() override;

	void refresh();
	void updateAddButton();

private:
	QPushButton *makeButton(const char *key, const char *objectName);
	void spin();
	int readForcedResult();
	void writeSelfTestState(QJsonObject state);

	// Read once at construction; when empty, no self-test file is read, written or removed.
	const QString m_selfTestDir;
	QTimer m_pollTimer;
	// Stays null when the look failed to load, which tells the destructor that nothing was
	// connected.
	signal_handler_t *m_signalHandler = nullptr;
	QPushButton *m_spinButton = nullptr;
	QPushButton *m_stopButton = nullptr;
	QPushButton *m_againButton = nullptr;
	QPushButton *m_clearButton = nullptr;
	QPushButton *m_restoreButton = nullptr;
	QPushButton *m_addToSceneButton = nullptr;
	QCheckBox *m_removeWinnerBox = nullptr;
	QLabel *m_resultLabel = nullptr;
	QLabel *m_remainLabel = nullptr;
	QLabel *m_noticeLabel = nullptr;
	// Empty before the first refresh, which is how refresh knows it has no earlier phase to
	// compare with.
	QString m_lastPhase;
	// Set by refresh: false without state text and while the reel is stopping or leaving.
	bool m_ready = false;
	// Set by updateAddButton and reused by refresh, so polling does not query scenes and sources
	// each time.
	bool m_sceneAvailable = false;
};

// The newest panel; UI thread only.
Panel *livePanel = nullptr;

void queueAddButtonUpdate(Panel *panel)
{
	// The panel is the context object, so an update for a destroyed panel is dropped.
	QMetaObject::invokeMethod(panel, [panel] { panel->updateAddButton(); }, Qt::QueuedConnection);
}

Panel::Panel(QWidget *parent) : QWidget(parent), m_selfTestDir(qEnvironmentVariable("ORB_SELFTEST_DIR"))
{
	if (const std::uint32_t code = lookLoadFailure()) {
		// Without its look nothing can spin: one line says why, in place of dead buttons.
		auto *layout = new QVBoxLayout(this);
		auto *failure = new QLabel(orb::moduleText("Reel.LookFailed").arg(code), this);
		failure->setObjectName(QStringLiteral("orbReelLookFailed"));
		failure->setWordWrap(true);
		layout->addWidget(failure);
		setProperty(orb::kPanelLookFailed, true);
		// The other widget pointers are still null here. Leaving before livePanel is set and the
		// signals are connected keeps refresh and updateAddButton from ever running on this panel.
		return;
	}
	m_spinButton = makeButton("Reel.Spin", "orbReelSpin");
	m_stopButton = makeButton("Reel.Stop", "orbReelStop");
	m_againButton = makeButton("Reel.Again", "orbReelAgain");
	m_clearButton = makeButton("Reel.Clear", "orbReelClear");
	m_restoreButton = makeButton("Reel.Restore", "orbReelRestore");
	m_addToSceneButton = makeButton("Reel.AddToScene", "orbReelAddToScene");
	m_removeWinnerBox = new QCheckBox(orb::moduleText("Reel.RemoveWinner"), this);
	m_removeWinnerBox->setObjectName(QStringLiteral("orbReelRemoveWinner"));
	m_resultLabel = new QLabel(this);
	m_resultLabel->setObjectName(QStringLiteral("orbReelResult"));
	m_remainLabel = new QLabel(this);
	m_remainLabel->setObjectName(QStringLiteral("orbReelRemain"));
	m_noticeLabel = new QLabel(orb::moduleText("Reel.Notice"), this);
	m_noticeLabel->setObjectName(QStringLiteral("orbReelNotice"));
	m_noticeLabel->setWordWrap(true);

	auto *layout = new QVBoxLayout(this);
	auto *actions = new QHBoxLayout();
	// At most one of these three is visible at a time, so it takes the row's spare width beside
	// Clear.
	actions->addWidget(m_spinButton, 1);
	actions->addWidget(m_stopButton, 1);
	actions->addWidget(m_againButton, 1);
	actions->addWidget(m_clearButton, 0);
	layout->addLayout(actions);
	layout->addWidget(m_resultLabel);
	auto *removal = new QHBoxLayout();
	removal->addWidget(m_removeWinnerBox, 1);
	removal->addWidget(m_restoreButton, 0);
	layout->addLayout(removal);
	layout->addWidget(m_remainLabel);
	layout->addWidget(m_noticeLabel);
	layout->addWidget(m_addToSceneButton);

	connect(m_spinButton, &QPushButton::clicked, this, [this] { spin(); });
	connect(m_againButton, &QPushButton::clicked, this, [this] { spin(); });
	connect(m_stopButton, &QPushButton::clicked, this, [this] {
		// With {"result": 7} in the force file, the host sets next_result to 7 before it runs the
		// stop, provided the reel is still entering or spinning; 0 skips that step.
		const int forced = readForcedResult();
		performReelAction("stop", forced);
		refresh();
	});
	connect(m_clearButton, &QPushButton::clicked, this, [this] {
		performReelAction("clear", 0);
		refresh();
	});
	connect(m_removeWinnerBox, &QCheckBox::clicked, this, [this](bool checked) {
		saveReelSettings(QJsonObject{{QStringLiteral("remove_winner"), checked}});
		// The box is set again from the look's state, so it shows what the look holds rather than
		// what was clicked.
		refresh();
	});
	connect(m_restoreButton, &QPushButton::clicked, this, [this] {
		saveReelSettings(QJsonObject{{QStringLiteral("restore_all"), true}});
		refresh();
	});
	connect(m_addToSceneButton, &QPushButton::clicked, this, [this] {
		addReelToScene();
		// Hides the button at once instead of waiting for the update that the source signal
		// queues.
		updateAddButton();
	});

	m_pollTimer.setInterval(100);
	connect(&m_pollTimer, &QTimer::timeout, this, [this] { refresh(); });

	m_signalHandler = obs_get_signal_handler();
	for (const char *name : kSourceSignals) {
		signal_handler_connect(m_signalHandler, name, onSourceSignal, this);
	}

	livePanel = this;
	// refresh goes first because updateAddButton reads the m_ready it sets; until the second call
	// m_sceneAvailable is false and the add button stays disabled.
	refresh();
	updateAddButton();
}

Panel::~Panel()
{
	// A newer panel may have taken over already, and its pointer must survive this one.
	if (livePanel == this) {
		livePanel = nullptr;
	}
	m_pollTimer.stop();
	if (m_signalHandler) {
		for (const char *name : kSourceSignals) {
			// Name, callback and data must match the connect; a connection left behind would hand
			// onSourceSignal a destroyed panel.
			signal_handler_disconnect(m_signalHandler, name, onSourceSignal, this);
		}
	}
}

QPushButton *Panel::makeButton(const char *key, const char *objectName)
{
	auto *button = new QPushButton(orb::moduleText(key), this);
	button->setObjectName(QLatin1String(objectName));
	return button;
}

void Panel::refresh()
{
	const QByteArray text = reelStateJson();
	const QJsonDocument doc = QJsonDocument::fromJson(text);
	// Empty or malformed text becomes an empty object: the phase falls back to idle and the counts
	// to 0, so Spin is visible but disabled.
	const QJsonObject state = doc.isObject() ? doc.object() : QJsonObject();

	const QJsonValue phaseValue = state.value(QStringLiteral("phase"));
	const QString phase = phaseValue.isString() ? phaseValue.toString() : QStringLiteral("idle");
	const bool idle = phase == QLatin1String("idle");
	const bool moving = phase == QLatin1String("entering") || phase == QLatin1String("spinning");
	const bool stopping = phase == QLatin1String("stopping");
	const bool shown = phase == QLatin1String("shown");
	const bool leaving = phase == QLatin1String("leaving");
	const bool busy = moving || stopping || leaving;

	const QJsonValue itemsValue = state.value(QStringLiteral("items"));
	const qsizetype items = itemsValue.isArray() ? itemsValue.toArray().size() : 0;
	const int total = integralOrZero(state.value(QStringLiteral("total")));
	// Entering and spinning still count as ready, so Stop, Clear and the removal choice work then.
	// While stopping or leaving, all four action buttons are hidden.
	m_ready = !text.isEmpty() && !stopping && !leaving;

	m_spinButton->setVisible(idle);
	m_spinButton->setEnabled(m_ready && idle && items > 0);
	m_stopButton->setVisible(moving);
	m_stopButton->setEnabled(m_ready && moving && items > 0);
	m_againButton->setVisible(shown);
	m_againButton->setEnabled(m_ready && shown && items > 0);
	m_clearButton->setVisible(moving || shown);
	m_clearButton->setEnabled(m_ready && (moving || shown));
	m_removeWinnerBox->setEnabled(m_ready);
	// setChecked emits no clicked, so the look is not patched back.
	m_removeWinnerBox->setChecked(state.value(QStringLiteral("remove_winner")).toBool(false));
	const QJsonValue removed = state.value(QStringLiteral("removed"));
	m_restoreButton->setEnabled(m_ready && removed.isArray() && !removed.toArray().isEmpty());
	m_addToSceneButton->setEnabled(m_ready && m_sceneAvailable);
	m_remainLabel->setText(orb::moduleText("Reel.Remain").arg(QString::number(items), QString::number(total)));
	m_noticeLabel->setVisible(!text.isEmpty() && items == 0);

	if (moving || stopping) {
		m_resultLabel->setText(orb::moduleText("Reel.MovingResult"));
	} else {
		// Only the shown phase has a current result; idle and leaving show the previous one. A
		// missing number reads as 0 and selects the empty text.
		const int n =
			integralOrZero(state.value(shown ? QStringLiteral("result") : QStringLiteral("last_result")));
		m_resultLabel->setText(n >= 1 ? orb::moduleText("Reel.Result").arg(QString::number(n))
					      : orb::moduleText("Reel.EmptyResult"));
	}

	// Written when the reel comes to rest, never by a panel's first refresh.
	if ((shown || idle) && !m_lastPhase.isEmpty() && m_lastPhase != phase && !text.isEmpty()) {
		// Going from stopping to shown writes once, and later refreshes in shown find the phase
		// unchanged. This follows the button updates because again_ready is read from the Again
		// button.
		writeSelfTestState(state);
	}
	m_lastPhase = phase;

	if (busy) {
		// Starting an active QTimer restarts its interval, so refreshes from clicks would
		// otherwise push the next poll back.
		if (!m_pollTimer.isActive()) {
			m_pollTimer.start();
		}
	} else {
		m_pollTimer.stop();
	}
}

void Panel::updateAddButton()
{
	const bool exists = reelSourceExists();
	// The front end returns a counted reference, which the guard releases on return.
	const orb::SourceReleaseGuard scene = orb::releaseSourceGuard(obs_frontend_get_current_scene());
	m_sceneAvailable = !exists && scene && obs_scene_from_source(scene.get());
	m_addToSceneButton->setVisible(!exists);
	m_addToSceneButton->setEnabled(m_ready && m_sceneAvailable);
}

void Panel::spin()
{
	// A test driver must never read the result of an earlier spin.
	if (!m_selfTestDir.isEmpty()) {
		QFile::remove(QDir(m_selfTestDir).filePath(QStringLiteral("reel-state.json")));
	}
	performReelAction("spin", 0);
	refresh();
}

int Panel::readForcedResult()
{
	// Without a self-test folder each stop goes out unforced.
	if (m_selfTestDir.isEmpty()) {
		return 0;
	}
	const QString forcePath = QDir(m_selfTestDir).filePath(QStringLiteral("reel-force.json"));
	orb::ReadStatus status = orb::ReadStatus::Missing;
	const QJsonObject request = orb::takeRequestFile(forcePath, &status);
	orb::logRefusedFile(kToolId, forcePath, status);
	return forcedResultOf(request);
}

void Panel::writeSelfTestState(QJsonObject state)
{
	if (m_selfTestDir.isEmpty()) {
		return;
	}
	// isHidden reports the button's own state, whereas isVisible would also be false whenever the
	// panel itself is not on screen.
	state.insert(QStringLiteral("again_ready"), !m_againButton->isHidden() && m_againButton->isEnabled());
	const QByteArray text = QJsonDocument(state).toJson(QJsonDocument::Compact);
	if (!orb::saveWholeFile(QDir(m_selfTestDir).filePath(QStringLiteral("reel-state.json")), text)) {
		blog(LOG_WARNING, "[orb-reel] 試験の結果を保存できませんでした");
	}
}

} // namespace

QWidget *newPanel(QWidget *parent)
{
	return new Panel(parent);
}

void refreshLivePanel()
{
	if (livePanel) {
		livePanel->refresh();
	}
}

void onFrontendEvent(enum obs_frontend_event event, void *)
{
	if (!livePanel) {
		return;
	}
	if (event == OBS_FRONTEND_EVENT_SCENE_CHANGED || event == OBS_FRONTEND_EVENT_SCENE_COLLECTION_CHANGED ||
	    event == OBS_FRONTEND_EVENT_FINISHED_LOADING) {
		queueAddButtonUpdate(livePanel);
	}
}

void onSourceSignal(void *panel, calldata_t *data)
{
	// Works on the panel passed as data, since livePanel may be read only on the UI thread and
	// this can run on any thread.
	if (isReelSource(static_cast<obs_source_t *>(calldata_ptr(data, "source")))) {
		queueAddButtonUpdate(static_cast<Panel *>(panel));
	}
}

bool isReelSource(obs_source_t *source)
{
	return orb::isSourceOfType(source, kSourceId);
}

bool reelSourceExists()
{
	return orb::sourceOfTypeExists(kSourceId, kSourceId);
}

void addReelToScene()
{
	// Checked again because the button's update is only queued, so a source may have appeared
	// since it was last set.
	if (reelSourceExists()) {
		return;
	}
	const orb::SourceReleaseGuard sceneSource = orb::releaseSourceGuard(obs_frontend_get_current_scene());
	const QString base = orb::moduleText("Reel.Source");
	orb::addSourceToScene(
		sceneSource.get(), kSourceId, base,
		[&base](int n) { return orb::moduleText("Reel.NumberedSource").arg(base, QString::number(n)); },
		[](obs_sceneitem_t *item) {
			// Centred on the canvas's middle, 70 % of its height down.
			obs_video_info video = {};
			if (!obs_get_video_info(&video)) {
				// Without video info the item keeps the position and alignment it already has.
				return;
			}
			// Makes the position refer to the item's middle: on a 1920 by 1080 canvas that is
			// (960, 756).
			obs_sceneitem_set_alignment(item, OBS_ALIGN_CENTER);
			vec2 pos;
			vec2_set(&pos, static_cast<float>(video.base_width) * 0.5f,
				 static_cast<float>(video.base_height) * 0.7f);
			obs_sceneitem_set_pos(item, &pos);
		});
}

} // namespace reel
