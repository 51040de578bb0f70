// Face textures, the seven-segment fallback numeral, the tumble mat layer and
// the host pictures they are built from.
#include "dice/DicePaint.h"

#include "dice/DiceSkin.h"

#include <QBrush>
#include <QPainter>
#include <QPen>
#include <QTransform>

#include <cmath>

namespace dice {

namespace {

// Qt's fuzzy equality of doubles, with the absolute form when either side is 0.
bool fuzzyEqual(double a, double b)
{
	// qFuzzyCompare takes its tolerance from the smaller of the two magnitudes, so against 0 it
	// would accept nothing but 0 itself.
	if (a == 0.0 || b == 0.0) {
		return std::abs(a - b) <= 1e-12;
	}
	return qFuzzyCompare(a, b);
}

// Corners are compared index by index, so the same quad listed from another corner counts as
// different. It has to, since each corner receives a fixed corner of the picture.
bool sameQuad(const QPolygonF &a, const QPolygonF &b)
{
	if (a.size() != b.size()) {
		return false;
	}
	for (qsizetype i = 0; i < a.size(); ++i) {
		if (!fuzzyEqual(a[i].x(), b[i].x()) || !fuzzyEqual(a[i].y(), b[i].y())) {
			return false;
		}
	}
	return true;
}

// The rectangle of an image scaled with its aspect kept to side x side (cover
// or fit), centred on centre.
QRectF scaledCentred(const QSizeF &imageSize, const QPointF &centre, double side, Qt::AspectRatioMode mode)
{
	QSizeF s = imageSize.scaled(QSizeF(side, side), mode);
	return QRectF(centre.x() - s.width() / 2.0, centre.y() - s.height() / 2.0, s.width(), s.height());
}

} // namespace

// Replaces a host picture and only drops what was built from it; ensureFaceTextures() and
// refreshMatLayer() rebuild on their next call. Slots below matSlot are faces, and a slot out of
// range is ignored.
void storeSlotImage(DicePaintCache &cache, int slot, const QImage &image)
{
	if (slot < 0 || slot > matSlot) {
		return;
	}
	cache.slotImages[size_t(slot)] = image;
	if (slot == matSlot) {
		// An unset matSkin is enough to make refreshMatLayer() rebuild; the old layer stays in
		// place until then.
		cache.matSkin.reset();
	} else {
		cache.roundedTextures[size_t(slot)] = QImage();
		cache.squareTextures[size_t(slot)] = QImage();
	}
}

void drawSegmentDigit(QPainter &painter, int digit)
{
	// Fixed pixel positions centred on (192, 192), so without a painter transform the numeral sits
	// mid-face on a 384-pixel square.
	static const QLineF segments[7] = {
		QLineF(146, 101, 238, 101), // a
		QLineF(248, 110, 248, 182), // b
		QLineF(248, 203, 248, 274), // c
		QLineF(146, 283, 238, 283), // d
		QLineF(136, 203, 136, 274), // e
		QLineF(136, 110, 136, 182), // f
		QLineF(146, 192, 238, 192), // g
	};
	// Bit s switches on segments[s]. Digit 2 has 0x5b, bits 0, 1, 3, 4 and 6, which draws a, b, d,
	// e and g.
	static const int masks[6] = {0x06, 0x5b, 0x4f, 0x66, 0x6d, 0x7d};
	if (digit < 1 || digit > 6) {
		return;
	}
	painter.save();
	painter.setPen(QPen(QColor(47, 47, 51), 20, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin));
	const int mask = masks[digit - 1];
	for (int s = 0; s < 7; ++s) {
		if (mask & (1 << s)) {
			painter.drawLine(segments[s]);
		}
	}
	painter.restore();
}

namespace {

// The corner radius of a rounded face texture, in texels.
double roundedRadius(const Skin &skin)
{
	return skin.dieCorner * faceTextureSide * 0.5;
}

// The face's pictures on a texture, the plain face (no picture of the skin's
// or the host's to cover it) rounded by radius.
QImage paintFace(const Skin &skin, const QImage &hostPicture, int index, double radius)
{
	const int side = faceTextureSide;
	QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
	if (image.isNull()) {
		return QImage();
	}
	image.fill(Qt::transparent);
	const QRectF square(0, 0, side, side);
	const bool hasHost = !hostPicture.isNull();
	QPainter p(&image);
	p.setRenderHint(QPainter::Antialiasing);
	p.setRenderHint(QPainter::SmoothPixmapTransform);

	if (hasHost && skin.dieImageFill) {
		p.drawImage(scaledCentred(hostPicture.size(), square.center(), side, Qt::KeepAspectRatioByExpanding),
			    hostPicture);
	} else if (!skin.facePicture.isNull()) {
		p.drawImage(square, skin.facePicture);
	} else {
		p.setPen(Qt::NoPen);
		p.setBrush(QColor(219, 219, 225));
		p.drawRoundedRect(square, radius, radius);
	}

	if (!hasHost || !skin.dieImageFill) {
		p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
		if (hasHost) {
			const double inner = side - 2.0 * side * skin.dieImageInset;
			p.drawImage(scaledCentred(hostPicture.size(), square.center(), inner, Qt::KeepAspectRatio),
				    hostPicture);
		} else if (!skin.pipPictures[size_t(index)].isNull()) {
			p.drawImage(square, skin.pipPictures[size_t(index)]);
		} else {
			drawSegmentDigit(p, index + 1);
		}
	}
	p.end();
	return image;
}

// Whether paintFace paints the same whatever the radius: a picture covers the
// plain face.
bool faceCovered(const Skin &skin, const QImage &hostPicture)
{
	return (!hostPicture.isNull() && skin.dieImageFill) || !skin.facePicture.isNull();
}

// image with its corners rounded by radius. Rounding through a texture brush
// also rounds a covering host picture.
QImage roundCorners(const QImage &image, double radius)
{
	if (image.isNull()) {
		return QImage();
	}
	QImage round(image.size(), QImage::Format_ARGB32_Premultiplied);
	if (round.isNull()) {
		return QImage();
	}
	round.fill(Qt::transparent);
	QPainter p(&round);
	p.setRenderHint(QPainter::Antialiasing);
	p.setPen(Qt::NoPen);
	p.setBrush(QBrush(image));
	p.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(image.size())), radius, radius);
	p.end();
	return round;
}

// The rounded texture of a face whose square texture is square.
QImage roundedFaceTexture(const Skin &skin, const QImage &hostPicture, int index, const QImage &square)
{
	const double radius = roundedRadius(skin);
	if (!(radius > 0.0)) {
		return square;
	}
	return roundCorners(faceCovered(skin, hostPicture) ? square : paintFace(skin, hostPicture, index, radius),
			    radius);
}

} // namespace

QImage buildFaceTexture(const Skin &skin, const QImage &hostPicture, int index, bool rounded)
{
	const QImage square = paintFace(skin, hostPicture, index, 0.0);
	return rounded ? roundedFaceTexture(skin, hostPicture, index, square) : square;
}

void ensureFaceTextures(DicePaintCache &cache, const SkinPtr &skin)
{
	if (!skin) {
		return;
	}
	if (cache.textureSkin != skin) {
		for (int k = 0; k < 6; ++k) {
			cache.roundedTextures[size_t(k)] = QImage();
			cache.squareTextures[size_t(k)] = QImage();
		}
		cache.textureSkin = skin;
	}
	for (int k = 0; k < 6; ++k) {
		const QImage &host = cache.slotImages[size_t(k)];
		QImage &square = cache.squareTextures[size_t(k)];
		if (square.isNull()) {
			square = paintFace(*skin, host, k, 0.0);
		}
		QImage &rounded = cache.roundedTextures[size_t(k)];
		if (rounded.isNull()) {
			// A covered face rounds the square texture rather than painting
			// its pictures again.
			rounded = square.isNull() ? buildFaceTexture(*skin, host, k, true)
						  : roundedFaceTexture(*skin, host, k, square);
		}
	}
}

// The quad's corners must run in the order top left, top right, bottom right, bottom left of the
// picture. On success the painter keeps the new transform, which replaces its earlier one; on
// false the painter is untouched.
bool drawTexturedQuad(QPainter &painter, const QImage &image, const QPolygonF &quad)
{
	if (image.isNull() || quad.size() != 4) {
		return false;
	}
	const double w = image.width();
	const double h = image.height();
	const QPolygonF source({QPointF(0, 0), QPointF(w, 0), QPointF(w, h), QPointF(0, h)});
	QTransform transform;
	if (!QTransform::quadToQuad(source, quad, transform)) {
		return false;
	}
	painter.setTransform(transform);
	painter.drawImage(QPointF(0, 0), image);
	return true;
}

void refreshMatLayer(DicePaintCache &cache, const RollPlan &plan, const QSize &size)
{
	const QPolygonF &quad = plan.stage.matQuad;
	// A null skin never matches, so without one the layer is rebuilt on every call.
	if (cache.matSkin && cache.matSkin == plan.skin && cache.matSize == size && sameQuad(quad, cache.matQuad)) {
		return;
	}
	// The layer covers just the part of the mat inside the frame, which bounds its memory however
	// far the quad reaches.
	const QRect area = quad.boundingRect().toAlignedRect().intersected(QRect(QPoint(0, 0), size));
	QImage layer;
	// A mat wholly outside the frame stores a null layer together with its keys, so it is not
	// retried each frame.
	if (!area.isEmpty()) {
		layer = QImage(area.size(), QImage::Format_ARGB32_Premultiplied);
		if (layer.isNull()) {
			// Forget the keys so that the next frame tries again.
			cache.matLayer = QImage();
			cache.matSkin.reset();
			return;
		}
		layer.fill(Qt::transparent);
		QPainter p(&layer);
		p.setRenderHint(QPainter::Antialiasing);
		p.setRenderHint(QPainter::SmoothPixmapTransform);
		// Frame to layer coordinates: with area starting at (30, 40), a corner at (35, 50) moves
		// to (5, 10).
		const QPolygonF local = quad.translated(-QPointF(area.topLeft()));
		const QImage &host = cache.slotImages[matSlot];
		// The host's picture wins over the skin's. If neither exists, drawTexturedQuad() returns
		// false and the flat grey polygon is drawn.
		const QImage &picture = host.isNull() && plan.skin ? plan.skin->matPicture : host;
		if (!drawTexturedQuad(p, picture, local)) {
			p.resetTransform();
			p.setPen(Qt::NoPen);
			p.setBrush(QColor(99, 101, 108));
			p.drawPolygon(local);
		}
	}
	// Only now is the layer really there for these keys; a layer that could
	// not be made leaves them unset and is retried on a later frame.
	cache.matLayer = layer;
	cache.matOffset = area.topLeft();
	cache.matSkin = plan.skin;
	cache.matSize = size;
	cache.matQuad = quad;
}

} // namespace dice
