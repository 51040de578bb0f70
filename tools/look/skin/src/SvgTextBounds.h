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
	// Qt draws a group of several shapes (or a shape with markers) into a
	// layer of its own when the painter's opacity is below 1 there: the
	// elements that may be drawn so (those with an opacity or inside one
	// that has), and the most of them nested in one another.
	int layers = 0;
	int layerDepth = 0;
};

SvgTextShape readSvgTextShape(const QByteArray &bytes);

} // namespace orb
