// The reel's model: which items take part, the phase, the spin, the planned
// stop, the winner and the enter and leave transitions, all on the look clock.
#pragma once

#include "ReelSkin.h"

#include "orb/LookCommon.h"

#include <array>
#include <vector>

namespace reel {

inline constexpr int kMaxItems = 30;
inline constexpr int kDefaultCardCount = 8;

enum class ReelPhase { Idle = 0, Entering = 1, Spinning = 2, Stopping = 3, Shown = 4, Leaving = 5 };

const char *phaseName(ReelPhase phase);

using ItemList = std::vector<int>;

struct StopPlan {
	double start = 0.0;
	double from = 0.0;
	double to = 0.0; // a whole number of cards
	int sign = 1;
	double curve = 5.0;
	double tail = 0.0;
	double duration = 0.9;
	double bounce = 0.0;
	double overshoot = 0.0;
};

// Everything the renderer needs to paint one moment.
struct ReelFrame {
	const ItemList *items = nullptr;
	bool defaultCards = false;
	double position = 0.0;
	double slideX = 0.0;
	double slideY = 0.0;
	double alpha = 1.0;
	double blur = 0.0;
	double hit = 0.0;
	int winner = 0;
	double scale = 1.0;
	double dim = 0.0;
	bool animating = false;
	bool visible = false;
};

double smoothstep(double x);
double easeOutBack(double x);
// a modulo b moved into 0 .. b - 1 (b > 0).
long long wrapIndex(long long a, long long b);
struct Vec2 {
	double x = 0.0;
	double y = 0.0;
};
Vec2 sideVector(int side);
// Carries a column position from one item list to another: the card shown
// continues as the new list's item nearest in number (the lower on a tie).
double remapPosition(const ItemList &oldList, const ItemList &newList, double x);

class ReelMachine {
public:
	explicit ReelMachine(SkinPtr skin);

	void tickPhase(double t);
	void spin();
	void stop();
	void clear();

	void setSkin(SkinPtr skin);
	void setHasImage(int item, bool has);
	void setRemoved(const std::array<bool, kMaxItems> &removed);
	void setRemoveWinner(bool on) { m_removeWinner = on; }
	void setLastResult(int item) { m_lastResult = item; }
	void setNextResult(int item);

	ReelFrame computeFrame() const;
	double centerOffsetPx() const;

	const SkinPtr &skin() const { return m_skin; }
	ReelPhase phase() const { return m_phase; }
	int result() const { return m_result; }
	int lastResult() const { return m_lastResult; }
	int nextResult() const { return m_nextResult; }
	bool removeWinner() const { return m_removeWinner; }
	const std::array<bool, kMaxItems> &removedFlags() const { return m_removed; }
	const ItemList &activeItems() const { return m_active; }
	int total() const { return m_total; }
	bool defaultCards() const { return m_defaultCards; }
	double clock() const;
	const StopPlan &plan() const { return m_plan; }
	double currentPosition() const;

private:
	bool isRunning() const { return m_phase == ReelPhase::Entering || m_phase == ReelPhase::Spinning; }
	int directionSign() const { return m_skin->spinUp ? 1 : -1; }
	void rebuildItems();
	void takeSnapshot();
	void beginStop(double x);
	void beginLeave(double x);
	void finishLeave();
	double spinDistance(double t) const;
	double spinSpeed(double t) const;
	double stopPosition(double t) const;
	double stopSpeed(double t) const;

	SkinPtr m_skin;
	std::array<bool, kMaxItems> m_hasImage{};
	std::array<bool, kMaxItems> m_removed{};
	ItemList m_active;
	ItemList m_snapshot;
	bool m_snapshotDefaultCards = true;
	bool m_defaultCards = true;
	int m_total = 0;
	int m_result = 0;
	int m_lastResult = 0;
	int m_nextResult = 0;
	bool m_removeWinner = false;
	ReelPhase m_phase = ReelPhase::Idle;
	orb::LookClock m_clock;

	double m_spinStart = 0.0;
	double m_base = 0.0;

	double m_enterStart = 0.0;
	Transition m_enter;
	bool m_entering = false;

	double m_shownTime = 0.0;
	StopPlan m_plan;

	double m_leaveStart = 0.0;
	Transition m_leave;
	ReelFrame m_frozen;
};

} // namespace reel
