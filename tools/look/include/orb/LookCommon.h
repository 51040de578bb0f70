// Pieces every look instance shares: its clock, the holder of its state text
// and the check of render arguments.
#pragma once

#include <QByteArray>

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

} // namespace orb
