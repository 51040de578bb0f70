/*
 * Computes the reel's column position, in cards, as a function of the clock instead of adding up
 * steps per frame. tickPhase moves the clock and makes the transitions that are due; the other
 * methods read that clock, so a tick has to come before a command or a frame. While the reel runs,
 * the position is m_base plus the signed spin distance, and a change of list or skin recomputes
 * m_base so the column does not jump. beginStop fixes a plan and a snapshot of the list, and from
 * then on the shown column depends on those.
 */
#include "ReelMachine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace reel {

const char *phaseName(ReelPhase phase)
{
	switch (phase) {
	case ReelPhase::Entering:
		return "entering";
	case ReelPhase::Spinning:
		return "spinning";
	case ReelPhase::Stopping:
		return "stopping";
	case ReelPhase::Shown:
		return "shown";
	case ReelPhase::Leaving:
		return "leaving";
	case ReelPhase::Idle:
		break;
	}
	return "idle";
}

double smoothstep(double x)
{
	const double c = std::clamp(x, 0.0, 1.0);
	return 3.0 * c * c - 2.0 * c * c * c;
}

// Goes from 0 to 1 but passes 1 on the way: 0.6 gives about 1.10. The input is not clamped, so
// callers keep it within 0 .. 1.
double easeOutBack(double x)
{
	const double d = x - 1.0;
	return 1.0 + 2.70158 * d * d * d + 1.70158 * d * d;
}

long long wrapIndex(long long a, long long b)
{
	const long long r = a % b;
	// The % operator keeps the sign of a: -1 % 8 is -1, which becomes 7.
	return r < 0 ? r + b : r;
}

Vec2 sideVector(int side)
{
	switch (side) {
	case 0:
		return {-1.0, 0.0};
	case 1:
		return {1.0, 0.0};
	case 2:
		return {0.0, -1.0};
	case 3:
		return {0.0, 1.0};
	default:
		return {};
	}
}

double remapPosition(const ItemList &oldList, const ItemList &newList, double x)
{
	if (oldList.empty() || newList.empty()) {
		return 0.0;
	}
	// The nearest card is matched and the fraction kept. From {1,2,3,4,5} to {1,2,4,5}, x = 2.25
	// shows item 3; items 2 and 4 are equally near, the strict comparison keeps 2 at index 1, and
	// the result is 1.25.
	const double i = std::round(x);
	const int item = oldList[std::size_t(wrapIndex((long long)i, (long long)oldList.size()))];
	std::size_t best = 0;
	int bestDiff = std::abs(newList[0] - item);
	for (std::size_t j = 1; j < newList.size(); ++j) {
		const int diff = std::abs(newList[j] - item);
		if (diff < bestDiff) {
			best = j;
			bestDiff = diff;
		}
	}
	return double(best) + (x - i);
}

ReelMachine::ReelMachine(SkinPtr skin) : m_skin(std::move(skin))
{
	// With this and the null check in setSkin, m_skin is never null, so the rest reads it
	// unchecked.
	if (!m_skin) {
		m_skin = std::make_shared<const Skin>();
	}
	rebuildItems();
}

double ReelMachine::clock() const
{
	const double now = m_clock.now();
	return std::isfinite(now) ? now : 0.0;
}

void ReelMachine::rebuildItems()
{
	// Taken before the list changes, because it is an index into the old list.
	const double position = currentPosition();
	const ItemList oldList = std::move(m_active);
	m_active.clear();

	// Without any picture the default cards are used; one picture is enough to switch to pictured
	// items alone. A picture for item 12 only gives the list {12}. Removed items still count in
	// the total.
	m_defaultCards = std::none_of(m_hasImage.begin(), m_hasImage.end(), [](bool b) { return b; });
	m_total = 0;
	const int candidates = m_defaultCards ? kDefaultCardCount : kMaxItems;
	for (int item = 1; item <= candidates; ++item) {
		if (!m_defaultCards && !m_hasImage[item - 1]) {
			continue;
		}
		++m_total;
		if (!m_removed[item - 1]) {
			m_active.push_back(item);
		}
	}

	if (isRunning()) {
		// Solves base + sign * distance = new position for this moment: position 1.25 after 10
		// cards upward gives a base of -8.75.
		m_base = remapPosition(oldList, m_active, position) - directionSign() * spinDistance(clock());
	}
}

void ReelMachine::setHasImage(int item, bool has)
{
	if (item < 1 || item > kMaxItems || m_hasImage[item - 1] == has) {
		return;
	}
	m_hasImage[item - 1] = has;
	rebuildItems();
}

void ReelMachine::setRemoved(const std::array<bool, kMaxItems> &removed)
{
	if (removed == m_removed) {
		return;
	}
	m_removed = removed;
	rebuildItems();
}

void ReelMachine::setNextResult(int item)
{
	// An item that is not on the reel leaves the earlier request standing.
	if (std::find(m_active.begin(), m_active.end(), item) != m_active.end()) {
		m_nextResult = item;
	}
}

void ReelMachine::takeSnapshot()
{
	m_snapshot = m_active;
	m_snapshotDefaultCards = m_defaultCards;
}

void ReelMachine::setSkin(SkinPtr skin)
{
	if (!skin) {
		return;
	}
	// Must be read under the old skin, since speed, ramp and direction all come from the skin.
	const double position = currentPosition();
	m_skin = std::move(skin);
	if (isRunning()) {
		m_base = position - directionSign() * spinDistance(clock());
	}
}

double ReelMachine::spinDistance(double t) const
{
	const double vmax = m_skin->spinSpeed;
	const double accel = m_skin->spinAccel;
	// Held at autoStop, so a late tick cannot carry the column past the moment the stop is planned
	// from.
	const double d = std::clamp(t - m_spinStart, 0.0, m_skin->autoStop);
	// Speed rises evenly over accel and then stays. With 20 cards/s and 0.5 s, 0.25 s covers 1.25
	// cards and 1 s covers 15. An accel of 0 never enters this branch, so nothing is divided by
	// zero.
	if (accel > d) {
		return vmax * d * d / (2.0 * accel);
	}
	return vmax * (d - accel / 2.0);
}

double ReelMachine::spinSpeed(double t) const
{
	const double vmax = m_skin->spinSpeed;
	const double accel = m_skin->spinAccel;
	if (accel == 0.0) {
		return vmax;
	}
	return vmax * std::clamp((t - m_spinStart) / accel, 0.0, 1.0);
}

double ReelMachine::stopPosition(double t) const
{
	const StopPlan &p = m_plan;
	const double e = std::max(0.0, t - p.start);
	// With no bounce this catches every time past the duration, so the division by p.bounce below
	// is not reached.
	if (e >= p.duration + p.bounce) {
		return p.to;
	}
	if (e >= p.duration) {
		// Rises from 0 to 1 at mid-bounce and falls back, so the column passes the target and
		// returns to it.
		const double swing = smoothstep(1.0 - std::abs(2.0 * (e - p.duration) / p.bounce - 1.0));
		return p.to + p.sign * p.overshoot * swing;
	}
	const double q = 1.0 - e / p.duration;
	// Falls from 1 to 0. With curve 5 and tail 0, half the time leaves 0.03125 of the way: from 0
	// to 10 the column is at 9.6875.
	const double eased = (1.0 - p.tail) * std::pow(q, p.curve) + p.tail * q * q;
	return p.from + (p.to - p.from) * (1.0 - eased);
}

double ReelMachine::stopSpeed(double t) const
{
	const StopPlan &p = m_plan;
	const double e = std::max(0.0, t - p.start);
	if (e >= p.duration) {
		return 0.0;
	}
	// The slope of the ease in stopPosition; the two formulas must change together.
	const double q = 1.0 - e / p.duration;
	return std::abs(p.to - p.from) / p.duration *
	       ((1.0 - p.tail) * p.curve * std::pow(q, p.curve - 1.0) + 2.0 * p.tail * q);
}

double ReelMachine::currentPosition() const
{
	switch (m_phase) {
	case ReelPhase::Entering:
	case ReelPhase::Spinning:
		return m_base + directionSign() * spinDistance(clock());
	case ReelPhase::Stopping:
		return stopPosition(clock());
	case ReelPhase::Shown:
		return m_plan.to;
	case ReelPhase::Leaving:
		return m_frozen.position;
	case ReelPhase::Idle:
		break;
	}
	return 0.0;
}

void ReelMachine::tickPhase(double t)
{
	m_clock.advance(t);
	const double now = clock();

	// Kept apart from the phase because a stop during the enter slide does not end the slide: the
	// column slows down while still sliding in.
	if (m_entering && now - m_enterStart >= m_enter.duration) {
		m_entering = false;
		if (m_phase == ReelPhase::Entering) {
			m_phase = ReelPhase::Spinning;
		}
	}
	// The checks run in this order so that one late tick can pass through several phases, even
	// from entering to shown.
	if (isRunning() && now - m_spinStart >= m_skin->autoStop) {
		// Planned from the true auto-stop moment even when noticed late.
		beginStop(m_spinStart + m_skin->autoStop);
	}
	if (m_phase == ReelPhase::Stopping) {
		const double end = m_plan.start + m_plan.duration + m_plan.bounce;
		if (now >= end) {
			m_lastResult = m_result;
			// The planned end, not the tick's time, so the winner's animation does not depend on
			// when frames arrive.
			m_shownTime = end;
			m_phase = ReelPhase::Shown;
		}
	} else if (m_phase == ReelPhase::Leaving && now - m_leaveStart >= m_leave.duration) {
		finishLeave();
	}
}

void ReelMachine::spin()
{
	if (m_phase != ReelPhase::Idle && m_phase != ReelPhase::Shown) {
		return;
	}
	const bool fromShown = m_phase == ReelPhase::Shown;
	const double position = currentPosition();
	// The winner leaves the list at the next spin, not when it wins, so it stays on show until
	// then.
	if (fromShown && m_removeWinner && m_result > 0) {
		std::array<bool, kMaxItems> removed = m_removed;
		removed[m_result - 1] = true;
		setRemoved(removed);
	}
	// With nothing left to spin, the phase stays as it was.
	if (m_active.empty()) {
		return;
	}
	const double now = clock();
	m_result = 0;
	m_spinStart = now;
	if (fromShown) {
		// The old position indexes the snapshot, not the current list. The distance is 0 at this
		// moment, so the base is the position itself.
		m_base = remapPosition(m_snapshot, m_active, position);
		m_phase = ReelPhase::Spinning;
		return;
	}
	m_base = 0.0;
	m_enter = m_skin->enter;
	m_enterStart = now;
	m_entering = m_enter.duration > 0.0;
	m_phase = m_entering ? ReelPhase::Entering : ReelPhase::Spinning;
}

void ReelMachine::stop()
{
	if (isRunning()) {
		beginStop(clock());
	}
}

void ReelMachine::clear()
{
	if (m_phase != ReelPhase::Idle && m_phase != ReelPhase::Leaving) {
		beginLeave(clock());
	}
}

void ReelMachine::beginStop(double x)
{
	if (m_active.empty()) {
		beginLeave(x);
		return;
	}
	const Skin &skin = *m_skin;
	const int forced = m_nextResult;
	// A request serves one stop and is dropped even if its item has since left the list.
	m_nextResult = 0;
	const double n = double(m_active.size());
	const int s = directionSign();

	const double p0 = m_base + s * spinDistance(x);
	const double v = spinSpeed(x);
	const double d = skin.stopDuration;
	const double k = skin.stopCurve;
	const double tail = skin.stopTail;
	const double minCards = skin.minCards;

	// A stop over L cards lasting S seconds begins at the speed L f / S.
	const double f = (1.0 - tail) * k + 2.0 * tail;
	// The distance whose starting speed equals the current speed. With v = 20, d = 0.9, k = 5 and
	// no tail, f is 5 and 3.6 rounds to 4 cards.
	const double k0 = std::max(std::round(v * d / f), std::ceil(minCards));
	// From here distances grow in the direction of travel, whichever way the reel turns; m_plan.to
	// turns them back.
	const double l = s * p0;

	const auto forcedIt = std::find(m_active.begin(), m_active.end(), forced);
	const bool isForced = forced > 0 && forcedIt != m_active.end();
	double u = 0.0;
	double duration = d;
	if (isForced) {
		// Targets are r plus whole turns of n. With n = 8, r = 2, l = 10.3, k0 = 4 and minCards =
		// 3, both m and c are 2, so u is 18, which is index 2 again.
		const double r = s * double(forcedIt - m_active.begin());
		const double m = std::round((l + k0 - r) / n);
		const double c = std::ceil((l + minCards - r) / n);
		u = std::max(c, m) * n + r;
	} else {
		// For the same l, k0 and minCards, both terms give 14.
		u = std::max(std::ceil(l + minCards), std::floor(l + k0));
		// A moving reel already on a whole card with no minimum would get a stop of zero length,
		// so it goes one card on.
		if (v > 0.0 && u == l) {
			u = l + 1.0;
		}
		// Chosen so the stop begins at speed v: 3.7 cards with f = 5 and v = 20 take 0.925 s.
		// Early in the ramp v is small and this would grow long, hence the limit of 2 * d below.
		const double w = v > 0.0 ? (u - l) * f / v : 2.0 * d;
		duration = v < skin.spinSpeed ? std::min(2.0 * d, w) : w;
	}

	m_plan.start = x;
	m_plan.from = p0;
	m_plan.to = s * u;
	m_plan.sign = s;
	m_plan.curve = k;
	m_plan.tail = tail;
	m_plan.duration = duration;
	m_plan.bounce = skin.overshoot > 0.0 ? skin.bounceDuration : 0.0;
	m_plan.overshoot = skin.overshoot;

	// The winner is known once the stop is planned. The snapshot must be taken of this same list,
	// or the index would point at another item.
	m_result = m_active[std::size_t(wrapIndex(std::llround(m_plan.to), (long long)m_active.size()))];
	takeSnapshot();
	m_phase = ReelPhase::Stopping;
}

void ReelMachine::beginLeave(double x)
{
	// The leaving frame is drawn from the snapshot, which a running reel has not taken yet.
	if (isRunning()) {
		takeSnapshot();
	}
	// Must come before the phase changes, so the leave starts from the slide, alpha and position
	// now on show.
	m_frozen = computeFrame();
	m_frozen.items = nullptr;
	// A copy, so a new skin does not alter a leave under way.
	m_leave = m_skin->leave;
	m_entering = false;
	m_phase = ReelPhase::Leaving;
	m_leaveStart = x;
	if (m_leave.duration <= 0.0) {
		finishLeave();
	}
}

void ReelMachine::finishLeave()
{
	m_snapshot.clear();
	m_phase = ReelPhase::Idle;
	m_result = 0;
}

ReelFrame ReelMachine::computeFrame() const
{
	ReelFrame frame;
	if (m_phase == ReelPhase::Idle) {
		return frame;
	}
	const Skin &skin = *m_skin;
	const double now = clock();
	frame.visible = true;
	if (isRunning()) {
		// Points into the machine; the frame is good until that list changes.
		frame.items = &m_active;
		frame.defaultCards = m_defaultCards;
	} else {
		frame.items = &m_snapshot;
		frame.defaultCards = m_snapshotDefaultCards;
	}
	frame.position = currentPosition();

	if (isRunning() || m_entering) {
		frame.animating = true;
	}
	if (isRunning()) {
		frame.blur = skin.spinBlur * spinSpeed(now) / skin.spinSpeed;
	}
	if (m_phase == ReelPhase::Stopping) {
		frame.animating = true;
		frame.blur = skin.spinBlur * std::clamp(stopSpeed(now) / skin.spinSpeed, 0.0, 1.0);
	}
	if (m_phase == ReelPhase::Shown) {
		const double e = now - m_shownTime;
		frame.winner = m_result;
		frame.dim = skin.dimOthers;
		frame.scale = skin.hitGrow;
		if (skin.hitGrow > 1.0 && e < skin.growDuration) {
			frame.animating = true;
			// Ends at exactly hitGrow, so there is no jump when the growth is over; before that it
			// passes it, 1.2 reaching about 1.22.
			frame.scale = 1.0 + (skin.hitGrow - 1.0) * easeOutBack(e / skin.growDuration);
		}
		if (e < skin.hitDuration) {
			frame.animating = true;
			const double u = e / skin.hitDuration;
			if (u < 0.32) {
				frame.hit = smoothstep(u / 0.32);
			} else {
				// After the rise in the first 32 percent the hit falls to its rest value: with
				// hitRestAlpha 0.4, u = 0.66 gives 0.7.
				frame.hit = 1.0 - (1.0 - skin.hitRestAlpha) * smoothstep((u - 0.32) / (1.0 - 0.32));
			}
		} else {
			frame.hit = skin.hitRestAlpha;
		}
	}

	if (m_phase == ReelPhase::Leaving) {
		const double c = m_leave.duration > 0.0 ? smoothstep((now - m_leaveStart) / m_leave.duration) : 1.0;
		const Vec2 dir = sideVector(m_leave.side);
		// Blends from the frozen slide, so a clear during the enter slide does not jump: from -0.5
		// towards 1, halfway is 0.25.
		frame.slideX = (1.0 - c) * m_frozen.slideX + c * dir.x;
		frame.slideY = (1.0 - c) * m_frozen.slideY + c * dir.y;
		frame.alpha = m_frozen.alpha * (m_leave.fade ? 1.0 - c : 1.0);
		frame.blur = m_frozen.blur;
		frame.animating = true;
	} else if (m_entering) {
		const double c = m_enter.duration > 0.0 ? smoothstep((now - m_enterStart) / m_enter.duration) : 1.0;
		const Vec2 dir = sideVector(m_enter.side);
		frame.slideX = (1.0 - c) * dir.x;
		frame.slideY = (1.0 - c) * dir.y;
		frame.alpha = m_enter.fade ? c : 1.0;
	}
	return frame;
}

double ReelMachine::centerOffsetPx() const
{
	if ((m_phase != ReelPhase::Stopping && m_phase != ReelPhase::Shown) || m_snapshot.empty()) {
		return 0.0;
	}
	const Skin &skin = *m_skin;
	const double pitch = (skin.cardHeight + skin.cardGap) * skin.height * skin.window.h;
	// The remainder picks the nearest of the target's repeats: 7 cards ahead on a list of 8 counts
	// as -1.
	return pitch * std::remainder(m_plan.to - currentPosition(), double(m_snapshot.size()));
}

} // namespace reel
