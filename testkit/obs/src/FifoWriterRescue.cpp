#include "orb/test/FifoWriterRescue.h"

#include <QFile>

#include <chrono>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orb::test {

FifoWriterRescue::FifoWriterRescue(const QString &path, int graceMs)
{
	const QByteArray name = QFile::encodeName(path);
	thread = std::thread([this, name, graceMs] {
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(graceMs);
		int fd = -1;
		while (!done.load()) {
			struct stat info{};
			// Opened only when it is a FIFO: anything else would be opened for real.
			if (fd < 0 && std::chrono::steady_clock::now() >= deadline &&
			    ::lstat(name.constData(), &info) == 0 && S_ISFIFO(info.st_mode)) {
				// Never blocks, and lets a writer waiting in open() go on.
				fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK);
			}
			char buffer[4096];
			if (fd >= 0 && ::read(fd, buffer, sizeof buffer) > 0) {
				received.store(true);
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(20));
		}
		if (fd >= 0) {
			char buffer[4096];
			while (::read(fd, buffer, sizeof buffer) > 0) {
				received.store(true);
			}
			::close(fd);
		}
	});
}

FifoWriterRescue::~FifoWriterRescue()
{
	done.store(true);
	thread.join();
}

} // namespace orb::test
