/*
 * Loads a look library, checks its function table, creates one instance and reads its options,
 * then tears it all down in reverse order. load starts with unload, so one host can be loaded
 * again; a failure returns its code at once and leaves what was opened in the members until unload
 * runs. The options record is optional: without a usable one the load still succeeds and setOption
 * returns false. Option entries are filtered once, at load, and setOption checks against that kept
 * list.
 */
#include "orb/LookHost.h"

#include "orb/LookFolder.h"

#include <QSet>
#include <QStringDecoder>

namespace orb {

namespace {

QString latin1OrEmpty(const char *text)
{
	return text ? QString::fromLatin1(text) : QString();
}

// A count written by the look, read as unsigned; a negative one would walk far
// past the look's table, so it counts as none.
std::uint32_t tableCount(std::int32_t count)
{
	return count < 0 ? 0u : static_cast<std::uint32_t>(count);
}

bool allEntriesSet(const LookApi &api)
{
	// load calls create, and configureLook calls configure, without testing the entry for null, so
	// a single unset entry has to reject the whole table.
	return api.image_slots && api.commands && api.default_size && api.create && api.destroy && api.set_image &&
	       api.command && api.state_json && api.configure && api.render;
}

} // namespace

LookHost::~LookHost()
{
	unload();
}

std::uint32_t LookHost::load(const QString &dllPath, const QString &baseDir)
{
	unload();

	module = openLibrary(dllPath);
	if (!module) {
		return LookLoadOpenFailed;
	}
	const orb_look_get_api_fn getApi = findLookApi(module);
	if (!getApi) {
		return LookLoadNoEntry;
	}
	api = getApi();
	// The version is compared before the other entries are read, since a table of another version
	// may be laid out differently.
	if (!api || api->version != ORB_LOOK_API_VERSION) {
		return LookLoadBadVersion;
	}
	if (!allEntriesSet(*api)) {
		return LookLoadMissingEntry;
	}
	const QByteArray base = baseDir.toUtf8();
	handle = api->create(base.constData());
	if (!handle) {
		return LookLoadCreateFailed;
	}
	if (const orb_look_get_options_fn getOptions = findLookOptionsApi(module)) {
		const LookOptionsApi *record = getOptions();
		// A missing, incomplete or other-version record is passed over: optionsApi stays null from
		// the unload above, and the result is still LookLoadOk.
		if (record && record->version == ORB_LOOK_OPTIONS_VERSION && record->option_list &&
		    record->set_option) {
			optionsApi = record;
			options = readLookOptionList(*record);
		}
	}
	return LookLoadOk;
}

void LookHost::unload()
{
	// The instance goes before its library, so the look's code outlives every
	// call into it.
	if (handle) {
		if (api && api->destroy) {
			api->destroy(handle);
		}
		handle = nullptr;
	}
	// The records are static data of the library and die with it.
	optionsApi = nullptr;
	api = nullptr;
	if (module) {
		closeLibrary(module);
		module = nullptr;
	}
	options.clear();
}

bool LookHost::setOption(const QString &key, const QString &value)
{
	if (!handle || !optionsApi) {
		return false;
	}
	for (const OptionInfo &option : options) {
		// Only a key from the kept list with an allowed value reaches the look; otherwise false
		// tells the caller that nothing was sent.
		if (option.key == key && isAllowedChoice(option, value)) {
			const QByteArray keyText = key.toUtf8();
			const QByteArray valueText = value.toUtf8();
			optionsApi->set_option(handle, keyText.constData(), valueText.constData());
			return true;
		}
	}
	return false;
}

bool isAllowedChoice(const OptionInfo &option, const QString &value)
{
	// The empty value is allowed for any option, which also lets readLookOptionList keep an option
	// whose default is empty.
	if (value.isEmpty()) {
		return true;
	}
	for (const auto &choice : option.choices) {
		if (choice.first == value) {
			return true;
		}
	}
	return false;
}

QList<OptionInfo> readLookOptionList(const LookOptionsApi &optionsApi)
{
	QList<OptionInfo> kept;
	if (!optionsApi.option_list) {
		return kept;
	}
	std::int32_t rawCount = 0;
	const LookOption *entries = optionsApi.option_list(&rawCount);
	if (!entries) {
		return kept;
	}
	const std::uint32_t count = tableCount(rawCount);
	QSet<QString> seenKeys;
	for (std::uint32_t i = 0; i < count; ++i) {
		const LookOption &entry = entries[i];
		OptionInfo option;
		option.key = latin1OrEmpty(entry.key);
		option.label = utf8OrEmpty(entry.label);
		if (!isValidLookId(option.key) || option.label.isEmpty()) {
			continue;
		}
		if (seenKeys.contains(option.key)) {
			continue;
		}
		if (!entry.choices || !entry.default_value) {
			continue;
		}
		const std::uint32_t choiceCount = tableCount(entry.choice_count);
		QSet<QString> seenValues;
		for (std::uint32_t c = 0; c < choiceCount; ++c) {
			const QString value = latin1OrEmpty(entry.choices[c].key);
			const QString label = utf8OrEmpty(entry.choices[c].label);
			// Among choices with the same value the first valid one wins, and a bad choice is
			// dropped without rejecting its option.
			if (!isValidLookId(value) || label.isEmpty() || seenValues.contains(value)) {
				continue;
			}
			seenValues.insert(value);
			option.choices.append({value, label});
		}
		option.defaultValue = QString::fromLatin1(entry.default_value);
		// Checked after the choices are filtered, so a non-empty default that names a dropped
		// choice rejects the option.
		if (option.choices.isEmpty() || !isAllowedChoice(option, option.defaultValue)) {
			continue;
		}
		// Only a kept option claims its key: a later valid entry may still
		// take the key of a rejected one.
		seenKeys.insert(option.key);
		kept.append(std::move(option));
	}
	return kept;
}

QString utf8OrEmpty(const char *text)
{
	if (!text || !*text) {
		return QString();
	}
	// Stateless makes a sequence cut off at the end of the text count as an error instead of being
	// held back for a next call.
	QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
	// decode converts lazily; the assignment to QString runs it, so hasError has to be asked
	// afterwards.
	QString decoded = decoder.decode(QByteArrayView(text));
	if (decoder.hasError()) {
		return QString();
	}
	return decoded;
}

orb_look_get_api_fn findLookApi(LibraryHandle library)
{
	return reinterpret_cast<orb_look_get_api_fn>(findSymbol(library, "orb_look_get_api"));
}

orb_look_get_options_fn findLookOptionsApi(LibraryHandle library)
{
	return reinterpret_cast<orb_look_get_options_fn>(findSymbol(library, "orb_look_get_options"));
}

void deleteLookHost(LookHost *host)
{
	if (!host) {
		return;
	}
	// The destructor calls unload again, which then finds its members cleared and does nothing
	// more.
	host->unload();
	delete host;
}

} // namespace orb
