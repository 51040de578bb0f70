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

constexpr const char *kSourceSignals[] = {"source_create", "source_remove", "source_destroy"};

// A JSON number that holds a whole value, else 0.
int integralOrZero(const QJsonValue &value)
{
	if (!value.isDouble()) {
		return 0;
	}
	const int i = value.toInt(0);
	return static_cast<double>(i) == value.toDouble() ? i : 0;
}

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

	const QString selfTestDir;
	QTimer pollTimer;
	signal_handler_t *signalHandler = nullptr;
	QPushButton *spinButton = nullptr;
	QPushButton *stopButton = nullptr;
	QPushButton *againButton = nullptr;
	QPushButton *clearButton = nullptr;
	QPushButton *restoreButton = nullptr;
	QPushButton *addToSceneButton = nullptr;
	QCheckBox *removeWinnerBox = nullptr;
	QLabel *resultLabel = nullptr;
	QLabel *remainLabel = nullptr;
	QLabel *noticeLabel = nullptr;
	QString lastPhase;
	bool ready = false;
	bool sceneAvailable = false;
};

// The newest panel; UI thread only.
Panel *livePanel = nullptr;

void queueAddButtonUpdate(Panel *panel)
{
	// The panel is the context object, so an update for a destroyed panel is dropped.
	QMetaObject::invokeMethod(panel, [panel] { panel->updateAddButton(); }, Qt::QueuedConnection);
}

Panel::Panel(QWidget *parent) : QWidget(parent), selfTestDir(qEnvironmentVariable("ORB_SELFTEST_DIR"))
{
	if (const std::uint32_t code = lookLoadFailure()) {
		// Without its look nothing can spin: one line says why, in place of dead buttons.
		auto *layout = new QVBoxLayout(this);
		auto *failure = new QLabel(moduleText("Reel.LookFailed").arg(code), this);
		failure->setObjectName(QStringLiteral("orbReelLookFailed"));
		failure->setWordWrap(true);
		layout->addWidget(failure);
		setProperty(orb::kPanelLookFailed, true);
		return;
	}
	spinButton = makeButton("Reel.Spin", "orbReelSpin");
	stopButton = makeButton("Reel.Stop", "orbReelStop");
	againButton = makeButton("Reel.Again", "orbReelAgain");
	clearButton = makeButton("Reel.Clear", "orbReelClear");
	restoreButton = makeButton("Reel.Restore", "orbReelRestore");
	addToSceneButton = makeButton("Reel.AddToScene", "orbReelAddToScene");
	removeWinnerBox = new QCheckBox(moduleText("Reel.RemoveWinner"), this);
	removeWinnerBox->setObjectName(QStringLiteral("orbReelRemoveWinner"));
	resultLabel = new QLabel(this);
	resultLabel->setObjectName(QStringLiteral("orbReelResult"));
	remainLabel = new QLabel(this);
	remainLabel->setObjectName(QStringLiteral("orbReelRemain"));
	noticeLabel = new QLabel(moduleText("Reel.Notice"), this);
	noticeLabel->setObjectName(QStringLiteral("orbReelNotice"));
	noticeLabel->setWordWrap(true);

	auto *layout = new QVBoxLayout(this);
	auto *actions = new QHBoxLayout();
	actions->addWidget(spinButton, 1);
	actions->addWidget(stopButton, 1);
	actions->addWidget(againButton, 1);
	actions->addWidget(clearButton, 0);
	layout->addLayout(actions);
	layout->addWidget(resultLabel);
	auto *removal = new QHBoxLayout();
	removal->addWidget(removeWinnerBox, 1);
	removal->addWidget(restoreButton, 0);
	layout->addLayout(removal);
	layout->addWidget(remainLabel);
	layout->addWidget(noticeLabel);
	layout->addWidget(addToSceneButton);

	connect(spinButton, &QPushButton::clicked, this, [this] { spin(); });
	connect(againButton, &QPushButton::clicked, this, [this] { spin(); });
	connect(stopButton, &QPushButton::clicked, this, [this] {
		const int forced = readForcedResult();
		performReelAction("stop", forced);
		refresh();
	});
	connect(clearButton, &QPushButton::clicked, this, [this] {
		performReelAction("clear", 0);
		refresh();
	});
	connect(removeWinnerBox, &QCheckBox::clicked, this, [this](bool checked) {
		saveReelSettings(QJsonObject{{QStringLiteral("remove_winner"), checked}});
		refresh();
	});
	connect(restoreButton, &QPushButton::clicked, this, [this] {
		saveReelSettings(QJsonObject{{QStringLiteral("restore_all"), true}});
		refresh();
	});
	connect(addToSceneButton, &QPushButton::clicked, this, [this] {
		addReelToScene();
		updateAddButton();
	});

	pollTimer.setInterval(100);
	connect(&pollTimer, &QTimer::timeout, this, [this] { refresh(); });

	signalHandler = obs_get_signal_handler();
	for (const char *name : kSourceSignals) {
		signal_handler_connect(signalHandler, name, onSourceSignal, this);
	}

	livePanel = this;
	refresh();
	updateAddButton();
}

Panel::~Panel()
{
	if (livePanel == this) {
		livePanel = nullptr;
	}
	pollTimer.stop();
	if (signalHandler) {
		for (const char *name : kSourceSignals) {
			signal_handler_disconnect(signalHandler, name, onSourceSignal, this);
		}
	}
}

QPushButton *Panel::makeButton(const char *key, const char *objectName)
{
	auto *button = new QPushButton(moduleText(key), this);
	button->setObjectName(QLatin1String(objectName));
	return button;
}

void Panel::refresh()
{
	const QByteArray text = reelStateJson();
	const QJsonDocument doc = QJsonDocument::fromJson(text);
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
	ready = !text.isEmpty() && !stopping && !leaving;

	spinButton->setVisible(idle);
	spinButton->setEnabled(ready && idle && items > 0);
	stopButton->setVisible(moving);
	stopButton->setEnabled(ready && moving && items > 0);
	againButton->setVisible(shown);
	againButton->setEnabled(ready && shown && items > 0);
	clearButton->setVisible(moving || shown);
	clearButton->setEnabled(ready && (moving || shown));
	removeWinnerBox->setEnabled(ready);
	// setChecked emits no clicked, so the look is not patched back.
	removeWinnerBox->setChecked(state.value(QStringLiteral("remove_winner")).toBool(false));
	const QJsonValue removed = state.value(QStringLiteral("removed"));
	restoreButton->setEnabled(ready && removed.isArray() && !removed.toArray().isEmpty());
	addToSceneButton->setEnabled(ready && sceneAvailable);
	remainLabel->setText(moduleText("Reel.Remain").arg(QString::number(items), QString::number(total)));
	noticeLabel->setVisible(!text.isEmpty() && items == 0);

	if (moving || stopping) {
		resultLabel->setText(moduleText("Reel.MovingResult"));
	} else {
		const int n =
			integralOrZero(state.value(shown ? QStringLiteral("result") : QStringLiteral("last_result")));
		resultLabel->setText(n >= 1 ? moduleText("Reel.Result").arg(QString::number(n))
					    : moduleText("Reel.EmptyResult"));
	}

	// Written when the reel comes to rest, never by a panel's first refresh.
	if ((shown || idle) && !lastPhase.isEmpty() && lastPhase != phase && !text.isEmpty()) {
		writeSelfTestState(state);
	}
	lastPhase = phase;

	if (busy) {
		if (!pollTimer.isActive()) {
			pollTimer.start();
		}
	} else {
		pollTimer.stop();
	}
}

void Panel::updateAddButton()
{
	const bool exists = reelSourceExists();
	const orb::SourceReleaseGuard scene = orb::releaseSourceGuard(obs_frontend_get_current_scene());
	sceneAvailable = !exists && scene && obs_scene_from_source(scene.get());
	addToSceneButton->setVisible(!exists);
	addToSceneButton->setEnabled(ready && sceneAvailable);
}

void Panel::spin()
{
	// A test driver must never read the result of an earlier spin.
	if (!selfTestDir.isEmpty()) {
		QFile::remove(QDir(selfTestDir).filePath(QStringLiteral("reel-state.json")));
	}
	performReelAction("spin", 0);
	refresh();
}

int Panel::readForcedResult()
{
	if (selfTestDir.isEmpty()) {
		return 0;
	}
	const QString forcePath = QDir(selfTestDir).filePath(QStringLiteral("reel-force.json"));
	orb::ReadStatus status = orb::ReadStatus::Missing;
	const QJsonObject request = orb::takeRequestFile(forcePath, &status);
	logRefusedFile(kToolId, forcePath, status);
	return forcedResultOf(request);
}

void Panel::writeSelfTestState(QJsonObject state)
{
	if (selfTestDir.isEmpty()) {
		return;
	}
	state.insert(QStringLiteral("again_ready"), !againButton->isHidden() && againButton->isEnabled());
	const QByteArray text = QJsonDocument(state).toJson(QJsonDocument::Compact);
	if (!orb::saveWholeFile(QDir(selfTestDir).filePath(QStringLiteral("reel-state.json")), text)) {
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
	if (reelSourceExists()) {
		return;
	}
	const orb::SourceReleaseGuard sceneSource = orb::releaseSourceGuard(obs_frontend_get_current_scene());
	const QString base = moduleText("Reel.Source");
	orb::addSourceToScene(
		sceneSource.get(), kSourceId, base,
		[&base](int n) { return moduleText("Reel.NumberedSource").arg(base, QString::number(n)); },
		[](obs_sceneitem_t *item) {
			// Centred on the canvas's middle, 70 % of its height down.
			obs_video_info video = {};
			if (!obs_get_video_info(&video)) {
				return;
			}
			obs_sceneitem_set_alignment(item, OBS_ALIGN_CENTER);
			vec2 pos;
			vec2_set(&pos, static_cast<float>(video.base_width) * 0.5f,
				 static_cast<float>(video.base_height) * 0.7f);
			obs_sceneitem_set_pos(item, &pos);
		});
}

} // namespace reel
