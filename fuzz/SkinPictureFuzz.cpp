// The skin picture loader on arbitrary bytes: the first byte picks the file's
// suffix and the largest side, the rest is the file.
#include "FuzzSupport.h"

#include "orb/SkinFiles.h"

#include <QImage>
#include <QJsonValue>

using namespace orb::fuzz;

namespace {

// Filled in once at start-up, after startApp, and reused by every input, so each run writes over
// the picture file an earlier run left under the same name.
QString g_skin;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
	startApp(AppKind::Gui);
	g_skin = scratchDir() + QStringLiteral("/skins/fz");
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
	if (size == 0) {
		return 0;
	}
	// Bits 0-1 pick the name, bits 2-3 the side, bits 4 and 5 the rules: 0x2D gives p.svg, 384,
	// empty sizes not refused and antialiasing on.
	const std::uint8_t pick = data[0];
	static const char *const names[] = {"p.png", "p.svg", "p.PNG", "p.Svg"};
	static const int sides[] = {1, 16, 64, 384};
	const QString name = QString::fromLatin1(names[pick & 3]);
	const int maxSide = sides[(pick >> 2) & 3];
	orb::SvgRules rules;
	rules.refuseEmptySize = (pick & 0x10) != 0;
	rules.antialias = (pick & 0x20) != 0;
	// A one-byte input still gets here and writes an empty file.
	writeFile(g_skin + QLatin1Char('/') + name, bytesOf(data + 1, size - 1));
	const QImage image = orb::loadSkinImage(g_skin, QJsonValue(name), maxSide, rules);
	if ((pick & 3) == 1) {
		// Only a document within the drawing budget is drawn.
		const orb::SvgPicture svg = orb::readSvgPicture(g_skin + QStringLiteral("/p.svg"), maxSide, rules);
		// Both loads get the same file, side and rules, so they must agree on refusal; their
		// pixels are not compared.
		check(svg.image.isNull() == image.isNull(), "the same picture through both loaders");
		check(svg.image.isNull() || svg.cost <= orb::svgMaxDrawCost, "drawn within the budget");
	}
	if (!image.isNull()) {
		check(image.width() >= 1 && image.height() >= 1, "not empty");
		check(image.width() <= maxSide && image.height() <= maxSide, "fits the largest side");
		// Reading the rows as QRgb below relies on this 32-bit format.
		check(image.format() == QImage::Format_ARGB32_Premultiplied, "premultiplied ARGB32");
		for (int y = 0; y < image.height(); ++y) {
			const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
			for (int x = 0; x < image.width(); ++x) {
				// Premultiplied colour is already scaled by alpha: full red at alpha 128 is stored
				// as 128, never more.
				const int a = qAlpha(line[x]);
				check(qRed(line[x]) <= a && qGreen(line[x]) <= a && qBlue(line[x]) <= a,
				      "premultiplied pixels");
			}
		}
	}
	return 0;
}
