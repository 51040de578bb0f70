/*
 * Turns remembered manifest paths into loaded OBS modules. A manifest is read into an entry first;
 * only an entry without a manifest error goes on to the loader, which opens the module, checks its
 * panel API and files it in the registry under the tool's id. Failures travel as a status and a
 * translated text in the entry, so the caller still gets something to show for a tool that did not
 * load.
 */
#include "ToolRegistry.h"

#include <orb/ModuleText.h>
#include <orb/ToolManifest.h>

#include <obs-module.h>
#include <util/platform.h>

namespace dock {

ToolEntry toolEntryFromManifest(const QString &manifestPath)
{
	ToolEntry entry;
	entry.manifest = orb::readManifest(manifestPath);
	const int code = entry.manifest.error;
	if (code == orb::ManifestOk) {
		entry.status = ToolStatus::Ok;
	} else {
		// Only an absent manifest counts as Missing; every other manifest error is Rejected.
		entry.status = code == orb::ManifestMissing ? ToolStatus::Missing : ToolStatus::Rejected;
		entry.error = orb::moduleText(orb::manifestErrorKey(code));
	}
	return entry;
}

QString stateWord(ToolStatus status)
{
	switch (status) {
	case ToolStatus::Ok:
		return QStringLiteral("ok");
	case ToolStatus::Missing:
		return QStringLiteral("missing");
	case ToolStatus::Rejected:
		return QStringLiteral("rejected");
	default:
		return QStringLiteral("load_failed");
	}
}

const char *openErrorKey(int code)
{
	switch (code) {
	case MODULE_ERROR:
		return "Error.OpenGeneric";
	case MODULE_FILE_NOT_FOUND:
		return "Error.OpenBlocked";
	case MODULE_MISSING_EXPORTS:
		return "Error.OpenExports";
	case MODULE_INCOMPATIBLE_VER:
		return "Error.OpenVersion";
	case MODULE_HARDCODED_SKIP:
		return "Error.OpenSkipped";
	default:
		return "Error.OpenUnknown";
	}
}

QSet<QString> snapshotInputTypes()
{
	QSet<QString> ids;
	const char *id = nullptr;
	for (size_t i = 0; obs_enum_input_types(i, &id); ++i) {
		// The text is copied, so the set does not depend on strings owned by OBS.
		ids.insert(QString::fromUtf8(id));
	}
	return ids;
}

LoadResult loadToolModule(ToolRegistry &registry, const ToolEntry &entry)
{
	LoadResult result;
	const auto hit = registry.find(entry.manifest.id);
	// A tool already loaded is reused as it is, with the manifest it was first loaded from;
	// freshlyLoaded stays false.
	if (hit != registry.end()) {
		result.tool = &hit.value();
		return result;
	}
	const QByteArray id = entry.manifest.id.toUtf8();
	if (obs_get_module(id.constData())) {
		result.error = orb::moduleText("Error.ModuleCollision");
		return result;
	}
	// Must come before the module is opened and initialised, because input types are registered
	// during that start. With {a, b} before and {a, b, c} after, the tool's sourceIds become [c].
	const QSet<QString> before = snapshotInputTypes();
	obs_module_t *module = nullptr;
	const int code = obs_open_module(&module, entry.manifest.dllPath.toUtf8().constData(),
					 entry.manifest.dataPath.toUtf8().constData());
	if (code != MODULE_SUCCESS) {
		result.error = orb::moduleText(openErrorKey(code)).arg(code);
		return result;
	}
	if (!obs_init_module(module)) {
		result.error = orb::moduleText("Error.ModuleInit");
		return result;
	}
	// The module stays open from here on, whatever the outcome: the dock never
	// closes a tool module.
	const auto getApi =
		reinterpret_cast<orb_tool_get_api_fn>(os_dlsym(obs_get_module_lib(module), "orb_tool_get_api"));
	if (!getApi) {
		result.error = orb::moduleText("Error.ToolApi");
		return result;
	}
	const orb_tool_api *api = getApi();
	// Both panel functions are required here, so code that holds a registered api need not test
	// them for null.
	if (!api || (api->version != 1u && api->version != 2u) || !api->create_panel || !api->destroy_panel) {
		result.error = orb::moduleText("Error.ToolApi");
		return result;
	}
	const QSet<QString> after = snapshotInputTypes();
	LoadedTool tool;
	tool.module = module;
	tool.api = api;
	tool.manifest = entry.manifest;
	for (const QString &type : after) {
		if (!before.contains(type)) {
			tool.sourceIds.append(type);
		}
	}
	// Reached only after all checks have passed, so a tool that failed has no registry entry.
	const auto inserted = registry.insert(entry.manifest.id, tool);
	blog(LOG_INFO, "[orbelin] 道具を読みこみました: %s", id.constData());
	result.tool = &inserted.value();
	result.freshlyLoaded = true;
	return result;
}

QList<ToolEntry> loadTools(ToolRegistry &registry, const QList<DockConfigEntry> &entries)
{
	QList<ToolEntry> tools;
	QSet<QString> taken;
	for (const DockConfigEntry &configEntry : entries) {
		ToolEntry entry = toolEntryFromManifest(configEntry.manifest);
		if (entry.status == ToolStatus::Ok) {
			if (taken.contains(entry.manifest.id)) {
				entry.status = ToolStatus::Rejected;
				entry.error = orb::moduleText("Error.Duplicate");
			} else {
				// The id is taken before the load is tried, so a later entry with the same id is a
				// duplicate even when this load fails. Entries a, b, a end with the third one
				// Rejected.
				taken.insert(entry.manifest.id);
				const LoadResult result = loadToolModule(registry, entry);
				entry.loaded = result.tool;
				if (!result.tool) {
					entry.status = ToolStatus::LoadFailed;
					entry.error = result.error;
				}
			}
		}
		// Failed entries are appended too: the result has one item per config entry, in the same
		// order.
		tools.append(entry);
	}
	return tools;
}

} // namespace dock
