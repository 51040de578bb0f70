// Pictures that are costly to decode or draw, made at run time so that none
// is stored large: huge PNGs that cost nothing to write, and SVG documents
// that pass the allow-list and the size cap yet take seconds to draw.
#pragma once

#include <QByteArray>
#include <QRandomGenerator>

namespace orb::test {

// A 1-bit grey PNG of w x h written by hand, so that a picture far larger than
// any decoder would be allowed to allocate costs the test almost nothing.
inline QByteArray hugePng(quint32 w, quint32 h)
{
	const auto crc = [](const QByteArray &data) {
		quint32 c = 0xffffffffu;
		for (char byte : data) {
			c ^= quint8(byte);
			for (int k = 0; k < 8; ++k) {
				c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
			}
		}
		return c ^ 0xffffffffu;
	};
	const auto be32 = [](quint32 v) {
		QByteArray b(4, 0);
		for (int i = 0; i < 4; ++i) {
			b[i] = char(v >> (24 - 8 * i));
		}
		return b;
	};
	const auto chunk = [&](const QByteArray &type, const QByteArray &data) {
		return be32(quint32(data.size())) + type + data + be32(crc(type + data));
	};
	QByteArray row(1 + (w + 7) / 8, char(0xff));
	row[0] = 0;
	QByteArray raw;
	raw.reserve(row.size() * qsizetype(h));
	for (quint32 y = 0; y < h; ++y) {
		raw += row;
	}
	const QByteArray header = be32(w) + be32(h) + QByteArray("\x01\x00\x00\x00\x00", 5);
	return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", qCompress(raw).mid(4)) +
	       chunk("IEND", {});
}

inline QByteArray svgDocument(const QByteArray &body)
{
	return R"~(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100" viewBox="0 0 100 100">)~" + body +
	       "</svg>";
}

// One filled path of random lines across the whole picture, about bytes long
// (20 KB is about 2000 segments).
inline QByteArray heavyPathSvg(qsizetype bytes)
{
	QRandomGenerator random(2000);
	QByteArray d = "M50 50";
	const qsizetype room = bytes - 120;
	while (d.size() < room) {
		d += " L" + QByteArray::number(random.bounded(100)) + ' ' + QByteArray::number(random.bounded(100));
	}
	return svgDocument(R"~(<path fill="#c8283a" d=")~" + d + R"~("/>)~");
}

// count translucent circles over one another.
inline QByteArray translucentCirclesSvg(int count)
{
	QByteArray body;
	body.reserve(qsizetype(count) * 48);
	for (int i = 0; i < count; ++i) {
		body += R"~(<circle cx="50" cy="50" r="45" opacity=".5"/>)~";
	}
	return svgDocument(body);
}

// What a hand-drawn skin picture holds: a few dozen shapes, strokes, a dashed
// rim and small gradients, some of them translucent.
inline QByteArray handDrawnSvg()
{
	QByteArray body = R"~(<defs>
<linearGradient id="wood" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#6b3f22"/><stop offset="1" stop-color="#2f180a"/></linearGradient>
<radialGradient id="felt" cx="0.5" cy="0.5" r="0.6"><stop offset="0" stop-color="#2f9a58"/><stop offset="0.55" stop-color="#21804a"/><stop offset="1" stop-color="#0f4d2a"/></radialGradient>
</defs>
<rect width="100" height="100" rx="6" fill="url(#wood)"/>
<rect x="6" y="6" width="88" height="88" rx="4" fill="url(#felt)"/>
<rect x="6" y="6" width="88" height="88" rx="4" fill="none" stroke="#06210f" stroke-opacity="0.55" stroke-width="1.5"/>
<rect x="9" y="9" width="82" height="82" rx="3" fill="none" stroke="#8fd3a6" stroke-opacity="0.5" stroke-width="0.5" stroke-dasharray="2 1.2"/>
<path d="M10 50 C 30 20, 70 20, 90 50 S 70 80, 50 80 Q 30 80, 10 50 Z" fill="#ffffff" fill-opacity="0.08"/>
<g opacity="0.6"><circle cx="50" cy="50" r="12" fill="#f4e4c0"/><circle cx="50" cy="50" r="8" fill="#c9a45a"/></g>
)~";
	for (int i = 0; i < 24; ++i) {
		const QByteArray x = QByteArray::number(12 + (i % 6) * 15);
		const QByteArray y = QByteArray::number(20 + (i / 6) * 20);
		body += R"~(<circle cx=")~" + x + R"~(" cy=")~" + y + R"~(" r="3.5" fill="#0d0f18"/>)~";
	}
	body += R"~(<polygon points="50,4 54,10 46,10" fill="#e0a820" stroke="#7a4a04" stroke-width="0.5"/>)~";
	return svgDocument(body);
}

// A path of legs random lines whose first coordinate is written with digits
// characters (leading zeros): a reading of the text that gives up on long
// numbers would miss every leg after it.
inline QByteArray longNumberPathSvg(int digits, int legs)
{
	QRandomGenerator random(72);
	QByteArray d = "M" + QByteArray(qMax(0, digits - 2), '0') + "50 50";
	for (int i = 0; i < legs; ++i) {
		d += " L" + QByteArray::number(random.bounded(100)) + ' ' + QByteArray::number(random.bounded(100));
	}
	return svgDocument(R"~(<path fill="#c8283a" stroke="#000" d=")~" + d + R"~("/>)~");
}

// One element with count attributes of unknown names, which Qt ignores.
inline QByteArray manyAttributesSvg(int count)
{
	QByteArray attrs;
	attrs.reserve(qsizetype(count) * 10);
	for (int i = 0; i < count; ++i) {
		attrs += " a" + QByteArray::number(i) + "=\"0\"";
	}
	return svgDocument("<rect width=\"10\" height=\"10\"" + attrs + "/>");
}

// depth groups inside one another, inside the root, around one square.
inline QByteArray nestedGroupsSvg(int depth)
{
	return svgDocument(QByteArray("<g>").repeated(depth) + R"~(<rect width="50" height="50"/>)~" +
			   QByteArray("</g>").repeated(depth));
}

// count empty groups.
inline QByteArray manyElementsSvg(int count)
{
	QByteArray body;
	body.reserve(qsizetype(count) * 4);
	for (int i = 0; i < count; ++i) {
		body += "<g/>";
	}
	return svgDocument(body);
}

// A document holding count numbers in all (runs of digits and points): the
// root's namespace holds three (".", "3." and "2000"), its size two, one path
// the rest.
inline QByteArray manyNumbersSvg(int count)
{
	QByteArray d = "M0";
	d.reserve(qsizetype(count) * 2);
	for (int i = 6; i < count; ++i) {
		d += " 1";
	}
	return R"~(<svg xmlns="http://www.w3.org/2000/svg" width="1" height="1"><path fill="none" d=")~" + d +
	       R"~("/></svg>)~";
}

// A short wide line dashed every period user units, with round caps: every
// dash paints a disc.
inline QByteArray roundDashesSvg(const QByteArray &period, const QByteArray &width = "20")
{
	return svgDocument(R"~(<line x1="0" y1="50" x2="100" y2="50" stroke="#000" stroke-width=")~" + width +
			   R"~(" stroke-linecap="round" stroke-dasharray=")~" + period + R"~("/>)~");
}

// count subpaths of no length in one round-capped stroke (after one that has
// a length, so that the path is drawn at all): each a disc.
inline QByteArray zeroLengthSubpathsSvg(int count, const QByteArray &width = "30")
{
	QRandomGenerator random(7);
	QByteArray d = "M0 0L100 100";
	d.reserve(qsizetype(count) * 10);
	for (int i = 0; i < count; ++i) {
		d += "M" + QByteArray::number(random.bounded(100)) + ' ' + QByteArray::number(random.bounded(100)) +
		     "z";
	}
	return svgDocument(R"~(<path fill="none" stroke="#000" stroke-linecap="round" stroke-width=")~" + width +
			   R"~(" d=")~" + d + R"~("/>)~");
}

// depth translucent groups, each inside the last and holding two shapes
// besides, whose outer shape is side user units wide: Qt draws each group
// into a layer of its own.
inline QByteArray nestedLayersSvg(int depth, int side)
{
	const QByteArray r = QByteArray::number(side);
	QByteArray body;
	for (int i = 0; i < depth; ++i) {
		body += R"~(<g opacity="0.9"><rect width=")~" + r + R"~(" height=")~" + r + R"~(" fill="#123"/>)~";
	}
	body += "<rect width=\"1\" height=\"1\"/>";
	for (int i = 0; i < depth; ++i) {
		body += "</g>";
	}
	return svgDocument(body);
}

// A document declaring a size or a view box of 5e305 a side.
inline QByteArray hugeDeclaredSizeSvg(bool viewBox)
{
	return viewBox ? QByteArray(R"~(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 5e305 5e305"/>)~")
		       : QByteArray(R"~(<svg xmlns="http://www.w3.org/2000/svg" width="5e305" height="5e305"/>)~");
}

} // namespace orb::test
