// The linear walk over an SVG document's bytes that runs before any XML
// reader sees them (see isBoundedSvgText).
#pragma once

#include <QByteArray>

#include <vector>

namespace orb {

struct SvgTextShape {
	bool bounded = false;
	// Byte offsets of every attribute named "opacity", for the count that
	// looks inside translucent groups.
	std::vector<qsizetype> opacityNames;
	// Elements carrying an opacity inside another one that does, and the
	// deepest such nesting (1 for a translucent element in none).
	int nestedTranslucent = 0;
	int translucentDepth = 0;
};

SvgTextShape readSvgTextShape(const QByteArray &bytes);

} // namespace orb
