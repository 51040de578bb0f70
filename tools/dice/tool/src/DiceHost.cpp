/*
 * Drives one loaded look: feeds it saved state and look-folder options, forwards commands and
 * paints its frames. Once start has configured it, calls into the look run under m_lookLock, while
 * file reading, saving and publishing happen outside that lock. Commands and frames share
 * m_lastLookTime, so the time given to the look never runs backwards.
 */
#include "DiceHost.h"

#include "DiceIdentity.h"

#include "orb/LookFolder.h"
#include "orb/LookFolderWatch.h"
#include "orb/RefusedFileLog.h"
#include "orb/ToolCommon.h"

#include <obs.h>

#include <QJsonDocument>

#include <algorithm>
#include <utility>

namespace dice {

namespace {

// Text that fails to parse, or whose root is not an object, gives an empty object, so callers need
// no error path.
QJsonObject parseObject(const QByteArray &text)
{
	const QJsonDocument doc = QJsonDocument::fromJson(text);
	return doc.isObject() ? doc.object() : QJsonObject();
}

} // namespace

// Keeps only the keys worth storing; passing state such as "phase" is dropped. Absent keys stay
// absent rather than becoming null.
QJsonObject filterDiceStateKeys(const QJsonObject &state)
{
	QJsonObject out;
	for (const char *key : {"v", "count", "skin"}) {
		const auto it = state.constFind(QLatin1String(key));
		if (it != state.constEnd()) {
			out.insert(QLatin1String(key), it.value());
		}
	}
	return out;
}

// Null means the file could not be read; a readable file with broken JSON gives an empty object
// instead, which start still passes to the look.
std::optional<QJsonObject> readSavedDiceState(const QDir &configDir)
{
	const QString statePath = configDir.absoluteFilePath(QStringLiteral("state.json"));
	const orb::BoundedRead stateFile = orb::readBoundedFile(statePath, orb::settingsFileMaxBytes);
	if (!stateFile.ok()) {
		logRefusedFile(kToolId, statePath, stateFile.status);
		return std::nullopt;
	}
	return filterDiceStateKeys(parseObject(stateFile.bytes));
}

DiceHost::DiceHost(orb::LookHostPtr look, const QString &configDir)
    : m_look(std::move(look)), m_configDir(configDir),
      m_stateFile(configDir, [] { blog(LOG_WARNING, "[%s] サイコロの設定を保存できませんでした", kToolId); })
{}

DiceHost::~DiceHost()
{
	// Timer before watcher, so no reload can start from here on.
	m_debounce.reset();
	m_watcher.reset();
	// Must come before the look is released, because the paint callback calls into m_look.
	m_frames.stop();
	m_appliedImages.clear();
	m_appliedOptions.clear();
	// The look destroys its instance before its library goes.
	m_look.reset();
}

void DiceHost::start()
{
	// Nothing else can reach the look yet, so the configure calls take no lock.
	QDir().mkpath(m_configDir.absolutePath());

	const std::optional<QJsonObject> saved = readSavedDiceState(m_configDir);
	if (saved) {
		// Remembered because saveSettings needs the name from the file as well as the look's own
		// state.
		m_requestedSkin = orb::requestedSkin(*saved);
		orb::configureLook(*m_look, *saved);
	}
	orb::configureLook(*m_look, QJsonObject{{QStringLiteral("user_skins_dir"),
						 m_configDir.absoluteFilePath(QStringLiteral("skins"))}});

	// Runs before the frames start, so the first frame already sees the options from a usable look
	// folder.
	reloadLook();

	orb::startLookFolderWatch(m_configDir, m_watcher, m_debounce, [this] { reloadLook(); });

	m_frames.start([this](QImage &image, double t, const orb::FramePublisher::Publish &publish) {
		paintFrame(image, t, publish);
	});
}

void DiceHost::reloadLook()
{
	// File reading stays outside both locks.
	const orb::LookFiles files = orb::loadLookFiles(m_configDir.absolutePath());
	if (files.unusable()) {
		// What was applied stays in force; only a missing look.json clears it.
		orb::logUnusableFile(kToolId, m_configDir.absoluteFilePath(QStringLiteral("look.json")),
				     files.lookJson);
		return;
	}
	// The flag matters on the first run: empty files would equal the still empty applied sets, and
	// the options would never be sent.
	if (m_lookApplied && files.images == m_appliedImages && files.options == m_appliedOptions) {
		return;
	}

	{
		std::lock_guard<std::mutex> lock(m_lookLock);
		// Needs the previous set to compare with, so m_appliedImages is updated only afterwards.
		orb::applyChangedImages(*m_look, m_appliedImages, files.images);
		m_appliedImages = files.images;

		// Every option goes out on every apply; an empty value is the look's default.
		for (const orb::OptionInfo &option : m_look->options) {
			m_look->setOption(option.key, files.options.value(option.key));
		}
		m_appliedOptions = files.options;
		m_lookApplied = true;
	}
	markDirty();
}

void DiceHost::performAction(const QByteArray &name, const QJsonArray &faces)
{
	{
		std::lock_guard<std::mutex> lock(m_lookLock);
		// The faces go in under the same lock as the command, so no frame or other command can
		// come between them.
		if (!faces.isEmpty()) {
			orb::configureLook(*m_look, QJsonObject{{QStringLiteral("next_faces"), faces}});
		}
		// If the last frame was painted at 100.02 and the clock says 100.01, the command still
		// gets 100.02.
		m_lastLookTime = std::max(m_lastLookTime, orb::nowSeconds());
		m_look->api->command(m_look->handle, name.constData(), m_lastLookTime);
	}
	markDirty();
}

void DiceHost::saveSettings(const QJsonObject &patch)
{
	QByteArray state;
	{
		std::lock_guard<std::mutex> lock(m_lookLock);
		orb::configureLook(*m_look, patch);
		// Copied while the lock is held, as the text belongs to the look. The saved file thus
		// reflects the state after the patch, not the patch itself.
		state = QByteArray(m_look->api->state_json(m_look->handle));
	}
	const QJsonObject kept = orb::keepRequestedSkin(filterDiceStateKeys(parseObject(state)), m_requestedSkin);
	const QByteArray text = QJsonDocument(kept).toJson(QJsonDocument::Indented);
	m_stateFile.save(text);
}

QByteArray DiceHost::stateJson()
{
	std::lock_guard<std::mutex> lock(m_lookLock);
	return QByteArray(m_look->api->state_json(m_look->handle));
}

void DiceHost::paintFrame(QImage &image, double t, const orb::FramePublisher::Publish &publish)
{
	bool visible = true;
	std::int32_t result = 0;
	{
		std::lock_guard<std::mutex> lookLock(m_lookLock);
		m_lastLookTime = std::max(m_lastLookTime, t);
		result = m_look->api->render(
			m_look->handle, m_lastLookTime, image.bits(), static_cast<std::uint32_t>(image.width()),
			static_cast<std::uint32_t>(image.height()), static_cast<std::uint32_t>(image.bytesPerLine()));
		// Only a result other than 1 needs the phase: idle publishes (false, false), and any other
		// or missing phase publishes (false, true). A result of 1 publishes (true, true).
		if (result != 1) {
			const QJsonObject state = parseObject(QByteArray(m_look->api->state_json(m_look->handle)));
			visible = state.value(QStringLiteral("phase")).toString() != QLatin1String("idle");
		}
	}
	// Published with the look lock released: this host never holds both.
	publish(result == 1, visible);
}

} // namespace dice
