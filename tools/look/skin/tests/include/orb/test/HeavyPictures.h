// Pictures that are costly to decode or draw, made at run time so that none
// is stored large: huge PNGs that cost nothing to write, and SVG documents
// that pass the allow-list and the size cap yet take seconds to draw.
#pragma once

#include <QByteArray>
#include <QRandomGenerator>

namespace orb::test {

namespace detail {

inline QByteArray be32(quint32 v)
{
	QByteArray b(4, 0);
	for (int i = 0; i < 4; ++i) {
		b[i] = char(v >> (24 - 8 * i));
	}
	return b;
}

inline QByteArray pngChunk(const QByteArray &type, const QByteArray &data)
{
	quint32 c = 0xffffffffu;
	for (const QByteArray *part : {&type, &data}) {
		for (char byte : *part) {
			c ^= quint8(byte);
			for (int k = 0; k < 8; ++k) {
				c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
			}
		}
	}
	return be32(quint32(data.size())) + type + data + be32(c ^ 0xffffffffu);
}

} // namespace detail

// A 1-bit grey PNG of w x h written by hand, so that a picture far larger than
// any decoder would be allowed to allocate costs the test almost nothing.
inline QByteArray hugePng(quint32 w, quint32 h)
{
	QByteArray row(1 + (w + 7) / 8, char(0xff));
	row[0] = 0;
	QByteArray raw;
	raw.reserve(row.size() * qsizetype(h));
	for (quint32 y = 0; y < h; ++y) {
		raw += row;
	}
	const QByteArray header = detail::be32(w) + detail::be32(h) + QByteArray("\x01\x00\x00\x00\x00", 5);
	return QByteArray("\x89PNG\r\n\x1a\n", 8) + detail::pngChunk("IHDR", header) +
	       detail::pngChunk("IDAT", qCompress(raw).mid(4)) + detail::pngChunk("IEND", {});
}

namespace detail {

// A zlib stream of n zero bytes, deflated by hand (one literal, then
// back-references of 258 bytes), so that hundreds of megabytes of picture
// take a few megabytes and no time to make.
inline QByteArray zlibZeros(qint64 n)
{
	QByteArray out = "\x78\x01";
	quint32 acc = 0;
	int held = 0;
	const auto bits = [&](quint32 v, int count) {
		acc |= v << held;
		held += count;
		while (held >= 8) {
			out += char(acc & 0xff);
			acc >>= 8;
			held -= 8;
		}
	};
	// Huffman codes go most significant bit first.
	const auto code = [&](quint32 c, int length) {
		quint32 reversed = 0;
		for (int i = 0; i < length; ++i) {
			reversed |= ((c >> i) & 1) << (length - 1 - i);
		}
		bits(reversed, length);
	};
	bits(1, 1); // the last block
	bits(1, 2); // fixed codes
	qint64 left = n;
	if (left > 0) {
		code(0x30, 8); // literal 0
		--left;
	}
	for (; left >= 258; left -= 258) {
		code(0xc5, 8); // length 258
		code(0, 5);    // distance 1
	}
	for (; left > 0; --left) {
		code(0x30, 8);
	}
	code(0, 7); // end of block
	if (held > 0) {
		out += char(acc & 0xff);
	}
	// Adler-32 of zeros: the first sum stays 1, the second counts the bytes.
	return out + be32(quint32(n % 65521) << 16 | 1u);
}

inline QByteArray pngBody(quint32 w, quint32 h, int depth, int colour)
{
	const int channels = colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 1;
	const qint64 rowBytes = (qint64(w) * channels * depth + 7) / 8;
	QByteArray header = be32(w) + be32(h);
	header += char(depth);
	header += char(colour);
	header += QByteArray(3, 0);
	QByteArray body = pngChunk("IHDR", header);
	if (colour == 3) {
		body += pngChunk("PLTE", QByteArray("\x20\x80\xe0", 3));
	}
	return body + pngChunk("IDAT", zlibZeros((1 + rowBytes) * h)) + pngChunk("IEND", {});
}

} // namespace detail

// A PNG of w x h of the given bit depth and colour type (0 grey, 2 RGB,
// 3 palette, 4 grey and alpha, 6 RGBA), every sample zero.
inline QByteArray zeroPng(quint32 w, quint32 h, int depth, int colour)
{
	return QByteArray("\x89PNG\r\n\x1a\n", 8) + detail::pngBody(w, h, depth, colour);
}

// An MNG (a PNG-like animation format with a decoder of its own) of one such
// picture.
inline QByteArray zeroMng(quint32 w, quint32 h, int depth, int colour)
{
	using detail::be32;
	const QByteArray header = be32(w) + be32(h) + be32(1) + be32(0) + be32(1) + be32(0) + be32(1);
	return QByteArray("\x8aMNG\r\n\x1a\n", 8) + detail::pngChunk("MHDR", header) +
	       detail::pngBody(w, h, depth, colour) + detail::pngChunk("MEND", {});
}

// A baseline JPEG of a few hundred bytes that declares w x h, grey or of
// three components: one quantisation table, two one-code Huffman tables, a
// scan of a few blocks and then its end, so the decoder makes up the rest.
inline QByteArray tinyJpeg(quint16 w, quint16 h, int components = 1)
{
	const auto be16 = [](int v) {
		QByteArray b(2, 0);
		b[0] = char(v >> 8);
		b[1] = char(v);
		return b;
	};
	const auto segment = [&](int marker, const QByteArray &body) {
		return QByteArray(1, char(0xff)) + char(marker) + be16(int(body.size()) + 2) + body;
	};
	QByteArray frame = QByteArray(1, 8) + be16(h) + be16(w) + char(components);
	QByteArray scan(1, char(components));
	for (int c = 1; c <= components; ++c) {
		frame += QByteArray(1, char(c)) + char(0x11) + char(0);
		scan += QByteArray(1, char(c)) + char(0);
	}
	scan += QByteArray("\x00\x3f\x00", 3);
	QByteArray jpeg("\xff\xd8", 2);
	jpeg += segment(0xdb, QByteArray(1, 0) + QByteArray(64, 1));
	jpeg += segment(0xc0, frame);
	QByteArray oneCode(1 + 16 + 1, 0);
	oneCode[1] = 1; // one code of length 1, for symbol 0
	jpeg += segment(0xc4, oneCode);
	oneCode[0] = 0x10;
	jpeg += segment(0xc4, oneCode);
	jpeg += segment(0xda, scan);
	return jpeg + QByteArray(8, 0) + QByteArray("\xff\xd9", 2);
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
