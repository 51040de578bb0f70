// The SVG allow-list and the text bounds checked before it on arbitrary bytes.
#include "FuzzSupport.h"

#include "orb/SkinFiles.h"

using namespace orb::fuzz;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
	startApp(AppKind::Core);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
	const QByteArray bytes = bytesOf(data, size);
	const bool safe = orb::isSafeSvg(bytes);
	// The decision depends on the bytes alone.
	check(orb::isSafeSvg(bytes) == safe, "same answer twice");
	const bool bounded = orb::isBoundedSvgText(bytes);
	check(orb::isBoundedSvgText(bytes) == bounded, "same bounds answer twice");
	return 0;
}
