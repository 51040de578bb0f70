// The GUI application of test executables whose tests need one.
#pragma once

class QGuiApplication;

namespace orb::test {

// Made on the first call, named name, and kept until the process ends.
QGuiApplication &guiApplication(const char *name);

} // namespace orb::test
