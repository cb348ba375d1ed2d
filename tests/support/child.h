// Runs a check in a child process, so that one that hangs (an open that waits on a FIFO, say)
// fails the test instead of stopping it. POSIX only.
#pragma once

#include <functional>

namespace zephalin::testing {

// The child's exit status (what gives it), or -1 when it crashed or did not end in time.
int exit_status_in_a_child(const std::function<int()>& what);

}  // namespace zephalin::testing
