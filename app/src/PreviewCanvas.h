// The preview area of the editor page: the last rendered frame, fitted and
// centred over a checkerboard.
#pragma once

#include <QImage>
#include <QWidget>

namespace orb {

class PreviewCanvas : public QWidget {
public:
	explicit PreviewCanvas(QWidget *parent = nullptr);
	~PreviewCanvas() override;

	void setFrame(const QImage &frame);

	// Where a frame of frameSize is drawn on a canvas of canvasSize.
	static QRect frameRect(const QSize &frameSize, const QSize &canvasSize);

protected:
	void paintEvent(QPaintEvent *event) override;

private:
	QImage frame_;
};

} // namespace orb
