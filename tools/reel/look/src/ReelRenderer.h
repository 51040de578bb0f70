// Paints one ReelFrame into the host's buffer: window, cards, motion ghosts,
// shade, frame and winner. Everything that does not change per frame is kept.
#pragma once

#include "CornerClear.h"
#include "ReelMachine.h"
#include "ReelSkin.h"

#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <QSize>

#include <array>
#include <vector>

class QPainter;

namespace reel {

// x rounded to the nearest integer (halves away from zero), at least 1.
int roundAtLeastOne(double x);
// The image scaled smoothly to the given size under the aspect mode, at least
// 1 x 1; an empty image stays empty.
QImage fitImage(const QImage &image, const QSize &size, Qt::AspectRatioMode mode);

class ReelRenderer {
public:
	// The buffer is already wrapped as premultiplied ARGB32 and cleared to
	// transparent; the fade relies on that.
	void render(QImage &buffer, const ReelMachine &machine, const ReelFrame &frame);

	// Lays the stage out for a buffer of bufferSize and makes the frame, the
	// cards of the machine's items, when the skin dims the other cards under
	// a winner their dimmed copies, the layer for the winner's card and hit,
	// and the clear of the window's corners for the stage at rest, so that
	// the frames of the run ahead find them made.
	void prepare(const QSize &bufferSize, const ReelMachine &machine);

	// Paints the plain way, for the test that holds the fast way to it: a
	// faded stage painted into a layer of its own, which is drawn at the
	// frame's opacity, a grown winner's card and hit each scaled, and the
	// window's corners cleared by Qt. The fast way paints the stage straight
	// into the buffer and scales the pixels it painted, scales the card with
	// its hit laid on it, and clears the corners by what was found at
	// prepare().
	void setPlainPainting(bool on) { m_plainPainting = on; }

	void setFrameImage(QImage image);
	void setUserImage(int item, QImage image);

	// Laid out values of the last render, for callers that check the layout.
	QSize stageSize() const { return m_stage; }
	QRectF windowRect() const { return m_windowRect; }
	double windowRadius() const { return m_windowRadius; }
	QSize cardSize() const { return m_cardSize; }
	double pitch() const { return m_pitch; }
	const QImage &shade() const { return m_shade; }
	double shadeStop() const { return m_shadeStop; }
	int numberPixelSize() const;
	double numberedCardRadius() const;
	QSize pictureBox() const;
	const QImage &userImage(int item) const;
	// What prepare() found of the clear of the window's corners.
	const CornerClear &cornerClear() const { return m_cornerClear; }
	// The layer a grown winner's card and hit are laid together in.
	const QImage &winnerLayer() const { return m_winnerLayer; }

private:
	QSize stageFor(const QSize &bufferSize, const Skin &skin) const;
	// Where the stage of a frame lies on the buffer: origin centres it,
	// shift adds the frame's slide.
	QPointF stageOrigin(const QSize &bufferSize) const;
	QPointF stageShift(const QSize &bufferSize, const ReelFrame &frame) const;
	// Sets painter on the buffer up as every frame's stage is painted: cut
	// to the stage, translated by shift.
	void beginStage(QPainter &painter, const QSize &bufferSize, const QPointF &shift) const;
	void layoutStage(const QSize &stage, const SkinPtr &skin);
	std::vector<QRect> cornerRows() const;
	// The window's corners cleared by Qt, with painter clipped to the window.
	void clearCorners(QPainter &painter) const;
	void prepareCornerClear(const QSize &bufferSize);
	void prepareFrame();
	void buildShade();
	const QImage &cardImage(int item, bool defaultCards);
	const QImage &dimmedCardImage(int item, bool defaultCards);
	void paintColumn(QPainter &painter, const ReelFrame &frame, double offset);
	void paintStage(QPainter &painter, const ReelFrame &frame);
	void paintStageFaded(QPainter &painter, const ReelFrame &frame);
	// The winner's card with the hit picture laid on it at alpha (0 to 255),
	// in the winner layer; false when the two cannot be laid together.
	bool layHitOnCard(const QImage &card, int alpha);
	// Makes the winner layer of size, clear, unless it is that size already;
	// false when it cannot be made.
	bool makeWinnerLayer(const QSize &size);
	// Everything paintStage may touch, in stage pixels.
	QRectF paintedBounds(const ReelFrame &frame) const;
	bool usesNumberedFace(int item, bool defaultCards) const;

	QImage m_hostFrame;
	std::array<QImage, kMaxItems> m_hostItems;

	SkinPtr m_layoutSkin;
	QSize m_stage; // invalid until the first render
	QRectF m_windowRect;
	double m_windowRadius = 0.0;
	QPainterPath m_windowPath;
	QPainterPath m_windowCorners; // the window rect outside its rounded shape
	CornerClear m_cornerClear;    // for the stage at rest on the buffer
	QSize m_cardSize;
	double m_pitch = 1.0;
	QImage m_overlay; // shade and fitted frame, stage-sized
	bool m_frameReady = false;
	QImage m_hitPicture;
	QImage m_shade;
	double m_shadeStop = 0.0;
	bool m_plainPainting = false;
	QImage m_offscreen;   // the plain way's layer, stage-sized
	QImage m_winnerLayer; // the winner's card and its hit, laid together

	std::array<QImage, kMaxItems> m_pictureFaces;
	std::array<QImage, kDefaultCardCount> m_numberFaces;
	double m_dimValue = 0.0;
	std::array<QImage, kMaxItems> m_dimmedPictureFaces;
	std::array<QImage, kDefaultCardCount> m_dimmedNumberFaces;
};

} // namespace reel
