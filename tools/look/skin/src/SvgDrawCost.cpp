// What drawing an SVG skin picture will cost, estimated from its text alone.
//
// Qt's painter fills a path row by row, and a row crossed by many edges costs
// far more than its pixels: a 50-point star across a 2048 px picture takes a
// third of a second, a few thousand random segments take seconds to minutes.
// Translucent shapes and layers blend every pixel they cover and cost a pass
// per row besides. The weights below are nanoseconds measured with Qt 6.8's
// raster painter on one core, rounded up, so the estimate errs on the side of
// refusing.
#include "orb/SkinFiles.h"

#include <QHash>
#include <QRectF>
#include <QTransform>
#include <QXmlStreamReader>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

namespace orb {

namespace {

constexpr double kElementCost = 3000; // parsing and setting up one element
constexpr double kLegCost = 1000;     // parsing, flattening and filling one path leg
constexpr double kStopCost = 200;     // one gradient stop
// An outline that is not a plain rectangle costs a pass per row it covers,
// up to a point.
constexpr double kOutlineRowCost = 2500;
constexpr double kOutlineRowsCounted = 200;
// Per pixel covered and per row covered by each kind of paint.
constexpr double kSolidPixelCost = 0.5;
constexpr double kLinearPixelCost = 0.7;
constexpr double kLinearRowCost = 500;
constexpr double kRadialPixelCost = 1.5;
constexpr double kRadialRowCost = 2000;
constexpr double kBlendPixelCost = 1.0; // translucent paint and layers, on top
constexpr double kBlendRowCost = 2500;
// Per pixel of width and squared number of edges crossing a row.
constexpr double kCrossingCost = 0.25;
// One dash of a dashed stroke, per pixel of the canvas's larger side.
constexpr double kDashCost = 15;

enum class Fill { Solid, Linear, Radial };

struct Paint {
	bool on = false;
	Fill kind = Fill::Solid;
	bool translucent = false;
};

struct Style {
	QTransform ctm;
	Paint fill{true, Fill::Solid, false};
	Paint stroke;
	double fillOpacity = 1;
	double strokeOpacity = 1;
	double strokeWidth = 1;
	double dashPeriod = 0; // 0: solid
	bool drawn = true;     // false inside defs and gradients
	bool layer = false;    // an opacity below 1 on a group
	QRectF covered;        // device area drawn by the descendants of a layer
};

struct Leg {
	QPointF a, b;
};

// A number at the start of s (advancing it), in SVG's syntax.
bool takeNumber(QStringView &s, double &out)
{
	qsizetype i = 0;
	while (i < s.size() && (s[i].isSpace() || s[i] == u',')) {
		++i;
	}
	const qsizetype start = i;
	if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
		++i;
	}
	bool digits = false;
	while (i < s.size() && s[i].isDigit()) {
		++i;
		digits = true;
	}
	if (i < s.size() && s[i] == u'.') {
		++i;
		while (i < s.size() && s[i].isDigit()) {
			++i;
			digits = true;
		}
	}
	if (!digits) {
		return false;
	}
	if (i < s.size() && (s[i] == u'e' || s[i] == u'E')) {
		qsizetype j = i + 1;
		if (j < s.size() && (s[j] == u'+' || s[j] == u'-')) {
			++j;
		}
		if (j < s.size() && s[j].isDigit()) {
			while (j < s.size() && s[j].isDigit()) {
				++j;
			}
			i = j;
		}
	}
	// Documents carry hundreds of thousands of numbers: read them without
	// making a string of each.
	qsizetype from = start + (s[start] == u'+' ? 1 : 0);
	char text[64];
	const qsizetype length = i - from;
	if (length >= qsizetype(sizeof text)) {
		return false;
	}
	for (qsizetype k = 0; k < length; ++k) {
		text[k] = char(s[from + k].unicode());
	}
	const auto [end, error] = std::from_chars(text, text + length, out);
	s = s.mid(i);
	return error == std::errc() && end == text + length && std::isfinite(out);
}

// An arc flag: one "0" or "1", which SVG lets stand without a separator;
// -1 when there is none.
int takeFlag(QStringView &s)
{
	while (!s.isEmpty() && (s.front().isSpace() || s.front() == u',')) {
		s = s.mid(1);
	}
	if (s.isEmpty() || (s.front() != u'0' && s.front() != u'1')) {
		return -1;
	}
	const int flag = s.front() == u'1' ? 1 : 0;
	s = s.mid(1);
	return flag;
}

// A length in user units; percentages count against reference.
double lengthValue(QStringView text, double def, double reference)
{
	QStringView s = text.trimmed();
	double v = 0;
	if (!takeNumber(s, v)) {
		return def;
	}
	const QStringView unit = s.trimmed();
	static const struct {
		const char16_t *name;
		double factor;
	} units[] = {{u"pt", 1.25}, {u"pc", 15}, {u"mm", 3.543307}, {u"cm", 35.43307},
		     {u"in", 90},   {u"em", 16}, {u"ex", 8}};
	if (unit == u"%") {
		return v * reference / 100;
	}
	for (const auto &u : units) {
		if (unit == QStringView(u.name)) {
			return v * u.factor;
		}
	}
	return v;
}

std::vector<double> numberList(QStringView s, size_t maxCount = 64)
{
	std::vector<double> out;
	double v = 0;
	while (out.size() < maxCount && takeNumber(s, v)) {
		out.push_back(v);
	}
	return out;
}

// An SVG transform list as the matrix that maps the element's space to its
// parent's.
QTransform transformList(QStringView s)
{
	QTransform total;
	while (true) {
		s = s.trimmed();
		while (!s.isEmpty() && s.front() == u',') {
			s = s.mid(1).trimmed();
		}
		const qsizetype open = s.indexOf(u'(');
		const qsizetype close = s.indexOf(u')');
		if (open < 0 || close < open) {
			return total;
		}
		const QStringView name = s.left(open).trimmed();
		const std::vector<double> a = numberList(s.mid(open + 1, close - open - 1));
		s = s.mid(close + 1);
		const auto arg = [&](size_t i, double def) { return i < a.size() ? a[i] : def; };
		QTransform t;
		if (name == u"matrix" && a.size() == 6) {
			t = QTransform(a[0], a[1], a[2], a[3], a[4], a[5]);
		} else if (name == u"translate") {
			t.translate(arg(0, 0), arg(1, 0));
		} else if (name == u"scale") {
			t.scale(arg(0, 1), arg(1, arg(0, 1)));
		} else if (name == u"rotate") {
			t.translate(arg(1, 0), arg(2, 0));
			t.rotate(arg(0, 0));
			t.translate(-arg(1, 0), -arg(2, 0));
		} else if (name == u"skewX") {
			t.shear(std::tan(qDegreesToRadians(arg(0, 0))), 0);
		} else if (name == u"skewY") {
			t.shear(0, std::tan(qDegreesToRadians(arg(0, 0))));
		}
		// Later transforms of the list apply first.
		total = t * total;
	}
}

bool isTranslucentColour(QStringView v)
{
	if (v == u"transparent" || v.startsWith(u"rgba", Qt::CaseInsensitive) ||
	    v.startsWith(u"hsla", Qt::CaseInsensitive)) {
		return true;
	}
	return v.startsWith(u'#') && (v.size() == 5 || v.size() == 9);
}

// A paint value; gradients are looked up among those read so far, and one
// not read yet counts as the dearer radial kind.
Paint paintValue(QStringView v, const Paint &inherited, const QHash<QString, Fill> &gradients)
{
	v = v.trimmed();
	if (v == u"inherit") {
		return inherited;
	}
	if (v == u"none") {
		return {};
	}
	if (v.startsWith(u"url(#") && v.endsWith(u')')) {
		const QString id = v.mid(5, v.size() - 6).trimmed().toString();
		return {true, gradients.value(id, Fill::Radial), false};
	}
	return {true, Fill::Solid, isTranslucentColour(v)};
}

// An arc as legs that reach as far as it does: through its apex when it is
// the smaller part of its circle, round the whole circle's box otherwise.
// Rotation and unequal radii are bounded by the larger radius.
template<typename Add>
void arcLegs(QPointF from, QPointF to, double radius, bool large, bool sweep, Add &&add)
{
	const QPointF mid = (from + to) / 2;
	const QPointF half = (from - to) / 2;
	const double h2 = QPointF::dotProduct(half, half);
	if (h2 <= 0) {
		return;
	}
	// SVG grows radii too small to join the ends.
	const double r = std::max(radius, std::sqrt(h2));
	const double k = std::sqrt(std::max(0.0, (r * r - h2) / h2));
	const double sign = large != sweep ? 1 : -1;
	const QPointF centre = mid + sign * k * QPointF(half.y(), -half.x());
	const QPointF out = mid - centre;
	const double outLength = std::hypot(out.x(), out.y());
	if (!large && outLength > 1e-9 * r) {
		const QPointF apex = centre + out * (r / outLength);
		add(from, apex);
		add(apex, to);
		return;
	}
	for (double side : {-1.0, 1.0}) {
		const QPointF pole = centre + QPointF(0, side * r);
		add(from, pole);
		add(pole, to);
	}
}

// The legs of a path's outline: lines as they are, curves as their control
// polygons (which bound them), arcs through their apex. Reading stops after
// maxLegs, which is already more than the budget allows.
std::vector<Leg> pathLegs(QStringView d, const QTransform &ctm, size_t maxLegs)
{
	std::vector<Leg> legs;
	QPointF current, start, lastControl;
	QChar command;
	QChar previous;
	const auto add = [&](QPointF from, QPointF to) { legs.push_back({ctm.map(from), ctm.map(to)}); };
	while (legs.size() <= maxLegs) {
		while (!d.isEmpty() && (d.front().isSpace() || d.front() == u',')) {
			d = d.mid(1);
		}
		if (d.isEmpty()) {
			break;
		}
		if (d.front().isLetter()) {
			command = d.front();
			d = d.mid(1);
			if (command == u'Z' || command == u'z') {
				add(current, start);
				current = start;
				previous = command;
				continue;
			}
		} else if (command.isNull() || command == u'Z' || command == u'z') {
			break;
		}
		const bool rel = command.isLower();
		const QPointF base = rel ? current : QPointF();
		const QChar c = command.toUpper();
		double v[7];
		const auto take = [&](int n) {
			for (int i = 0; i < n; ++i) {
				if (!takeNumber(d, v[i])) {
					return false;
				}
			}
			return true;
		};
		if (c == u'M' || c == u'L' || c == u'T') {
			if (!take(2)) {
				break;
			}
			const QPointF p = base + QPointF(v[0], v[1]);
			if (c == u'M') {
				current = start = p;
				// Pairs after a move are lines.
				command = rel ? QChar(u'l') : QChar(u'L');
			} else if (c == u'T') {
				const QPointF control = (previous.toUpper() == u'Q' || previous.toUpper() == u'T')
								? 2 * current - lastControl
								: current;
				add(current, control);
				add(control, p);
				lastControl = control;
				current = p;
			} else {
				add(current, p);
				current = p;
			}
		} else if (c == u'H' || c == u'V') {
			if (!take(1)) {
				break;
			}
			QPointF p = current;
			if (c == u'H') {
				p.setX(base.x() + v[0]);
			} else {
				p.setY(base.y() + v[0]);
			}
			add(current, p);
			current = p;
		} else if (c == u'C' || c == u'S' || c == u'Q') {
			const int n = c == u'C' ? 6 : 4;
			if (!take(n)) {
				break;
			}
			QPointF c1, c2, p;
			if (c == u'C') {
				c1 = base + QPointF(v[0], v[1]);
				c2 = base + QPointF(v[2], v[3]);
				p = base + QPointF(v[4], v[5]);
			} else if (c == u'S') {
				c1 = (previous.toUpper() == u'C' || previous.toUpper() == u'S')
					     ? 2 * current - lastControl
					     : current;
				c2 = base + QPointF(v[0], v[1]);
				p = base + QPointF(v[2], v[3]);
			} else {
				c1 = c2 = base + QPointF(v[0], v[1]);
				p = base + QPointF(v[2], v[3]);
			}
			add(current, c1);
			if (c1 != c2) {
				add(c1, c2);
			}
			add(c2, p);
			lastControl = c2;
			current = p;
		} else if (c == u'A') {
			if (!take(3)) {
				break;
			}
			const double radius = std::max(std::abs(v[0]), std::abs(v[1]));
			const int large = takeFlag(d);
			const int sweep = large < 0 ? -1 : takeFlag(d);
			if (sweep < 0 || !take(2)) {
				break;
			}
			const QPointF p = base + QPointF(v[0], v[1]);
			arcLegs(current, p, radius, large == 1, sweep == 1, add);
			current = p;
		} else {
			break;
		}
		previous = command;
	}
	return legs;
}

std::vector<Leg> pointLegs(QStringView points, bool closed, const QTransform &ctm, size_t maxLegs)
{
	const std::vector<double> v = numberList(points, 2 * (maxLegs + 2));
	std::vector<Leg> legs;
	for (size_t i = 2; i + 1 < v.size(); i += 2) {
		legs.push_back({ctm.map(QPointF(v[i - 2], v[i - 1])), ctm.map(QPointF(v[i], v[i + 1]))});
	}
	if (closed && v.size() >= 4) {
		legs.push_back({ctm.map(QPointF(v[v.size() - 2], v[v.size() - 1])), ctm.map(QPointF(v[0], v[1]))});
	}
	return legs;
}

// The row of y on a canvas of rows first to last, clamped before it becomes
// an integer.
int rowAt(double y, int first, int last)
{
	return int(std::clamp(y, double(first), double(last)));
}

// The sum over the canvas rows of the squared number of legs crossing each;
// infinite for legs that left the numbers (a transform too large to draw).
double squaredCrossings(const std::vector<Leg> &legs, int height)
{
	double top = height, bottom = 0;
	for (const Leg &l : legs) {
		if (!std::isfinite(l.a.y()) || !std::isfinite(l.b.y())) {
			return std::numeric_limits<double>::infinity();
		}
		top = std::min({top, l.a.y(), l.b.y()});
		bottom = std::max({bottom, l.a.y(), l.b.y()});
	}
	const int first = rowAt(std::floor(top), 0, height - 1);
	const int last = rowAt(std::ceil(bottom), 0, height - 1);
	if (last < first || bottom < 0 || top > height) {
		return 0;
	}
	std::vector<int> starts(size_t(last - first + 2), 0);
	for (const Leg &l : legs) {
		const double y0 = std::min(l.a.y(), l.b.y());
		const double y1 = std::max(l.a.y(), l.b.y());
		if (y1 < first || y0 > last + 1) {
			continue;
		}
		starts[size_t(rowAt(std::floor(y0), first, last) - first)] += 1;
		starts[size_t(rowAt(std::ceil(y1), first, last) - first + 1)] -= 1;
	}
	double sum = 0;
	double crossing = 0;
	for (size_t r = 0; r + 1 < starts.size(); ++r) {
		crossing += starts[r];
		sum += crossing * crossing;
	}
	return sum;
}

double legLength(const std::vector<Leg> &legs)
{
	double length = 0;
	for (const Leg &l : legs) {
		length += QLineF(l.a, l.b).length();
	}
	return length;
}

// How far a unit length in the element's space can reach on the canvas.
double scaleOf(const QTransform &t)
{
	return std::max(std::hypot(t.m11(), t.m12()), std::hypot(t.m21(), t.m22()));
}

class CostCounter {
public:
	CostCounter(int maxSide, double stopAbove) : m_maxSide(maxSide), m_stopAbove(stopAbove) {}

	double count(const QByteArray &bytes)
	{
		QXmlStreamReader xml(bytes);
		xml.setNamespaceProcessing(true);
		while (!xml.atEnd() && m_cost <= m_stopAbove) {
			switch (xml.readNext()) {
			case QXmlStreamReader::StartElement:
				start(xml.name(), xml.attributes());
				break;
			case QXmlStreamReader::EndElement:
				end();
				break;
			default:
				break;
			}
		}
		return m_cost;
	}

private:
	void start(QStringView name, const QXmlStreamAttributes &attrs)
	{
		m_cost += kElementCost;
		const auto attr = [&](const char16_t *key) { return attrs.value(QStringView(key)); };
		if (m_styles.empty()) {
			root(attrs);
		}
		Style style = m_styles.back();
		style.layer = false;
		style.covered = QRectF();
		if (name == u"svg" && m_styles.size() > 1) {
			nestedViewport(attrs, style);
		}
		if (attrs.hasAttribute(u"transform")) {
			style.ctm = transformList(attr(u"transform")) * style.ctm;
		}
		if (attrs.hasAttribute(u"fill")) {
			style.fill = paintValue(attr(u"fill"), style.fill, m_gradients);
		}
		if (attrs.hasAttribute(u"stroke")) {
			style.stroke = paintValue(attr(u"stroke"), style.stroke, m_gradients);
		}
		if (attrs.hasAttribute(u"fill-opacity")) {
			style.fillOpacity = lengthValue(attr(u"fill-opacity"), 1, 1);
		}
		if (attrs.hasAttribute(u"stroke-opacity")) {
			style.strokeOpacity = lengthValue(attr(u"stroke-opacity"), 1, 1);
		}
		if (attrs.hasAttribute(u"stroke-width")) {
			style.strokeWidth = std::abs(lengthValue(attr(u"stroke-width"), 1, m_reference));
		}
		if (attrs.hasAttribute(u"stroke-dasharray")) {
			double period = 0;
			for (double v : numberList(attr(u"stroke-dasharray"))) {
				period += std::abs(v);
			}
			style.dashPeriod = period;
		}
		const double opacity = lengthValue(attr(u"opacity"), 1, 1);
		const bool translucent = opacity < 1;
		if (name == u"defs" || name == u"linearGradient" || name == u"radialGradient") {
			style.drawn = false;
			if (name != u"defs" && attrs.hasAttribute(u"id")) {
				m_gradients.insert(attr(u"id").trimmed().toString(),
						   name == u"linearGradient" ? Fill::Linear : Fill::Radial);
			}
		} else if (name == u"stop") {
			m_cost += kStopCost;
		} else if (name == u"g" || name == u"svg") {
			style.layer = translucent && style.drawn;
		} else {
			shape(name, attrs, style, translucent);
		}
		m_styles.push_back(style);
	}

	void end()
	{
		if (m_styles.size() <= 1) {
			return;
		}
		const Style done = m_styles.back();
		m_styles.pop_back();
		if (done.layer && !done.covered.isEmpty()) {
			// A group drawn through a layer blends all it covers once more.
			m_cost += done.covered.width() * done.covered.height() * kBlendPixelCost +
				  done.covered.height() * kBlendRowCost;
		}
		m_styles.back().covered |= done.covered;
	}

	// The root viewport: the canvas is the document's size fitted to
	// maxSide as the loader draws it, and the view box maps onto all of it.
	void root(const QXmlStreamAttributes &attrs)
	{
		const std::vector<double> box = numberList(attrs.value(u"viewBox"));
		QRectF view;
		if (box.size() == 4 && box[2] > 0 && box[3] > 0) {
			view = QRectF(box[0], box[1], box[2], box[3]);
		}
		QSizeF size(lengthValue(attrs.value(u"width"), view.width(), view.width()),
			    lengthValue(attrs.value(u"height"), view.height(), view.height()));
		if (!(size.width() > 0 && size.height() > 0)) {
			size = view.size();
		}
		QSize canvas(m_maxSide, m_maxSide);
		if (size.width() > 0 && size.height() > 0) {
			canvas =
				size.scaled(m_maxSide, m_maxSide, Qt::KeepAspectRatio).toSize().expandedTo(QSize(1, 1));
		}
		if (view.isEmpty()) {
			view = size.width() > 0 && size.height() > 0 ? QRectF(QPointF(), size) : QRectF(0, 0, 1, 1);
			if (size.isEmpty()) {
				// Without a size Qt draws the document in its own units.
				view = QRectF(0, 0, canvas.width(), canvas.height());
			}
		}
		m_canvas = QRectF(0, 0, canvas.width(), canvas.height());
		m_reference = std::max(view.width(), view.height());
		Style style;
		style.ctm = QTransform::fromTranslate(-view.x(), -view.y()) *
			    QTransform::fromScale(canvas.width() / view.width(), canvas.height() / view.height());
		m_styles.push_back(style);
	}

	void nestedViewport(const QXmlStreamAttributes &attrs, Style &style)
	{
		const double x = lengthValue(attrs.value(u"x"), 0, m_reference);
		const double y = lengthValue(attrs.value(u"y"), 0, m_reference);
		const std::vector<double> box = numberList(attrs.value(u"viewBox"));
		QTransform t = QTransform::fromTranslate(x, y);
		if (box.size() == 4 && box[2] > 0 && box[3] > 0) {
			const double w = lengthValue(attrs.value(u"width"), box[2], m_reference);
			const double h = lengthValue(attrs.value(u"height"), box[3], m_reference);
			t = QTransform::fromTranslate(-box[0], -box[1]) *
			    QTransform::fromScale(w / box[2], h / box[3]) * t;
		}
		style.ctm = t * style.ctm;
	}

	void shape(QStringView name, const QXmlStreamAttributes &attrs, const Style &style, bool translucent)
	{
		const auto len = [&](const char16_t *key, double def = 0) {
			return lengthValue(attrs.value(QStringView(key)), def, m_reference);
		};
		QRectF box;
		std::vector<Leg> legs;
		bool fills = true;
		bool outline = true;
		if (name == u"rect") {
			box = QRectF(len(u"x"), len(u"y"), len(u"width"), len(u"height"));
			outline = len(u"rx") > 0 || len(u"ry") > 0 || !style.ctm.isAffine() || style.ctm.isRotating();
		} else if (name == u"circle") {
			const double r = std::abs(len(u"r"));
			box = QRectF(len(u"cx") - r, len(u"cy") - r, 2 * r, 2 * r);
		} else if (name == u"ellipse") {
			const double rx = std::abs(len(u"rx")), ry = std::abs(len(u"ry"));
			box = QRectF(len(u"cx") - rx, len(u"cy") - ry, 2 * rx, 2 * ry);
		} else if (name == u"line") {
			legs.push_back({style.ctm.map(QPointF(len(u"x1"), len(u"y1"))),
					style.ctm.map(QPointF(len(u"x2"), len(u"y2")))});
			fills = false;
		} else if (name == u"polyline" || name == u"polygon") {
			legs = pointLegs(attrs.value(u"points"), name == u"polygon", style.ctm, legsLeft());
		} else if (name == u"path") {
			legs = pathLegs(attrs.value(u"d"), style.ctm, legsLeft());
		} else {
			return;
		}
		m_cost += double(legs.size()) * kLegCost;
		if (!style.drawn) {
			return;
		}
		QRectF device;
		if (!legs.empty()) {
			for (const Leg &l : legs) {
				device |= QRectF(l.a, l.b).normalized().adjusted(0, 0, 1e-9, 1e-9);
			}
		} else {
			device = style.ctm.mapRect(box.normalized());
		}
		const bool fill = fills && style.fill.on;
		const bool stroke = style.stroke.on && style.strokeWidth > 0;
		if (stroke) {
			const double half = style.strokeWidth * scaleOf(style.ctm) / 2 + 1;
			device.adjust(-half, -half, half, half);
		}
		const QRectF area = device & m_canvas;
		if (area.isEmpty() || (!fill && !stroke)) {
			return;
		}
		m_styles.back().covered |= area;
		const double pixels = area.width() * area.height();
		const double rows = area.height();
		const auto paint = [&](const Paint &p, double opacity) {
			switch (p.kind) {
			case Fill::Solid:
				m_cost += pixels * kSolidPixelCost;
				break;
			case Fill::Linear:
				m_cost += pixels * kLinearPixelCost + rows * kLinearRowCost;
				break;
			case Fill::Radial:
				m_cost += pixels * kRadialPixelCost + rows * kRadialRowCost;
				break;
			}
			if (p.translucent || translucent || opacity < 1) {
				m_cost += pixels * kBlendPixelCost + rows * kBlendRowCost;
			}
			if (outline) {
				m_cost += std::min(rows, kOutlineRowsCounted) * kOutlineRowCost;
			}
		};
		if (fill) {
			paint(style.fill, style.fillOpacity);
		}
		if (stroke) {
			paint(style.stroke, style.strokeOpacity);
		}
		if (legs.size() >= 3) {
			// A stroke's outline runs along both sides of every leg.
			const double weight = (fill ? 1 : 0) + (stroke ? 4 : 0);
			m_cost +=
				weight * kCrossingCost * area.width() * squaredCrossings(legs, int(m_canvas.height()));
		}
		if (stroke && style.dashPeriod > 0) {
			const double length = legs.empty() ? 2 * (device.width() + device.height()) : legLength(legs);
			const double dashes = length / std::max(style.dashPeriod * scaleOf(style.ctm), 1e-3);
			m_cost += dashes * kDashCost * std::max(m_canvas.width(), m_canvas.height());
		}
	}

	// More legs than the budget has room for.
	size_t legsLeft() const
	{
		const double room = std::max(0.0, m_stopAbove - m_cost) / kLegCost + 1;
		return room >= 1e9 ? size_t(1e9) : size_t(room);
	}

	int m_maxSide;
	double m_stopAbove;
	double m_cost = 0;
	double m_reference = 100;
	QRectF m_canvas;
	std::vector<Style> m_styles;
	QHash<QString, Fill> m_gradients;
};

} // namespace

double svgDrawCost(const QByteArray &bytes, int maxSide, double stopAbove)
{
	return CostCounter(std::max(maxSide, 1), stopAbove).count(bytes);
}

bool isAffordableSvg(const QByteArray &bytes, int maxSide)
{
	return svgDrawCost(bytes, maxSide, svgMaxDrawCost) <= svgMaxDrawCost;
}

} // namespace orb
