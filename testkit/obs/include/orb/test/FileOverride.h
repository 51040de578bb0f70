// The rights a root test process has over files.
#pragma once

namespace orb::test {

// Takes root's file-override rights (DAC override, read-search, owner) away
// from the process, or gives back those it is permitted, so a read-only folder
// holds even for root. True when the change was made.
bool setFileOverride(bool on);

} // namespace orb::test
