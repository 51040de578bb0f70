// A guard for tests that hand a FIFO to code that must never write to one.
#pragma once

#include <QString>

#include <atomic>
#include <thread>

namespace orb::test {

// While it lives, a writer blocked in open() on the FIFO at path is let go
// after a grace time: the FIFO is then held open for reading and drained.
// wrote() tells that bytes came through the FIFO, from a writer that was let
// go or from one that found it open.
class FifoWriterRescue {
public:
	explicit FifoWriterRescue(const QString &path, int graceMs = 3000);
	~FifoWriterRescue();
	FifoWriterRescue(const FifoWriterRescue &) = delete;
	FifoWriterRescue &operator=(const FifoWriterRescue &) = delete;

	bool wrote() const { return received.load(); }

private:
	std::atomic<bool> done{false};
	std::atomic<bool> received{false};
	std::thread thread;
};

} // namespace orb::test
