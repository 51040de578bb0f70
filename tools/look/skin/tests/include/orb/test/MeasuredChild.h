// Runs one piece of work in a forked child and reports how far it grew the
// process (peak resident memory over what the child started with) and how
// long it took, so a test can judge a defence by what the libraries really
// allocate. The child starts with the parent's memory as its peak, so the
// parent should not use Qt's thread pool before forking (the child would wait
// for workers it does not have): make fixtures by hand, load no pictures.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

namespace orb::test {

// Under AddressSanitizer a process grows by the sanitizer's shadow memory and
// quarantine as much as by what the libraries allocate, so growth is judged
// in the plain build only.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool judgesGrowth = false;
#else
inline constexpr bool judgesGrowth = true;
#endif

struct ChildRun {
	bool finished = false;   // exited by itself within the time allowed
	int result = -1;         // the work's result (0 to 255), -1 when it did not exit
	long growthKiB = 0;      // peak resident memory over the child's start
	double milliseconds = 0; // wall time of the work alone
};

// work() returns a small result code (0 to 255) that the test checks.
template<typename Work>
ChildRun runInChild(Work &&work, int timeoutMilliseconds = 30000)
{
	ChildRun run;
	int channel[2];
	if (pipe(channel) != 0) {
		return run;
	}
	std::fflush(nullptr);
	const pid_t pid = fork();
	if (pid < 0) {
		close(channel[0]);
		close(channel[1]);
		return run;
	}
	if (pid == 0) {
		close(channel[0]);
		rusage before{};
		getrusage(RUSAGE_SELF, &before);
		const auto start = std::chrono::steady_clock::now();
		const int result = int(work()) & 0xff;
		const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
		rusage after{};
		getrusage(RUSAGE_SELF, &after);
		char line[128];
		const int n = std::snprintf(line, sizeof line, "%ld %.3f\n", after.ru_maxrss - before.ru_maxrss,
					    took.count());
		[[maybe_unused]] const ssize_t written = write(channel[1], line, size_t(n));
		_exit(result);
	}
	close(channel[1]);
	std::string text;
	bool timedOut = true;
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
	for (;;) {
		const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
			deadline - std::chrono::steady_clock::now());
		pollfd wait{channel[0], POLLIN, 0};
		if (left.count() <= 0 || poll(&wait, 1, int(left.count())) <= 0) {
			break;
		}
		char buffer[128];
		const ssize_t got = read(channel[0], buffer, sizeof buffer);
		if (got <= 0) {
			timedOut = false; // the child closed its end: it is exiting
			break;
		}
		text.append(buffer, size_t(got));
	}
	close(channel[0]);
	if (timedOut) {
		kill(pid, SIGKILL);
	}
	int status = 0;
	waitpid(pid, &status, 0);
	if (timedOut) {
		return run;
	}
	if (!WIFEXITED(status) || std::sscanf(text.c_str(), "%ld %lf", &run.growthKiB, &run.milliseconds) != 2) {
		return run;
	}
	run.finished = true;
	run.result = WEXITSTATUS(status);
	return run;
}

} // namespace orb::test
