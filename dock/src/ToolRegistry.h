// Loaded tool modules, the records that carry a tool from its manifest to its
// module, and the start-up pass over the remembered tools.
#pragma once

#include "DockConfig.h"

#include <orb/ToolManifest.h>
#include <orb/tool_api.h>

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

struct obs_module;
typedef struct obs_module obs_module_t;

namespace dock {

enum class ToolStatus : int {
	Ok = 0,
	Missing = 1,
	Rejected = 2,
	LoadFailed = 3,
};

struct LoadedTool {
	obs_module_t *module = nullptr;
	const orb_tool_api *api = nullptr;
	orb::ToolManifest manifest; // the one its module was loaded from
	QStringList sourceIds;      // input types that appeared while the module started
};

// Tool id -> its loaded module. Entries are only ever added, so pointers to
// them stay valid until the registry goes; dropping it closes nothing.
using ToolRegistry = QMap<QString, LoadedTool>;

struct ToolEntry {
	orb::ToolManifest manifest; // its error code is what status and error below were made from
	ToolStatus status = ToolStatus::Ok;
	QString error; // translated; empty when status is Ok
	LoadedTool *loaded = nullptr;
};

struct LoadResult {
	LoadedTool *tool = nullptr;
	QString error;
	bool freshlyLoaded = false;
};

ToolEntry toolEntryFromManifest(const QString &manifestPath);
QString stateWord(ToolStatus status);
const char *openErrorKey(int code);
QSet<QString> snapshotInputTypes();
LoadResult loadToolModule(ToolRegistry &registry, const ToolEntry &entry);
QList<ToolEntry> loadTools(ToolRegistry &registry, const QList<DockConfigEntry> &entries);

} // namespace dock
