// Tool manifests: the JSON file ("<id>.orbtool") that names a tool's id, name,
// interface level, module, data folder and look plug-in. Reading one only
// validates and resolves paths; nothing is loaded.
#pragma once

#include <QFileInfo>
#include <QString>

namespace orb {

// Codes of the first failed manifest check; 0 is success.
enum ManifestError : int {
	ManifestOk = 0,
	ManifestMissing = 1,
	ManifestType = 2,
	ManifestRead = 3,
	ManifestJson = 4,
	ManifestVersion = 5,
	ManifestFields = 6,
	ToolPath = 7,
	DllName = 8,
	DllMissing = 9,
	DataMissing = 10,
	LookRequired = 11,
	LookPath = 12,
	LookName = 13,
	LookMissing = 14,
};

struct ToolManifest {
	QString manifestPath; // absolute, '/' separators; always set
	QString toolDir;      // folder holding the manifest, not resolved through links; always set
	QString id;
	QString name; // preset to the manifest's base name
	QString version;
	QString dllPath;  // set once module and data checks passed
	QString dataPath; // set together with dllPath
	QString lookPath; // set only on success with interface level 2
	int error = ManifestOk;
};

// Suffix of a module file and of a look plug-in on this platform.
inline constexpr const char *kModuleSuffix = "so";

ToolManifest readManifest(const QString &path);

// Relative, no drive or root, no ':' or NUL, no ".." part; backslashes count as '/'.
bool isSafeRelativePath(const QString &path);

// True when the file exists and its canonical path is root or lies below it.
bool isInsideDir(const QFileInfo &file, const QString &root);

// The dock's locale key for a manifest error code ("" for 0).
const char *manifestErrorKey(int code);

} // namespace orb
