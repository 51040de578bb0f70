// One die: its shadow, its cube faces the fast way (filled straight into the
// frame, cut to the rounded outline) and the plain way (Qt's painter alone).
#include "DicePaintParts.h"

#include "dice/DiceSkin.h"

#include "orb/RowBands.h"

#include "TexturedPolygon.h"

#include <QBrush>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRadialGradient>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace dice {

namespace {

// Dice whose painted area (hull bounds plus 2 pixels) is at most this many
// pixels are painted the plain way.
constexpr int smallDieArea = 32 * 32;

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

// The shadow's unit disc, centred on the origin: colour at alpha in the
// middle, fading to clear at the rim.
void paintShadowDisc(QPainter &painter, const QColor &colour, double alpha)
{
	QColor inner = colour;
	inner.setAlphaF(float(alpha));
	QColor outer = colour;
	outer.setAlphaF(0.0f);
	QRadialGradient gradient(QPointF(0, 0), 1.0);
	gradient.setColorAt(0.0, inner);
	gradient.setColorAt(1.0, outer);
	painter.setPen(Qt::NoPen);
	painter.setBrush(gradient);
	painter.drawEllipse(QRectF(-1, -1, 2, 2));
}

} // namespace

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
		paintShadowDisc(p, skin.shadowColor, strength);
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
		paintShadowDisc(painter, skin.shadowColor,
				clamp01(skin.shadowColor.alphaF() * skin.shadowAlpha * pose.shadowAlpha));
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

} // namespace dice
