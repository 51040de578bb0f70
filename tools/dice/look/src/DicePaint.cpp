// One frame of the dice look: mat, shadows, dice, result display and fades.
#include "dice/DicePaint.h"

#include "dice/DiceSkin.h"
#include "dice/TumbleMotion.h"

#include "orb/FrameBlend.h"
#include "orb/RowBands.h"

#include "TexturedPolygon.h"

#include <QPainter>
#include <QPainterPath>
#include <QBrush>
#include <QPen>
#include <QRadialGradient>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace dice {

namespace {

// Dice whose painted area (hull bounds plus 2 pixels) is at most this many
// pixels are painted the plain way.
constexpr int smallDieArea = 32 * 32;

QColor blackAlpha(double fraction)
{
	return QColor(0, 0, 0, int(std::lround(std::clamp(fraction, 0.0, 1.0) * 255.0)));
}

// Everything a frame paints lies inside this rectangle; the full-frame fills
// of the dim and fade steps only change pixels that were painted, so they are
// limited to it. Antialiasing may reach a pixel past a shape's bounds.
QRect paintedBounds(const QRectF &r)
{
	return r.toAlignedRect().adjusted(-2, -2, 2, 2);
}

QRectF shadowBounds(const DiePose &pose)
{
	const double s = pose.shadowSize;
	return QRectF(pose.shadowCentre.x() - 0.62 * s, pose.shadowCentre.y() - 0.27 * s, 1.24 * s, 0.54 * s);
}

// texture darkened as black of alpha level / 255 painted over it would darken
// it, kept in slot until the texture or the level changes.
const QImage &shadedTexture(ShadedTexture &slot, const QImage &texture, int level)
{
	if (level <= 0 || texture.format() != QImage::Format_ARGB32_Premultiplied) {
		return texture;
	}
	const qint64 key = texture.cacheKey();
	if (slot.sourceKey == key && slot.level == level && !slot.image.isNull()) {
		return slot.image;
	}
	if (slot.image.size() != texture.size() || slot.image.format() != texture.format() ||
	    !slot.image.isDetached()) {
		slot.image = QImage(texture.size(), QImage::Format_ARGB32_Premultiplied);
	}
	slot.sourceKey = 0;
	if (slot.image.isNull()) {
		return slot.image;
	}
	// Black of alpha a over a premultiplied pixel p gives p (1 - a) + a in
	// alpha; the channel products round as the painter's own blending does.
	const uint32_t keep = 255u - uint32_t(std::min(level, 255));
	const uint32_t add = uint32_t(std::min(level, 255)) << 24;
	const int w = texture.width();
	for (int y = 0; y < texture.height(); ++y) {
		const auto *src = reinterpret_cast<const uint32_t *>(texture.constScanLine(y));
		auto *dst = reinterpret_cast<uint32_t *>(slot.image.scanLine(y));
		for (int x = 0; x < w; ++x) {
			const uint32_t p = src[x];
			uint32_t rb = (p & 0xff00ffu) * keep;
			rb = ((rb + ((rb >> 8) & 0xff00ffu) + 0x800080u) >> 8) & 0xff00ffu;
			uint32_t ag = ((p >> 8) & 0xff00ffu) * keep;
			ag = (ag + ((ag >> 8) & 0xff00ffu) + 0x800080u) & 0xff00ff00u;
			dst[x] = (ag | rb) + add;
		}
	}
	slot.sourceKey = key;
	slot.level = level;
	return slot.image;
}

// texture at half its side, each texel the rounded mean of a 2 x 2 block,
// kept in slot until the texture changes; a null image when it cannot be made.
const QImage &halfTexture(HalfTexture &slot, const QImage &texture)
{
	const qint64 key = texture.cacheKey();
	if (slot.sourceKey == key) {
		return slot.image;
	}
	slot.image = QImage();
	slot.sourceKey = key;
	const int w = texture.width() / 2;
	const int h = texture.height() / 2;
	if (texture.format() != QImage::Format_ARGB32_Premultiplied || w < 2 || h < 2) {
		return slot.image;
	}
	QImage half(w, h, QImage::Format_ARGB32_Premultiplied);
	if (half.isNull()) {
		return slot.image;
	}
	for (int y = 0; y < h; ++y) {
		const auto *a = reinterpret_cast<const uint32_t *>(texture.constScanLine(2 * y));
		const auto *b = reinterpret_cast<const uint32_t *>(texture.constScanLine(2 * y + 1));
		auto *dst = reinterpret_cast<uint32_t *>(half.scanLine(y));
		for (int x = 0; x < w; ++x) {
			const uint32_t p[4] = {a[2 * x], a[2 * x + 1], b[2 * x], b[2 * x + 1]};
			uint32_t out = 0;
			for (int shift = 0; shift < 32; shift += 8) {
				uint32_t sum = 2;
				for (uint32_t q : p) {
					sum += (q >> shift) & 0xffu;
				}
				out |= (sum >> 2) << shift;
			}
			dst[x] = out;
		}
	}
	slot.image = half;
	return slot.image;
}

// The longest side of a quad, in frame pixels.
double longestSide(const QPolygonF &quad)
{
	double longest = 0.0;
	for (qsizetype i = 0; i < quad.size(); ++i) {
		const QPointF d = quad[(i + 1) % quad.size()] - quad[i];
		longest = std::max(longest, std::hypot(d.x(), d.y()));
	}
	return longest;
}

// Whether every pixel of texture is opaque, remembered for the texture last asked about.
bool textureOpaque(OpaqueTexture &slot, const QImage &texture)
{
	const qint64 key = texture.cacheKey();
	if (slot.sourceKey == key) {
		return slot.opaque;
	}
	bool opaque = texture.format() == QImage::Format_ARGB32_Premultiplied;
	const int w = texture.width();
	for (int y = 0; opaque && y < texture.height(); ++y) {
		const auto *row = reinterpret_cast<const uint32_t *>(texture.constScanLine(y));
		uint32_t all = 0xff000000u;
		for (int x = 0; x < w; ++x) {
			all &= row[x];
		}
		opaque = (all & 0xff000000u) == 0xff000000u;
	}
	slot.sourceKey = key;
	slot.opaque = opaque;
	return opaque;
}

// texture with a border repeating its edges (borderedTexture), kept in slot
// until the texture changes.
const QImage &borderedCopy(HalfTexture &slot, const QImage &texture)
{
	if (slot.sourceKey != texture.cacheKey()) {
		slot.image = borderedTexture(texture);
		slot.sourceKey = texture.cacheKey();
	}
	return slot.image;
}

// Paints a face straight into the painter's image when the painter adds
// nothing of its own (no clip, opacity or other composition, at most a
// translation); false when the painter has to do it.
bool fillFaceDirectly(QPainter &painter, const QPolygonF &area, const QImage &picture, const QImage *bordered,
		      const QTransform &transform, int shade)
{
	QPaintDevice *device = painter.device();
	if (!device || device->devType() != QInternal::Image || painter.opacity() < 1.0 ||
	    painter.compositionMode() != QPainter::CompositionMode_SourceOver || painter.hasClipping()) {
		return false;
	}
	const QTransform toDevice = painter.deviceTransform();
	if (toDevice.type() > QTransform::TxTranslate) {
		return false;
	}
	return fillTexturedConvex(*static_cast<QImage *>(device), toDevice.map(area), picture, bordered,
				  transform * toDevice, shade);
}

} // namespace

QRectF centredSquare(const QPointF &centre, double side)
{
	return QRectF(centre.x() - side / 2.0, centre.y() - side / 2.0, side, side);
}

double popEase(double x)
{
	const double d = x - 1.0;
	return 0.6 + 0.4 * (1.0 + 1.3 * d * d + 2.3 * d * d * d);
}

double focusDieSize(const RollPlan &plan)
{
	const Skin &skin = *plan.skin;
	const double w = plan.stage.size.width();
	const double h = plan.stage.size.height();
	const int n = plan.count;
	const double cx = skin.focusCenterX;
	const double cy = skin.focusCenterY;
	const double gap = skin.focusGap;
	const double bySkin = h * skin.focusSize;
	const double byWidth = 2.0 * w * std::min(cx, 1.0 - cx) / ((n - 1) * gap + n + 0.22);
	const double byHeight = 2.0 * h * std::min(cy, 1.0 - cy) / 1.22;
	return std::min({bySkin, byWidth, byHeight});
}

std::array<QPointF, 3> focusRow(const RollPlan &plan)
{
	const Skin &skin = *plan.skin;
	const double w = plan.stage.size.width();
	const double h = plan.stage.size.height();
	const int n = plan.count;
	const double s = focusDieSize(plan);
	std::array<QPointF, 3> centres{};
	for (int i = 0; i < n && i < 3; ++i) {
		centres[size_t(i)] = QPointF(w * skin.focusCenterX + s * (1.0 + skin.focusGap) * (i - (n - 1) / 2.0),
					     h * skin.focusCenterY);
	}
	return centres;
}

const QImage &shadowSprite(DicePaintCache &cache, const Skin &skin)
{
	const double strength = clamp01(skin.shadowColor.alphaF() * skin.shadowAlpha);
	if (cache.shadowSprite.isNull() || cache.shadowColour != skin.shadowColor || cache.shadowStrength != strength) {
		QImage sprite(shadowSpriteSide, shadowSpriteSide, QImage::Format_ARGB32_Premultiplied);
		if (sprite.isNull()) {
			cache.shadowSprite = QImage();
			return cache.shadowSprite;
		}
		sprite.fill(Qt::transparent);
		QPainter p(&sprite);
		p.setRenderHint(QPainter::Antialiasing);
		p.scale(shadowSpriteSide / 2.0, shadowSpriteSide / 2.0);
		p.translate(1.0, 1.0);
		QColor inner = skin.shadowColor;
		inner.setAlphaF(float(strength));
		QColor outer = skin.shadowColor;
		outer.setAlphaF(0.0f);
		QRadialGradient gradient(QPointF(0, 0), 1.0);
		gradient.setColorAt(0.0, inner);
		gradient.setColorAt(1.0, outer);
		p.setPen(Qt::NoPen);
		p.setBrush(gradient);
		p.drawEllipse(QRectF(-1, -1, 2, 2));
		p.end();
		cache.shadowSprite = sprite;
		cache.shadowColour = skin.shadowColor;
		cache.shadowStrength = strength;
	}
	return cache.shadowSprite;
}

void drawShadow(QPainter &painter, DicePaintCache &cache, const Skin &skin, const DiePose &pose)
{
	const double s = pose.shadowSize;
	if (!pose.visible || !(s > 0.0)) {
		return;
	}
	if (cache.plainPainting) {
		painter.save();
		painter.translate(pose.shadowCentre);
		painter.scale(0.62 * s, 0.27 * s);
		QColor inner = skin.shadowColor;
		inner.setAlphaF(float(clamp01(skin.shadowColor.alphaF() * skin.shadowAlpha * pose.shadowAlpha)));
		QColor outer = skin.shadowColor;
		outer.setAlphaF(0.0f);
		QRadialGradient gradient(QPointF(0, 0), 1.0);
		gradient.setColorAt(0.0, inner);
		gradient.setColorAt(1.0, outer);
		painter.setPen(Qt::NoPen);
		painter.setBrush(gradient);
		painter.drawEllipse(QRectF(-1, -1, 2, 2));
		painter.restore();
		return;
	}
	// The radial gradient is painted once into a sprite and stretched onto
	// the ellipse; a pose's own shadow strength scales it through opacity,
	// which is the same as scaling the gradient's alpha. Qt's stretched draw
	// of a mostly clear sprite is faster than our face fill.
	const QImage &sprite = shadowSprite(cache, skin);
	if (sprite.isNull()) {
		return;
	}
	painter.save();
	painter.setOpacity(clamp01(pose.shadowAlpha));
	const QRectF box = shadowBounds(pose);
	orb::paintInRowBands(painter, box, [&] { painter.drawImage(box, sprite); });
	painter.restore();
}

namespace {

// Calls f(index, normal, quad) for every face of the die turned to the camera:
// face index + 1, its outward normal, and its picture's square (face size of
// the die's edge) on screen, corners in the order of the texture's.
template<typename F>
void forEachFacingFace(const Skin &skin, const DiePose &pose, F f)
{
	const DieView &view = pose.view;
	const QVector3D camera = view.forward * float(view.distance);
	const auto &faces = faceTable();
	const float edge = float(pose.edge);
	const float half = float(pose.edge * skin.dieFaceSize);
	for (int k = 0; k < 6; ++k) {
		const FaceAxes &axes = faces[size_t(k)];
		const QVector3D n = pose.orientation.rotatedVector(axes.n);
		const QVector3D c = pose.position + n * (edge / 2.0f);
		if (!(QVector3D::dotProduct(camera - c, n) > 0.0f)) {
			continue;
		}
		const QVector3D u = pose.orientation.rotatedVector(axes.u) * half;
		const QVector3D v = pose.orientation.rotatedVector(axes.v) * half;
		f(k, n,
		  QPolygonF({projectPoint(view, c - u + v), projectPoint(view, c + u + v),
			     projectPoint(view, c + u - v), projectPoint(view, c - u - v)}));
	}
}

} // namespace

bool drawCubeFaces(QPainter &painter, DicePaintCache &cache, const Skin &skin, const DiePose &pose,
		   const QPolygonF &outline, bool rounded, const std::array<QImage, 6> &textures)
{
	struct VisibleFace {
		int index = 0;
		QVector3D normal;
		QPolygonF quad;
		QTransform transform;
		const QImage *texture = nullptr; // mapped by transform
	};
	std::array<VisibleFace, 6> visible;
	int visibleCount = 0;
	// Faces of a full side with opaque pictures hide the body everywhere but
	// along the edges where two faces meet. A square die's body is filled
	// whole all the same: along the outline the plain way lays the faces'
	// antialiased edges over the body's, and so does this.
	bool facesHideBody = rounded && skin.dieFaceSize >= 0.5;

	forEachFacingFace(skin, pose, [&](int k, const QVector3D &n, const QPolygonF &dest) {
		const QImage &full = textures[size_t(k)];
		if (full.isNull()) {
			facesHideBody = false;
			return;
		}
		// A face no longer on screen than half the texture's side takes the
		// half-size texture: it is sharp enough there, and sampling the full
		// one at more than two texels a pixel both aliases and reads far more
		// memory than the face needs.
		const QImage *texture = &full;
		if (longestSide(dest) <= full.width() / 2.0) {
			const QImage &half = halfTexture(cache.halfTextures[size_t(k)], full);
			if (!half.isNull()) {
				texture = &half;
			}
		}
		const double w = texture->width();
		const double h = texture->height();
		const QPolygonF source({QPointF(0, 0), QPointF(w, 0), QPointF(w, h), QPointF(0, h)});
		QTransform transform;
		if (!QTransform::quadToQuad(source, dest, transform)) {
			facesHideBody = false;
			return;
		}
		// The half texture is opaque wherever the full one is.
		if (!textureOpaque(cache.opaqueTextures[size_t(k)], full)) {
			facesHideBody = false;
		}
		visible[size_t(visibleCount++)] = VisibleFace{k, n, dest, transform, texture};
	});

	// Where the body shows along a rounded outline, a face's edge must not
	// run along the outline: the plain way erases the rounding from body and
	// faces together, which differs there.
	if (rounded && !facesHideBody && skin.dieFaceSize >= 0.5) {
		return false;
	}
	painter.setPen(Qt::NoPen);
	painter.setBrush(skin.dieEdgeColor);
	if (!facesHideBody) {
		painter.drawPolygon(outline);
	} else {
		// Two antialiased faces meeting on an edge leave a little of what
		// lies under them showing there; a narrow strip of the body under
		// each such edge gives the same pixels as the whole body would.
		const DieView &view = pose.view;
		const float edge = float(pose.edge);
		for (int i = 0; i < visibleCount; ++i) {
			for (int j = i + 1; j < visibleCount; ++j) {
				const QVector3D &a = visible[size_t(i)].normal;
				const QVector3D &b = visible[size_t(j)].normal;
				if (std::abs(QVector3D::dotProduct(a, b)) > 0.5f) {
					continue; // opposite faces share no edge
				}
				const QVector3D mid = pose.position + (a + b) * (edge / 2.0f);
				const QVector3D along = QVector3D::crossProduct(a, b) * (edge / 2.0f);
				const QPointF p0 = projectPoint(view, mid - along);
				const QPointF p1 = projectPoint(view, mid + along);
				const QPointF d = p1 - p0;
				const double length = std::hypot(d.x(), d.y());
				if (!(length > 0.0)) {
					continue;
				}
				// Where three faces meet, the strips reach past that end, so
				// that together they cover the corner; at the outline they
				// end with the edge, as the faces do.
				const QPointF along2d = d / length * 1.5;
				const QPointF across(-along2d.y(), along2d.x());
				QPointF a0 = p0;
				QPointF a1 = p1;
				if (visibleCount == 3) {
					const QVector3D &c = visible[size_t(3 - i - j)].normal;
					if (QVector3D::dotProduct(c, along) > 0.0f) {
						a1 += along2d;
					} else {
						a0 -= along2d;
					}
				}
				const QPolygonF strip = clipToConvex(
					QPolygonF({a0 - across, a1 - across, a1 + across, a0 + across}), outline);
				if (strip.size() >= 3) {
					painter.drawPolygon(strip);
				}
			}
		}
	}

	for (int i = 0; i < visibleCount; ++i) {
		const VisibleFace &face = visible[size_t(i)];
		const QImage &texture = *face.texture;
		// The shade goes into the face's own fill rather than over the
		// painted face: black over a premultiplied pixel is affine in the
		// pixel, so it commutes with the filtering, and a second fill of
		// the shade would cost what the face does.
		const double lit = clamp01(QVector3D::dotProduct(face.normal, skin.light));
		const int level = blackAlpha(skin.dieShade * (1.0 - lit)).alpha();
		// The face is filled with its texture mapped onto the face quad, cut
		// to the die's outline: the rounded corners come out of the fill
		// itself, so no layer has to be painted and erased.
		const QPolygonF area = clipToConvex(face.quad, outline);
		if (area.size() < 3) {
			continue;
		}
		const QImage &bordered = borderedCopy(face.texture == &textures[size_t(face.index)]
							      ? cache.borderedTextures[size_t(face.index)]
							      : cache.borderedHalfTextures[size_t(face.index)],
						      texture);
		if (fillFaceDirectly(painter, area, texture, &bordered, face.transform, level)) {
			continue;
		}
		const QImage &picture = shadedTexture(cache.shadedTextures[size_t(face.index)], texture, level);
		if (picture.isNull()) {
			continue;
		}
		QBrush brush(picture);
		brush.setTransform(face.transform);
		painter.setBrush(brush);
		painter.drawPolygon(area);
		// Let go of the picture so that the next shading reuses its pixels.
		painter.setBrush(Qt::NoBrush);
	}
	return true;
}

namespace {

// The die's hull on screen; false when the die is not drawn in this frame
// (hidden, too close to the camera to draw undistorted, or off the painter's
// viewport). area is the hull's bounds grown by 2 pixels, within the viewport.
bool projectDie(const QPainter &painter, const DiePose &pose, QPolygonF &hull, QRect &area)
{
	if (!pose.visible) {
		return false;
	}
	const auto corners = cubeCorners(pose.orientation, pose.edge);
	QPolygonF projected;
	projected.reserve(8);
	const double nearest = 0.005 * pose.view.distance;
	for (const QVector3D &corner : corners) {
		const QVector3D p = corner + pose.position;
		if (viewDepth(pose.view, p) <= nearest) {
			return false;
		}
		projected.append(projectPoint(pose.view, p));
	}
	hull = convexHull(projected);
	area = hull.boundingRect().toAlignedRect().adjusted(-2, -2, 2, 2).intersected(painter.viewport());
	return !area.isEmpty();
}

} // namespace

void drawCubeFacesPlain(QPainter &painter, const Skin &skin, const DiePose &pose, const QPolygonF &hull,
			const std::array<QImage, 6> &textures, bool grownBody)
{
	// A body that is cut to a rounded outline afterwards reaches a pixel past
	// the hull: cut along its own antialiased edge, an edge pixel's coverage
	// would count twice.
	painter.setPen(grownBody ? QPen(skin.dieEdgeColor, 2.0) : QPen(Qt::NoPen));
	painter.setBrush(skin.dieEdgeColor);
	painter.drawPolygon(hull);
	painter.setPen(Qt::NoPen);
	forEachFacingFace(skin, pose, [&](int k, const QVector3D &n, const QPolygonF &dest) {
		const QImage &texture = textures[size_t(k)];
		const double w = texture.width();
		const double h = texture.height();
		const QPolygonF source({QPointF(0, 0), QPointF(w, 0), QPointF(w, h), QPointF(0, h)});
		QTransform transform;
		painter.save();
		if (!texture.isNull() && QTransform::quadToQuad(source, dest, transform)) {
			painter.setTransform(transform, true);
			painter.drawImage(QPointF(0, 0), texture);
			const double lit = clamp01(QVector3D::dotProduct(n, skin.light));
			painter.fillRect(QRectF(0, 0, w, h), blackAlpha(skin.dieShade * (1.0 - lit)));
		}
		painter.restore();
	});
}

void drawDiePlain(QPainter &painter, const Skin &skin, const DiePose &pose, const std::array<QImage, 6> &textures)
{
	QPolygonF hull;
	QRect area;
	if (!projectDie(painter, pose, hull, area)) {
		return;
	}
	// The convex rounding: the outline of roundPolygon runs back along a short
	// edge where two corners' arcs overlap, which left such a corner unrounded.
	const QPolygonF outline = roundConvexPolygon(hull, skin.dieCorner);
	if (outline.size() == hull.size()) {
		drawCubeFacesPlain(painter, skin, pose, hull, textures, false);
		return;
	}
	QImage layer(area.size(), QImage::Format_ARGB32_Premultiplied);
	if (layer.isNull()) {
		return;
	}
	layer.fill(Qt::transparent);
	QPainter lp(&layer);
	lp.setRenderHint(QPainter::Antialiasing);
	lp.setRenderHint(QPainter::SmoothPixmapTransform);
	lp.translate(-QPointF(area.topLeft()));
	QPainterPath outside;
	outside.addRect(QRectF(area));
	QPainterPath inside;
	inside.addPolygon(outline);
	inside.closeSubpath();
	drawCubeFacesPlain(lp, skin, pose, hull, textures, true);
	lp.setPen(Qt::NoPen);
	lp.setCompositionMode(QPainter::CompositionMode_DestinationOut);
	lp.fillPath(outside.subtracted(inside), Qt::black);
	lp.end();
	orb::paintInRowBands(painter, area, [&] { painter.drawImage(area.topLeft(), layer); });
}

void drawDie(QPainter &painter, DicePaintCache &cache, const Skin &skin, const DiePose &pose,
	     const std::array<QImage, 6> &textures)
{
	QPolygonF hull;
	QRect area;
	if (cache.plainPainting || !projectDie(painter, pose, hull, area) ||
	    area.width() * area.height() <= smallDieArea) {
		// A die of a few pixels is mostly antialiased edge, where the two
		// ways differ most, and costs next to nothing the plain way.
		drawDiePlain(painter, skin, pose, textures);
		return;
	}
	// The faces are cut to the outline by clipping (see drawCubeFaces), which
	// needs it convex: roundPolygon's outline is not always (where the arcs of
	// two corners overlap on a short edge it runs back along that edge), and
	// cut along such an edge a face vanished. This one is the same where the
	// arcs fit, and the hull with its corners rounded where they do not.
	const QPolygonF outline = roundConvexPolygon(hull, skin.dieCorner);
	if (!drawCubeFaces(painter, cache, skin, pose, outline, outline.size() != hull.size(), textures)) {
		drawDiePlain(painter, skin, pose, textures);
	}
}

QRect clearInterior(const QImage &image)
{
	if (image.isNull() ||
	    (image.format() != QImage::Format_ARGB32_Premultiplied && image.format() != QImage::Format_ARGB32)) {
		return QRect();
	}
	const int w = image.width();
	const int h = image.height();
	const int cx = w / 2;
	const int cy = h / 2;
	// Per row, the run of clear pixels through the middle column.
	std::vector<int> left(size_t(h), -1);
	std::vector<int> right(size_t(h), -1);
	for (int y = 0; y < h; ++y) {
		const auto *row = reinterpret_cast<const uint32_t *>(image.constScanLine(y));
		if (row[cx] >> 24) {
			continue;
		}
		int l = cx;
		while (l > 0 && !(row[l - 1] >> 24)) {
			--l;
		}
		int r = cx;
		while (r + 1 < w && !(row[r + 1] >> 24)) {
			++r;
		}
		left[size_t(y)] = l;
		right[size_t(y)] = r;
	}
	if (left[size_t(cy)] < 0) {
		return QRect();
	}
	// Every run holds the middle column, so the rows from top to bottom share
	// the run from the largest left to the smallest right.
	QRect best;
	long long bestArea = 0;
	int upperLeft = left[size_t(cy)];
	int upperRight = right[size_t(cy)];
	for (int top = cy; top >= 0 && left[size_t(top)] >= 0; --top) {
		upperLeft = std::max(upperLeft, left[size_t(top)]);
		upperRight = std::min(upperRight, right[size_t(top)]);
		int l = upperLeft;
		int r = upperRight;
		for (int bottom = cy; bottom < h && left[size_t(bottom)] >= 0; ++bottom) {
			l = std::max(l, left[size_t(bottom)]);
			r = std::min(r, right[size_t(bottom)]);
			const long long area = (long long)(r - l + 1) * (bottom - top + 1);
			if (area > bestArea) {
				bestArea = area;
				best = QRect(QPoint(l, top), QPoint(r, bottom));
			}
		}
	}
	return best;
}

namespace {

// clearInterior(picture), kept until the picture changes.
const QRect &focusHole(DicePaintCache &cache, const QImage &picture)
{
	if (cache.focusHoleOf != picture.cacheKey()) {
		cache.focusHole = clearInterior(picture);
		cache.focusHoleOf = picture.cacheKey();
	}
	return cache.focusHole;
}

// The device pixels inside box whose samples of picture (stretched over box,
// bilinear) read only pixels of hole: a texel's margin for the filter's reach
// and the painter's rounding, and a pixel more.
QRect pixelsReadingOnly(const QRect &hole, const QSize &picture, const QRectF &box)
{
	if (hole.width() <= 4 || hole.height() <= 4) {
		return QRect();
	}
	const double sx = box.width() / picture.width();
	const double sy = box.height() / picture.height();
	const int x0 = int(std::ceil(box.left() + (hole.left() + 2) * sx)) + 1;
	const int y0 = int(std::ceil(box.top() + (hole.top() + 2) * sy)) + 1;
	const int x1 = int(std::floor(box.left() + (hole.right() - 1) * sx)) - 1;
	const int y1 = int(std::floor(box.top() + (hole.bottom() - 1) * sy)) - 1;
	return x0 < x1 && y0 < y1 ? QRect(QPoint(x0, y0), QPoint(x1 - 1, y1 - 1)) : QRect();
}

} // namespace

void drawFocusFrame(QPainter &painter, DicePaintCache &cache, const Skin &skin, const QRectF &box)
{
	const QImage &picture = skin.focusPicture;
	if (!picture.isNull()) {
		const auto draw = [&] { painter.drawImage(box, picture); };
		const QRect middle = cache.plainPainting || !painter.deviceTransform().isIdentity()
					     ? QRect()
					     : pixelsReadingOnly(focusHole(cache, picture), picture.size(), box);
		if (middle.isEmpty()) {
			orb::paintInRowBands(painter, box, draw);
			return;
		}
		// The picture drawn round its clear middle: above it, below it, and
		// beside it on either side.
		const QRect outer = box.toAlignedRect();
		const QRect pieces[] = {
			QRect(QPoint(outer.left(), outer.top()), QPoint(outer.right(), middle.top() - 1)),
			QRect(QPoint(outer.left(), middle.bottom() + 1), QPoint(outer.right(), outer.bottom())),
			QRect(QPoint(outer.left(), middle.top()), QPoint(middle.left() - 1, middle.bottom())),
			QRect(QPoint(middle.right() + 1, middle.top()), QPoint(outer.right(), middle.bottom())),
		};
		for (const QRect &piece : pieces) {
			if (piece.isEmpty()) {
				continue;
			}
			painter.save();
			painter.setClipRect(piece, Qt::IntersectClip);
			orb::paintInRowBands(painter, piece, draw);
			painter.restore();
		}
		return;
	}
	painter.save();
	painter.setBrush(Qt::NoBrush);
	painter.setPen(QPen(QColor(236, 239, 248), 0.026 * box.width(), Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
	const double r = 0.1 * box.width();
	painter.drawRoundedRect(box.adjusted(3, 3, -3, -3), r, r);
	painter.restore();
}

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

void hold(HeldPainting &held, const QImage &target, const QRect &area, const SceneKey &key, double focus)
{
	held.valid = false;
	const size_t count = size_t(area.width()) * size_t(area.height());
	if (area.isEmpty() || !target.rect().contains(area) || target.format() != QImage::Format_ARGB32_Premultiplied) {
		return;
	}
	if (held.pixels.size() < count) {
		try {
			held.pixels.resize(count);
		} catch (const std::bad_alloc &) {
			held.pixels = {};
			return;
		}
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
	const SkinPtr skinRef = plan.skin;
	const Skin &skin = *skinRef;
	const bool tumble = plan.kind == RollKind::Tumble;
	const int n = std::clamp(plan.count, 1, 3);
	const double e = focusProgress(plan, t);
	const QRect frame = target.rect();

	ensureFaceTextures(cache, skinRef);
	// The layer-sized fills are our own loops, held to the painter's by the
	// reference test; a target the painter transforms or clips gets the painter.
	const bool plain = cache.plainPainting || target.devicePixelRatio() != 1.0;

	SceneKey scene;
	scene.skin = skinRef;
	for (size_t k = 0; k < 6; ++k) {
		scene.textures[k] = cache.squareTextures[k].cacheKey();
		scene.textures[k + 6] = cache.roundedTextures[k].cacheKey();
	}
	scene.size = target.size();
	scene.count = n;
	double matOpacity = 1.0;
	if (tumble) {
		refreshMatLayer(cache, plan, target.size());
		if (!cache.matLayer.isNull()) {
			matOpacity = matAtOnce ? 1.0 : smoothstep((t - plan.start) * 4.0);
			scene.mat = cache.matLayer.cacheKey();
			scene.matOffset = cache.matOffset;
			scene.matOpacity = int(std::lround(matOpacity * 255.0));
		}
	}
	for (int i = 0; i < n; ++i) {
		scene.poses[size_t(i)] = poseAt(plan, i, t);
	}
	const std::array<DiePose, 3> &poses = scene.poses;
	const QRect sceneArea = sceneBounds(cache, plan, poses, n, frame);
	const QRect shownArea = (sceneArea | focusBounds(plan, poses, n, e)).intersected(frame);
	const int fade = blackAlpha(alpha).alpha();

	const bool holdable = !plain && target.format() == QImage::Format_ARGB32_Premultiplied;
	const bool repeated = holdable && sameScene(scene, cache.lastScene);
	const bool focusRepeated = repeated && e == cache.lastFocus;
	cache.lastScene = holdable ? scene : SceneKey();
	cache.lastFocus = e;
	if (!repeated) {
		cache.heldScene.valid = false;
		cache.heldFrame.valid = false;
	}
	// Without a result display the frame is the scene.
	const bool holdsFrame = focusRepeated && e > 0.0;
	const bool frameHeld = holdsFrame && holds(cache.heldFrame, scene) && cache.heldFrame.focus == e &&
			       cache.heldFrame.area == shownArea;
	const bool sceneHeld = repeated && holds(cache.heldScene, scene) && cache.heldScene.area == sceneArea;
	// What is kept must be painted onto a clear frame.
	const bool clearBefore =
		((repeated && !sceneHeld) || (holdsFrame && !frameHeld)) && orb::isClear(target, shownArea);

	if (frameHeld) {
		orb::blendOverScaled(target, shownArea.topLeft(), heldImage(cache.heldFrame), alpha < 1.0 ? fade : 255,
				     alpha < 1.0 ? fade : 255);
		if (alpha < 1.0 && keepMat && !cache.matLayer.isNull() &&
		    !orb::blendBehind(target, cache.matOffset, cache.matLayer)) {
			QPainter p(&target);
			p.setCompositionMode(QPainter::CompositionMode_DestinationOver);
			p.drawImage(cache.matOffset, cache.matLayer);
		}
		return;
	}

	QPainter p(&target);
	p.setRenderHint(QPainter::Antialiasing);
	p.setRenderHint(QPainter::SmoothPixmapTransform);

	const QColor dim = blackAlpha(smoothstep(e) * skin.focusDim);
	const bool dims = tumble && e > 0.0;
	bool dimmed = false;
	bool faded = false;
	if (sceneHeld) {
		// The step that follows goes into the same pass: the dim, or the
		// fade of a frame that is only the scene.
		const bool fades = e <= 0.0 && alpha < 1.0;
		const int colour = dims ? 255 - dim.alpha() : fades ? fade : 255;
		const int opacity = fades ? fade : 255;
		dimmed = faded =
			orb::blendOverScaled(target, sceneArea.topLeft(), heldImage(cache.heldScene), colour, opacity);
		dimmed = dimmed && dims;
		faded = faded && fades;
	} else {
		if (tumble && !cache.matLayer.isNull()) {
			if (plain || !orb::blendOver(target, cache.matOffset, cache.matLayer,
						     int(std::lround(matOpacity * 255.0)))) {
				p.setOpacity(matOpacity);
				p.drawImage(cache.matOffset, cache.matLayer);
				p.setOpacity(1.0);
			}
		}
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
		// A frame that is held whole needs no scene of its own.
		if (repeated && clearBefore && !holdsFrame) {
			hold(cache.heldScene, target, sceneArea, scene, e);
		}
	}

	if (e > 0.0) {
		if (tumble) {
			if (!dimmed && (plain || !orb::darkenRect(target, sceneArea, dim.alpha()))) {
				p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
				p.fillRect(sceneArea, dim);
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
		} else {
			p.setOpacity(smoothstep(e));
			if (skin.focusRing) {
				for (int i = 0; i < n; ++i) {
					const DiePose &pose = poses[size_t(i)];
					const QRectF ring = centredSquare(QPointF(pose.view.centreX, pose.view.centreY),
									  1.12 * pose.shadowSize);
					drawFocusFrame(p, cache, skin, ring);
				}
			}
			p.setOpacity(1.0);
		}
	}
	if (holdsFrame && clearBefore) {
		hold(cache.heldFrame, target, shownArea, scene, e);
	}

	if (alpha < 1.0) {
		if (!faded && (plain || !orb::scaleRect(target, shownArea, fade))) {
			p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
			p.fillRect(shownArea, blackAlpha(alpha));
			p.setCompositionMode(QPainter::CompositionMode_SourceOver);
		}
		if (keepMat && !cache.matLayer.isNull() &&
		    (plain || !orb::blendBehind(target, cache.matOffset, cache.matLayer))) {
			p.setCompositionMode(QPainter::CompositionMode_DestinationOver);
			p.drawImage(cache.matOffset, cache.matLayer);
		}
	}
	p.end();
}

} // namespace dice
