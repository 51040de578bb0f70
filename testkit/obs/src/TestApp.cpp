#include "orb/test/TestApp.h"

#include <QGuiApplication>

#include <string>

namespace orb::test {

QGuiApplication &guiApplication(const char *name)
{
	// Qt keeps argc and argv for the application's lifetime.
	static std::string program = name;
	static int argc = 1;
	static char *argv[] = {program.data(), nullptr};
	static QGuiApplication instance(argc, argv);
	return instance;
}

} // namespace orb::test
