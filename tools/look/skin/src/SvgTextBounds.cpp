// A strict, linear reading of the XML shape of an SVG document: elements,
// attributes and the digits of their values. Qt's XML reader checks each new
// attribute against all earlier ones of its element, so one element with tens
// of thousands of attributes takes seconds before anything else can look at
// the document; this walk costs one step a byte and stops at the first bound.
// Whatever it cannot read as plain XML it refuses: the XML reader would only
// refuse it later.
#include "SvgTextBounds.h"

#include "orb/SkinFiles.h"

namespace orb {

namespace {

bool isSpace(char c)
{
	return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isNameChar(char c)
{
	return !isSpace(c) && c != '=' && c != '>' && c != '/' && c != '<' && c != '"' && c != '\'';
}

bool isNumberChar(char c)
{
	return (c >= '0' && c <= '9') || c == '.';
}

class Walk {
public:
	explicit Walk(const QByteArray &bytes) : m_s(bytes.constData()), m_n(bytes.size()) {}

	SvgTextShape run()
	{
		while (m_i < m_n) {
			if (m_s[m_i] != '<') {
				++m_i;
				continue;
			}
			if (!markup()) {
				return {};
			}
		}
		m_shape.bounded = m_open.empty() && m_elements > 0;
		return m_shape;
	}

private:
	bool startsWith(const char *text) const
	{
		qsizetype k = 0;
		for (; text[k] != 0; ++k) {
			if (m_i + k >= m_n || m_s[m_i + k] != text[k]) {
				return false;
			}
		}
		return true;
	}

	// Moves past the next end, false when there is none.
	bool skipPast(const char *end)
	{
		while (m_i < m_n) {
			if (startsWith(end)) {
				m_i += qsizetype(std::char_traits<char>::length(end));
				return true;
			}
			++m_i;
		}
		return false;
	}

	bool markup()
	{
		if (startsWith("<!--")) {
			return skipPast("-->");
		}
		if (startsWith("<![CDATA[")) {
			return skipPast("]]>");
		}
		if (startsWith("<?")) {
			return skipPast("?>");
		}
		if (startsWith("<!")) {
			// A document type declaration: the allow-list refuses it.
			return skipPast(">");
		}
		if (startsWith("</")) {
			if (m_open.empty() || !skipPast(">")) {
				return false;
			}
			closeElement();
			return true;
		}
		return startTag();
	}

	bool startTag()
	{
		++m_i;
		const qsizetype elementAt = m_i;
		if (!name()) {
			return false;
		}
		QByteArrayView element(m_s + elementAt, m_i - elementAt);
		if (const qsizetype colon = element.lastIndexOf(':'); colon >= 0) {
			element = element.sliced(colon + 1);
		}
		const bool paints = element != "linearGradient" && element != "radialGradient" && element != "stop";
		if (++m_elements > svgMaxElements) {
			return false;
		}
		bool translucent = false;
		bool markers = false;
		int attributes = 0;
		while (true) {
			const bool spaced = skipSpace();
			if (m_i >= m_n) {
				return false;
			}
			if (m_s[m_i] == '>') {
				++m_i;
				return openElement(translucent, markers, paints);
			}
			if (m_s[m_i] == '/') {
				if (m_i + 1 >= m_n || m_s[m_i + 1] != '>') {
					return false;
				}
				m_i += 2;
				if (!openElement(translucent, markers, paints)) {
					return false;
				}
				closeElement();
				return true;
			}
			if (!spaced || ++attributes > svgMaxAttributesPerElement) {
				return false;
			}
			const qsizetype nameAt = m_i;
			if (!name()) {
				return false;
			}
			const QByteArrayView attribute(m_s + nameAt, m_i - nameAt);
			if (attribute == "opacity") {
				m_shape.opacityNames.push_back(nameAt);
				translucent = true;
			}
			markers = markers || attribute.startsWith("marker");
			skipSpace();
			if (m_i >= m_n || m_s[m_i] != '=') {
				return false;
			}
			++m_i;
			skipSpace();
			if (!value()) {
				return false;
			}
		}
	}

	bool name()
	{
		const qsizetype from = m_i;
		while (m_i < m_n && isNameChar(m_s[m_i])) {
			++m_i;
		}
		return m_i > from;
	}

	bool skipSpace()
	{
		const qsizetype from = m_i;
		while (m_i < m_n && isSpace(m_s[m_i])) {
			++m_i;
		}
		return m_i > from;
	}

	// A quoted value, whose runs of digits (a number, an exponent) are
	// bounded in length.
	bool value()
	{
		if (m_i >= m_n || (m_s[m_i] != '"' && m_s[m_i] != '\'')) {
			return false;
		}
		const char quote = m_s[m_i++];
		int run = 0;
		while (m_i < m_n && m_s[m_i] != quote) {
			const char c = m_s[m_i++];
			if (c == '<') {
				return false;
			}
			run = isNumberChar(c) ? run + 1 : 0;
			if (run == 1 && ++m_numbers > svgMaxNumbers) {
				return false;
			}
			if (run > svgMaxNumberLength) {
				return false;
			}
		}
		if (m_i >= m_n) {
			return false;
		}
		++m_i;
		return true;
	}

	struct Open {
		bool translucent; // itself or an element around it
		bool markers;
		int paintingChildren = 0;
		int deepestLayers = 0; // layers nested in its children
	};

	bool openElement(bool translucent, bool markers, bool paints)
	{
		if (!m_open.empty() && paints) {
			++m_open.back().paintingChildren;
		}
		if (m_open.size() >= size_t(svgMaxDepth)) {
			return false;
		}
		m_open.push_back({translucent || (!m_open.empty() && m_open.back().translucent), markers});
		return true;
	}

	void closeElement()
	{
		const Open done = m_open.back();
		m_open.pop_back();
		const bool layer = done.translucent && (done.paintingChildren > 1 || done.markers);
		const int depth = done.deepestLayers + (layer ? 1 : 0);
		m_shape.layers += layer ? 1 : 0;
		m_shape.layerDepth = std::max(m_shape.layerDepth, depth);
		if (!m_open.empty()) {
			m_open.back().deepestLayers = std::max(m_open.back().deepestLayers, depth);
		}
	}

	const char *m_s;
	qsizetype m_n;
	qsizetype m_i = 0;
	int m_elements = 0;
	int m_numbers = 0;
	std::vector<Open> m_open;
	SvgTextShape m_shape;
};

} // namespace

SvgTextShape readSvgTextShape(const QByteArray &bytes)
{
	return Walk(bytes).run();
}

bool isBoundedSvgText(const QByteArray &bytes)
{
	return readSvgTextShape(bytes).bounded;
}

} // namespace orb
