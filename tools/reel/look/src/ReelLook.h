// The object behind every reel look handle: machine, renderer and the skin
// search state, driven by the look interface's entries.
#pragma once

#include "ReelMachine.h"
#include "ReelRenderer.h"
#include "ReelSkin.h"

#include "orb/LookCommon.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <cstdint>

namespace reel {

// The reel's build tag, reported in its state.
inline constexpr const char *kBuildTag = "2026-11-29q";

// The design size that default_size reports on the calling thread: the size
// of the skin of this thread's last create or configure, 960 x 240 before.
QSize lastSkinSize();

class ReelLook {
public:
	explicit ReelLook(const QString &baseDir);

	void setImage(const char *slot, const char *path);
	void command(const char *name, double t);
	const char *stateJson();
	void configure(const char *json);
	std::int32_t render(double t, std::uint8_t *pixels, std::uint32_t width, std::uint32_t height,
			    std::uint32_t stride);

	const ReelMachine &machine() const { return m_machine; }
	const ReelRenderer &renderer() const { return m_renderer; }

private:
	QString m_baseDir;
	QString m_userSkinsDir;
	QString m_requestedSkin = QString::fromLatin1(kFallbackSkinName);
	ReelMachine m_machine;
	ReelRenderer m_renderer;
	orb::FrameCanvas m_canvas;
	orb::StateText m_state;
	QSize m_renderSize; // of the last render; invalid before the first
};

} // namespace reel
