#include "ReelHost.h"

#include "Panel.h"
#include "ReelIdentity.h"

#include "orb/LookFolder.h"
#include "orb/LookFolderWatch.h"
#include "orb/RefusedFileLog.h"
#include "orb/ToolCommon.h"

#include <obs.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <utility>

namespace reel {

namespace {

QJsonObject parseObject(const QByteArray &text)
{
	const QJsonDocument doc = QJsonDocument::fromJson(text);
	return doc.isObject() ? doc.object() : QJsonObject();
}

// A JSON number that holds a whole value, else 0.
int integralOrZero(const QJsonValue &value)
{
	if (!value.isDouble()) {
		return 0;
	}
	const double d = value.toDouble();
	const int i = value.toInt(0);
	return static_cast<double>(i) == d ? i : 0;
}

} // namespace

QJsonObject filterReelStateKeys(const QJsonObject &state)
{
	QJsonObject out;
	for (const char *key : {"v", "skin", "remove_winner", "removed", "last_result"}) {
		const auto it = state.constFind(QLatin1String(key));
		if (it != state.constEnd()) {
			out.insert(QLatin1String(key), it.value());
		}
	}
	return out;
}

QJsonObject readSavedReelState(const QDir &configDir)
{
	const QString statePath = configDir.absoluteFilePath(QStringLiteral("state.json"));
	const orb::BoundedRead stateFile = orb::readBoundedFile(statePath, orb::settingsFileMaxBytes);
	if (!stateFile.ok()) {
		logRefusedFile(kToolId, statePath, stateFile.status);
		return QJsonObject();
	}
	return filterReelStateKeys(parseObject(stateFile.bytes));
}

QSize designSizeOf(const QJsonObject &state)
{
	const QJsonValue size = state.value(QStringLiteral("size"));
	if (!size.isArray() || size.toArray().size() != 2) {
		return QSize();
	}
	const QJsonArray pair = size.toArray();
	const QSize result(integralOrZero(pair.at(0)), integralOrZero(pair.at(1)));
	return result.isEmpty() ? QSize() : result;
}

std::unique_ptr<ReelHost> makeReelHost(orb::LookHostPtr look, const QString &configPath)
{
	return std::make_unique<ReelHost>(std::move(look), configPath);
}

ReelHost::ReelHost(orb::LookHostPtr look, const QString &configPath)
    : m_look(std::move(look)), m_configDir(configPath),
      m_stateFile(configPath, [] { blog(LOG_WARNING, "[orb-reel] ルーレットの設定を保存できませんでした"); })
{}

ReelHost::~ReelHost()
{
	// Timer before watcher, so no reload can start from here on.
	m_debounce.reset();
	m_watcher.reset();
	m_frames.stop();
	m_persisted = QJsonObject();
	m_appliedImages.clear();
	// The look destroys its instance before its library goes.
	m_look.reset();
}

QJsonObject ReelHost::readLookState() const
{
	return parseObject(QByteArray(m_look->api->state_json(m_look->handle)));
}

void ReelHost::start()
{
	// Neither the worker nor any other thread can reach the look yet, so the
	// look calls here take no lock.
	QDir().mkpath(m_configDir.absolutePath());

	QJsonObject config = readSavedReelState(m_configDir);
	m_requestedSkin = orb::requestedSkin(config);
	config.insert(QStringLiteral("user_skins_dir"), m_configDir.absoluteFilePath(QStringLiteral("skins")));
	// One configuration at start: the remembered keys and the user skins together.
	orb::configureLook(*m_look, config);

	const QJsonObject state = readLookState();
	m_persisted = orb::keepRequestedSkin(filterReelStateKeys(state), m_requestedSkin);
	applySize(state);

	reloadLook();

	orb::startLookFolderWatch(m_configDir, m_watcher, m_debounce, [this] { reloadLook(); });

	m_frames.start([this](QImage &canvas, double t, const orb::FramePublisher::Publish &publish) {
		paintFrame(canvas, t, publish);
	});
}

void ReelHost::applySize(const QJsonObject &state)
{
	QSize size = designSizeOf(state);
	if (size.isEmpty()) {
		// The look answers for the skin of this thread's last configure,
		// which is why this runs on the thread that configures it.
		std::int32_t w = 0;
		std::int32_t h = 0;
		m_look->api->default_size(&w, &h);
		size = QSize(w, h);
	}
	// The frame lock nests inside the caller's look lock.
	m_frames.resize(size);
}

void ReelHost::saveState(const QJsonObject &state)
{
	const QJsonObject filtered = orb::keepRequestedSkin(filterReelStateKeys(state), m_requestedSkin);
	if (filtered == m_persisted) {
		return;
	}
	const QByteArray text = QJsonDocument(filtered).toJson(QJsonDocument::Indented);
	if (!m_stateFile.save(text)) {
		// persisted keeps its value, so the next save of this state tries again.
		return;
	}
	m_persisted = filtered;
}

void ReelHost::performAction(const char *name, int forced)
{
	std::lock_guard<std::mutex> lookLock(m_lookMutex);
	if (forced > 0) {
		const QString phase = readLookState().value(QStringLiteral("phase")).toString();
		if (phase == QLatin1String("entering") || phase == QLatin1String("spinning")) {
			orb::configureLook(*m_look, QJsonObject{{QStringLiteral("next_result"), forced}});
		}
	}
	m_lastLookTime = std::max(m_lastLookTime, orb::nowSeconds());
	m_look->api->command(m_look->handle, name, m_lastLookTime);
	saveState(readLookState());
	// The frame lock nests inside the look lock.
	markDirty();
}

void ReelHost::saveSettings(const QJsonObject &patch)
{
	std::lock_guard<std::mutex> lookLock(m_lookMutex);
	orb::configureLook(*m_look, patch);
	const QJsonObject state = readLookState();
	applySize(state);
	saveState(state);
}

QByteArray ReelHost::stateJson()
{
	std::lock_guard<std::mutex> lookLock(m_lookMutex);
	return QByteArray(m_look->api->state_json(m_look->handle));
}

void ReelHost::reloadLook()
{
	// File reading stays outside both locks; the reel look has no options.
	const orb::LookFiles files = orb::loadLookFiles(m_configDir.absolutePath());
	if (files.unusable()) {
		// What was applied stays in force; only a missing look.json clears it.
		orb::logUnusableFile(kToolId, m_configDir.absoluteFilePath(QStringLiteral("look.json")),
				     files.lookJson);
		return;
	}
	const QMap<QString, QString> &images = files.images;
	if (images == m_appliedImages) {
		return;
	}
	{
		std::lock_guard<std::mutex> lookLock(m_lookMutex);
		orb::applyChangedImages(*m_look, m_appliedImages, images);
		m_appliedImages = images;
		markDirty();
	}
	// The panel reads the state through the look lock, so only now.
	refreshLivePanel();
}

void ReelHost::paintFrame(QImage &canvas, double t, const orb::FramePublisher::Publish &publish)
{
	std::lock_guard<std::mutex> lookLock(m_lookMutex);
	m_lastLookTime = std::max(m_lastLookTime, t);
	const std::int32_t r = m_look->api->render(
		m_look->handle, m_lastLookTime, canvas.bits(), static_cast<std::uint32_t>(canvas.width()),
		static_cast<std::uint32_t>(canvas.height()), static_cast<std::uint32_t>(canvas.bytesPerLine()));
	const QJsonObject state = readLookState();
	const QString phase = state.value(QStringLiteral("phase")).toString();
	// The frame lock nests inside the look lock.
	publish(r == 1, phase != QLatin1String("idle"));
	// A finished stop's last_result reaches state.json this way.
	if (phase == QLatin1String("shown")) {
		saveState(state);
	}
}

} // namespace reel
