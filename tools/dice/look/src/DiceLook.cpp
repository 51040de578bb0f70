// The dice look's state machine: commands, forced faces, configuration, the
// corner option and the host's pictures.
#include "dice/DiceLook.h"

#include "dice/TumbleMotion.h"

#include "orb/SkinFiles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QRandomGenerator64>

#include <cstring>

namespace dice {

namespace {

// Seconds between a roll command given while a result is shown and the start of the new plan;
// render fades the old dice out in that time.
constexpr double rerollDelay = 0.2;

struct SlotInfo {
	const char *key;
	int maxSide;
};

// The index is the slot number handed to storeSlotImage. The mat must stay last, because slotCount
// leaves it out by shortening the loop in setImage to six.
const SlotInfo slotInfo[7] = {
	{"face1", 512}, {"face2", 512}, {"face3", 512}, {"face4", 512}, {"face5", 512}, {"face6", 512}, {"mat", 2048},
};

// Names are compared byte for byte, their terminating NUL included; strcmp
// stops at the caller's NUL, so a short name is never read past its end.
bool sameName(const char *name, const char *expected)
{
	return std::strcmp(name, expected) == 0;
}

} // namespace

const char *phaseName(DicePhase phase)
{
	switch (phase) {
	case DicePhase::Idle:
		return "idle";
	case DicePhase::Rolling:
		return "rolling";
	case DicePhase::Shown:
		return "shown";
	case DicePhase::Clearing:
		return "clearing";
	}
	return "idle";
}

const char *kindName(RollKind kind)
{
	switch (kind) {
	case RollKind::Flick:
		return "flick";
	case RollKind::Spin:
		return "spin";
	case RollKind::Tumble:
		return "tumble";
	}
	return "flick";
}

DiceLook::DiceLook(RollKind kind, QString baseDir) : m_kind(kind), m_baseDir(std::move(baseDir))
{
	m_skin = applyCornerOption(findSkin(m_baseDir, m_userSkinsDir, m_skinName), m_cornerOption);
}

int32_t DiceLook::slotCount(RollKind kind)
{
	return kind == RollKind::Tumble ? 7 : 6;
}

// Runs before a command is handled and before a frame is painted. stateJson does not call it, so
// the phase reported there is that of the last command or frame.
void DiceLook::tickPhase(double now)
{
	m_clock.advance(now);
	const double clock = m_clock.now();
	switch (m_phase) {
	case DicePhase::Clearing:
		if (clock >= m_clearStart + m_clearDuration) {
			m_phase = DicePhase::Idle;
			m_current.reset();
			m_previous.reset();
			m_reroll = false;
		}
		break;
	case DicePhase::Rolling:
		if (m_previous && m_current && clock >= m_current->start) {
			m_previous.reset();
		}
		if (m_current && clock >= rollEndTime(*m_current)) {
			m_phase = DicePhase::Shown;
		}
		break;
	case DicePhase::Idle:
	case DicePhase::Shown:
		break;
	}
}

void DiceLook::command(const char *name, double now)
{
	if (!name || !std::isfinite(now)) {
		return;
	}
	// Brings the phase up to now first: a roll that came to rest since the last frame then counts
	// as Shown, and the command is judged by that.
	tickPhase(now);
	if (sameName(name, "roll")) {
		roll();
	} else if (sameName(name, "clear")) {
		if (m_phase == DicePhase::Rolling || m_phase == DicePhase::Shown) {
			m_phase = DicePhase::Clearing;
			m_clearStart = m_clock.now();
			// Copied from the plan on screen, so a skin change during the clear does not alter its
			// length.
			m_clearDuration = m_current && m_current->skin ? m_current->skin->clearDuration : 0.0;
		}
	} else if (sameName(name, "count")) {
		if (m_phase != DicePhase::Rolling) {
			m_count = m_count % 3 + 1;
		}
	}
}

void DiceLook::roll()
{
	if (m_phase == DicePhase::Rolling || m_phase == DicePhase::Clearing) {
		return;
	}
	m_previous.reset();
	const double clock = m_clock.now();
	m_rollTime = clock;
	m_reroll = m_kind == RollKind::Tumble && m_phase == DicePhase::Shown && m_current && m_current->skin == m_skin;
	double start = clock;
	if (m_phase == DicePhase::Shown && m_current) {
		m_previous = m_current;
		start = clock + rerollDelay;
	}
	const std::array<int, 3> faces = pickNextFaces();
	m_current = buildPlan(faces, start);
	m_phase = DicePhase::Rolling;
	prepareFrames();
}

void DiceLook::prepareFrames()
{
	// Before any render the frame is taken to be 1920 x 1080; a frame of
	// another size lays its stage out itself.
	const QSize size = m_renderSize.isValid() ? m_renderSize : QSize(1920, 1080);
	for (std::optional<RollPlan> *plan : {&m_previous, &m_current}) {
		if (*plan) {
			prepareDiceFrames(m_cache, **plan, size);
		}
	}
}

std::array<int, 3> DiceLook::pickNextFaces()
{
	std::array<int, 3> faces{0, 0, 0};
	if (m_forcedSet && m_forcedCount == m_count) {
		faces = m_forcedFaces;
	} else {
		// Entries past m_count stay 0, which is no face.
		for (int i = 0; i < m_count; ++i) {
			const quint64 r = m_random->generate64();
			// Scales the low 32 bits to 0 to 5 without a division: 0x80000000 * 6 >> 32 is 3, so
			// face 4, and the largest value, 0xFFFFFFFF, gives 5, so face 6.
			faces[size_t(i)] = 1 + int((quint64(quint32(r)) * 6) >> 32);
		}
	}
	// Forced faces last for one roll, and are dropped even when the count has changed since they
	// were set.
	m_forcedSet = false;
	return faces;
}

RollPlan DiceLook::buildPlan(const std::array<int, 3> &faces, double start) const
{
	switch (m_kind) {
	case RollKind::Tumble:
		return buildTumblePlan(m_count, faces, m_skin, start, *m_random);
	case RollKind::Spin:
		return buildSpinPlan(m_count, faces, m_skin, start, *m_random);
	case RollKind::Flick:
		break;
	}
	return buildFlickPlan(m_count, faces, m_skin, start, *m_random);
}

void DiceLook::reloadSkin()
{
	m_skin = applyCornerOption(findSkin(m_baseDir, m_userSkinsDir, m_skinName), m_cornerOption);
}

void DiceLook::setImage(const char *slot, const char *path)
{
	if (!slot) {
		return;
	}
	const int slotTotal = slotCount(m_kind);
	for (int i = 0; i < slotTotal; ++i) {
		if (sameName(slot, slotInfo[i].key)) {
			const QString file = QString::fromUtf8(path ? path : "");
			const QImage image =
				file.isEmpty() ? QImage() : orb::loadRasterImage(file, slotInfo[i].maxSide);
			storeSlotImage(m_cache, i, image);
			prepareFrames();
			return;
		}
	}
}

// Text that is not a JSON object acts like an empty one and changes nothing. The count is applied
// before next_faces is checked, so {"count": 2, "next_faces": [3, 5]} works whatever the count was
// before.
void DiceLook::configure(const char *json)
{
	if (!json) {
		return;
	}
	const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(json));
	const QJsonObject obj = doc.isObject() ? doc.object() : QJsonObject();

	if (obj.contains(QLatin1String("count"))) {
		const int count = obj.value(QLatin1String("count")).toInt(0);
		if (count >= 1 && count <= 3) {
			m_count = count;
		}
	}
	bool changed = false;
	if (obj.contains(QLatin1String("skin"))) {
		const QString name = obj.value(QLatin1String("skin")).toString();
		if (orb::isSafeName(name) && name != m_skinName) {
			m_skinName = name;
			changed = true;
		}
	}
	if (obj.contains(QLatin1String("user_skins_dir"))) {
		const QJsonValue dir = obj.value(QLatin1String("user_skins_dir"));
		if (dir.isString() && dir.toString() != m_userSkinsDir) {
			m_userSkinsDir = dir.toString();
			changed = true;
		}
	}
	if (changed) {
		// Plans on screen keep the skin they were built with.
		reloadSkin();
	}
	if (obj.contains(QLatin1String("next_faces"))) {
		const QJsonArray faces = obj.value(QLatin1String("next_faces")).toArray();
		if (faces.size() != m_count) {
			return;
		}
		std::array<int, 3> forced{0, 0, 0};
		for (qsizetype i = 0; i < faces.size(); ++i) {
			// Anything but a whole number becomes 0 and fails the range check. One bad entry
			// rejects the whole list and leaves faces forced earlier in place.
			const int face = faces.at(i).toInt(0);
			if (face < 1 || face > 6) {
				return;
			}
			forced[size_t(i)] = face;
		}
		m_forcedFaces = forced;
		m_forcedSet = true;
		m_forcedCount = m_count;
	}
}

void DiceLook::setOption(const char *key, const char *value)
{
	if (!key || !value || !sameName(key, "corner")) {
		return;
	}
	const QString option = QString::fromUtf8(value);
	if (option != QLatin1String("") && option != QLatin1String("round") && option != QLatin1String("square")) {
		return;
	}
	if (option == m_cornerOption) {
		return;
	}
	m_cornerOption = option;
	reloadSkin();
	// The new corners show on the dice already on screen.
	if (m_current) {
		m_current->skin = m_skin;
	}
	if (m_previous) {
		m_previous->skin = m_skin;
	}
	prepareFrames();
}

const char *DiceLook::stateJson()
{
	return m_state.set(buildStateJson());
}

// The result lists the plan's faces as soon as the roll is commanded; the dice array is filled
// only for dice at rest.
QByteArray DiceLook::buildStateJson()
{
	QJsonArray result;
	QJsonArray dice;
	if (m_current) {
		RollPlan &plan = *m_current;
		for (int i = 0; i < plan.count; ++i) {
			result.append(plan.tracks[size_t(i)].face);
		}
		// For a roll ending at 12.0, a clear begun at 12.5 still reports its dice, while one begun
		// at 11.5 caught them moving and reports none.
		const bool resting = m_phase == DicePhase::Shown ||
				     (m_phase == DicePhase::Clearing && rollEndTime(plan) <= m_clearStart);
		if (resting) {
			// Without a frame size from render, a full HD stage stands in, since the centres below
			// are divided by its size.
			if (!plan.stage.size.isValid()) {
				refreshStage(plan, QSize(1920, 1080));
			}
			const double t = focusEndTime(plan) + 1.0;
			const QVector3D up = plan.kind == RollKind::Tumble ? QVector3D(0, 1, 0) : QVector3D(0, 0, 1);
			const auto &faces = faceTable();
			const QSize size = plan.stage.size;
			for (int i = 0; i < plan.count; ++i) {
				const DiePose pose = poseAt(plan, i, t);
				// Larger than any angle between two vectors, so the first face always replaces it.
				double best = 181.0;
				int faceUp = 1;
				for (int f = 0; f < 6; ++f) {
					const double angle =
						angleBetween(pose.orientation.rotatedVector(faces[size_t(f)].n), up);
					if (angle < best) {
						best = angle;
						faceUp = f + 1;
					}
				}
				const QPointF centre = projectPoint(pose.view, pose.position);
				QJsonObject die;
				die.insert(QLatin1String("face_up"), faceUp);
				die.insert(QLatin1String("tilt_deg"), best);
				die.insert(QLatin1String("x"), centre.x() / size.width());
				die.insert(QLatin1String("y"), centre.y() / size.height());
				die.insert(QLatin1String("on_mat"), isOnMat(plan, pose));
				dice.append(die);
			}
		}
	}
	QJsonObject state;
	state.insert(QLatin1String("v"), 1);
	state.insert(QLatin1String("mode"), QLatin1String(kindName(m_kind)));
	state.insert(QLatin1String("count"), m_count);
	state.insert(QLatin1String("skin"), m_skin ? m_skin->name : QStringLiteral("pop"));
	state.insert(QLatin1String("phase"), QLatin1String(phaseName(m_phase)));
	state.insert(QLatin1String("result"), result);
	state.insert(QLatin1String("dice"), dice);
	state.insert(QLatin1String("build"), QLatin1String("2026-11-27e.386"));
	return QJsonDocument(state).toJson(QJsonDocument::Compact);
}

int32_t DiceLook::render(double now, uint8_t *pixels, uint32_t width, uint32_t height, uint32_t stride)
{
	if (!orb::renderArgsValid(pixels, width, height, stride, 2)) {
		return 0;
	}
	QImage *canvas = m_canvas.begin(pixels, width, height, stride);
	if (!canvas) {
		return 0;
	}
	QImage &target = *canvas;
	m_renderSize = target.size();
	tickPhase(now);
	if (m_phase == DicePhase::Idle || !m_current) {
		return 0;
	}
	const double clock = m_clock.now();
	const bool clearing = m_phase == DicePhase::Clearing;
	const double paintTime = clearing ? m_clearStart : clock;

	RollPlan *plan = &*m_current;
	double t = paintTime;
	double alpha = 1.0;
	const bool fadingOut = m_previous && m_current->start > paintTime;
	if (fadingOut) {
		plan = &*m_previous;
		t = m_rollTime;
		alpha = 1.0 - smoothstep((paintTime - m_rollTime) / rerollDelay);
	}
	refreshStage(*plan, target.size());
	if (clearing) {
		alpha *= 1.0 - smoothstep((clock - m_clearStart) / m_clearDuration);
	}
	const bool keepMat = fadingOut && m_reroll && !clearing;
	const bool matAtOnce = m_reroll && plan->kind == RollKind::Tumble;
	paintDiceFrame(m_cache, target, *plan, t, alpha, keepMat, matAtOnce);
	m_canvas.finish();

	if (clearing) {
		return 1;
	}
	return focusEndTime(*m_current) > clock ? 1 : 0;
}

} // namespace dice
