// The dock's config.json reader on arbitrary file content. What it accepts
// must survive the dock's own writer unchanged.
#include "FuzzSupport.h"

#include "DockConfig.h"

#include <obs-module.h>
#include <util/base.h>

// The module pointer the dock's code refers to; the reader on an explicit
// path never uses it.
OBS_DECLARE_MODULE()

using namespace orb::fuzz;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
	startApp(AppKind::Core);
	// The dock logs every refusal; thousands of runs a second need quiet.
	base_set_log_handler([](int, const char *, va_list, void *) {}, nullptr);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
	// A rejected file is moved aside, so every input gets a new folder.
	const QString path = freshDir(QStringLiteral("config")) + QStringLiteral("/config.json");
	writeFile(path, bytesOf(data, size));
	const dock::DockConfig config = dock::readConfigFile(path);
	if (config.unreadable) {
		return 0;
	}
	for (const dock::DockConfigEntry &entry : config.entries) {
		check(!entry.manifest.isEmpty(), "no empty manifest entry");
	}
	const QString again = freshDir(QStringLiteral("again")) + QStringLiteral("/config.json");
	writeFile(again, dock::configText(config.lastDir, config.entries));
	const dock::DockConfig reread = dock::readConfigFile(again);
	check(!reread.unreadable && reread.lastDir == config.lastDir && reread.entries.size() == config.entries.size(),
	      "written config reads back");
	for (qsizetype i = 0; i < config.entries.size(); ++i) {
		check(reread.entries[i].manifest == config.entries[i].manifest &&
			      reread.entries[i].collapsed == config.entries[i].collapsed,
		      "entries read back");
	}
	return 0;
}
