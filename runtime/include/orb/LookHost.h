// A loaded look plug-in: its library, its checked interface records, its
// checked option list and the one look instance made from it.
#pragma once

#include "orb/DynamicLibrary.h"
#include "orb/look_api.h"

#include <QList>
#include <QPair>
#include <QString>

#include <cstdint>
#include <memory>

namespace orb {

// The host's checked copy of one look option.
struct OptionInfo {
	QString key;                            // a valid look id
	QString label;                          // never empty
	QList<QPair<QString, QString>> choices; // (value, label), in the look's order, at least one
	QString defaultValue;                   // empty or one of the choice values
};

// Load codes of LookHost::load.
enum LookLoadCode : std::uint32_t {
	LookLoadOk = 0,
	LookLoadOpenFailed = 1,   // the library could not be opened
	LookLoadNoEntry = 2,      // no "orb_look_get_api" export
	LookLoadBadVersion = 3,   // null record or a version other than 1
	LookLoadMissingEntry = 4, // one of the ten entries is null
	LookLoadCreateFailed = 5, // the look's create returned null
};

struct LookHost {
	LookHost() = default;
	// Unloads whatever is still loaded.
	~LookHost();
	LookHost(const LookHost &) = delete;
	LookHost &operator=(const LookHost &) = delete;

	// Loads the plug-in, checks its records, creates the instance with baseDir
	// and reads the options. Returns one of LookLoadCode. After any result the
	// owner calls unload.
	std::uint32_t load(const QString &dllPath, const QString &baseDir);

	// Destroys the instance, then frees the library, then drops the options.
	// Each resource is released once and its field cleared, so calling it
	// again does nothing.
	void unload();

	// Hands key = value to the look when key is one of its options and value
	// is empty or one of that option's choices; false otherwise.
	bool setOption(const QString &key, const QString &value);

	LibraryHandle module = nullptr;
	const LookApi *api = nullptr;
	const LookOptionsApi *optionsApi = nullptr;
	QList<OptionInfo> options;
	LookInstance *handle = nullptr;
};

// True for an empty value or one that equals one of the option's choice values.
bool isAllowedChoice(const OptionInfo &option, const QString &value);

// The usable options of an accepted options record; bad entries and choices
// drop out one by one.
QList<OptionInfo> readLookOptionList(const LookOptionsApi &optionsApi);

// The UTF-8 text of a NUL-terminated string; empty for null or invalid UTF-8.
QString utf8OrEmpty(const char *text);

orb_look_get_api_fn findLookApi(LibraryHandle library);
orb_look_get_options_fn findLookOptionsApi(LibraryHandle library);

// Unloads and frees a host; null is ignored.
void deleteLookHost(LookHost *host);

struct LookHostDeleter {
	void operator()(LookHost *host) const { deleteLookHost(host); }
};
using LookHostPtr = std::unique_ptr<LookHost, LookHostDeleter>;

} // namespace orb
