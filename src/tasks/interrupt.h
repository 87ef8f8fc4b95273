// The process-wide interrupt flag of the task machines.
//
// Every machine constructor installs the handler for SIGINT. The first
// interrupt sets the flag, which is never reset: every machine of the process
// ends at its next check, also machines built later. A second interrupt
// writes a newline to standard output and ends the process with status 1.
// The handler does only async-signal-safe work: an exchange on a lock-free
// atomic, write(2) and _exit(2).
#pragma once

namespace treesearch {

// Installs the handler with sigaction (the previous handler is not kept).
void install_sigint_handler();
// 0 until the first interrupt, then 1.
int sigint_flag();

}  // namespace treesearch
