/*
 * Turns a manifest file into a ToolManifest by running a fixed chain of checks and stopping at the
 * first that fails. The checks go from the file itself, through its JSON and plain fields, to the
 * module, the data folder and, for interface level 2, the look plug-in. Fields settled before a
 * failure stay filled, so a caller can still name the tool it reports. Relative paths are checked
 * twice: as text before they are joined to the tool folder, and with links resolved once the
 * target is known to exist.
 */
#include "orb/ToolManifest.h"

#include "orb/WholeFile.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QRegularExpression>

namespace orb {

namespace {

// An absent key and a value of another type both come back empty, so "id": 5 fails the same later
// check as no id.
QString stringValue(const QJsonObject &object, const char *key)
{
	const QJsonValue value = object.value(QLatin1String(key));
	return value.isString() ? value.toString() : QString();
}

QString toSlashes(QString path)
{
	return path.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

// Joins a checked relative path to the tool folder and collapses "." parts.
QString joinToTool(const QString &toolDir, const QString &relative)
{
	return QDir::cleanPath(toolDir + QLatin1Char('/') + toSlashes(relative));
}

bool idMatches(const QString &id)
{
	// One letter plus 1 to 31 further characters gives a length of 2 to 32. \z, unlike $, does not
	// accept a newline at the end.
	static const QRegularExpression rule(QStringLiteral("\\A[a-z][a-z0-9-]{1,31}\\z"));
	return rule.match(id).hasMatch();
}

} // namespace

bool isSafeRelativePath(const QString &path)
{
	// Turned first, so that "a\..\b" splits into parts and its ".." is found even where a
	// backslash is an ordinary character.
	const QString p = toSlashes(path);
	if (p.isEmpty() || !QDir::isRelativePath(p) || p.contains(QLatin1Char(':')) || p.contains(QChar(0))) {
		return false;
	}
	// Qt treats a leading '/' as absolute already; a leading "//" (server share) too.
	const QStringList parts = p.split(QLatin1Char('/'), Qt::KeepEmptyParts);
	for (const QString &part : parts) {
		if (part == QLatin1String("..")) {
			return false;
		}
	}
	return true;
}

bool isInsideDir(const QFileInfo &file, const QString &root)
{
	const QString canonical = file.canonicalFilePath();
	if (canonical.isEmpty()) {
		return false;
	}
	// The added '/' keeps a sibling out: "/x/tool2/a" starts with "/x/tool" but not with
	// "/x/tool/". root must already be canonical.
	return canonical == root || canonical.startsWith(root + QLatin1Char('/'));
}

ToolManifest readManifest(const QString &path)
{
	ToolManifest m;
	const QFileInfo info(QDir::fromNativeSeparators(path));
	m.manifestPath = info.absoluteFilePath();
	m.toolDir = info.absolutePath();
	m.name = info.completeBaseName();
	if (!info.exists()) {
		m.error = ManifestMissing;
		return m;
	}
	if (!info.isFile() || info.suffix().compare(QLatin1String("orbtool"), Qt::CaseInsensitive) != 0) {
		m.error = ManifestType;
		return m;
	}
	// The file may have changed since it was looked at: read by the rule.
	const BoundedRead read = readBoundedFile(m.manifestPath, settingsFileMaxBytes);
	if (read.status == ReadStatus::Missing) {
		m.error = ManifestMissing;
		return m;
	}
	if (read.status == ReadStatus::NotRegular) {
		m.error = ManifestType;
		return m;
	}
	if (!read.ok()) {
		m.error = ManifestRead;
		return m;
	}
	QJsonParseError parseError{};
	const QJsonDocument doc = QJsonDocument::fromJson(read.bytes, &parseError);
	if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
		m.error = ManifestJson;
		return m;
	}
	const QJsonObject object = doc.object();

	const QString id = stringValue(object, "id");
	if (idMatches(id)) {
		m.id = id;
	}
	const QString name = stringValue(object, "name");
	const bool nameGiven = !name.trimmed().isEmpty();
	if (nameGiven) {
		m.name = name;
	}

	const QJsonValue apiValue = object.value(QLatin1String("orb_api"));
	// 0.0 stands for absent or not a number. JSON 2 and 2.0 are equal here, while 1.5 and "2" are
	// refused.
	const double api = apiValue.isDouble() ? apiValue.toDouble() : 0.0;
	if (api != 1.0 && api != 2.0) {
		m.error = ManifestVersion;
		return m;
	}

	m.version = stringValue(object, "version");
	if (m.id.isEmpty() || !nameGiven || m.version.trimmed().isEmpty()) {
		m.error = ManifestFields;
		return m;
	}

	const QString dll = stringValue(object, "dll");
	const QString data = stringValue(object, "data");
	if (!isSafeRelativePath(dll) || !isSafeRelativePath(data)) {
		m.error = ToolPath;
		return m;
	}
	const QFileInfo dllInfo(joinToTool(m.toolDir, dll));
	const QFileInfo dataInfo(joinToTool(m.toolDir, data));
	// Only the last path part is compared, with case: "sub/orb-x.so" fits id orb-x, "orb-x.old.so"
	// and "orb-x.SO" do not.
	if (dllInfo.completeBaseName() != m.id || dllInfo.suffix() != QLatin1String(kModuleSuffix)) {
		m.error = DllName;
		return m;
	}
	if (!dllInfo.isFile()) {
		m.error = DllMissing;
		return m;
	}
	if (!dataInfo.isDir()) {
		m.error = DataMissing;
		return m;
	}
	// Comes after the existence checks, because a target that does not exist has no canonical path
	// and would be reported as ToolPath.
	const QString root = QFileInfo(m.toolDir).canonicalFilePath();
	if (root.isEmpty() || !isInsideDir(dllInfo, root) || !isInsideDir(dataInfo, root)) {
		m.error = ToolPath;
		return m;
	}
	m.dllPath = dllInfo.absoluteFilePath();
	m.dataPath = dataInfo.absoluteFilePath();
	// Level 1 has no look: a "look" entry is not even read.
	if (api == 1.0) {
		return m;
	}

	// From here a failure leaves dllPath and dataPath set.
	const QString look = stringValue(object, "look");
	if (look.isEmpty()) {
		m.error = LookRequired;
		return m;
	}
	if (!isSafeRelativePath(look)) {
		m.error = LookPath;
		return m;
	}
	const QFileInfo lookInfo(joinToTool(m.toolDir, look));
	if (lookInfo.fileName() != m.id + QLatin1String("-look.") + QLatin1String(kModuleSuffix)) {
		m.error = LookName;
		return m;
	}
	if (!lookInfo.isFile()) {
		m.error = LookMissing;
		return m;
	}
	if (!isInsideDir(lookInfo, root)) {
		m.error = LookPath;
		return m;
	}
	m.lookPath = lookInfo.absoluteFilePath();
	return m;
}

const char *manifestErrorKey(int code)
{
	switch (code) {
	case ManifestOk:
		return "";
	case ManifestMissing:
		return "Error.ManifestMissing";
	case ManifestType:
		return "Error.ManifestType";
	case ManifestRead:
		return "Error.ManifestRead";
	case ManifestJson:
		return "Error.ManifestJson";
	case ManifestVersion:
		return "Error.ManifestVersion";
	case ManifestFields:
		return "Error.ManifestFields";
	case ToolPath:
		return "Error.ToolPath";
	case DllName:
		return "Error.DllName";
	case DllMissing:
		return "Error.DllMissing";
	case DataMissing:
		return "Error.DataMissing";
	case LookRequired:
		return "Error.LookRequired";
	case LookPath:
		return "Error.LookPath";
	case LookName:
		return "Error.LookName";
	case LookMissing:
		return "Error.LookMissing";
	default:
		return "Error.ManifestRead";
	}
}

} // namespace orb
