/*
 * Starts libobs in the test process with a temporary configuration root and opens a fake dock
 * module, to which the module pointer is then set so that text and path lookups work. The log
 * handler goes in first, so startup lines are recorded too. stopTestObs has to run before the
 * process ends, and testConfigRoot is valid only between the two. The rest writes tool folders
 * around a fixture library and reads counters out of loaded ones.
 */
#include "ObsTestEnv.h"

#include "orb/test/ObsStart.h"

#include <gtest/gtest.h>

#include <obs-module.h>
#include <util/platform.h>

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <memory>

// The dock code looks its texts up and its paths through these.
OBS_DECLARE_MODULE()
OBS_MODULE_USE_DEFAULT_LOCALE("orbelin-test", "en-US")

namespace {

// A pointer, so that the folder can be removed at a chosen moment, after libobs has shut down.
std::unique_ptr<QTemporaryDir> configRoot;

} // namespace

void installTestLogHandler()
{
	orb::test::installLogRecorder(orb::test::LogEcho::Warnings);
}

void startTestObs(const QString &localeData)
{
	installTestLogHandler();
	configRoot = std::make_unique<QTemporaryDir>();
	ASSERT_TRUE(obs_startup("en-US", configRoot->path().toUtf8().constData(), nullptr));
	obs_module_t *dock = nullptr;
	const QString data = localeData.isEmpty() ? configRoot->path() : localeData;
	ASSERT_TRUE(orb::test::openModule(QStringLiteral(FAKE_DOCK_MODULE), data, &dock));
	obs_module_set_pointer(dock);
	if (!localeData.isEmpty()) {
		// Looked up in the fake dock's data folder, like the real module's.
		obs_module_set_locale("en-US");
	}
}

void stopTestObs()
{
	// libobs goes first, as its configuration root lies in the folder that reset() deletes.
	obs_shutdown();
	configRoot.reset();
}

QString testConfigRoot()
{
	return configRoot->path();
}

QString makeToolFolder(const QDir &parent, const QString &id, const char *fixture, const QJsonObject &extra)
{
	const QString dir = parent.filePath(id);
	QDir().mkpath(dir + QStringLiteral("/data"));
	QFile::copy(QString::fromUtf8(fixture), dir + QLatin1Char('/') + id + QStringLiteral(".so"));
	// Left empty: the manifest needs the file to exist.
	QFile look(dir + QLatin1Char('/') + id + QStringLiteral("-look.so"));
	look.open(QIODevice::WriteOnly);
	QJsonObject manifest{{"id", id},
			     {"name", QStringLiteral("Tool ") + id},
			     {"orb_api", 2},
			     {"version", "1.0"},
			     {"dll", id + QStringLiteral(".so")},
			     {"data", "data"},
			     {"look", id + QStringLiteral("-look.so")}};
	for (auto it = extra.begin(); it != extra.end(); ++it) {
		manifest.insert(it.key(), it.value());
	}
	const QString path = dir + QLatin1Char('/') + id + QStringLiteral(".orbtool");
	QFile file(path);
	file.open(QIODevice::WriteOnly);
	file.write(QJsonDocument(manifest).toJson());
	return path;
}

int fakeCount(obs_module_t *module, const char *name)
{
	// -1 tells a missing export from a count of 0.
	auto fn = reinterpret_cast<int (*)()>(os_dlsym(obs_get_module_lib(module), name));
	return fn ? fn() : -1;
}
