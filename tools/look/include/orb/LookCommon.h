// Pieces every look instance shares: its clock, the holder of its state text
// and the check of render arguments.
#pragma once

#include <QByteArray>
#include <QImage>

#include <cstdint>
#include <limits>

namespace orb {

// A look's own clock: starts at minus infinity and only moves forward, and only
// for finite times, so the look never goes back in time even if its host does.
class LookClock {
public:
	double now() const { return m_now; }
	// Moves the clock to max(now, t). Returns false, leaving it as it was, for
	// a time that is not finite.
	bool advance(double t);

private:
	double m_now = -std::numeric_limits<double>::infinity();
};

// The text handed out by state_json: it stays valid until the next state_json
// on the same instance or its destroy.
class StateText {
public:
	const char *set(QByteArray json);
	const char *c_str() const { return m_text.constData(); }

private:
	QByteArray m_text = QByteArrayLiteral("{}");
};

// The state text that a null handle gets.
const char *emptyStateJson();

// Render preconditions: pixels not null; width and height at least minSide
// (and not 0); width <= stride / 4; each at most 2147483647.
bool renderArgsValid(const std::uint8_t *pixels, std::uint32_t width, std::uint32_t height, std::uint32_t stride,
		     std::uint32_t minSide = 1);

// Sets the first width * 4 bytes of every row to zero; the bytes past each
// row's pixels are left alone.
void clearPixels(std::uint8_t *pixels, std::uint32_t width, std::uint32_t height, std::uint32_t stride);

// The caller's pixel buffer as an image to paint into. Qt paints whole 32-bit
// pixels, so rows that do not start on a 4-byte boundary are painted into a
// scratch image, kept between frames, and copied across by finish().
class FrameCanvas {
public:
	// Clears the caller's pixels and returns the image to paint into, also
	// cleared; null, with nothing written, when no image can be made.
	QImage *begin(std::uint8_t *pixels, std::uint32_t width, std::uint32_t height, std::uint32_t stride);
	// Copies the painted rows into the caller's buffer when a scratch image was used.
	void finish();

private:
	QImage m_frame;
	QImage m_scratch;
	std::uint8_t *m_pixels = nullptr;
	std::uint32_t m_stride = 0;
	bool m_copyBack = false;
};

} // namespace orb
