/*
 * Switches the calling thread's power to bypass file permission checks on or off in its effective
 * capabilities only, so that a dropped power can be raised again.
 */
#include "orb/test/FileOverride.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace orb::test {

bool setFileOverride(bool on)
{
	__user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
	__user_cap_data_struct data[2] = {};
	if (syscall(SYS_capget, &header, data) != 0) {
		return false;
	}
	const unsigned bits = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_FOWNER) | (1u << CAP_DAC_READ_SEARCH);
	if (on) {
		// Masked with the permitted set, because capset refuses effective bits outside it.
		data[0].effective |= bits & data[0].permitted;
	} else {
		data[0].effective &= ~bits;
	}
	return syscall(SYS_capset, &header, data) == 0;
}

} // namespace orb::test
