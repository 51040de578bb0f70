// The reel renderer host: owns the reel look and one worker thread that paints
// its frames, woken by the module-wide tick. It stands between the look (one
// caller at a time) and the OBS UI, video and graphics threads.
#pragma once

#include "orb/LookHost.h"
#include "orb/StateFile.h"

#include <QByteArray>
#include <QDir>
#include <QFileSystemWatcher>
#include <QImage>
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
#include <thread>

namespace reel {

class ReelHost;

// A published frame as a source takes it: a shallow copy of the image with its
// serial and whether the look showed anything at that frame. The host counts
// the frame as taken until it is handed back (reset, destroyed, or replaced by
// the next take) and repaints its buffer only after that. The count lives
// under the host's frame lock, so the hand-back is ordered by our own lock and
// not only by QImage's reference count. A taken frame must not outlive its host.
struct PublishedFrame {
	PublishedFrame() = default;
	~PublishedFrame() { reset(); }
	PublishedFrame(const PublishedFrame &) = delete;
	PublishedFrame &operator=(const PublishedFrame &) = delete;

	// Hands the frame back; the image is null afterwards.
	void reset();

	QImage image;
	std::uint64_t serial = 0;
	bool active = false;
	const ReelHost *host = nullptr; // set while the frame is taken
};

// The frame-side fields at one moment, read under the frame lock.
struct FrameStatus {
	QSize frameSize;
	QSize publishedSize;
	std::uint64_t counter = 0;
	bool active = false;
	bool dirty = false;
	bool animating = false;
	bool wakeRequested = false;
};

class ReelHost {
public:
	// Takes over the loaded look; configPath is the tool's settings folder.
	ReelHost(orb::LookHostPtr look, const QString &configPath);
	// Stops the watch, wakes and joins the worker, then unloads the look.
	~ReelHost();
	ReelHost(const ReelHost &) = delete;
	ReelHost &operator=(const ReelHost &) = delete;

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
	void tick();

	// The current frame size; invalid before start.
	QSize frameSize() const;
	// For a source whose last frame has serial shownSerial: the newest frame
	// when it is newer and of the current frame size. A frame out already
	// held is handed back first; out stays as it was when false.
	bool takeFrame(std::uint64_t shownSerial, PublishedFrame &out) const;
	FrameStatus status() const;

	// Keeps every call into the look waiting while held. Tests use it to hold
	// the worker between taking a wake-up and painting.
	std::unique_lock<std::mutex> holdLook() { return std::unique_lock<std::mutex>(m_lookMutex); }

private:
	friend struct PublishedFrame;

	void markDirty();
	// The frame lock held: drops out's image and its count in m_taken.
	void handBackLocked(PublishedFrame &out) const;
	// The look lock is held by the caller.
	void applySize(const QJsonObject &state);
	void saveState(const QJsonObject &state);
	QJsonObject readLookState() const;
	void renderLoop();

	orb::LookHostPtr m_look;
	const QDir m_configDir;
	// The skin state.json asked for, saved in place of the look's fallback.
	// Written by start before the worker runs, only read afterwards.
	QString m_requestedSkin;

	// UI thread only.
	QMap<QString, QString> m_appliedImages;
	std::unique_ptr<QFileSystemWatcher> m_watcher;
	std::unique_ptr<QTimer> m_debounce;

	// The look lock: serialises every call into the look (start aside) and
	// guards m_persisted, m_stateFile and m_lastLookTime. Taken before
	// m_frameMutex, never while m_frameMutex is held.
	std::mutex m_lookMutex;
	QJsonObject m_persisted;
	orb::StateFile m_stateFile;
	double m_lastLookTime = 0.0;

	// The frame lock: guards everything from here to m_stopRequested;
	// m_wakeCondition waits with it. Taken inside the look lock or alone.
	mutable std::mutex m_frameMutex;
	std::condition_variable m_wakeCondition;
	QSize m_frameSize;
	QImage m_publishedFrame;
	std::uint64_t m_frameCounter = 0;
	bool m_frameActive = false;
	// Published serial -> copies taken by sources and not handed back yet.
	mutable std::map<std::uint64_t, int> m_taken;
	double m_tickTime = 0.0;
	bool m_dirty = true;
	bool m_animating = false;
	bool m_wakeRequested = false;
	bool m_stopRequested = false;

	// Touched by start and the destructor only.
	std::thread m_worker;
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
