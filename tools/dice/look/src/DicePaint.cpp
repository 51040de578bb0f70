// One frame of the dice look: mat, shadows, dice, result display and fades,
// with what repeats from frame to frame held and blended in.
#include "DicePaintParts.h"

#include "dice/DiceSkin.h"
#include "dice/TumbleMotion.h"

#include "orb/FrameBlend.h"
#include "orb/RowBands.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace dice {

namespace {

bool samePoint(const QPointF &a, const QPointF &b)
{
	return a.x() == b.x() && a.y() == b.y();
}

// Exact equality: a pose that moved by any amount paints other pixels.
bool samePose(const DiePose &a, const DiePose &b)
{
	const DieView &va = a.view;
	const DieView &vb = b.view;
	return a.orientation == b.orientation && a.position == b.position &&
	       samePoint(a.shadowCentre, b.shadowCentre) && a.edge == b.edge && a.shadowSize == b.shadowSize &&
	       a.shadowAlpha == b.shadowAlpha && a.visible == b.visible && va.centreX == vb.centreX &&
	       va.centreY == vb.centreY && va.forward == vb.forward && va.up == vb.up && va.distance == vb.distance &&
	       va.focalLength == vb.focalLength;
}

bool sameScene(const SceneKey &a, const SceneKey &b)
{
	if (!a.skin || a.skin != b.skin || a.textures != b.textures || a.mat != b.mat || a.matOffset != b.matOffset ||
	    a.matOpacity != b.matOpacity || a.size != b.size || a.count != b.count) {
		return false;
	}
	for (int i = 0; i < a.count; ++i) {
		if (!samePose(a.poses[size_t(i)], b.poses[size_t(i)])) {
			return false;
		}
	}
	return true;
}

bool holds(const HeldPainting &held, const SceneKey &key)
{
	return held.valid && sameScene(held.key, key);
}

// The held pixels as an image (sharing them, read-only).
QImage heldImage(const HeldPainting &held)
{
	return QImage(reinterpret_cast<const uchar *>(held.pixels.data()), held.area.width(), held.area.height(),
		      qsizetype(held.area.width()) * 4, QImage::Format_ARGB32_Premultiplied);
}

// Makes held's memory hold at least pixels, touched now rather than by the
// first hold.
void reserveHeld(HeldPainting &held, size_t pixels)
{
	if (held.pixels.size() >= pixels) {
		return;
	}
	try {
		held.pixels.resize(pixels);
	} catch (const std::bad_alloc &) {
		held.pixels = {};
	}
}

void hold(HeldPainting &held, const QImage &target, const QRect &area, const SceneKey &key, double focus)
{
	held.valid = false;
	const size_t count = size_t(area.width()) * size_t(area.height());
	if (area.isEmpty() || !target.rect().contains(area) || target.format() != QImage::Format_ARGB32_Premultiplied) {
		return;
	}
	reserveHeld(held, count);
	if (held.pixels.size() < count) {
		return;
	}
	const size_t rowBytes = size_t(area.width()) * 4;
	for (int y = 0; y < area.height(); ++y) {
		std::memcpy(held.pixels.data() + size_t(y) * size_t(area.width()),
			    target.constScanLine(area.top() + y) + size_t(area.left()) * 4, rowBytes);
	}
	held.area = area;
	held.key = key;
	held.focus = focus;
	held.valid = true;
}

// Everything the dice and shadows of poses can paint.
QRect diceBounds(const std::array<DiePose, 3> &poses, int n)
{
	QRect painted;
	for (int i = 0; i < n; ++i) {
		const DiePose &pose = poses[size_t(i)];
		if (pose.visible && pose.shadowSize > 0.0) {
			painted |= paintedBounds(shadowBounds(pose));
		}
		if (pose.visible) {
			QPolygonF projected;
			for (const QVector3D &corner : cubeCorners(pose.orientation, pose.edge)) {
				projected.append(projectPoint(pose.view, corner + pose.position));
			}
			painted |= paintedBounds(projected.boundingRect());
		}
	}
	return painted;
}

// Everything the result display paints over the dice.
QRect focusBounds(const RollPlan &plan, const std::array<DiePose, 3> &poses, int n, double e)
{
	QRect painted;
	if (!(e > 0.0)) {
		return painted;
	}
	const Skin &skin = *plan.skin;
	if (plan.kind == RollKind::Tumble) {
		const auto centres = focusRow(plan);
		const double side = focusDieSize(plan) * popEase(e);
		for (int i = 0; i < n; ++i) {
			painted |= paintedBounds(centredSquare(centres[size_t(i)], side));
			if (skin.focusRing) {
				painted |= paintedBounds(centredSquare(centres[size_t(i)], 1.1 * side));
			}
		}
	} else if (skin.focusRing) {
		for (int i = 0; i < n; ++i) {
			const DiePose &pose = poses[size_t(i)];
			painted |= paintedBounds(
				centredSquare(QPointF(pose.view.centreX, pose.view.centreY), 1.12 * pose.shadowSize));
		}
	}
	return painted;
}

// Everything a frame's mat, shadows and dice can paint, within frame; the
// mat layer must be the plan's.
QRect sceneBounds(const DicePaintCache &cache, const RollPlan &plan, const std::array<DiePose, 3> &poses, int n,
		  const QRect &frame)
{
	QRect painted = diceBounds(poses, n);
	if (plan.kind == RollKind::Tumble && !cache.matLayer.isNull()) {
		painted |= QRect(cache.matOffset, cache.matLayer.size());
	}
	return painted.intersected(frame);
}

} // namespace

void prepareDiceFrames(DicePaintCache &cache, RollPlan &plan, const QSize &size)
{
	if (!plan.skin) {
		return;
	}
	const Skin &skin = *plan.skin;
	ensureFaceTextures(cache, plan.skin);
	// Every face in every form a cube face may take: which ones a frame takes
	// depends on how large the face is on screen.
	for (size_t k = 0; k < 6; ++k) {
		const QImage &full = cache.squareTextures[k];
		if (full.isNull()) {
			continue;
		}
		textureOpaque(cache.opaqueTextures[k], full);
		borderedCopy(cache.borderedTextures[k], full);
		const QImage &half = halfTexture(cache.halfTextures[k], full);
		if (!half.isNull()) {
			borderedCopy(cache.borderedHalfTextures[k], half);
		}
	}
	shadowSprite(cache, skin);
	if (skin.focusRing && !skin.focusPicture.isNull()) {
		focusHole(cache, skin.focusPicture);
	}
	if (!size.isValid()) {
		return;
	}
	refreshStage(plan, size);
	if (plan.kind == RollKind::Tumble) {
		refreshMatLayer(cache, plan, size);
	}
	// The frames at rest and those of the whole result display are held
	// (see paintDiceFrame); the memory for them is made now.
	const int n = std::clamp(plan.count, 1, 3);
	std::array<DiePose, 3> poses{};
	for (int i = 0; i < n; ++i) {
		poses[size_t(i)] = poseAt(plan, i, focusEndTime(plan));
	}
	const QRect frame(QPoint(0, 0), size);
	const QRect scene = sceneBounds(cache, plan, poses, n, frame);
	const QRect shown = (scene | focusBounds(plan, poses, n, 1.0)).intersected(frame);
	reserveHeld(cache.heldScene, size_t(scene.width()) * size_t(scene.height()));
	reserveHeld(cache.heldFrame, size_t(shown.width()) * size_t(shown.height()));
}

HeldUse decideHeld(const DicePaintCache &cache, const SceneKey &scene, double e, const QRect &sceneArea,
		   const QRect &shownArea, bool holdable)
{
	HeldUse use;
	use.repeats = holdable && sameScene(scene, cache.lastScene);
	// Without a result display the frame is the scene.
	const bool holdsFrame = use.repeats && e == cache.lastFocus && e > 0.0;
	use.blendFrame = holdsFrame && holds(cache.heldFrame, scene) && cache.heldFrame.focus == e &&
			 cache.heldFrame.area == shownArea;
	use.blendScene =
		use.repeats && !use.blendFrame && holds(cache.heldScene, scene) && cache.heldScene.area == sceneArea;
	// A frame that is held whole needs no scene of its own.
	use.keepScene = use.repeats && !use.blendScene && !holdsFrame;
	use.keepFrame = holdsFrame && !use.blendFrame;
	return use;
}

namespace {

// A frame's scene as it is painted: what paints it, the mat's opacity, and
// where the scene and the whole frame paint.
struct FrameScene {
	SceneKey key;
	double matOpacity = 1.0;
	QRect sceneArea;
	QRect shownArea;
};

// What paintScene() did besides the scene: the step after it, done in the
// same pass.
struct SceneSteps {
	bool dimmed = false;
	bool faded = false;
};

FrameScene describeScene(DicePaintCache &cache, const QImage &target, RollPlan &plan, double t, double e,
			 bool matAtOnce)
{
	const int n = std::clamp(plan.count, 1, 3);
	FrameScene scene;
	SceneKey &key = scene.key;
	key.skin = plan.skin;
	for (size_t k = 0; k < 6; ++k) {
		key.textures[k] = cache.squareTextures[k].cacheKey();
		key.textures[k + 6] = cache.roundedTextures[k].cacheKey();
	}
	key.size = target.size();
	key.count = n;
	if (plan.kind == RollKind::Tumble) {
		refreshMatLayer(cache, plan, target.size());
		if (!cache.matLayer.isNull()) {
			scene.matOpacity = matAtOnce ? 1.0 : smoothstep((t - plan.start) * 4.0);
			key.mat = cache.matLayer.cacheKey();
			key.matOffset = cache.matOffset;
			key.matOpacity = int(std::lround(scene.matOpacity * 255.0));
		}
	}
	for (int i = 0; i < n; ++i) {
		key.poses[size_t(i)] = poseAt(plan, i, t);
	}
	scene.sceneArea = sceneBounds(cache, plan, key.poses, n, target.rect());
	scene.shownArea = (scene.sceneArea | focusBounds(plan, key.poses, n, e)).intersected(target.rect());
	return scene;
}

// Remembers the frame's scene for the next frame; held paintings of another
// scene are let go.
void rememberScene(DicePaintCache &cache, const SceneKey &key, double e, bool repeats)
{
	cache.lastScene = key;
	cache.lastFocus = e;
	if (!repeats) {
		cache.heldScene.valid = false;
		cache.heldFrame.valid = false;
	}
}

// The tumble's dim over the scene under the result display.
QColor focusDim(const Skin &skin, double e)
{
	return blackAlpha(smoothstep(e) * skin.focusDim);
}

// The whole frame blended in from the held one, faded, with the mat kept at
// full strength under the fade.
void blendHeldFrame(const DicePaintCache &cache, QImage &target, const FrameScene &scene, double alpha, bool keepMat)
{
	const int fade = alpha < 1.0 ? blackAlpha(alpha).alpha() : 255;
	orb::blendOverScaled(target, scene.shownArea.topLeft(), heldImage(cache.heldFrame), fade, fade);
	if (alpha < 1.0 && keepMat && !cache.matLayer.isNull() &&
	    !orb::blendBehind(target, cache.matOffset, cache.matLayer)) {
		QPainter p(&target);
		p.setCompositionMode(QPainter::CompositionMode_DestinationOver);
		p.drawImage(cache.matOffset, cache.matLayer);
	}
}

// The mat, the shadows and the dice, painted or blended in from the held
// scene; a blend takes the step after it into the same pass: the dim, or
// the fade of a frame that is only the scene.
SceneSteps paintScene(QPainter &p, DicePaintCache &cache, QImage &target, const RollPlan &plan, const FrameScene &scene,
		      bool blendHeld, double e, double alpha, bool plain)
{
	const Skin &skin = *plan.skin;
	const bool tumble = plan.kind == RollKind::Tumble;
	const int n = scene.key.count;
	SceneSteps steps;
	if (blendHeld) {
		const bool dims = tumble && e > 0.0;
		const bool fades = e <= 0.0 && alpha < 1.0;
		const int fade = blackAlpha(alpha).alpha();
		const int colour = dims ? 255 - focusDim(skin, e).alpha() : fades ? fade : 255;
		const int opacity = fades ? fade : 255;
		const bool blended = orb::blendOverScaled(target, scene.sceneArea.topLeft(), heldImage(cache.heldScene),
							  colour, opacity);
		steps.dimmed = blended && dims;
		steps.faded = blended && fades;
		return steps;
	}
	if (tumble && !cache.matLayer.isNull()) {
		if (plain || !orb::blendOver(target, cache.matOffset, cache.matLayer,
					     int(std::lround(scene.matOpacity * 255.0)))) {
			p.setOpacity(scene.matOpacity);
			p.drawImage(cache.matOffset, cache.matLayer);
			p.setOpacity(1.0);
		}
	}
	const std::array<DiePose, 3> &poses = scene.key.poses;
	for (int i = 0; i < n; ++i) {
		drawShadow(p, cache, skin, poses[size_t(i)]);
	}
	std::array<int, 3> order{0, 1, 2};
	if (tumble) {
		std::stable_sort(order.begin(), order.begin() + n, [&poses](int a, int b) {
			return viewDepth(poses[size_t(a)].view, poses[size_t(a)].position) >
			       viewDepth(poses[size_t(b)].view, poses[size_t(b)].position);
		});
	}
	for (int j = 0; j < n; ++j) {
		drawDie(p, cache, skin, poses[size_t(order[size_t(j)])], cache.squareTextures);
	}
	return steps;
}

// The result display at progress e: for the tumble the scene dimmed (unless
// the scene's blend did) under the row of result faces, for flick and spin a
// focus frame round each die.
void paintResultDisplay(QPainter &p, DicePaintCache &cache, QImage &target, const RollPlan &plan,
			const FrameScene &scene, double e, bool dimmed, bool plain)
{
	const Skin &skin = *plan.skin;
	const int n = scene.key.count;
	if (plan.kind == RollKind::Tumble) {
		const QColor dim = focusDim(skin, e);
		if (!dimmed && (plain || !orb::darkenRect(target, scene.sceneArea, dim.alpha()))) {
			p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
			p.fillRect(scene.sceneArea, dim);
			p.setCompositionMode(QPainter::CompositionMode_SourceOver);
		}
		const auto centres = focusRow(plan);
		const double side = focusDieSize(plan) * popEase(e);
		p.setOpacity(smoothstep(e));
		for (int i = 0; i < n; ++i) {
			const int face = std::clamp(plan.tracks[size_t(i)].face, 1, 6);
			const QImage &texture = cache.roundedTextures[size_t(face - 1)];
			const QRectF box = centredSquare(centres[size_t(i)], side);
			// Qt's stretched draw is faster here than our fill.
			if (!texture.isNull()) {
				orb::paintInRowBands(p, box, [&] { p.drawImage(box, texture); });
			}
			if (skin.focusRing) {
				drawFocusFrame(p, cache, skin, centredSquare(centres[size_t(i)], 1.1 * side));
			}
		}
		p.setOpacity(1.0);
		return;
	}
	p.setOpacity(smoothstep(e));
	if (skin.focusRing) {
		for (int i = 0; i < n; ++i) {
			const DiePose &pose = scene.key.poses[size_t(i)];
			const QRectF ring =
				centredSquare(QPointF(pose.view.centreX, pose.view.centreY), 1.12 * pose.shadowSize);
			drawFocusFrame(p, cache, skin, ring);
		}
	}
	p.setOpacity(1.0);
}

// The fade of the whole frame (unless the scene's blend did it), with the mat
// kept at full strength under it.
void paintFade(QPainter &p, const DicePaintCache &cache, QImage &target, const FrameScene &scene, double alpha,
	       bool faded, bool keepMat, bool plain)
{
	if (!faded && (plain || !orb::scaleRect(target, scene.shownArea, blackAlpha(alpha).alpha()))) {
		p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
		p.fillRect(scene.shownArea, blackAlpha(alpha));
		p.setCompositionMode(QPainter::CompositionMode_SourceOver);
	}
	if (keepMat && !cache.matLayer.isNull() &&
	    (plain || !orb::blendBehind(target, cache.matOffset, cache.matLayer))) {
		p.setCompositionMode(QPainter::CompositionMode_DestinationOver);
		p.drawImage(cache.matOffset, cache.matLayer);
	}
}

} // namespace

// Once the dice rest, and while frozen dice fade out, a frame's mat, shadows
// and dice are those of the frame before; once the result display has popped,
// and while it fades, so are its dim and row. The first frame that repeats the
// one before keeps what it painted, and the frames after it blend that in, with
// their own dim or fade in the same pass, instead of painting it again. Only
// what was painted onto a clear frame is kept, so the blend gives the pixels
// that painting gives.
void paintDiceFrame(DicePaintCache &cache, QImage &target, RollPlan &plan, double t, double alpha, bool keepMat,
		    bool matAtOnce)
{
	if (!plan.skin) {
		return;
	}
	const SkinPtr skin = plan.skin;
	const double e = focusProgress(plan, t);
	ensureFaceTextures(cache, skin);
	// The layer-sized fills are our own loops, held to the painter's by the
	// reference test; a target the painter transforms or clips gets the painter.
	const bool plain = cache.plainPainting || target.devicePixelRatio() != 1.0;

	// Decide what is blended in and what is kept.
	const FrameScene scene = describeScene(cache, target, plan, t, e, matAtOnce);
	const bool holdable = !plain && target.format() == QImage::Format_ARGB32_Premultiplied;
	const HeldUse use = decideHeld(cache, scene.key, e, scene.sceneArea, scene.shownArea, holdable);
	rememberScene(cache, holdable ? scene.key : SceneKey(), e, use.repeats);
	// What is kept must be painted onto a clear frame.
	const bool keepable = (use.keepScene || use.keepFrame) && orb::isClear(target, scene.shownArea);
	if (use.blendFrame) {
		blendHeldFrame(cache, target, scene, alpha, keepMat);
		return;
	}

	QPainter p(&target);
	p.setRenderHint(QPainter::Antialiasing);
	p.setRenderHint(QPainter::SmoothPixmapTransform);
	// The scene.
	const SceneSteps steps = paintScene(p, cache, target, plan, scene, use.blendScene, e, alpha, plain);
	if (use.keepScene && keepable) {
		hold(cache.heldScene, target, scene.sceneArea, scene.key, e);
	}
	// The result display.
	if (e > 0.0) {
		paintResultDisplay(p, cache, target, plan, scene, e, steps.dimmed, plain);
	}
	if (use.keepFrame && keepable) {
		hold(cache.heldFrame, target, scene.shownArea, scene.key, e);
	}
	// The fade.
	if (alpha < 1.0) {
		paintFade(p, cache, target, scene, alpha, steps.faded, keepMat, plain);
	}
	p.end();
}

} // namespace dice
