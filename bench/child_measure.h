// Measuring a piece of work in a child process of its own, so that neither
// the work nor what ran before it in the same process hides the other's
// memory: the child resets its peak resident size, runs the work and sends
// its figures back through a pipe.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace bench {

// A field of /proc/self/status in KiB ("VmRSS:", "VmHWM:"); 0 when unread.
inline long statusKiB(const char *key)
{
    FILE *f = std::fopen("/proc/self/status", "r");
    if (f == nullptr) return 0;
    char line[256];
    long v = 0;
    const size_t len = std::strlen(key);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, key, len) == 0) {
            v = std::strtol(line + len, nullptr, 10);
            break;
        }
    std::fclose(f);
    return v;
}

// Lowers the peak resident size (VmHWM) to the present resident size.
inline void resetPeak()
{
    FILE *f = std::fopen("/proc/self/clear_refs", "w");
    if (f) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

// Forks, runs work(out) in the child with `count` figures to fill, and
// returns them; empty when the child could not start or died before
// sending them.
inline std::vector<double> inChild(size_t count, const std::function<void(double *)> &work)
{
    int fds[2];
    if (pipe(fds) != 0) return {};
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return {};
    }
    if (pid == 0) {
        close(fds[0]);
        std::vector<double> out(count, -1.0);
        work(out.data());
        const auto bytes = static_cast<ssize_t>(count * sizeof(double));
        _exit(write(fds[1], out.data(), count * sizeof(double)) == bytes ? 0 : 2);
    }
    close(fds[1]);
    std::vector<double> in(count);
    size_t got = 0;
    while (got < count * sizeof(double)) {
        const ssize_t r = read(fds[0], reinterpret_cast<char *>(in.data()) + got, count * sizeof(double) - got);
        if (r <= 0) break;
        got += static_cast<size_t>(r);
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (got != count * sizeof(double)) return {};
    return in;
}

}  // namespace bench
