// A convex polygon filled with a texture in perspective, written pixel by
// pixel: Qt's raster engine does the same in two passes (coverage, then a
// generic projective fetch per span, spread over its thread pool), which
// made the die faces the largest cost of a frame.
#include "TexturedPolygon.h"
#include "TexturedPolygonSimd.h"
#include "orb/VectorState.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace dice {

namespace {

constexpr int samplesPerRow = 4;
constexpr int stepShift = 3;
constexpr int stepPixels = 1 << stepShift;

// Bilinear mix of four premultiplied pixels, fx and fy 0 to 255 (of 256),
// then each channel times keep / 255 (keep 255 leaves it as it is).
#if defined(ORB_DICE_FILL_SSE2)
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
		mixed = orb::scaleLanes(mixed, _mm_set1_epi16(short(keep)));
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

#if defined(ORB_DICE_FILL_SSE2)
// The bilinear mix of two pixels, a and b, as 16-bit channels (a in the low
// half), from their top and bottom texel pairs (a's pair in the low half) and
// their fractions fx, fy (0 to 255 of 256, a's in the low four lanes): first
// down the two columns, then across, the same sums as interpolate().
inline __m128i bilinearPair(__m128i top, __m128i bottom, __m128i fx, __m128i fy)
{
	const __m128i zero = _mm_setzero_si128();
	const __m128i whole = _mm_set1_epi16(256);
	// Left texels of both pixels in the low half, right ones in the high.
	top = _mm_shuffle_epi32(top, _MM_SHUFFLE(3, 1, 2, 0));
	bottom = _mm_shuffle_epi32(bottom, _MM_SHUFFLE(3, 1, 2, 0));
	// 255 x 256 fits a 16-bit lane, so neither product nor sum overflows.
	const __m128i gy = _mm_sub_epi16(whole, fy);
	const __m128i left = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(top, zero), gy),
							  _mm_mullo_epi16(_mm_unpacklo_epi8(bottom, zero), fy)),
					    8);
	const __m128i right = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(top, zero), gy),
							   _mm_mullo_epi16(_mm_unpackhi_epi8(bottom, zero), fy)),
					     8);
	return _mm_srli_epi16(
		_mm_add_epi16(_mm_mullo_epi16(left, _mm_sub_epi16(whole, fx)), _mm_mullo_epi16(right, fx)), 8);
}

// Two texels side by side at byte offset at of texels, into the low or the
// high half of a register.
inline __m128i loadPair(const uchar *texels, uint32_t at)
{
	return _mm_loadl_epi64(reinterpret_cast<const __m128i *>(texels + at));
}

inline __m128i loadPairHigh(__m128i low, const uchar *texels, uint32_t at)
{
	return _mm_castpd_si128(_mm_loadh_pd(_mm_castsi128_pd(low), reinterpret_cast<const double *>(texels + at)));
}

// The four pixels at texture positions us, vs (16.16 texels; all four texels
// of each inside the texture), shaded, as premultiplied pixels. top and
// bottom are the texels of two successive rows at whole position (0, 0) less
// bias bytes; offsetWeights holds 4 and the texture's stride as 16-bit
// pairs, so that one multiply-add of (whole u, whole v) gives a texel's byte
// offset, which bias makes non-negative.
inline __m128i sampleFour(const uchar *top, const uchar *bottom, __m128i offsetWeights, __m128i bias, __m128i us,
			  __m128i vs, uint32_t keep, __m128i shade)
{
	const __m128i lowHalves = _mm_set1_epi32(0xffff);
	const __m128i whole =
		_mm_or_si128(_mm_and_si128(_mm_srai_epi32(us, 16), lowHalves), _mm_andnot_si128(lowHalves, vs));
	const __m128i offsets = _mm_add_epi32(_mm_madd_epi16(whole, offsetWeights), bias);
	const auto o0 = uint32_t(_mm_cvtsi128_si32(offsets));
	const auto o1 = uint32_t(_mm_cvtsi128_si32(_mm_shuffle_epi32(offsets, 0x55)));
	const auto o2 = uint32_t(_mm_cvtsi128_si32(_mm_shuffle_epi32(offsets, 0xaa)));
	const auto o3 = uint32_t(_mm_cvtsi128_si32(_mm_shuffle_epi32(offsets, 0xff)));
	// Each fraction's top byte in the low 16 bits of its lane, spread over
	// four lanes: pixels 0 and 2 in one register, 1 and 3 in the other.
	const __m128i fu = _mm_srli_epi16(us, 8);
	const __m128i fv = _mm_srli_epi16(vs, 8);
	const __m128i even =
		bilinearPair(loadPairHigh(loadPair(top, o0), top, o2), loadPairHigh(loadPair(bottom, o0), bottom, o2),
			     _mm_shufflehi_epi16(_mm_shufflelo_epi16(fu, 0x00), 0x00),
			     _mm_shufflehi_epi16(_mm_shufflelo_epi16(fv, 0x00), 0x00));
	const __m128i odd =
		bilinearPair(loadPairHigh(loadPair(top, o1), top, o3), loadPairHigh(loadPair(bottom, o1), bottom, o3),
			     _mm_shufflehi_epi16(_mm_shufflelo_epi16(fu, 0xaa), 0xaa),
			     _mm_shufflehi_epi16(_mm_shufflelo_epi16(fv, 0xaa), 0xaa));
	__m128i mixedEven = even;
	__m128i mixedOdd = odd;
	if (keep < 255u) {
		const __m128i keepLanes = _mm_set1_epi16(short(keep));
		mixedEven = orb::scaleLanes(even, keepLanes);
		mixedOdd = orb::scaleLanes(odd, keepLanes);
	}
	// Pixels 0, 2, 1, 3 back in order.
	const __m128i pixels = _mm_shuffle_epi32(_mm_packus_epi16(mixedEven, mixedOdd), _MM_SHUFFLE(3, 1, 2, 0));
	return _mm_add_epi32(pixels, shade);
}

// Puts n (1 to 4) pixels onto dst, source over.
inline void storeFour(uint32_t *dst, int n, __m128i pixels)
{
	const bool opaque = (_mm_movemask_epi8(_mm_cmpeq_epi8(pixels, _mm_set1_epi8(char(0xff)))) & 0x8888) == 0x8888;
	if (opaque && n == 4) {
		_mm_storeu_si128(reinterpret_cast<__m128i *>(dst), pixels);
		return;
	}
	alignas(16) uint32_t each[4];
	_mm_store_si128(reinterpret_cast<__m128i *>(each), pixels);
	for (int i = 0; i < n; ++i) {
		blendOnto(dst[i], each[i]);
	}
}

// The texture position (16.16, half a texel back, bounded) of a frame
// position's numerators uv and denominator w.
inline __m128i fixedPosition(__m128d uv, double w)
{
	const __m128d t = _mm_sub_pd(_mm_mul_pd(uv, _mm_set1_pd(1.0 / w)), _mm_set1_pd(0.5));
	const __m128d bounded = _mm_min_pd(_mm_max_pd(t, _mm_set1_pd(-8192.0)), _mm_set1_pd(8192.0));
	// Rounds to nearest (ties to even), as toFixed() does.
	return _mm_cvtpd_epi32(_mm_mul_pd(bounded, _mm_set1_pd(65536.0)));
}

// Fills the pixels [from, to) of a row, whose numerators and denominator at
// the centre of pixel from are uv and w, in steps of stepPixels: each step
// whose texture positions all lie inside is sampled four pixels a pass, any
// other is handed to outside(x, stop, u, v, du, dv).
template<typename Outside>
void fillRowInside(uint32_t *dst, int from, int to, __m128d uv, double w, const InsideFill &fill, bool wide,
		   Outside &&outside)
{
	const auto four = [&](uint32_t *at, int n, __m128i us, __m128i vs) {
		storeFour(at, n,
			  sampleFour(fill.top, fill.bottom, fill.offsetWeights, fill.bias, us, vs, fill.keep,
				     fill.shade));
	};
	const auto isInside = [&](__m128i ends) {
		return _mm_movemask_epi8(
			       _mm_or_si128(_mm_cmplt_epi32(ends, fill.low), _mm_cmpgt_epi32(ends, fill.high))) == 0;
	};
	const __m128i second = _mm_setr_epi32(0, -1, 0, -1);
	const __m128i upper = _mm_setr_epi32(0, 0, -1, -1);
	// The texture position, u and v in the low two lanes.
	__m128i position = fixedPosition(uv, w);
	const __m128d chunk = _mm_mul_pd(fill.step, _mm_set1_pd(double(stepPixels)));
	const double chunkW = fill.stepW * stepPixels;
	int x = from;
	for (; x + stepPixels <= to; x += stepPixels) {
		uv = _mm_add_pd(uv, chunk);
		w += chunkW;
		const __m128i next = fixedPosition(uv, w);
		// A shift instead of a division: rounds down rather than toward
		// zero, a 65536th of a texel at most.
		const __m128i delta = _mm_srai_epi32(_mm_sub_epi32(next, position), stepShift);
		// Linear steps stay between the ends: both inside, all inside.
		const __m128i last = _mm_sub_epi32(_mm_add_epi32(position, _mm_slli_epi32(delta, stepShift)), delta);
		const bool inside = isInside(_mm_unpacklo_epi64(position, last));
#if defined(ORB_DICE_FILL_AVX2)
		static_assert(stepPixels == 8);
		if (inside && wide) {
			fillEightAvx2(dst + x, position, delta, fill);
			position = next;
			continue;
		}
#endif
		if (inside) {
			const __m128i du = _mm_shuffle_epi32(delta, 0x00);
			const __m128i dv = _mm_shuffle_epi32(delta, 0x55);
			// Positions of four pixels in a row: 0, 1, 2 and 3 steps on.
			__m128i us = _mm_add_epi32(
				_mm_shuffle_epi32(position, 0x00),
				_mm_add_epi32(_mm_and_si128(du, second), _mm_and_si128(_mm_add_epi32(du, du), upper)));
			__m128i vs = _mm_add_epi32(
				_mm_shuffle_epi32(position, 0x55),
				_mm_add_epi32(_mm_and_si128(dv, second), _mm_and_si128(_mm_add_epi32(dv, dv), upper)));
			const __m128i stepU = _mm_slli_epi32(du, 2);
			const __m128i stepV = _mm_slli_epi32(dv, 2);
			for (int i = 0; i < stepPixels; i += 4) {
				four(dst + x + i, 4, us, vs);
				us = _mm_add_epi32(us, stepU);
				vs = _mm_add_epi32(vs, stepV);
			}
		} else {
			outside(x, x + stepPixels, _mm_cvtsi128_si32(position),
				_mm_cvtsi128_si32(_mm_shuffle_epi32(position, 0x55)), _mm_cvtsi128_si32(delta),
				_mm_cvtsi128_si32(_mm_shuffle_epi32(delta, 0x55)));
		}
		position = next;
	}
	if (x < to) {
		const int count = to - x;
		uv = _mm_add_pd(uv, _mm_mul_pd(fill.step, _mm_set1_pd(double(count))));
		w += fill.stepW * count;
		const __m128i next = fixedPosition(uv, w);
		const int32_t u = _mm_cvtsi128_si32(position);
		const int32_t v = _mm_cvtsi128_si32(_mm_shuffle_epi32(position, 0x55));
		const int32_t du = (_mm_cvtsi128_si32(next) - u) / count;
		const int32_t dv = (_mm_cvtsi128_si32(_mm_shuffle_epi32(next, 0x55)) - v) / count;
		if (isInside(_mm_setr_epi32(u, v, u + du * (count - 1), v + dv * (count - 1)))) {
			for (int i = 0; i < count; i += 4) {
				// Past the span's end the last pixel's position is sampled
				// again, so that no texel outside the texture is read.
				const int n = std::min(4, count - i);
				const auto lane = [&](int k) { return i + std::min(k, n - 1); };
				four(dst + x + i, n,
				     _mm_setr_epi32(u + lane(0) * du, u + lane(1) * du, u + lane(2) * du,
						    u + lane(3) * du),
				     _mm_setr_epi32(v + lane(0) * dv, v + lane(1) * dv, v + lane(2) * dv,
						    v + lane(3) * dv));
			}
		} else {
			outside(x, to, u, v, du, dv);
		}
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

// Reads one byte of every cache line of the texels the polygon maps to, in
// storage order. A face seen at an angle walks its texture across rows, a
// new line and often a new page every pixel, which the processor cannot
// foresee; read in order first, the same lines stream in at memory speed and
// the fill finds them in the cache.
void warmTexels(const QImage &texels, const QPolygonF &polygon, const QTransform &toTexture, int border)
{
	double left = HUGE_VAL;
	double right = -HUGE_VAL;
	double top = HUGE_VAL;
	double bottom = -HUGE_VAL;
	for (const QPointF &p : polygon) {
		const double w = toTexture.m13() * p.x() + toTexture.m23() * p.y() + toTexture.m33();
		if (!(w > 0.0)) {
			// Past the horizon the bounds mean nothing: warm it all.
			left = top = -HUGE_VAL;
			right = bottom = HUGE_VAL;
			break;
		}
		const QPointF t = toTexture.map(p);
		left = std::min(left, t.x());
		right = std::max(right, t.x());
		top = std::min(top, t.y());
		bottom = std::max(bottom, t.y());
	}
	const int x0 = int(std::clamp(std::floor(left) - 1.0 + border, 0.0, double(texels.width() - 1)));
	const int x1 = int(std::clamp(std::ceil(right) + 1.0 + border, 0.0, double(texels.width() - 1)));
	const int y0 = int(std::clamp(std::floor(top) - 1.0 + border, 0.0, double(texels.height() - 1)));
	const int y1 = int(std::clamp(std::ceil(bottom) + 1.0 + border, 0.0, double(texels.height() - 1)));
	constexpr int line = 64;
	uint32_t sum = 0;
	for (int y = y0; y <= y1; ++y) {
		const uchar *row = texels.constScanLine(y);
		const uchar *end = row + qsizetype(x1) * 4 + 4;
		for (const uchar *p = row + qsizetype(x0) * 4; p < end; p += line) {
			sum += *p;
		}
		sum += *(end - 1);
	}
	// Keeps the reads, whose only purpose is what they leave in the cache.
	volatile uint32_t kept = sum;
	(void)kept;
}

// u or v in texels, half a texel back so that texel centres fall on whole
// numbers, as the painter samples, with 16 fractional bits. Far outside the
// texture (a face seen edge-on) only the clamp matters. The bound keeps the
// difference of two positions, and the steps taken between them, inside 32
// bits (2^29 either way).
inline int32_t toFixed(double t)
{
	const double fixed = std::min(std::max(t - 0.5, -8192.0), 8192.0) * 65536.0;
#if defined(ORB_DICE_FILL_SSE2)
	// Rounds to nearest (ties to even) without a call into the maths library.
	return int32_t(_mm_cvtsd_si32(_mm_set_sd(fixed)));
#else
	return int32_t(std::floor(fixed + 0.5));
#endif
}

// How one pixel row is covered by the polygon, from its extent on each of
// the row's sample lines.
struct RowCoverage {
	double left[samplesPerRow];
	double right[samplesPerRow];
	bool hit[samplesPerRow];
	int lo = 0; // the pixels the polygon touches: [lo, hi)
	int hi = 0;
	int fullFrom = 0; // those inside it on every sample line: [fullFrom, fullTo)
	int fullTo = 0;

	// The share of pixel x inside the polygon, 0 to 255.
	uint32_t coverage(int x) const
	{
		double sum = 0.0;
		for (int j = 0; j < samplesPerRow; ++j) {
			if (hit[j]) {
				sum += std::max(0.0, std::min(x + 1.0, right[j]) - std::max(double(x), left[j]));
			}
		}
		return uint32_t((std::min(sum / samplesPerRow, 1.0) * 255.0 + 0.5));
	}
};

// The coverage of row (of a frame width pixels wide); false when the
// polygon touches no pixel of it.
bool coverRow(ConvexScan &scan, int row, int width, RowCoverage &c)
{
	double minLeft = HUGE_VAL;
	double maxLeft = -HUGE_VAL;
	double minRight = HUGE_VAL;
	double maxRight = -HUGE_VAL;
	bool all = true;
	bool any = false;
	for (int j = 0; j < samplesPerRow; ++j) {
		const double y = row + (j + 0.5) / samplesPerRow;
		c.hit[j] = scan.extent(y, c.left[j], c.right[j]);
		if (!c.hit[j]) {
			all = false;
			continue;
		}
		any = true;
		minLeft = std::min(minLeft, c.left[j]);
		maxLeft = std::max(maxLeft, c.left[j]);
		minRight = std::min(minRight, c.right[j]);
		maxRight = std::max(maxRight, c.right[j]);
	}
	if (!any) {
		return false;
	}
	c.lo = std::max(0, int(std::floor(minLeft)));
	c.hi = std::min(width, int(std::ceil(maxRight)));
	if (c.lo >= c.hi) {
		return false;
	}
	c.fullFrom = c.hi;
	c.fullTo = c.hi;
	if (all) {
		const double a = std::ceil(maxLeft);
		const double b = std::floor(minRight);
		if (a < b) {
			c.fullFrom = std::clamp(int(a), c.lo, c.hi);
			c.fullTo = std::clamp(int(b), c.fullFrom, c.hi);
		}
	}
	return true;
}

// A face texture sampled bilinear and shaded, its edge texels repeated
// outwards by clamping the texel positions.
struct ClampedTexels {
	const uchar *texels = nullptr;
	qsizetype stride = 0;
	int low = 0;
	int maxX = 0;
	int maxY = 0;
	uint32_t keep = 255u;
	uint32_t shadeAlpha = 0u;

	// The shaded sample at a position (16.16 texels).
	uint32_t sample(int32_t u, int32_t v) const
	{
		const int x0 = u >> 16;
		const int y0 = v >> 16;
		const uint32_t wx = uint32_t(u >> 8) & 0xffu;
		const uint32_t wy = uint32_t(v >> 8) & 0xffu;
		const int xa = std::clamp(x0, low, maxX);
		const int xb = std::clamp(x0 + 1, low, maxX);
		const auto *rowA =
			reinterpret_cast<const uint32_t *>(texels + qsizetype(std::clamp(y0, low, maxY)) * stride);
		const auto *rowB =
			reinterpret_cast<const uint32_t *>(texels + qsizetype(std::clamp(y0 + 1, low, maxY)) * stride);
		// Black of the shade's alpha over the texel.
		return interpolate(rowA[xa], rowA[xb], rowB[xa], rowB[xb], wx, wy, keep) + shadeAlpha;
	}

	// Pixels [x, stop) of a row from position (fu, fv) on, stepping (du, dv).
	void fill(uint32_t *dst, int x, int stop, int32_t fu, int32_t fv, int32_t du, int32_t dv) const
	{
		for (; x < stop; ++x) {
			blendOnto(dst[x], sample(fu, fv));
			fu += du;
			fv += dv;
		}
	}
};

// One face's texture as the fill samples it: bilinear, shaded, its edge
// texels repeated outwards, by the clamped way anywhere and by the fast way
// where all four texels of a position lie inside the texture, or inside its
// border when it has one: there the border repeats the edge texels, as the
// clamp does, so the whole face up to its edges takes the fast path. With a
// border the edge pixels read the same copy as the inside, whose border
// texels equal the clamped ones: one texture's lines in the cache.
class FaceSampler {
public:
	FaceSampler(const QImage &texture, const QImage *bordered, const QTransform &toTexture, int shade)
	    : m_toTexture(toTexture), m_keep(255u - uint32_t(std::clamp(shade, 0, 255))),
	      m_shadeAlpha(uint32_t(std::clamp(shade, 0, 255)) << 24)
	{
		const int tw = texture.width();
		const int th = texture.height();
		const bool hasBorder = bordered && bordered->format() == QImage::Format_ARGB32_Premultiplied &&
				       bordered->width() == tw + 2 && bordered->height() == th + 2;
		m_warmed = hasBorder ? bordered : &texture;
		m_warmBorder = hasBorder ? 1 : 0;
		m_insideTexels = hasBorder ? bordered->constBits() + bordered->bytesPerLine() + 4 : texture.constBits();
		m_insideStride = hasBorder ? bordered->bytesPerLine() : texture.bytesPerLine();
		m_insideLow = hasBorder ? -65536 : 0;
		m_insideU = int32_t(hasBorder ? tw : tw - 1) << 16;
		m_insideV = int32_t(hasBorder ? th : th - 1) << 16;
		m_clamped = ClampedTexels{hasBorder ? m_insideTexels : texture.constBits(),
					  hasBorder ? m_insideStride : texture.bytesPerLine(),
					  hasBorder ? -1 : 0,
					  hasBorder ? tw : tw - 1,
					  hasBorder ? th : th - 1,
					  m_keep,
					  m_shadeAlpha};
#if defined(ORB_DICE_FILL_SSE2)
		// The fast path finds texel offsets by a 16-bit multiply-add; it is
		// taken only where they fit: no position is below low (nor above
		// high) when they do not.
		const bool offsetsFit = m_insideStride < 32768 && th + 2 < 32768;
		const int32_t bias = hasBorder ? int32_t(m_insideStride) + 4 : 0;
		m_insideFill = InsideFill{m_insideTexels - bias,
					  m_insideTexels - bias + m_insideStride,
					  _mm_set1_epi32(int((uint32_t(m_insideStride) << 16) | 4u)),
					  _mm_set1_epi32(bias),
					  _mm_set1_epi32(offsetsFit ? m_insideLow : INT32_MAX),
					  _mm_setr_epi32(m_insideU - 1, m_insideV - 1, m_insideU - 1, m_insideV - 1),
					  _mm_setr_pd(toTexture.m11(), toTexture.m12()),
					  toTexture.m13(),
					  m_keep,
					  _mm_set1_epi32(int(m_shadeAlpha))};
#endif
	}

	const QImage &warmed() const { return *m_warmed; }
	int warmBorder() const { return m_warmBorder; }

	// The clamped way of sampling, as a value of its own.
	ClampedTexels clamped() const { return m_clamped; }

	// Pixels [from, to) of a row, all inside the polygon, whose texture
	// numerators and denominator at the left edge of pixel 0 are rowX, rowY
	// and rowW. The perspective divide is done every few pixels and the
	// texture position stepped linearly between; over so short a stretch of
	// a die face the difference is far below a texel.
	void fillInside(uint32_t *dst, int from, int to, double rowX, double rowY, double rowW, bool wide) const
	{
		if (from >= to) {
			return;
		}
		// Copies of their own: the row's stores could not change them, so
		// the loops keep them in registers.
		const ClampedTexels clamped = m_clamped;
		const auto outside = [&](int x, int stop, int32_t fu, int32_t fv, int32_t du, int32_t dv) {
			clamped.fill(dst, x, stop, fu, fv, du, dv);
		};
		const QTransform &t = m_toTexture;
#if defined(ORB_DICE_FILL_SSE2)
		const double cx = from + 0.5;
		const InsideFill fill = m_insideFill;
		fillRowInside(dst, from, to, _mm_setr_pd(t.m11() * cx + rowX, t.m12() * cx + rowY), t.m13() * cx + rowW,
			      fill, wide, outside);
#else
		(void)wide;
		const auto at = [&](double cx, double &u, double &v) {
			const double w = 1.0 / (t.m13() * cx + rowW);
			u = (t.m11() * cx + rowX) * w;
			v = (t.m12() * cx + rowY) * w;
		};
		double u = 0;
		double v = 0;
		at(from + 0.5, u, v);
		for (int x = from; x < to;) {
			const int stop = std::min(x + stepPixels, to);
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
				for (; x < stop; ++x) {
					blendOnto(dst[x], sampleInside(fu, fv));
					fu += du;
					fv += dv;
				}
			} else {
				outside(x, stop, fu, fv, du, dv);
			}
			x = stop;
			u = nu;
			v = nv;
		}
#endif
	}

private:
#if !defined(ORB_DICE_FILL_SSE2)
	bool inside(int32_t u, int32_t v) const
	{
		return u >= m_insideLow && u < m_insideU && v >= m_insideLow && v < m_insideV;
	}

	// The same as sample() for a position that is inside().
	uint32_t sampleInside(int32_t u, int32_t v) const
	{
		const auto *rowA =
			reinterpret_cast<const uint32_t *>(m_insideTexels + qsizetype(v >> 16) * m_insideStride);
		const auto *rowB =
			reinterpret_cast<const uint32_t *>(reinterpret_cast<const uchar *>(rowA) + m_insideStride);
		const int x0 = u >> 16;
		return interpolate(rowA[x0], rowA[x0 + 1], rowB[x0], rowB[x0 + 1], uint32_t(u >> 8) & 0xffu,
				   uint32_t(v >> 8) & 0xffu, m_keep) +
		       m_shadeAlpha;
	}
#endif

	QTransform m_toTexture;
	uint32_t m_keep;
	uint32_t m_shadeAlpha;
	const QImage *m_warmed = nullptr;
	int m_warmBorder = 0;
	const uchar *m_insideTexels = nullptr;
	qsizetype m_insideStride = 0;
	int32_t m_insideLow = 0;
	int32_t m_insideU = 0;
	int32_t m_insideV = 0;
	ClampedTexels m_clamped;
#if defined(ORB_DICE_FILL_SSE2)
	InsideFill m_insideFill{};
#endif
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

bool fillHasAvx2()
{
#if defined(ORB_DICE_FILL_AVX2)
	return orb::cpuHasAvx2();
#else
	return false;
#endif
}

bool fillTexturedConvex(QImage &target, const QPolygonF &polygon, const QImage &texture, const QImage *bordered,
			const QTransform &textureToFrame, int shade, FillWidth fillWidth)
{
	const bool wide = fillWidth == FillWidth::Widest && fillHasAvx2();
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
	orb::clearUpperVectorState();

	const FaceSampler sampler(texture, bordered, toTexture, shade);
	warmTexels(sampler.warmed(), polygon, toTexture, sampler.warmBorder());
	const ClampedTexels edges = sampler.clamped();

	uchar *frame = target.bits();
	const qsizetype frameStride = target.bytesPerLine();
	ConvexScan scan(polygon);
	RowCoverage cover;
	for (int row = firstRow; row < endRow; ++row) {
		// Coverage: where the row meets the polygon.
		if (!coverRow(scan, row, width, cover)) {
			continue;
		}
		auto *dst = reinterpret_cast<uint32_t *>(frame + qsizetype(row) * frameStride);
		const double cy = row + 0.5;
		const double rowX = toTexture.m21() * cy + toTexture.dx();
		const double rowY = toTexture.m22() * cy + toTexture.dy();
		const double rowW = toTexture.m23() * cy + toTexture.m33();
		// An edge: each pixel sampled at its centre and scaled by its coverage.
		const auto paintEdge = [&](int from, int to) {
			for (int x = from; x < to; ++x) {
				const uint32_t c = cover.coverage(x);
				if (c > 0u) {
					const double cx = x + 0.5;
					const double w = 1.0 / (toTexture.m13() * cx + rowW);
					const uint32_t src = edges.sample(toFixed((toTexture.m11() * cx + rowX) * w),
									  toFixed((toTexture.m12() * cx + rowY) * w));
					blendOnto(dst[x], c < 255u ? scalePixel(src, c) : src);
				}
			}
		};
		paintEdge(cover.lo, cover.fullFrom);
		sampler.fillInside(dst, cover.fullFrom, cover.fullTo, rowX, rowY, rowW, wide);
		paintEdge(cover.fullTo, cover.hi);
	}
	return true;
}

} // namespace dice
