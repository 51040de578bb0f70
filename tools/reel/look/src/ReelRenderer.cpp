#include "ReelRenderer.h"
#include "ReelPixels.h"

#include "orb/FrameBlend.h"
#include "orb/RowBands.h"

#include <QFont>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace reel {

namespace {

const QImage kNoImage;

void drawCentered(QPainter &painter, const QPointF &point, const QImage &image, double scale)
{
	if (image.isNull()) {
		return;
	}
	if (scale == 1.0) {
		const QPointF at = point - QPointF(image.width() / 2.0, image.height() / 2.0);
		painter.drawImage(at, image);
		return;
	}
	const double w = image.width() * scale;
	const double h = image.height() * scale;
	// Under the stage's clip Qt keeps upright draws on this thread, but not
	// a stretched one.
	const QRectF target(point.x() - w / 2.0, point.y() - h / 2.0, w, h);
	orb::paintInRowBands(painter, target, [&] { painter.drawImage(target, image); });
}

void emptyAll(auto &images)
{
	for (QImage &image : images) {
		image = QImage();
	}
}

} // namespace

int roundAtLeastOne(double x)
{
	return std::max(1, int(std::round(x)));
}

QImage fitImage(const QImage &image, const QSize &size, Qt::AspectRatioMode mode)
{
	if (image.isNull()) {
		return QImage();
	}
	const QSize target = image.size().scaled(size, mode).expandedTo(QSize(1, 1));
	QImage out = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
	if (out.format() != QImage::Format_ARGB32_Premultiplied) {
		out = out.convertToFormat(QImage::Format_ARGB32_Premultiplied);
	}
	out.setDevicePixelRatio(1.0);
	return out;
}

void ReelRenderer::setFrameImage(QImage image)
{
	m_hostFrame = std::move(image);
	m_frameReady = false;
}

void ReelRenderer::setUserImage(int item, QImage image)
{
	if (item < 1 || item > kMaxItems) {
		return;
	}
	m_hostItems[item - 1] = std::move(image);
	m_pictureFaces[item - 1] = QImage();
	m_dimmedPictureFaces[item - 1] = QImage();
}

const QImage &ReelRenderer::userImage(int item) const
{
	return item >= 1 && item <= kMaxItems ? m_hostItems[item - 1] : kNoImage;
}

int ReelRenderer::numberPixelSize() const
{
	const double textSize = m_layoutSkin ? m_layoutSkin->textSize : Skin().textSize;
	return roundAtLeastOne(m_cardSize.height() * textSize);
}

double ReelRenderer::numberedCardRadius() const
{
	return 0.12 * std::min(m_cardSize.width(), m_cardSize.height());
}

QSize ReelRenderer::pictureBox() const
{
	const double inset = m_layoutSkin ? m_layoutSkin->cardInset : Skin().cardInset;
	return QSize(roundAtLeastOne(m_cardSize.width() * (1.0 - 2.0 * inset)),
		     roundAtLeastOne(m_cardSize.height() * (1.0 - 2.0 * inset)));
}

void ReelRenderer::render(QImage &buffer, const ReelMachine &machine, const ReelFrame &frame)
{
	if (frame.alpha <= 0.0 || buffer.isNull()) {
		return;
	}
	const SkinPtr &skin = machine.skin();
	layoutStage(stageFor(buffer.size(), *skin), skin);

	const QRectF cut(stageOrigin(buffer.size()), QSizeF(m_stage));
	const QPointF shift = stageShift(buffer.size(), frame);
	QPainter painter(&buffer);
	beginStage(painter, buffer.size(), shift);
	if (frame.alpha < 1.0 && m_plainPainting) {
		paintStageFaded(painter, frame);
		return;
	}
	paintStage(painter, frame);
	if (frame.alpha >= 1.0) {
		return;
	}
	// The buffer was transparent before the stage was painted, so scaling the
	// stage's pixels by alpha fades the whole picture as one, exactly as
	// drawing it from a layer at that opacity would. Only the part that the
	// stage painted needs it: while it slides in, most of the cut is empty.
	const QRect faded = paintedBounds(frame).translated(shift).intersected(cut).toAlignedRect();
	const int alpha = fadeAlpha(frame.alpha);
	painter.end();
	if (!orb::scaleRect(buffer, faded, alpha)) {
		painter.begin(&buffer);
		painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
		painter.fillRect(faded, QColor(0, 0, 0, alpha));
	}
}

void ReelRenderer::paintStageFaded(QPainter &painter, const ReelFrame &frame)
{
	if (m_offscreen.size() != m_stage) {
		m_offscreen = QImage(m_stage, QImage::Format_ARGB32_Premultiplied);
	}
	if (m_offscreen.isNull()) {
		painter.setOpacity(frame.alpha);
		paintStage(painter, frame);
		return;
	}
	m_offscreen.fill(Qt::transparent);
	{
		QPainter layer(&m_offscreen);
		paintStage(layer, frame);
	}
	painter.setOpacity(frame.alpha);
	painter.drawImage(QPointF(0, 0), m_offscreen);
}

QRectF ReelRenderer::paintedBounds(const ReelFrame &frame) const
{
	QRectF bounds(QPointF(0, 0), QSizeF(m_stage));
	if (frame.winner > 0) {
		// A grown winner and its hit overlay may reach past the stage.
		const QSizeF grown = QSizeF(m_cardSize.expandedTo(m_hitPicture.size())) * std::max(frame.scale, 1.0);
		bounds |= QRectF(m_windowRect.center() - QPointF(grown.width(), grown.height()) / 2.0, grown);
	}
	return bounds;
}

QSize ReelRenderer::stageFor(const QSize &bufferSize, const Skin &skin) const
{
	return QSize(skin.width, skin.height).scaled(bufferSize, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

QPointF ReelRenderer::stageOrigin(const QSize &bufferSize) const
{
	return QPointF((bufferSize.width() - m_stage.width()) / 2.0, (bufferSize.height() - m_stage.height()) / 2.0);
}

QPointF ReelRenderer::stageShift(const QSize &bufferSize, const ReelFrame &frame) const
{
	const QPointF origin = stageOrigin(bufferSize);
	return QPointF(origin.x() + m_stage.width() * frame.slideX, origin.y() + m_stage.height() * frame.slideY);
}

void ReelRenderer::beginStage(QPainter &painter, const QSize &bufferSize, const QPointF &shift) const
{
	// A sliding picture is cut at the stage's edges.
	painter.setClipRect(QRectF(stageOrigin(bufferSize), QSizeF(m_stage)), Qt::ReplaceClip);
	painter.translate(shift);
}

void ReelRenderer::prepare(const QSize &bufferSize, const ReelMachine &machine)
{
	const SkinPtr &skin = machine.skin();
	if (!skin || bufferSize.isEmpty()) {
		return;
	}
	layoutStage(stageFor(bufferSize, *skin), skin);
	prepareFrame();
	prepareCornerClear(bufferSize);
	const bool defaultCards = machine.defaultCards();
	// The dim the winner's frames use; the same value leaves copies in place.
	if (skin->dimOthers > 0.0 && skin->dimOthers != m_dimValue) {
		m_dimValue = skin->dimOthers;
		emptyAll(m_dimmedPictureFaces);
		emptyAll(m_dimmedNumberFaces);
	}
	for (int item : machine.activeItems()) {
		cardImage(item, defaultCards);
		if (m_dimValue > 0.0) {
			dimmedCardImage(item, defaultCards);
		}
	}
	// The layer a grown winner's card and hit are laid together in, its
	// memory touched now rather than by the first frame of the winner.
	if (!m_hitPicture.isNull()) {
		makeWinnerLayer(m_cardSize.expandedTo(m_hitPicture.size()));
	}
}

void ReelRenderer::layoutStage(const QSize &stage, const SkinPtr &skin)
{
	if (stage == m_stage && skin == m_layoutSkin) {
		return;
	}
	m_stage = stage;
	m_layoutSkin = skin;

	const WindowRect &r = skin->window;
	m_windowRect = QRectF(stage.width() * r.x, stage.height() * r.y, stage.width() * r.w, stage.height() * r.h);
	m_windowRadius = std::min(m_windowRect.width(), m_windowRect.height()) * skin->windowRadius;
	m_windowPath = QPainterPath();
	m_windowPath.addRoundedRect(m_windowRect, m_windowRadius, m_windowRadius, Qt::AbsoluteSize);
	m_windowCorners = QPainterPath();
	m_cornerClear.reset();
	if (m_windowRadius > 0.0) {
		m_windowCorners.setFillRule(Qt::OddEvenFill);
		m_windowCorners.addRect(m_windowRect);
		m_windowCorners.addPath(m_windowPath);
	}
	m_cardSize =
		QSize(roundAtLeastOne(m_windowRect.width()), roundAtLeastOne(skin->cardHeight * m_windowRect.height()));
	m_pitch = (skin->cardHeight + skin->cardGap) * m_windowRect.height();

	emptyAll(m_pictureFaces);
	emptyAll(m_numberFaces);
	emptyAll(m_dimmedPictureFaces);
	emptyAll(m_dimmedNumberFaces);
	m_hitPicture = fitImage(skin->hitImage, m_cardSize, Qt::IgnoreAspectRatio);
	m_frameReady = false;
	buildShade();
}

void ReelRenderer::prepareFrame()
{
	if (m_frameReady) {
		return;
	}
	m_frameReady = true;
	m_overlay = QImage(m_stage, QImage::Format_ARGB32_Premultiplied);
	if (m_overlay.isNull()) {
		return;
	}
	m_overlay.fill(Qt::transparent);
	QPainter painter(&m_overlay);
	painter.setRenderHint(QPainter::Antialiasing);
	// The shade and the frame lie above the cards and change only with the
	// layout or the frame picture, so they are composed once into one layer.
	if (!m_shade.isNull()) {
		painter.save();
		painter.setClipPath(m_windowPath);
		painter.drawImage(m_windowRect.topLeft(), m_shade);
		painter.restore();
	}
	const QImage &source = m_hostFrame.isNull() ? m_layoutSkin->frameImage : m_hostFrame;
	if (!source.isNull()) {
		painter.drawImage(QPointF(0, 0), fitImage(source, m_stage, Qt::IgnoreAspectRatio));
		return;
	}
	// No picture at all: a grey plate with the window cut out.
	QPainterPath plate;
	plate.setFillRule(Qt::OddEvenFill);
	plate.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(m_stage)), 10.0, 10.0, Qt::AbsoluteSize);
	plate.addPath(m_windowPath);
	painter.fillPath(plate, QColor(94, 96, 104));
}

void ReelRenderer::buildShade()
{
	m_shade = QImage();
	m_shadeStop = 0.0;
	const Skin &skin = *m_layoutSkin;
	if (skin.shadeHeight == 0.0 || skin.shadeAlpha == 0.0) {
		return;
	}
	m_shade = QImage(roundAtLeastOne(m_windowRect.width()), roundAtLeastOne(m_windowRect.height()),
			 QImage::Format_ARGB32_Premultiplied);
	if (m_shade.isNull()) {
		return;
	}
	m_shade.fill(Qt::transparent);
	QColor edge = skin.shadeColor;
	edge.setAlphaF(float(edge.alphaF() * skin.shadeAlpha));
	QColor clear = skin.shadeColor;
	clear.setAlpha(0);
	m_shadeStop = std::min(skin.shadeHeight * m_windowRect.height() / m_shade.height(), 0.5);

	QLinearGradient gradient(0.0, 0.0, 0.0, m_shade.height());
	gradient.setColorAt(0.0, edge);
	gradient.setColorAt(m_shadeStop, clear);
	gradient.setColorAt(1.0 - m_shadeStop, clear);
	gradient.setColorAt(1.0, edge);
	QPainter painter(&m_shade);
	painter.fillRect(m_shade.rect(), gradient);
}

bool ReelRenderer::usesNumberedFace(int item, bool defaultCards) const
{
	return defaultCards && item >= 1 && item <= kMaxItems && m_hostItems[item - 1].isNull();
}

const QImage &ReelRenderer::cardImage(int item, bool defaultCards)
{
	if (item < 1 || item > kMaxItems) {
		return kNoImage;
	}
	if (!usesNumberedFace(item, defaultCards)) {
		QImage &face = m_pictureFaces[item - 1];
		if (face.isNull() && !m_hostItems[item - 1].isNull()) {
			face = fitImage(m_hostItems[item - 1], pictureBox(), Qt::KeepAspectRatio);
		}
		return face;
	}
	if (item > kDefaultCardCount) {
		return kNoImage;
	}
	QImage &face = m_numberFaces[item - 1];
	if (!face.isNull()) {
		return face;
	}
	face = QImage(m_cardSize, QImage::Format_ARGB32_Premultiplied);
	if (face.isNull()) {
		return face;
	}
	face.fill(Qt::transparent);
	const Skin &skin = *m_layoutSkin;
	const QRectF rect(QPointF(0, 0), QSizeF(m_cardSize));
	QPainter painter(&face);
	painter.setRenderHint(QPainter::Antialiasing);
	painter.setRenderHint(QPainter::SmoothPixmapTransform);
	if (skin.cardImage.isNull()) {
		const double radius = numberedCardRadius();
		painter.setPen(Qt::NoPen);
		painter.setBrush(Qt::white);
		painter.drawRoundedRect(rect, radius, radius);
	} else {
		painter.drawImage(rect, skin.cardImage);
	}
	// Text needs the GUI application's font database; a host without one gets
	// plain cards rather than a crash.
	if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
		QFont font;
		font.setBold(true);
		font.setPixelSize(numberPixelSize());
		painter.setFont(font);
		painter.setPen(skin.textColor);
		painter.drawText(rect, Qt::AlignCenter, QString::number(item));
	}
	return face;
}

const QImage &ReelRenderer::dimmedCardImage(int item, bool defaultCards)
{
	if (item < 1 || item > kMaxItems) {
		return kNoImage;
	}
	const bool numbered = usesNumberedFace(item, defaultCards);
	if (numbered && item > kDefaultCardCount) {
		return kNoImage;
	}
	QImage &dimmed = numbered ? m_dimmedNumberFaces[item - 1] : m_dimmedPictureFaces[item - 1];
	if (!dimmed.isNull()) {
		return dimmed;
	}
	const QImage &face = cardImage(item, defaultCards);
	if (face.isNull()) {
		return face;
	}
	dimmed = face.convertToFormat(QImage::Format_ARGB32_Premultiplied);
	QPainter painter(&dimmed);
	painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
	painter.setOpacity(m_dimValue);
	painter.fillRect(dimmed.rect(), Qt::black);
	return dimmed;
}

void ReelRenderer::paintColumn(QPainter &painter, const ReelFrame &frame, double offset)
{
	if (!frame.items || frame.items->empty()) {
		return;
	}
	const ItemList &items = *frame.items;
	const long long n = (long long)items.size();
	const double half = (m_cardSize.height() + m_windowRect.height()) * 0.5 / m_pitch;
	const double o = offset / m_pitch;
	const long long first = (long long)std::ceil(frame.position - half - o);
	const long long last = (long long)std::floor(frame.position + half - o);
	const long long centre = std::llround(frame.position);
	const QPointF windowCentre = m_windowRect.center();
	for (long long i = first; i <= last; ++i) {
		if (i == centre && frame.winner > 0) {
			continue;
		}
		const int item = items[std::size_t(wrapIndex(i, n))];
		const QPointF point(windowCentre.x(), windowCentre.y() + offset + double(i - centre) * m_pitch -
							      (frame.position - double(centre)) * m_pitch);
		const QImage &image = frame.dim > 0.0 ? dimmedCardImage(item, frame.defaultCards)
						      : cardImage(item, frame.defaultCards);
		drawCentered(painter, point, image, 1.0);
	}
}

void ReelRenderer::paintStage(QPainter &painter, const ReelFrame &frame)
{
	if (frame.dim > 0.0 && frame.dim != m_dimValue) {
		m_dimValue = frame.dim;
		emptyAll(m_dimmedPictureFaces);
		emptyAll(m_dimmedNumberFaces);
	}
	painter.setRenderHint(QPainter::Antialiasing);
	// The column is clipped to the window's rectangle, which keeps every card
	// on the fast blit path, and the rounded corners are cut out afterwards:
	// nothing lies beneath the window, so clearing them is the same as never
	// painting there.
	painter.save();
	painter.setClipRect(m_windowRect, Qt::IntersectClip);
	painter.fillRect(m_windowRect, m_layoutSkin->windowColor);

	const double opacity = painter.opacity();
	if (frame.blur > 0.01) {
		// Motion ghosts above and below the column.
		const double k = m_cardSize.height() * 0.1 * frame.blur;
		painter.setOpacity(opacity * 0.22 * frame.blur);
		paintColumn(painter, frame, -k);
		paintColumn(painter, frame, k);
		painter.setOpacity(opacity);
	}
	paintColumn(painter, frame, 0.0);
	if (!m_windowCorners.isEmpty()) {
		QImage *target = painter.device() && painter.device()->devType() == QInternal::Image
					 ? static_cast<QImage *>(painter.device())
					 : nullptr;
		if (m_plainPainting || !target || !m_cornerClear.apply(*target, painter.deviceTransform())) {
			clearCorners(painter);
		}
	}
	painter.restore();

	// Shade and frame, composed once per layout.
	prepareFrame();
	if (!m_overlay.isNull()) {
		painter.drawImage(QPointF(0, 0), m_overlay);
	}

	if (frame.winner > 0) {
		// The winner lies above the frame, so a grown card may overlap it.
		painter.setRenderHint(QPainter::SmoothPixmapTransform);
		const QPointF centre = m_windowRect.center();
		const QImage &card = cardImage(frame.winner, frame.defaultCards);
		const int hitAlpha = int(std::lround(std::clamp(frame.hit * opacity, 0.0, 1.0) * 255.0));
		// The hit overlay lies on the card, centred on it like the card: laid
		// onto a copy of the card first, the two are scaled in one draw. The
		// plain way scales each and composes them scaled, which differs only
		// where both change within a pixel; the reference test holds the two
		// together.
		if (frame.scale != 1.0 && !m_plainPainting && hitAlpha > 0 && layHitOnCard(card, hitAlpha)) {
			drawCentered(painter, centre, m_winnerLayer, frame.scale);
			return;
		}
		drawCentered(painter, centre, card, frame.scale);
		if (frame.hit > 0.0) {
			painter.setOpacity(frame.hit * opacity);
			drawCentered(painter, centre, m_hitPicture, frame.scale);
			painter.setOpacity(opacity);
		}
	}
}

// The corner rows that clearCorners() clears, in the stage's pixels: the
// top corners' and then the bottom ones', each reaching a pixel past the
// window, so that no clip edge lies on the path's own edges.
std::vector<QRect> ReelRenderer::cornerRows() const
{
	const QRect window = m_windowRect.toAlignedRect().adjusted(-1, -1, 1, 1);
	const int r = int(std::ceil(m_windowRadius)) + 2;
	if (2 * r >= window.height()) {
		return {window};
	}
	return {QRect(window.left(), window.top(), window.width(), r),
		QRect(window.left(), window.bottom() + 1 - r, window.width(), r)};
}

void ReelRenderer::clearCorners(QPainter &painter) const
{
	painter.setOpacity(1.0);
	painter.setCompositionMode(QPainter::CompositionMode_Clear);
	// Only the rows of the corners have any, and there the arcs run nearly
	// level: bands of few rows.
	for (const QRect &rows : cornerRows()) {
		orb::paintInRowBands(
			painter, rows,
			[&] {
				painter.save();
				painter.setClipRect(rows, Qt::IntersectClip);
				painter.fillPath(m_windowCorners, Qt::black);
				painter.restore();
			},
			6);
	}
}

void ReelRenderer::prepareCornerClear(const QSize &bufferSize)
{
	const QPointF shift = stageShift(bufferSize, ReelFrame());
	if (m_windowCorners.isEmpty() ||
	    m_cornerClear.matches(bufferSize, QTransform::fromTranslate(shift.x(), shift.y()))) {
		return;
	}
	// A frame of the buffer's size, of which only the corner rows are
	// touched: set to opaque white, cleared as a frame's corners are, and
	// read.
	QImage probe(bufferSize, QImage::Format_ARGB32_Premultiplied);
	if (probe.isNull()) {
		return;
	}
	std::vector<QRect> rows;
	for (const QRect &stageRows : cornerRows()) {
		const QRect device = stageRows.translated(int(std::floor(shift.x())), int(std::floor(shift.y())))
					     .adjusted(-1, -1, 1, 1)
					     .intersected(probe.rect());
		for (int y = device.top(); y <= device.bottom(); ++y) {
			std::fill_n(reinterpret_cast<std::uint32_t *>(probe.scanLine(y)) + device.left(),
				    device.width(), 0xffffffffu);
		}
		rows.push_back(device);
	}
	{
		// Set up as paintStage clears the corners of a frame at rest.
		QPainter painter(&probe);
		beginStage(painter, bufferSize, shift);
		painter.setClipRect(m_windowRect, Qt::IntersectClip);
		painter.setRenderHint(QPainter::Antialiasing);
		clearCorners(painter);
	}
	m_cornerClear.learn(probe, rows, shift);
}

bool ReelRenderer::makeWinnerLayer(const QSize &size)
{
	if (m_winnerLayer.size() != size) {
		m_winnerLayer = QImage(size, QImage::Format_ARGB32_Premultiplied);
		if (m_winnerLayer.isNull()) {
			return false;
		}
		// Its memory touched now rather than by the first frame of the winner.
		m_winnerLayer.fill(Qt::transparent);
	}
	return true;
}

bool ReelRenderer::layHitOnCard(const QImage &card, int alpha)
{
	if (card.isNull() || m_hitPicture.isNull() || card.format() != QImage::Format_ARGB32_Premultiplied) {
		return false;
	}
	// Centred on each other without a half-pixel shift, or not at all.
	const QSize size = card.size().expandedTo(m_hitPicture.size());
	const QSize cardMargin = size - card.size();
	const QSize hitMargin = size - m_hitPicture.size();
	if (cardMargin.width() % 2 || cardMargin.height() % 2 || hitMargin.width() % 2 || hitMargin.height() % 2) {
		return false;
	}
	if (!makeWinnerLayer(size)) {
		return false;
	}
	const QPoint cardAt(cardMargin.width() / 2, cardMargin.height() / 2);
	if (size != card.size()) {
		m_winnerLayer.fill(Qt::transparent);
	}
	for (int y = 0; y < card.height(); ++y) {
		std::memcpy(m_winnerLayer.scanLine(y + cardAt.y()) + std::size_t(cardAt.x()) * 4, card.constScanLine(y),
			    std::size_t(card.width()) * 4);
	}
	return orb::blendOver(m_winnerLayer, QPoint(hitMargin.width() / 2, hitMargin.height() / 2), m_hitPicture,
			      alpha);
}

} // namespace reel
