// The dice renderer host: owns the dice look and a render thread of its own,
// and stands between the look (one caller at a time) and the OBS UI, video and
// graphics threads.
#pragma once

#include "orb/LookHost.h"
#include "orb/StateFile.h"

#include <QByteArray>
#include <QDir>
#include <QFileSystemWatcher>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QSize>
#include <QString>
#include <QTimer>

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace dice {

class DiceHost;

// A published frame as a source takes it: a shallow copy of the image with its
// serial and visibility. The host counts the frame as taken until it is handed
// back (reset, destroyed, or replaced by the next take) and repaints its
// buffer only after that. The count lives under the host's frame lock, so the
// hand-back is ordered by our own lock and not only by QImage's reference
// count. A taken frame must not outlive its host.
struct PublishedFrame {
	PublishedFrame() = default;
	~PublishedFrame() { reset(); }
	PublishedFrame(const PublishedFrame &) = delete;
	PublishedFrame &operator=(const PublishedFrame &) = delete;

	// Hands the frame back; the image is null afterwards.
	void reset();

	QImage image;
	std::uint64_t serial = 0;
	bool visible = false;
	const DiceHost *host = nullptr; // set while the frame is taken
};

// The frame-side fields at one moment, read under the frame lock.
struct FrameStatus {
	QSize canvas;
	QSize frameSize;
	std::uint64_t serial = 0;
	bool visible = false;
	bool dirty = false;
	bool animating = false;
	bool requested = false;
};

class DiceHost {
public:
	// Takes over the loaded look; configDir is the tool's settings folder.
	DiceHost(orb::LookHostPtr look, const QString &configDir);
	// Stops the watch, wakes and joins the render thread, then unloads the look.
	~DiceHost();
	DiceHost(const DiceHost &) = delete;
	DiceHost &operator=(const DiceHost &) = delete;

	// UI thread, once: configures the look from state.json, applies the look
	// folder, starts the watch and the render thread. Throws std::system_error
	// when the thread cannot be started.
	void start();

	// Records the canvas size and wakes the render thread when a frame is due.
	// A request carrying the same video frame time as the last accepted one
	// is dropped, so several sources ticking in one frame cause one render.
	void requestFrame(QSize size, std::optional<std::uint64_t> frameTime);
	void markDirty();

	// UI thread: forced faces (when not empty) and the command to the look.
	void performAction(const QByteArray &name, const QJsonArray &faces);
	// UI thread: configures the look with patch and rewrites state.json.
	void saveSettings(const QJsonObject &patch);
	// UI thread: hands changed look.json images and options to the look.
	void reloadLook();

	// A copy of the look's state text.
	QByteArray stateJson();

	// For a source whose last frame has serial shownSerial: the newest frame
	// when it is newer and of the current canvas size. A frame out already
	// held is handed back first; out stays as it was when false.
	bool takeFrame(std::uint64_t shownSerial, PublishedFrame &out) const;
	FrameStatus status() const;

	// Keeps every call into the look waiting while the lock is held. Used by
	// tests to hold the render thread between taking a request and painting.
	std::unique_lock<std::mutex> holdLook() { return std::unique_lock<std::mutex>(m_lookLock); }

private:
	friend struct PublishedFrame;

	void renderLoop();
	// The frame lock held: drops out's image and its count in m_taken.
	void handBackLocked(PublishedFrame &out) const;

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

	// Serialises every call into the look and guards m_lastLookTime. Never
	// held together with m_frameLock.
	std::mutex m_lookLock;
	double m_lastLookTime = 0.0;

	// Guards everything below up to m_stop; m_wake waits with it.
	mutable std::mutex m_frameLock;
	std::condition_variable m_wake;
	QSize m_canvas;
	QImage m_frame;
	std::uint64_t m_frameSerial = 0;
	bool m_frameVisible = false;
	// Published serial -> copies taken by sources and not handed back yet.
	mutable std::map<std::uint64_t, int> m_taken;
	std::optional<std::uint64_t> m_lastFrameTime;
	double m_requestTime = 0.0;
	bool m_dirty = true;
	bool m_animating = false;
	bool m_frameRequested = false;
	bool m_stop = false;

	// Touched by start and the destructor only.
	std::thread m_thread;
};

// A new object with "v", "count" and "skin" copied, when present.
QJsonObject filterDiceStateKeys(const QJsonObject &state);

// The kept keys of state.json in configDir, as start hands them to the look;
// nothing when the file cannot be opened.
std::optional<QJsonObject> readSavedDiceState(const QDir &configDir);

} // namespace dice
