// Watches Qt's pool threads ("Thread (pooled)"), to which the raster painter
// hands a fill or draw of many rows. Painting inside OBS runs on its graphics
// thread, where each such hand-off is a wake-up of other threads every frame.
// Reads the process's threads from /proc, so it works on Linux only.
#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#include <chrono>
#include <map>
#include <thread>

namespace orb::test {

class PoolThreadWatch {
public:
	PoolThreadWatch() : m_start(poolThreads()) {}

	static bool available() { return QDir(QStringLiteral("/proc/self/task")).exists(); }

	// Pool threads started, or woken to run work, since the watch was made.
	int wakeups() const
	{
		int n = 0;
		for (const auto &[tid, switches] : poolThreads()) {
			const auto before = m_start.find(tid);
			if (before == m_start.end() || before->second != switches) {
				++n;
			}
		}
		return n;
	}

	// Waits until no pool thread has run for a while (up to a few seconds):
	// the pool threads of one-off work before a watch must not count in it.
	static void waitUntilIdle()
	{
		auto last = poolThreads();
		int quiet = 0;
		for (int i = 0; i < 100 && quiet < 4; ++i) {
			std::this_thread::sleep_for(std::chrono::milliseconds(50));
			auto now = poolThreads();
			quiet = now == last ? quiet + 1 : 0;
			last = std::move(now);
		}
	}

private:
	// Thread id to its context switches: a pool thread waiting for work makes
	// none, one that ran a task made some.
	static std::map<int, long> poolThreads()
	{
		std::map<int, long> threads;
		const QDir tasks(QStringLiteral("/proc/self/task"));
		for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
			QFile comm(tasks.filePath(tid + QStringLiteral("/comm")));
			if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != "Thread (pooled)") {
				continue;
			}
			QFile status(tasks.filePath(tid + QStringLiteral("/status")));
			if (!status.open(QIODevice::ReadOnly)) {
				continue; // it ended between the two reads
			}
			long switches = 0;
			for (const QByteArray &line : status.readAll().split('\n')) {
				if (line.contains("ctxt_switches:")) {
					switches += line.mid(line.indexOf(':') + 1).trimmed().toLong();
				}
			}
			threads[tid.toInt()] = switches;
		}
		return threads;
	}

	std::map<int, long> m_start;
};

} // namespace orb::test
