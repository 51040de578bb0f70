/*
 * Turns slot names, image paths, command words and JSON settings into calls on one machine and one
 * renderer, and paints the frame the machine computes. Commands and renders first tick the machine
 * to their time and then act on the phase that results; settings, images and the state text work
 * at the time of the last tick. The render size is kept between calls so that a spin can prepare
 * for it. The skin size lives outside the object, one value per thread, so it can be read without
 * a look.
 */
#include "ReelLook.h"

#include "orb/SkinFiles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <cstring>

namespace reel {

namespace {

constexpr int kFrameMaxSide = 2048;
constexpr int kItemMaxSide = 768;

// Each thread has its own pair, so a look made on one thread does not change the size another
// thread reads.
thread_local int t_lastWidth = 960;
thread_local int t_lastHeight = 240;

void rememberSkinSize(const Skin &skin)
{
	t_lastWidth = skin.width;
	t_lastHeight = skin.height;
}

// "item01" .. "item30" give 1 .. 30, "frame" gives 0, anything else -1.
int slotIndex(const char *slot)
{
	if (std::strcmp(slot, "frame") == 0) {
		return 0;
	}
	// The length is checked before characters 4 and 5 are read, so "item1" and "item001" are
	// refused.
	if (std::strncmp(slot, "item", 4) != 0 || std::strlen(slot) != 6) {
		return -1;
	}
	const char tens = slot[4];
	const char ones = slot[5];
	if (tens < '0' || tens > '3' || ones < '0' || ones > '9') {
		return -1;
	}
	const int n = (tens - '0') * 10 + (ones - '0');
	// The digit test still lets "item00" and "item31" to "item39" through; the range refuses them.
	return n >= 1 && n <= kMaxItems ? n : -1;
}

} // namespace

QSize lastSkinSize()
{
	return QSize(t_lastWidth, t_lastHeight);
}

ReelLook::ReelLook(const QString &baseDir)
    : m_baseDir(baseDir), m_machine(findSkin(baseDir, QString(), QString::fromLatin1(kFallbackSkinName)))
{
	rememberSkinSize(*m_machine.skin());
}

void ReelLook::setImage(const char *slot, const char *path)
{
	if (!slot) {
		return;
	}
	const int index = slotIndex(slot);
	if (index < 0) {
		return;
	}
	const QString file = path ? QString::fromUtf8(path) : QString();
	if (index == 0) {
		m_renderer.setFrameImage(orb::loadRasterImage(file, kFrameMaxSide));
		return;
	}
	QImage image = orb::loadRasterImage(file, kItemMaxSide);
	// Read before the move below gives the image away. A picture that did not load counts as none,
	// so the machine does not put an empty card on the reel.
	const bool has = !image.isNull();
	m_renderer.setUserImage(index, std::move(image));
	m_machine.setHasImage(index, has);
}

void ReelLook::command(const char *name, double t)
{
	if (!name || !std::isfinite(t)) {
		return;
	}
	// A spin sent just after a leave has run out must find the reel idle; without this tick it
	// would still be leaving and the spin would be ignored.
	m_machine.tickPhase(t);
	if (std::strcmp(name, "spin") == 0) {
		m_machine.spin();
		// The layout, the frame and the cards are made now rather than in the
		// first frames of the enter slide; before any render the buffer is
		// the design size.
		const Skin &skin = *m_machine.skin();
		// Runs after spin(), which may have just taken the last winner off the list.
		m_renderer.prepare(m_renderSize.isValid() ? m_renderSize : QSize(skin.width, skin.height), m_machine);
	} else if (std::strcmp(name, "stop") == 0) {
		m_machine.stop();
	} else if (std::strcmp(name, "clear") == 0) {
		m_machine.clear();
	}
}

const char *ReelLook::stateJson()
{
	const Skin &skin = *m_machine.skin();
	QJsonArray removed;
	for (int item = 1; item <= kMaxItems; ++item) {
		if (m_machine.removedFlags()[item - 1]) {
			removed.append(item);
		}
	}
	QJsonArray items;
	for (int item : m_machine.activeItems()) {
		items.append(item);
	}
	QJsonObject state;
	state.insert(QStringLiteral("v"), 1);
	state.insert(QStringLiteral("build"), QString::fromLatin1(kBuildTag));
	state.insert(QStringLiteral("skin"), skin.name);
	state.insert(QStringLiteral("phase"), QString::fromLatin1(phaseName(m_machine.phase())));
	state.insert(QStringLiteral("result"), m_machine.result());
	state.insert(QStringLiteral("last_result"), m_machine.lastResult());
	state.insert(QStringLiteral("remove_winner"), m_machine.removeWinner());
	state.insert(QStringLiteral("removed"), removed);
	state.insert(QStringLiteral("items"), items);
	state.insert(QStringLiteral("total"), m_machine.total());
	state.insert(QStringLiteral("center_offset_px"), m_machine.centerOffsetPx());
	state.insert(QStringLiteral("size"), QJsonArray{skin.width, skin.height});
	return m_state.set(QJsonDocument(state).toJson(QJsonDocument::Compact));
}

void ReelLook::configure(const char *json)
{
	if (!json) {
		return;
	}
	// Text that is not a JSON object acts as an empty object, so absent keys leave their settings
	// alone.
	const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(json));
	const QJsonObject cfg = doc.isObject() ? doc.object() : QJsonObject();

	bool skinChanged = false;
	const QJsonValue skinName = cfg.value(QStringLiteral("skin"));
	if (skinName.isString() && skinName.toString() != m_requestedSkin) {
		m_requestedSkin = skinName.toString();
		skinChanged = true;
	}
	const QJsonValue userDir = cfg.value(QStringLiteral("user_skins_dir"));
	if (userDir.isString() && userDir.toString() != m_userSkinsDir) {
		m_userSkinsDir = userDir.toString();
		skinChanged = true;
	}
	if (skinChanged) {
		// The loader refuses unsafe names; the request stays stored either way,
		// so sending the same name again does not search again.
		m_machine.setSkin(findSkin(m_baseDir, m_userSkinsDir, m_requestedSkin));
	}
	// Done without a skin change too, since another look on this thread may have stored its own
	// size in between.
	rememberSkinSize(*m_machine.skin());

	const QJsonValue removeWinner = cfg.value(QStringLiteral("remove_winner"));
	if (removeWinner.isBool()) {
		m_machine.setRemoveWinner(removeWinner.toBool());
	}

	if (cfg.value(QStringLiteral("restore_all")).toBool(false)) {
		m_machine.setRemoved({});
	} else if (const QJsonValue removed = cfg.value(QStringLiteral("removed")); removed.isArray()) {
		// The array replaces the whole set: [3, 3, 99] leaves item 3 as the one removed and brings
		// back the rest.
		std::array<bool, kMaxItems> flags{};
		for (const QJsonValue &v : removed.toArray()) {
			const int item = v.toInt(0);
			if (item >= 1 && item <= kMaxItems) {
				flags[item - 1] = true;
			}
		}
		m_machine.setRemoved(flags);
	}

	const int last = cfg.value(QStringLiteral("last_result")).toInt(-1);
	if (last >= 0 && last <= kMaxItems) {
		m_machine.setLastResult(last);
	}
	// Must follow the removals, because the machine accepts just an item on its current list. The
	// default 0 is on no list, so an earlier request stays.
	m_machine.setNextResult(cfg.value(QStringLiteral("next_result")).toInt(0));
}

std::int32_t ReelLook::render(double t, std::uint8_t *pixels, std::uint32_t width, std::uint32_t height,
			      std::uint32_t stride)
{
	// Due transitions happen even when the arguments are refused.
	m_machine.tickPhase(t);
	if (!orb::renderArgsValid(pixels, width, height, stride, 1)) {
		return 0;
	}
	// The frame points at the machine's own item list, so the machine must not change until the
	// renderer is done.
	const ReelFrame frame = m_machine.computeFrame();
	m_renderSize = QSize(int(width), int(height));
	QImage *canvas = m_canvas.begin(pixels, width, height, stride);
	if (!canvas) {
		return 0;
	}
	if (frame.visible) {
		m_renderer.render(*canvas, m_machine, frame);
		m_canvas.finish();
	}
	return frame.animating ? 1 : 0;
}

} // namespace reel
