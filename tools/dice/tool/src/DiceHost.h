// The dice renderer host: owns the dice look and a render thread of its own,
// and stands between the look (one caller at a time) and the OBS UI, video and
// graphics threads.
#pragma once

#include "orb/FramePublisher.h"
#include "orb/LookHost.h"
#include "orb/StateFile.h"

#include <QByteArray>
#include <QDir>
#include <QFileSystemWatcher>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QSize>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace dice {

class DiceHost {
public:
	// Takes over the loaded look; configDir is the tool's settings folder.
	DiceHost(orb::LookHostPtr look, const QString &configDir);
	// Stops the watch, wakes and joins the render thread, then unloads the look.
	~DiceHost();

	// UI thread, once: configures the look from state.json, applies the look
	// folder, starts the watch and the render thread. Throws std::system_error
	// when the thread cannot be started.
	void start();

	// Records the canvas size and wakes the render thread when a frame is due
	// (orb::FramePublisher::request with both).
	void requestFrame(QSize size, std::optional<std::uint64_t> frameTime) { m_frames.request(size, frameTime); }
	void markDirty() { m_frames.markDirty(); }

	// UI thread: forced faces (when not empty) and the command to the look.
	void performAction(const QByteArray &name, const QJsonArray &faces);
	// UI thread: configures the look with patch and rewrites state.json.
	void saveSettings(const QJsonObject &patch);
	// UI thread: hands changed look.json images and options to the look.
	void reloadLook();

	// A copy of the look's state text.
	QByteArray stateJson();

	// The newest frame for a source, see orb::FramePublisher::takeFrame.
	bool takeFrame(std::uint64_t shownSerial, orb::PublishedFrame &out) const
	{
		return m_frames.takeFrame(shownSerial, out);
	}
	orb::FrameStatus status() const { return m_frames.status(); }

	// Keeps every call into the look waiting while the lock is held. Used by
	// tests to hold the render thread between taking a request and painting.
	std::unique_lock<std::mutex> holdLook() { return std::unique_lock<std::mutex>(m_lookLock); }

private:
	// Under the look lock, then published after it is released.
	void paintFrame(QImage &image, double t, const orb::FramePublisher::Publish &publish);

	orb::LookHostPtr m_look;
	const QDir m_configDir;
	// state.json in m_configDir; saved by saveSettings, UI thread only.
	orb::StateFile m_stateFile;
	// The skin state.json asked for at start, written back in place of the
	// look's fallback. Set by start, then UI thread only.
	QString m_requestedSkin;

	// UI thread only; written under m_lookLock.
	QMap<QString, QString> m_appliedImages;
	std::unique_ptr<QFileSystemWatcher> m_watcher;
	std::unique_ptr<QTimer> m_debounce;
	QMap<QString, QString> m_appliedOptions;
	bool m_lookApplied = false;

	// The look lock (see orb/FramePublisher.h for the table): serialises every
	// call into the look and guards m_lastLookTime. This host never holds it
	// together with the frame lock.
	std::mutex m_lookLock;
	double m_lastLookTime = 0.0;

	// The frame lock and the render thread; stopped before the look goes.
	orb::FramePublisher m_frames;
};

// A new object with "v", "count" and "skin" copied, when present.
QJsonObject filterDiceStateKeys(const QJsonObject &state);

// The kept keys of state.json in configDir, as start hands them to the look;
// nothing when the file cannot be opened.
std::optional<QJsonObject> readSavedDiceState(const QDir &configDir);

} // namespace dice
