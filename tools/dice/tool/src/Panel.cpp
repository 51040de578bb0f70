/*
 * Shows the dice state and turns clicks into commands for the renderer host. The roll, count and
 * clear handlers act first and then call refresh, which reads the state text anew and lets
 * panelViewFor decide what the widgets show. While the dice move, refresh keeps a 100 ms timer
 * running whose ticks call refresh again until the dice rest. Source signals and front-end events
 * touch no widget themselves: they queue updateAddButton, which runs later on the panel's own
 * thread.
 */
#include "Panel.h"

#include "DiceAccess.h"
#include "DiceIdentity.h"
#include "PanelView.h"

#include "orb/ModuleText.h"
#include "orb/RefusedFileLog.h"
#include "orb/SourceTexture.h"
#include "orb/ToolCommon.h"
#include "orb/ToolPanelEntry.h"
#include "orb/ToolSources.h"

#include <QButtonGroup>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

namespace dice {

namespace {

// Set as the constructor's last step and cleared by the destructor, so front-end events never find
// a half-built panel. A panel whose look failed to load is never stored here.
Panel *g_livePanel = nullptr;

// One list serves both connecting and disconnecting, so the destructor removes exactly what the
// constructor added.
constexpr const char *kSourceSignals[] = {"source_create", "source_remove", "source_destroy"};

QString selfTestFile(const QString &dir, const char *suffix)
{
	return QDir(dir).filePath(QString::fromUtf8(kToolId) + QLatin1String(suffix));
}

// Queued even when called on the panel's own thread, so the update runs after the signal or event
// handler has returned.
void queueAddButtonUpdate(Panel *panel)
{
	// The panel is the context object, so an update for a destroyed panel is dropped.
	QMetaObject::invokeMethod(panel, [panel] { panel->updateAddButton(); }, Qt::QueuedConnection);
}

} // namespace

Panel *livePanel()
{
	return g_livePanel;
}

QString objectNameFor(const char *suffix)
{
	return QString::fromUtf8(kObjectPrefix) + QLatin1String(suffix);
}

Panel::Panel(QWidget *parent) : QWidget(parent), m_selfTestDir(qEnvironmentVariable("ORB_SELFTEST_DIR"))
{
	auto *layout = new QVBoxLayout(this);
	if (const std::uint32_t code = lookLoadFailure()) {
		// Without its look nothing can roll: one line says why, in place of dead buttons.
		auto *failure = new QLabel(orb::moduleText("Dice.LookFailed").arg(code), this);
		failure->setObjectName(objectNameFor("LookFailed"));
		failure->setWordWrap(true);
		layout->addWidget(failure);
		setProperty(orb::kPanelLookFailed, true);
		// On this path the buttons stay null, so nothing may call refresh or updateAddButton: no
		// signal is connected, the timer never starts and the panel does not become the live one.
		// m_signalHandler stays null too, which the destructor checks.
		return;
	}
	layout->addLayout(buildCountRow(), 0);

	auto *actions = new QHBoxLayout();
	m_roll = makeButton("Dice.Roll", "Roll");
	m_next = makeButton("Dice.Next", "Next");
	m_clear = makeButton("Dice.Clear", "Clear");
	actions->addWidget(m_roll, 1);
	actions->addWidget(m_next, 1);
	actions->addWidget(m_clear, 0);
	layout->addLayout(actions, 0);

	m_result = new QLabel(this);
	m_result->setObjectName(objectNameFor("Result"));
	layout->addWidget(m_result, 0);

	m_addToScene = makeButton("Dice.AddToScene", "AddToScene");
	layout->addWidget(m_addToScene, 0);

	connect(m_roll, &QPushButton::clicked, this, [this] { roll(); });
	// Next is simply another roll and takes the same path, forced faces included.
	connect(m_next, &QPushButton::clicked, this, [this] { roll(); });
	connect(m_clear, &QPushButton::clicked, this, [this] { clearClicked(); });
	connect(m_addToScene, &QPushButton::clicked, this, [this] { addClicked(); });
	// setChecked does not emit clicked, so refresh can move the check mark without saving the
	// count again.
	for (int i = 0; i < 3; ++i) {
		connect(m_count[i], &QPushButton::clicked, this, [this, i] { countClicked(i + 1); });
	}
	m_timer.setInterval(100);
	connect(&m_timer, &QTimer::timeout, this, [this] { timerTick(); });

	m_signalHandler = obs_get_signal_handler();
	for (const char *name : kSourceSignals) {
		signal_handler_connect(m_signalHandler, name, onSourceSignal, this);
	}

	// refresh goes first because it sets m_ready, which updateAddButton reads.
	refresh();
	updateAddButton();
	g_livePanel = this;
}

Panel::~Panel()
{
	g_livePanel = nullptr;
	m_timer.stop();
	if (m_signalHandler) {
		for (const char *name : kSourceSignals) {
			// Name, callback and data must equal those of the connect call, or libobs finds no
			// entry to remove.
			signal_handler_disconnect(m_signalHandler, name, onSourceSignal, this);
		}
	}
}

QHBoxLayout *Panel::buildCountRow()
{
	auto *row = new QHBoxLayout();
	row->addWidget(new QLabel(orb::moduleText("Dice.Count"), this), 0);
	m_countGroup = new QButtonGroup(this);
	m_countGroup->setExclusive(true);
	const char *keys[] = {"Dice.Count1", "Dice.Count2", "Dice.Count3"};
	const char *suffixes[] = {"Count1", "Count2", "Count3"};
	for (int i = 0; i < 3; ++i) {
		m_count[i] = makeButton(keys[i], suffixes[i]);
		m_count[i]->setCheckable(true);
		m_countGroup->addButton(m_count[i], i + 1);
		row->addWidget(m_count[i], 1);
	}
	return row;
}

QPushButton *Panel::makeButton(const char *key, const char *suffix)
{
	auto *button = new QPushButton(orb::moduleText(key), this);
	button->setObjectName(objectNameFor(suffix));
	return button;
}

void Panel::roll()
{
	QJsonArray faces;
	if (!m_selfTestDir.isEmpty()) {
		// The old result goes before the roll, so a state file that appears afterwards belongs to
		// this roll.
		QFile::remove(selfTestFile(m_selfTestDir, "-state.json"));
		const QString forcePath = selfTestFile(m_selfTestDir, "-force.json");
		orb::ReadStatus status = orb::ReadStatus::Missing;
		faces = forcedFacesOf(orb::takeRequestFile(forcePath, &status));
		orb::logRefusedFile(kToolId, forcePath, status);
	}
	performDiceAction(QByteArrayLiteral("roll"), faces);
	refresh();
	updateAddButton();
}

void Panel::countClicked(int count)
{
	saveDiceSettings(QJsonObject{{QStringLiteral("count"), count}});
	refresh();
	updateAddButton();
}

void Panel::clearClicked()
{
	performDiceAction(QByteArrayLiteral("clear"), QJsonArray());
	refresh();
	updateAddButton();
}

void Panel::addClicked()
{
	addDiceToScene();
	updateAddButton();
}

void Panel::timerTick()
{
	// The look only moves on when it renders; without a source we drive it.
	if (!m_sourceExists) {
		requestDiceFrame();
	}
	refresh();
}

// Rebuilds the whole display from one state text, and starts or stops the timer to match it.
void Panel::refresh()
{
	const QByteArray text = diceStateJson();
	const PanelView view = panelViewFor(text);
	m_ready = view.ready;

	for (int i = 0; i < 3; ++i) {
		m_count[i]->setEnabled(view.countEnabled);
		// In an exclusive group Qt ignores unchecking the checked button; checking another one
		// releases it. Going from 1 to 3, the false for button 1 does nothing and the true for
		// button 3 clears it.
		m_count[i]->setChecked(view.count == i + 1);
	}
	m_roll->setVisible(view.rollVisible);
	m_roll->setEnabled(view.rollEnabled);
	m_next->setVisible(view.nextClearVisible);
	m_next->setEnabled(view.nextClearEnabled);
	m_clear->setVisible(view.nextClearVisible);
	m_clear->setEnabled(view.nextClearEnabled);
	m_addToScene->setEnabled(m_ready && m_canAdd);

	switch (view.result) {
	case PanelView::Result::Faces: {
		QStringList faces;
		for (int face : view.faces) {
			faces.append(QString::number(face));
		}
		m_result->setText(orb::moduleText("Dice.Result").arg(faces.join(orb::moduleText("Dice.Separator"))));
		break;
	}
	case PanelView::Result::Moving:
		m_result->setText(orb::moduleText("Dice.MovingResult"));
		break;
	case PanelView::Result::Empty:
		m_result->setText(orb::moduleText("Dice.EmptyResult"));
		break;
	}

	// Only the step from moving to rest writes the file, once per movement. m_wasMoving still
	// holds the previous refresh's value here, so it must be updated after this check.
	const bool rested = view.phase == QLatin1String("shown") || view.phase == QLatin1String("idle");
	if (m_wasMoving && rested && !m_selfTestDir.isEmpty()) {
		writeStateFile(text);
	}
	m_wasMoving = view.moving;

	if (view.moving) {
		if (!m_timer.isActive()) {
			m_timer.start();
		}
	} else {
		m_timer.stop();
	}
}

void Panel::writeStateFile(const QByteArray &text)
{
	if (!orb::saveWholeFile(selfTestFile(m_selfTestDir, "-state.json"), text)) {
		blog(LOG_WARNING, "[%s] 試験の結果を保存できませんでした", kToolId);
	}
}

void Panel::updateAddButton()
{
	// Kept in a member because timerTick also reads it: with a source present, the source's video
	// tick requests the frames.
	m_sourceExists = diceSourceExists();
	// The front end returns the scene with a reference added, which the guard gives back; null
	// means there is no scene to add to.
	const orb::SourceReleaseGuard scene = orb::releaseSourceGuard(obs_frontend_get_current_scene());
	m_canAdd = !m_sourceExists && scene != nullptr;
	m_addToScene->setVisible(!m_sourceExists);
	m_addToScene->setEnabled(m_ready && m_canAdd);
}

void onFrontendEvent(enum obs_frontend_event event, void *)
{
	Panel *panel = livePanel();
	if (!panel) {
		return;
	}
	if (event == OBS_FRONTEND_EVENT_SCENE_CHANGED || event == OBS_FRONTEND_EVENT_SCENE_COLLECTION_CHANGED ||
	    event == OBS_FRONTEND_EVENT_FINISHED_LOADING) {
		queueAddButtonUpdate(panel);
	}
}

void onSourceSignal(void *data, calldata_t *cd)
{
	// The source is examined during the signal and its pointer is not passed on, since it may be
	// gone when the queued update runs.
	auto *source = static_cast<obs_source_t *>(calldata_ptr(cd, "source"));
	if (isDiceSource(source)) {
		queueAddButtonUpdate(static_cast<Panel *>(data));
	}
}

bool isDiceSource(obs_source_t *source)
{
	return orb::isSourceOfType(source, kSourceId);
}

bool diceSourceExists()
{
	return orb::sourceOfTypeExists(kSourceId, kSourceId);
}

void addDiceToScene()
{
	// Checked again at the click, because the button may still show the state from before another
	// source was made.
	if (diceSourceExists()) {
		return;
	}
	// No position, scale or alignment: the source sits at the origin at canvas size.
	const orb::SourceReleaseGuard scene = orb::releaseSourceGuard(obs_frontend_get_current_scene());
	const QString base = orb::moduleText(kSourceNameKey);
	orb::addSourceToScene(scene.get(), kSourceId, base, [&base](int n) {
		// The two-argument form fills both places in one pass, so a percent sign followed by a
		// digit in base is not replaced.
		return orb::moduleText("Dice.NumberedSource").arg(base, QString::number(n));
	});
}

Panel *newPanel(QWidget *parent)
{
	return new Panel(parent);
}

} // namespace dice
