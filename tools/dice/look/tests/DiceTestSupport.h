// Helpers the dice look tests share: rendering into a fresh buffer, reading the
// state, decoding the fallback numeral from a picture, and small skin folders.
#pragma once

#include "dice/DiceLook.h"

#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPointF>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace dicetest {

inline QImage renderFrame(dice::DiceLook &look, double now, int width, int height, int32_t *result = nullptr)
{
	QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
	image.fill(QColor(12, 34, 56, 78)); // the look must not read what was there
	const int32_t r =
		look.render(now, image.bits(), uint32_t(width), uint32_t(height), uint32_t(image.bytesPerLine()));
	if (result) {
		*result = r;
	}
	return image;
}

inline bool allTransparent(const QImage &image)
{
	for (int y = 0; y < image.height(); ++y) {
		const uchar *row = image.constScanLine(y);
		for (int x = 0; x < image.width() * 4; ++x) {
			if (row[x] != 0) {
				return false;
			}
		}
	}
	return true;
}

inline QJsonObject state(dice::DiceLook &look)
{
	return QJsonDocument::fromJson(QByteArray(look.stateJson())).object();
}

// Luminance of the unpremultiplied colour, averaged over a 3 x 3 patch.
inline double lightness(const QImage &image, QPointF at)
{
	double sum = 0;
	int n = 0;
	for (int dy = -1; dy <= 1; ++dy) {
		for (int dx = -1; dx <= 1; ++dx) {
			const int x = int(at.x()) + dx;
			const int y = int(at.y()) + dy;
			if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) {
				continue;
			}
			const QColor c = image.pixelColor(x, y);
			sum += 0.299 * c.red() + 0.587 * c.green() + 0.114 * c.blue();
			++n;
		}
	}
	return n ? sum / n : 0;
}

// Reads the seven-segment numeral of a face texture shown as a square of the
// given side centred on centre; 0 when the lit segments make no digit 1 to 6.
inline int decodeDigit(const QImage &image, QPointF centre, double side)
{
	// Middle of each segment a to g, in texture pixels of the 384-pixel face.
	static const QPointF probes[7] = {{192, 101}, {248, 146}, {248, 238}, {192, 283},
					  {136, 238}, {136, 146}, {192, 192}};
	static const int masks[6] = {0x06, 0x5b, 0x4f, 0x66, 0x6d, 0x7d};
	const QPointF origin = centre - QPointF(side / 2, side / 2);
	const double background = lightness(image, origin + QPointF(side * 0.5, side * 0.12));
	int mask = 0;
	for (int s = 0; s < 7; ++s) {
		const QPointF p = origin + probes[s] * (side / 384.0);
		if (lightness(image, p) < background * 0.6) {
			mask |= 1 << s;
		}
	}
	for (int d = 0; d < 6; ++d) {
		if (masks[d] == mask) {
			return d + 1;
		}
	}
	return 0;
}

inline bool writePng(const QString &path, const QSize &size, const QColor &colour)
{
	QImage image(size, QImage::Format_ARGB32);
	image.fill(colour);
	return image.save(path, "PNG");
}

// A complete skin folder (every picture a flat colour) named name inside
// skinsDir; extra is spliced into skin.json after the images.
inline bool writeSkin(const QString &skinsDir, const QString &name, const QByteArray &extra = QByteArray())
{
	QDir dir(skinsDir);
	if (!dir.mkpath(name)) {
		return false;
	}
	const QString folder = dir.filePath(name);
	bool ok = writePng(folder + "/face.png", QSize(32, 32), QColor(240, 240, 240));
	ok = ok && writePng(folder + "/mat.png", QSize(64, 32), QColor(20, 120, 40));
	ok = ok && writePng(folder + "/focus.png", QSize(32, 32), QColor(255, 255, 255, 0));
	for (int i = 1; i <= 6; ++i) {
		ok = ok && writePng(folder + QString("/pip%1.png").arg(i), QSize(32, 32), QColor(0, 0, 0, 0));
	}
	QFile file(folder + "/skin.json");
	if (!ok || !file.open(QIODevice::WriteOnly)) {
		return false;
	}
	QByteArray json = R"({"v": 1, "images": {"face": "face.png", "mat": "mat.png", "focus": "focus.png",
		"pips": ["pip1.png", "pip2.png", "pip3.png", "pip4.png", "pip5.png", "pip6.png"]})";
	if (!extra.isEmpty()) {
		json += ", " + extra;
	}
	json += "}";
	return file.write(json) == json.size();
}

// A skin folder with real pictures: a face picture with a gradient, a border
// and a transparent notch (so the body shows through), a pip picture per face
// with that many dots, a mat and a focus ring, shown; corner sets die.corner.
inline bool writePictureSkin(const QString &skinsDir, const QString &name, double corner)
{
	QDir dir(skinsDir);
	if (!dir.mkpath(name)) {
		return false;
	}
	const QString folder = dir.filePath(name);
	QImage face(96, 96, QImage::Format_ARGB32);
	for (int y = 0; y < face.height(); ++y) {
		for (int x = 0; x < face.width(); ++x) {
			const bool border = x < 6 || y < 6 || x >= 90 || y >= 90;
			const bool notch = x >= 40 && x < 56 && y < 10;
			face.setPixelColor(x, y,
					   notch    ? QColor(0, 0, 0, 0)
					   : border ? QColor(30, 60, 200)
						    : QColor(255 - 2 * x, 180 + y / 2, 120 + x));
		}
	}
	bool ok = face.save(folder + "/face.png", "PNG");
	for (int i = 1; i <= 6 && ok; ++i) {
		QImage pip(96, 96, QImage::Format_ARGB32);
		pip.fill(Qt::transparent);
		QPainter p(&pip);
		p.setRenderHint(QPainter::Antialiasing);
		p.setPen(Qt::NoPen);
		p.setBrush(QColor(20, 20, 24));
		for (int d = 0; d < i; ++d) {
			p.drawEllipse(QPointF(20 + 11 * d, 20 + 10 * d), 7, 7);
		}
		p.end();
		ok = pip.save(folder + QString("/pip%1.png").arg(i), "PNG");
	}
	ok = ok && writePng(folder + "/mat.png", QSize(64, 32), QColor(20, 120, 40));
	QImage ring(64, 64, QImage::Format_ARGB32);
	ring.fill(Qt::transparent);
	for (int i = 0; i < 64; ++i) {
		for (int j : {0, 1, 62, 63}) {
			ring.setPixelColor(i, j, QColor(250, 220, 40));
			ring.setPixelColor(j, i, QColor(250, 220, 40));
		}
	}
	ok = ok && ring.save(folder + "/focus.png", "PNG");
	QFile file(folder + "/skin.json");
	if (!ok || !file.open(QIODevice::WriteOnly)) {
		return false;
	}
	const QByteArray json = R"({"v": 1, "images": {"face": "face.png", "mat": "mat.png", "focus": "focus.png",
		"pips": ["pip1.png", "pip2.png", "pip3.png", "pip4.png", "pip5.png", "pip6.png"]},
		"focus": {"ring": true}, "die": {"corner": )" +
				QByteArray::number(corner) + "}}";
	return file.write(json) == json.size();
}

} // namespace dicetest
