// A convex polygon filled with a texture in perspective, written pixel by
// pixel: Qt's raster engine does the same in two passes (coverage, then a
// generic projective fetch per span, spread over its thread pool), which
// made the die faces the largest cost of a frame.
#include "TexturedPolygon.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace dice {

namespace {

constexpr int samplesPerRow = 4;
constexpr int stepPixels = 8;

// Each 8-bit channel of p times m / 255, rounded like the painter's blending.
inline uint32_t scalePixel(uint32_t p, uint32_t m)
{
	uint32_t rb = (p & 0xff00ffu) * m;
	rb = ((rb + ((rb >> 8) & 0xff00ffu) + 0x800080u) >> 8) & 0xff00ffu;
	uint32_t ag = ((p >> 8) & 0xff00ffu) * m;
	ag = (ag + ((ag >> 8) & 0xff00ffu) + 0x800080u) & 0xff00ff00u;
	return ag | rb;
}

// Bilinear mix of four premultiplied pixels, fx and fy 0 to 255 (of 256),
// then each channel times keep / 255 (keep 255 leaves it as it is).
#if defined(__SSE2__) || defined(_M_X64)
inline uint32_t interpolate(uint32_t tl, uint32_t tr, uint32_t bl, uint32_t br, uint32_t fx, uint32_t fy, uint32_t keep)
{
	const __m128i zero = _mm_setzero_si128();
	// Channels as 16-bit lanes: the left pixel in the low four, the right in the high four.
	const __m128i top =
		_mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(int(tl)), _mm_cvtsi32_si128(int(tr))), zero);
	const __m128i bottom =
		_mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(int(bl)), _mm_cvtsi32_si128(int(br))), zero);
	// 255 x 256 fits a 16-bit lane, so neither product nor sum overflows.
	const __m128i column = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(top, _mm_set1_epi16(short(256 - fy))),
							    _mm_mullo_epi16(bottom, _mm_set1_epi16(short(fy)))),
					      8);
	const short wl = short(256 - fx);
	const short wr = short(fx);
	__m128i mixed = _mm_mullo_epi16(column, _mm_unpacklo_epi64(_mm_set1_epi16(wl), _mm_set1_epi16(wr)));
	mixed = _mm_srli_epi16(_mm_add_epi16(mixed, _mm_srli_si128(mixed, 8)), 8);
	if (keep < 255u) {
		__m128i t = _mm_add_epi16(_mm_mullo_epi16(mixed, _mm_set1_epi16(short(keep))), _mm_set1_epi16(128));
		mixed = _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
	}
	return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(mixed, mixed)));
}
#else
inline uint32_t interpolate(uint32_t tl, uint32_t tr, uint32_t bl, uint32_t br, uint32_t fx, uint32_t fy, uint32_t keep)
{
	const uint32_t xy = (fx * fy) >> 8;
	const uint32_t wtl = 256u - fx - fy + xy;
	const uint32_t wtr = fx - xy;
	const uint32_t wbl = fy - xy;
	const uint32_t wbr = xy;
	const uint32_t rb =
		(((tl & 0xff00ffu) * wtl + (tr & 0xff00ffu) * wtr + (bl & 0xff00ffu) * wbl + (br & 0xff00ffu) * wbr) >>
		 8) &
		0xff00ffu;
	const uint32_t ag = (((tl >> 8) & 0xff00ffu) * wtl + ((tr >> 8) & 0xff00ffu) * wtr +
			     ((bl >> 8) & 0xff00ffu) * wbl + ((br >> 8) & 0xff00ffu) * wbr) &
			    0xff00ff00u;
	return keep < 255u ? scalePixel(rb | ag, keep) : (rb | ag);
}
#endif

// Source-over of a premultiplied pixel onto one of the frame.
inline void blendOver(uint32_t &dst, uint32_t src)
{
	const uint32_t alpha = src >> 24;
	if (alpha == 255u) {
		dst = src;
	} else if (src != 0u) {
		dst = src + scalePixel(dst, 255u - alpha);
	}
}

#if defined(__SSE2__) || defined(_M_X64)
// The bilinear mix at u, v (16.16 texels) as four 32-bit channels, the
// same sums as interpolate(): first down the two columns, then across.
// All four texels must lie inside the texture.
inline __m128i bilinearChannels(const uchar *texels, qsizetype stride, int32_t u, int32_t v, __m128i wx, __m128i wy)
{
	const uchar *at = texels + qsizetype(v >> 16) * stride + qsizetype(u >> 16) * 4;
	// Left and right texel of each row in one load each.
	const __m128i top = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(at));
	const __m128i bottom = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(at + stride));
	// Top and bottom channel side by side, so that one multiply-add gives each column's mix.
	const __m128i pairs = _mm_unpacklo_epi8(top, bottom);
	const __m128i zero = _mm_setzero_si128();
	const __m128i left = _mm_srli_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(pairs, zero), wy), 8);
	const __m128i right = _mm_srli_epi32(_mm_madd_epi16(_mm_unpackhi_epi8(pairs, zero), wy), 8);
	// Left and right column of each channel side by side again, then across.
	const __m128i columns = _mm_packs_epi32(left, right);
	const __m128i across = _mm_unpacklo_epi16(columns, _mm_srli_si128(columns, 8));
	return _mm_srli_epi32(_mm_madd_epi16(across, wx), 8);
}

// Fills count pixels of a span whose texture positions, u, v stepped by du,
// dv, keep all four texels of every sample inside the texture; two pixels a
// pass. Gives the same pixels as sampling each with interpolate().
void fillSpanInside(uint32_t *dst, int count, const uchar *texels, qsizetype stride, int32_t u, int32_t v, int32_t du,
		    int32_t dv, uint32_t keep, uint32_t shadeAlpha)
{
	// Weights as 16-bit pairs (256 - f, f) of each pixel's fractions.
	const __m128i fraction = _mm_set1_epi32(0xff);
	const __m128i whole = _mm_set1_epi32(256);
	const __m128i keepLanes = _mm_set1_epi16(short(keep));
	const __m128i half = _mm_set1_epi16(128);
	const __m128i shade = _mm_set1_epi32(int(shadeAlpha));
	__m128i position = _mm_setr_epi32(u, v, u + du, v + dv);
	const __m128i step = _mm_setr_epi32(2 * du, 2 * dv, 2 * du, 2 * dv);
	for (int x = 0; x < count; x += 2) {
		const __m128i f = _mm_and_si128(_mm_srli_epi32(position, 8), fraction);
		const __m128i w = _mm_or_si128(_mm_slli_epi32(f, 16), _mm_sub_epi32(whole, f));
		const __m128i first =
			bilinearChannels(texels, stride, u, v, _mm_shuffle_epi32(w, 0x00), _mm_shuffle_epi32(w, 0x55));
		// The odd last pixel samples its own position twice.
		const int32_t u1 = x + 1 < count ? u + du : u;
		const int32_t v1 = x + 1 < count ? v + dv : v;
		const __m128i second = bilinearChannels(texels, stride, u1, v1, _mm_shuffle_epi32(w, 0xaa),
							_mm_shuffle_epi32(w, 0xff));
		__m128i mixed = _mm_packs_epi32(first, second);
		if (keep < 255u) {
			const __m128i t = _mm_add_epi16(_mm_mullo_epi16(mixed, keepLanes), half);
			mixed = _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
		}
		const __m128i pixels = _mm_add_epi32(_mm_packus_epi16(mixed, mixed), shade);
		const bool opaque =
			(_mm_movemask_epi8(_mm_cmpeq_epi8(pixels, _mm_set1_epi8(char(0xff)))) & 0x88) == 0x88;
		if (opaque && x + 1 < count) {
			_mm_storel_epi64(reinterpret_cast<__m128i *>(dst + x), pixels);
		} else {
			blendOver(dst[x], uint32_t(_mm_cvtsi128_si32(pixels)));
			if (x + 1 < count) {
				blendOver(dst[x + 1], uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(pixels, 4))));
			}
		}
		u += 2 * du;
		v += 2 * dv;
		position = _mm_add_epi32(position, step);
	}
}
#endif

struct Edge {
	double top;
	double bottom;
	double xTop;
	double slope; // dx / dy
};

// The polygon's horizontal extent on successive lines of increasing y.
class ConvexScan {
public:
	explicit ConvexScan(const QPolygonF &polygon)
	{
		const qsizetype n = polygon.size();
		m_edges.reserve(size_t(n));
		for (qsizetype i = 0; i < n; ++i) {
			QPointF a = polygon[i];
			QPointF b = polygon[(i + 1) % n];
			if (a.y() == b.y()) {
				continue;
			}
			if (a.y() > b.y()) {
				std::swap(a, b);
			}
			m_edges.push_back(Edge{a.y(), b.y(), a.x(), (b.x() - a.x()) / (b.y() - a.y())});
		}
		std::sort(m_edges.begin(), m_edges.end(), [](const Edge &l, const Edge &r) { return l.top < r.top; });
		m_active.reserve(8);
	}

	// y must not decrease from call to call. False when the line misses.
	bool extent(double y, double &left, double &right)
	{
		while (m_next < m_edges.size() && m_edges[m_next].top <= y) {
			m_active.push_back(m_next++);
		}
		left = HUGE_VAL;
		right = -HUGE_VAL;
		for (size_t i = 0; i < m_active.size();) {
			const Edge &e = m_edges[m_active[i]];
			if (e.bottom <= y) {
				m_active[i] = m_active.back();
				m_active.pop_back();
				continue;
			}
			const double x = e.xTop + (y - e.top) * e.slope;
			left = std::min(left, x);
			right = std::max(right, x);
			++i;
		}
		return right > left;
	}

private:
	std::vector<Edge> m_edges;
	std::vector<size_t> m_active;
	size_t m_next = 0;
};

} // namespace

QImage borderedTexture(const QImage &texture)
{
	if (texture.format() != QImage::Format_ARGB32_Premultiplied || texture.isNull()) {
		return QImage();
	}
	const int w = texture.width();
	const int h = texture.height();
	QImage out(w + 2, h + 2, QImage::Format_ARGB32_Premultiplied);
	if (out.isNull()) {
		return out;
	}
	for (int y = 0; y < h + 2; ++y) {
		const auto *src =
			reinterpret_cast<const uint32_t *>(texture.constScanLine(std::clamp(y - 1, 0, h - 1)));
		auto *dst = reinterpret_cast<uint32_t *>(out.scanLine(y));
		dst[0] = src[0];
		std::copy(src, src + w, dst + 1);
		dst[w + 1] = src[w - 1];
	}
	return out;
}

bool fillTexturedConvex(QImage &target, const QPolygonF &polygon, const QImage &texture, const QImage *bordered,
			const QTransform &textureToFrame, int shade)
{
	if (target.format() != QImage::Format_ARGB32_Premultiplied ||
	    texture.format() != QImage::Format_ARGB32_Premultiplied || texture.isNull()) {
		return false;
	}
	bool invertible = false;
	const QTransform toTexture = textureToFrame.inverted(&invertible);
	if (!invertible) {
		return false;
	}
	if (polygon.size() < 3) {
		return true;
	}
	const QRectF bounds = polygon.boundingRect();
	const int width = target.width();
	const int firstRow = std::max(0, int(std::floor(bounds.top())));
	const int endRow = std::min(target.height(), int(std::ceil(bounds.bottom())));
	if (firstRow >= endRow || width <= 0) {
		return true;
	}

	const int tw = texture.width();
	const int th = texture.height();
	const uchar *texels = texture.constBits();
	const qsizetype texStride = texture.bytesPerLine();
	const uint32_t keep = 255u - uint32_t(std::clamp(shade, 0, 255));
	const uint32_t shadeAlpha = uint32_t(std::clamp(shade, 0, 255)) << 24;
	// u and v in texels with 16 fractional bits, already half a texel back
	// so that texel centres fall on whole numbers, as the painter samples.
	const auto sample = [&](int32_t u, int32_t v) {
		const int x0 = u >> 16;
		const int y0 = v >> 16;
		const uint32_t wx = uint32_t(u >> 8) & 0xffu;
		const uint32_t wy = uint32_t(v >> 8) & 0xffu;
		const int xa = std::clamp(x0, 0, tw - 1);
		const int xb = std::clamp(x0 + 1, 0, tw - 1);
		const auto *rowA =
			reinterpret_cast<const uint32_t *>(texels + qsizetype(std::clamp(y0, 0, th - 1)) * texStride);
		const auto *rowB = reinterpret_cast<const uint32_t *>(
			texels + qsizetype(std::clamp(y0 + 1, 0, th - 1)) * texStride);
		// Black of the shade's alpha over the texel.
		return interpolate(rowA[xa], rowA[xb], rowB[xa], rowB[xb], wx, wy, keep) + shadeAlpha;
	};
	// Positions whose four texels all lie in the texture, or in its border
	// when it has one: there the border repeats the edge texels, as the
	// clamp does, so the whole face up to its edges takes the fast path.
	const bool hasBorder = bordered && bordered->format() == QImage::Format_ARGB32_Premultiplied &&
			       bordered->width() == tw + 2 && bordered->height() == th + 2;
	const uchar *insideTexels = hasBorder ? bordered->constBits() + bordered->bytesPerLine() + 4 : texels;
	const qsizetype insideStride = hasBorder ? bordered->bytesPerLine() : texStride;
	const int32_t insideLow = hasBorder ? -65536 : 0;
	const int32_t insideU = int32_t(hasBorder ? tw : tw - 1) << 16;
	const int32_t insideV = int32_t(hasBorder ? th : th - 1) << 16;
	const auto inside = [&](int32_t u, int32_t v) {
		return u >= insideLow && u < insideU && v >= insideLow && v < insideV;
	};
#if !(defined(__SSE2__) || defined(_M_X64))
	// The same as sample() for a position that is inside().
	const auto sampleInside = [&](int32_t u, int32_t v) {
		const auto *rowA = reinterpret_cast<const uint32_t *>(insideTexels + qsizetype(v >> 16) * insideStride);
		const auto *rowB =
			reinterpret_cast<const uint32_t *>(reinterpret_cast<const uchar *>(rowA) + insideStride);
		const int x0 = u >> 16;
		return interpolate(rowA[x0], rowA[x0 + 1], rowB[x0], rowB[x0 + 1], uint32_t(u >> 8) & 0xffu,
				   uint32_t(v >> 8) & 0xffu, keep) +
		       shadeAlpha;
	};
#endif
	// Far outside the texture (a face seen edge-on) only the clamp matters.
	// The bound keeps the difference of two positions, and the steps taken
	// between them, inside 32 bits (2^29 either way).
	const auto toFixed = [](double t) {
		const double fixed = std::min(std::max(t - 0.5, -8192.0), 8192.0) * 65536.0;
#if defined(__SSE2__) || defined(_M_X64)
		// Rounds to nearest (ties to even) without a call into the maths library.
		return int32_t(_mm_cvtsd_si32(_mm_set_sd(fixed)));
#else
		return int32_t(std::floor(fixed + 0.5));
#endif
	};

	uchar *frame = target.bits();
	const qsizetype frameStride = target.bytesPerLine();
	ConvexScan scan(polygon);
	double left[samplesPerRow];
	double right[samplesPerRow];
	bool hit[samplesPerRow];
	for (int row = firstRow; row < endRow; ++row) {
		double minLeft = HUGE_VAL;
		double maxLeft = -HUGE_VAL;
		double minRight = HUGE_VAL;
		double maxRight = -HUGE_VAL;
		bool all = true;
		bool any = false;
		for (int j = 0; j < samplesPerRow; ++j) {
			const double y = row + (j + 0.5) / samplesPerRow;
			hit[j] = scan.extent(y, left[j], right[j]);
			if (!hit[j]) {
				all = false;
				continue;
			}
			any = true;
			minLeft = std::min(minLeft, left[j]);
			maxLeft = std::max(maxLeft, left[j]);
			minRight = std::min(minRight, right[j]);
			maxRight = std::max(maxRight, right[j]);
		}
		if (!any) {
			continue;
		}
		const int lo = std::max(0, int(std::floor(minLeft)));
		const int hi = std::min(width, int(std::ceil(maxRight)));
		if (lo >= hi) {
			continue;
		}
		// Pixels in [fullFrom, fullTo) lie inside on every sample line.
		int fullFrom = hi;
		int fullTo = hi;
		if (all) {
			const double a = std::ceil(maxLeft);
			const double b = std::floor(minRight);
			if (a < b) {
				fullFrom = std::clamp(int(a), lo, hi);
				fullTo = std::clamp(int(b), fullFrom, hi);
			}
		}

		auto *dst = reinterpret_cast<uint32_t *>(frame + qsizetype(row) * frameStride);
		const double cy = row + 0.5;
		const double rowX = toTexture.m21() * cy + toTexture.dx();
		const double rowY = toTexture.m22() * cy + toTexture.dy();
		const double rowW = toTexture.m23() * cy + toTexture.m33();
		const auto blend = [dst](int x, uint32_t src, uint32_t coverage) {
			blendOver(dst[x], coverage < 255u ? scalePixel(src, coverage) : src);
		};
		const auto at = [&](double cx, double &u, double &v) {
			const double w = 1.0 / (toTexture.m13() * cx + rowW);
			u = (toTexture.m11() * cx + rowX) * w;
			v = (toTexture.m12() * cx + rowY) * w;
		};
		const auto edgeCoverage = [&](int x) {
			double sum = 0.0;
			for (int j = 0; j < samplesPerRow; ++j) {
				if (hit[j]) {
					sum += std::max(0.0,
							std::min(x + 1.0, right[j]) - std::max(double(x), left[j]));
				}
			}
			return uint32_t((std::min(sum / samplesPerRow, 1.0) * 255.0 + 0.5));
		};
		const auto paintEdge = [&](int from, int to) {
			for (int x = from; x < to; ++x) {
				const uint32_t c = edgeCoverage(x);
				if (c > 0u) {
					double u = 0;
					double v = 0;
					at(x + 0.5, u, v);
					blend(x, sample(toFixed(u), toFixed(v)), c);
				}
			}
		};
		paintEdge(lo, fullFrom);
		// Inside, the perspective divide is done every few pixels and the
		// texture position stepped linearly between; over so short a
		// stretch of a die face the difference is far below a texel.
		double u = 0;
		double v = 0;
		at(fullFrom + 0.5, u, v);
		for (int x = fullFrom; x < fullTo;) {
			const int stop = std::min(x + stepPixels, fullTo);
			double nu = 0;
			double nv = 0;
			at(stop + 0.5, nu, nv);
			int32_t fu = toFixed(u);
			int32_t fv = toFixed(v);
			const int32_t du = (toFixed(nu) - fu) / (stop - x);
			const int32_t dv = (toFixed(nv) - fv) / (stop - x);
			const int32_t last = stop - x - 1;
			if (inside(fu, fv) && inside(fu + du * last, fv + dv * last)) {
				// Linear steps stay between the ends: no clamping needed.
#if defined(__SSE2__) || defined(_M_X64)
				fillSpanInside(dst + x, stop - x, insideTexels, insideStride, fu, fv, du, dv, keep,
					       shadeAlpha);
				x = stop;
#else
				for (; x < stop; ++x) {
					blend(x, sampleInside(fu, fv), 255u);
					fu += du;
					fv += dv;
				}
#endif
			} else {
				for (; x < stop; ++x) {
					blend(x, sample(fu, fv), 255u);
					fu += du;
					fv += dv;
				}
			}
			u = nu;
			v = nv;
		}
		paintEdge(fullTo, hi);
	}
	return true;
}

} // namespace dice
