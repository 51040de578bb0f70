/*
 * Checks what a loaded look reports before the window relies on it: item tables are copied into Qt
 * strings and the design size is limited before an image of that size is made. The error functions
 * turn numeric codes into locale keys. A code without a case falls to a general key, so a new code
 * needs its own case to get its own message.
 */
#include "LookItems.h"

#include "orb/LookFolder.h"

#include <QSet>

namespace orb {

bool copyLookItems(const LookItem *items, std::int32_t count, LookItemList &list)
{
	list.clear();
	// A negative count would have us walk past the look's table.
	if (count < 0 || (count > 0 && !items)) {
		return false;
	}
	QSet<QString> seen;
	for (std::int32_t i = 0; i < count; ++i) {
		const QString key = items[i].key ? QString::fromUtf8(items[i].key) : QString();
		const QString label = items[i].label ? QString::fromUtf8(items[i].label) : QString();
		// "Logo" and "logo" count as the same key. One bad entry refuses the whole table, and the
		// list is emptied so that no partial copy remains.
		const QString folded = key.toCaseFolded();
		if (!isValidLookId(key) || label.isEmpty() || seen.contains(folded)) {
			list.clear();
			return false;
		}
		seen.insert(folded);
		list.append({key, label});
	}
	return true;
}

bool designSizeAllowed(std::int32_t width, std::int32_t height)
{
	// A width of -1 becomes 4294967295 and fails the side limit. 4096 x 4096 is exactly 16777216
	// and passes, while 8192 x 8192 passes both side limits but fails on pixels.
	const std::uint64_t w = static_cast<std::uint32_t>(width);
	const std::uint64_t h = static_cast<std::uint32_t>(height);
	return w != 0 && h != 0 && w <= 8192 && h <= 8192 && w * h <= 16777216u;
}

const char *manifestErrorName(int code)
{
	switch (code) {
	case 0:
		return nullptr;
	case 1:
		return "ManifestMissing";
	case 2:
		return "ManifestType";
	case 4:
		return "ManifestJson";
	case 5:
		return "ManifestVersion";
	case 6:
		return "ManifestFields";
	case 7:
		return "ToolPath";
	case 8:
		return "DllName";
	case 9:
		return "DllMissing";
	case 10:
		return "DataMissing";
	case 11:
		return "LookRequired";
	case 12:
		return "LookPath";
	case 13:
		return "LookName";
	case 14:
		return "LookMissing";
	// Code 3 has no case of its own and ends here too.
	default:
		return "ManifestRead";
	}
}

const char *lookErrorKey(std::uint32_t code)
{
	switch (code) {
	case 0:
		return nullptr;
	case 2:
		return "LookEntry";
	case 3:
		return "LookVersion";
	case 4:
		return "LookFunctions";
	case 5:
		return "LookCreate";
	default:
		return "LookOpen";
	}
}

const char *saveErrorKey(std::int32_t kind)
{
	switch (kind) {
	case 0:
		return nullptr;
	case 1:
		return "SaveDirectory";
	case 2:
		return "SaveBusy";
	case 3:
		return "SaveCopy";
	default:
		return "SaveWrite";
	}
}

} // namespace orb
