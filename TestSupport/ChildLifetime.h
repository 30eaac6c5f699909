#pragma once

#include <sys/types.h>

class QProcess;

namespace PellorinTest {

// A fixture's server or helper program ends with the test process that started it, also when that process
// crashes or is killed by a timeout; the reaper every test runs under (TestReaper/) only sees what is left
// once the whole test has ended. The kernel ties the child to the thread that started it, so start these
// from the test's main thread.

// In the child, between fork and exec, after any change of user: `parent` is the pid before the fork.
void endWithParent(pid_t parent);
// For a program started with QProcess; call before start().
void endWithParent(QProcess& process);

} // namespace PellorinTest
