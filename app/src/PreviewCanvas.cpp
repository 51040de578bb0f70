/*
 * Paints the preview in layers: a grey ground, lighter cells, then the frame. setFrame only stores
 * the image and asks for a repaint, so the drawing follows later from the event loop.
 */
#include "PreviewCanvas.h"

#include <QPainter>

namespace orb {

namespace {

constexpr int kCell = 16;

} // namespace

PreviewCanvas::PreviewCanvas(QWidget *parent) : QWidget(parent) {}

PreviewCanvas::~PreviewCanvas() = default;

void PreviewCanvas::setFrame(const QImage &frame)
{
	frame_ = frame;
	update();
}

QRect PreviewCanvas::frameRect(const QSize &frameSize, const QSize &canvasSize)
{
	// A 400 x 200 frame on a 300 x 300 canvas becomes 300 x 150, drawn at (0, 75).
	const QSize size = frameSize.scaled(canvasSize, Qt::KeepAspectRatio);
	return QRect(QPoint((canvasSize.width() - size.width()) / 2, (canvasSize.height() - size.height()) / 2), size);
}

void PreviewCanvas::paintEvent(QPaintEvent *)
{
	QPainter painter(this);
	painter.fillRect(rect(), QColor(185, 185, 185));
	const QColor light(212, 212, 212);
	int row = 0;
	for (int y = 0; y < height(); y += kCell, ++row) {
		// Odd rows start one cell further right: light cells begin at 0, 32, 64 in row 0 and at
		// 16, 48, 80 in row 1.
		for (int x = (row % 2) ? kCell : 0; x < width(); x += 2 * kCell) {
			painter.fillRect(QRect(x, y, kCell, kCell), light);
		}
	}
	if (frame_.isNull()) {
		return;
	}
	painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
	painter.drawImage(frameRect(frame_.size(), size()), frame_);
}

} // namespace orb
