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

QJsonObject parseObject(const QByteArray &text)
{
	const QJsonDocument doc = QJsonDocument::fromJson(text);
	return doc.isObject() ? doc.object() : QJsonObject();
}

} // namespace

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
	{
		std::lock_guard<std::mutex> lock(m_frameLock);
		m_stop = true;
	}
	m_wake.notify_all();
	if (m_thread.joinable()) {
		m_thread.join();
	}
	m_frame = QImage();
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
		m_requestedSkin = orb::requestedSkin(*saved);
		orb::configureLook(*m_look, *saved);
	}
	orb::configureLook(*m_look, QJsonObject{{QStringLiteral("user_skins_dir"),
						 m_configDir.absoluteFilePath(QStringLiteral("skins"))}});

	reloadLook();

	orb::startLookFolderWatch(m_configDir, m_watcher, m_debounce, [this] { reloadLook(); });

	m_thread = std::thread(&DiceHost::renderLoop, this);
}

void DiceHost::reloadLook()
{
	// File reading stays outside both locks.
	const orb::LookFiles files = orb::loadLookFiles(m_configDir.absolutePath());
	if (files.unusable()) {
		// What was applied stays in force; only a missing look.json clears it.
		logUnusableFile(kToolId, m_configDir.absoluteFilePath(QStringLiteral("look.json")), files.lookJson);
		return;
	}
	if (m_lookApplied && files.images == m_appliedImages && files.options == m_appliedOptions) {
		return;
	}

	{
		std::lock_guard<std::mutex> lock(m_lookLock);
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

void DiceHost::requestFrame(QSize size, std::optional<std::uint64_t> frameTime)
{
	if (size.isEmpty()) {
		return;
	}
	{
		std::lock_guard<std::mutex> lock(m_frameLock);
		if (size != m_canvas) {
			m_canvas = size;
			m_dirty = true;
		}
		if (!m_dirty && !m_animating) {
			return;
		}
		if (frameTime) {
			if (m_lastFrameTime == frameTime) {
				return;
			}
			m_lastFrameTime = frameTime;
		}
		m_requestTime = orb::nowSeconds();
		m_frameRequested = true;
	}
	m_wake.notify_one();
}

void DiceHost::markDirty()
{
	std::lock_guard<std::mutex> lock(m_frameLock);
	m_dirty = true;
}

void DiceHost::performAction(const QByteArray &name, const QJsonArray &faces)
{
	{
		std::lock_guard<std::mutex> lock(m_lookLock);
		if (!faces.isEmpty()) {
			orb::configureLook(*m_look, QJsonObject{{QStringLiteral("next_faces"), faces}});
		}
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

void PublishedFrame::reset()
{
	if (host) {
		std::lock_guard<std::mutex> lock(host->m_frameLock);
		host->handBackLocked(*this);
	}
	image = QImage();
}

void DiceHost::handBackLocked(PublishedFrame &out) const
{
	const auto it = m_taken.find(out.serial);
	if (it != m_taken.end() && --it->second == 0) {
		m_taken.erase(it);
	}
	// The reference goes while the lock is held: the render thread sees the
	// buffer free only after this point.
	out.image = QImage();
	out.host = nullptr;
}

bool DiceHost::takeFrame(std::uint64_t shownSerial, PublishedFrame &out) const
{
	if (out.host && out.host != this) {
		out.reset();
	}
	std::lock_guard<std::mutex> lock(m_frameLock);
	if (shownSerial == m_frameSerial || m_frame.size() != m_canvas) {
		return false;
	}
	if (out.host) {
		handBackLocked(out);
	}
	out.image = m_frame;
	out.serial = m_frameSerial;
	out.visible = m_frameVisible;
	out.host = this;
	++m_taken[m_frameSerial];
	return true;
}

FrameStatus DiceHost::status() const
{
	std::lock_guard<std::mutex> lock(m_frameLock);
	FrameStatus s;
	s.canvas = m_canvas;
	s.frameSize = m_frame.size();
	s.serial = m_frameSerial;
	s.visible = m_frameVisible;
	s.dirty = m_dirty;
	s.animating = m_animating;
	s.requested = m_frameRequested;
	return s;
}

void DiceHost::renderLoop()
{
	// Kept between frames; after a publication it holds the previous frame,
	// published as imageSerial (0: never published).
	QImage image;
	std::uint64_t imageSerial = 0;
	std::unique_lock<std::mutex> frameLock(m_frameLock);
	for (;;) {
		m_wake.wait(frameLock, [this] { return m_stop || m_frameRequested; });
		if (m_stop) {
			return;
		}
		m_frameRequested = false;
		if (!m_dirty && !m_animating) {
			continue;
		}
		m_dirty = false;
		const QSize size = m_canvas;
		const double requestTime = m_requestTime;
		// A source may still hold the frame we got back at the last swap.
		const bool taken = m_taken.count(imageSerial) != 0;
		frameLock.unlock();

		if (taken || image.size() != size || !image.isDetached()) {
			image = QImage(size, QImage::Format_ARGB32_Premultiplied);
			imageSerial = 0;
		}
		if (image.isNull()) {
			frameLock.lock();
			// No frame came of this request; an idle look would never be
			// asked again unless the next request knows it is still due.
			m_dirty = true;
			continue;
		}

		bool visible = true;
		std::int32_t result = 0;
		{
			std::lock_guard<std::mutex> lookLock(m_lookLock);
			m_lastLookTime = std::max(m_lastLookTime, requestTime);
			result = m_look->api->render(m_look->handle, m_lastLookTime, image.bits(),
						     static_cast<std::uint32_t>(image.width()),
						     static_cast<std::uint32_t>(image.height()),
						     static_cast<std::uint32_t>(image.bytesPerLine()));
			if (result != 1) {
				const QJsonObject state =
					parseObject(QByteArray(m_look->api->state_json(m_look->handle)));
				visible = state.value(QStringLiteral("phase")).toString() != QLatin1String("idle");
			}
		}

		frameLock.lock();
		m_animating = result == 1;
		if (m_canvas == size) {
			image.swap(m_frame);
			imageSerial = m_frameSerial;
			++m_frameSerial;
			m_frameVisible = visible;
		}
		// Otherwise the canvas changed meanwhile: drop the frame; the change
		// has set dirty and a request at the new size follows.
	}
}

} // namespace dice
