// The reel renderer host: owns the reel look and one worker thread that paints
// its frames, woken by the module-wide tick. It stands between the look (one
// caller at a time) and the OBS UI, video and graphics threads.
#pragma once

#include "orb/FramePublisher.h"
#include "orb/LookHost.h"
#include "orb/StateFile.h"

#include <QByteArray>
#include <QDir>
#include <QFileSystemWatcher>
#include <QJsonObject>
#include <QMap>
#include <QSize>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <mutex>

namespace reel {

class ReelHost {
public:
	// Takes over the loaded look; configPath is the tool's settings folder.
	ReelHost(orb::LookHostPtr look, const QString &configPath);
	// Stops the watch, wakes and joins the worker, then unloads the look.
	~ReelHost();

	// UI thread, once, before anything else can reach the host: configures the
	// look from state.json, applies the look folder, starts the watch and the
	// worker. Throws std::system_error when the worker cannot be started.
	void start();

	// UI thread: the command, with a forced result when forced > 0 and the reel
	// is entering or spinning.
	void performAction(const char *name, int forced);
	// UI thread: configures the look with patch, resizes and persists.
	void saveSettings(const QJsonObject &patch);
	// UI thread: hands changed look-folder images to the look.
	void reloadLook();
	// A copy of the look's state text.
	QByteArray stateJson();

	// Video thread, once per video frame: wakes the worker while a frame is
	// needed.
	void tick() { m_frames.request(); }

	// The current frame size; invalid before start.
	QSize frameSize() const { return m_frames.size(); }
	// The newest frame for a source, see orb::FramePublisher::takeFrame.
	bool takeFrame(std::uint64_t shownSerial, orb::PublishedFrame &out) const
	{
		return m_frames.takeFrame(shownSerial, out);
	}
	orb::FrameStatus status() const { return m_frames.status(); }

	// Keeps every call into the look waiting while held. Tests use it to hold
	// the worker between taking a wake-up and painting.
	std::unique_lock<std::mutex> holdLook() { return std::unique_lock<std::mutex>(m_lookMutex); }

private:
	void markDirty() { m_frames.markDirty(); }
	// The look lock is held by the caller.
	void applySize(const QJsonObject &state);
	void saveState(const QJsonObject &state);
	QJsonObject readLookState() const;
	// Under the look lock, published inside it.
	void paintFrame(QImage &canvas, double t, const orb::FramePublisher::Publish &publish);

	orb::LookHostPtr m_look;
	const QDir m_configDir;

	// UI thread only.
	QMap<QString, QString> m_appliedImages;
	std::unique_ptr<QFileSystemWatcher> m_watcher;
	std::unique_ptr<QTimer> m_debounce;

	// The skin state.json asked for, saved in place of the look's fallback.
	// Written by start before the worker runs, only read afterwards.
	QString m_requestedSkin;

	// The look lock (see orb/FramePublisher.h for the table): serialises every
	// call into the look (start aside) and guards m_persisted, m_stateFile and
	// m_lastLookTime. This host takes the frame lock inside it.
	std::mutex m_lookMutex;
	QJsonObject m_persisted;
	orb::StateFile m_stateFile;
	double m_lastLookTime = 0.0;

	// The frame lock and the worker; stopped before the look goes.
	orb::FramePublisher m_frames;
};

// The host made around a loaded look; nothing is started.
std::unique_ptr<ReelHost> makeReelHost(orb::LookHostPtr look, const QString &configPath);

// A new object holding "v", "skin", "remove_winner", "removed" and
// "last_result" of state, where present, and nothing else.
QJsonObject filterReelStateKeys(const QJsonObject &state);

// The kept keys of state.json in configDir, as start hands them to the look;
// empty when the file cannot be opened or holds no object.
QJsonObject readSavedReelState(const QDir &configDir);

// The look state's "size" as a frame size: an array of exactly two integers
// both above 0; an empty size otherwise.
QSize designSizeOf(const QJsonObject &state);

} // namespace reel
