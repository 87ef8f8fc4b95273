#include "tasks/interrupt.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

namespace treesearch {

namespace {

std::atomic<int> interrupt_flag{0};
static_assert(std::atomic<int>::is_always_lock_free, "the interrupt flag is written from a signal handler");

extern "C" void sigint_handler(int)
{
    if (interrupt_flag.exchange(1) == 1) {
        const int savedErrno = errno;
        ssize_t ignored = write(STDOUT_FILENO, "\n", 1);
        (void)ignored;
        errno = savedErrno;
        _exit(1);
    }
}

}  // namespace

void install_sigint_handler()
{
    struct sigaction action {};
    action.sa_handler = sigint_handler;
    sigemptyset(&action.sa_mask);
    // System calls that the interrupt breaks into are resumed: the machine
    // notices the flag at its own checks, not through failing calls.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
}

int sigint_flag() { return interrupt_flag.load(); }

}  // namespace treesearch
