// One dice look instance: the roll state machine behind the look entries, its
// configuration, its state JSON and the frame it paints.
#pragma once

#include "dice/DicePaint.h"
#include "dice/RollPlan.h"
#include "dice/DiceSkin.h"

#include "orb/LookCommon.h"

#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

namespace dice {

enum class DicePhase : int { Idle = 0, Rolling = 1, Shown = 2, Clearing = 3 };

const char *phaseName(DicePhase phase);
const char *kindName(RollKind kind);

class DiceLook {
public:
	// kind is the build's motion style: the only thing the three builds differ in.
	DiceLook(RollKind kind, QString baseDir);

	// The number of image slots the build offers: 7 (with the mat) for tumble,
	// 6 otherwise.
	static int32_t slotCount(RollKind kind);

	void command(const char *name, double now);
	void setImage(const char *slot, const char *path);
	void configure(const char *json);
	void setOption(const char *key, const char *value);
	// The text stays valid until the next stateJson call on this instance.
	const char *stateJson();
	int32_t render(double now, uint8_t *pixels, uint32_t width, uint32_t height, uint32_t stride);

	// Draws the faces and the plans' random values from rng instead of the
	// process-wide generator, so that a benchmark or a test gets the same
	// rolls on every run; rng must outlive the look.
	void useRandom(QRandomGenerator &rng) { m_random = &rng; }

	DicePhase phase() const { return m_phase; }
	double clock() const { return m_clock.now(); }
	int32_t count() const { return m_count; }
	const SkinPtr &skin() const { return m_skin; }
	const DicePaintCache &paintCache() const { return m_cache; }

private:
	void tickPhase(double now);
	void roll();
	// Builds what the frames of the plans on screen paint from, so that no
	// frame has to.
	void prepareFrames();
	void reloadSkin();
	std::array<int, 3> pickNextFaces();
	RollPlan buildPlan(const std::array<int, 3> &faces, double start) const;
	QByteArray buildStateJson();

	RollKind m_kind;
	QString m_baseDir;
	QString m_userSkinsDir;
	QString m_skinName = QStringLiteral("pop");
	QString m_cornerOption;
	SkinPtr m_skin;
	int32_t m_count = 1;
	std::array<int, 3> m_forcedFaces{0, 0, 0};
	bool m_forcedSet = false;
	int32_t m_forcedCount = 0;
	std::optional<RollPlan> m_current;
	std::optional<RollPlan> m_previous;
	DicePaintCache m_cache;
	DicePhase m_phase = DicePhase::Idle;
	orb::LookClock m_clock;
	orb::FrameCanvas m_canvas;
	QSize m_renderSize; // of the last render; invalid before the first
	double m_rollTime = 0;
	double m_clearStart = 0;
	double m_clearDuration = 0;
	bool m_reroll = false;
	orb::StateText m_state;
	QRandomGenerator *m_random = &globalRandom();
};

} // namespace dice
