// The benchmark runs every solve in a process of its own, several at once,
// so that a crash, a hang or a leak of one run costs only that run. A child
// reports on a pipe, one line a step; the parent collects the lines and
// kills a child that outlives its limit.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace nlbench {

inline void writeAll(int fd, const std::string &text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t w = write(fd, text.data() + done, text.size() - done);
        if (w <= 0) return;
        done += static_cast<size_t>(w);
    }
}

// Runs `count` jobs, at most `jobs` at once: start(k, fd) runs job k in a
// forked child and never returns; what it writes to fd is handed to
// done(k, output, wait status, killed) in the parent when the child ends.
// A child is killed past `killAfter` seconds, or, once it has written the
// line "solved" (the solve is over, the check runs), past killAfter +
// checkLimit.
template <class Start, class Done>
void runChildren(size_t count, int jobs, double killAfter, double checkLimit, Start start, Done done)
{
    struct Running {
        pid_t pid;
        int fd;
        size_t job;
        std::chrono::steady_clock::time_point start;
        bool killed;
        std::string out;  // what the child wrote so far
    };
    std::vector<Running> active;
    size_t next = 0, finished = 0;
    while (next < count || !active.empty()) {
        while (next < count && static_cast<int>(active.size()) < jobs) {
            int fds[2];
            if (pipe(fds) != 0) {
                std::perror("pipe");
                return;
            }
            std::fflush(stdout);
            const pid_t pid = fork();
            if (pid == 0) {
                close(fds[0]);
                start(next, fds[1]);
            }
            close(fds[1]);
            fcntl(fds[0], F_SETFL, O_NONBLOCK);
            active.push_back({pid, fds[0], next, std::chrono::steady_clock::now(), false, {}});
            ++next;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        for (size_t k = 0; k < active.size();) {
            Running &a = active[k];
            char buf[4096];
            for (ssize_t got; (got = read(a.fd, buf, sizeof buf)) > 0;) a.out.append(buf, static_cast<size_t>(got));
            int status = 0;
            const pid_t w = waitpid(a.pid, &status, WNOHANG);
            if (w == 0) {
                const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - a.start).count();
                const bool solved = a.out.find("solved\n") != std::string::npos;
                if (t > (solved ? killAfter + checkLimit : killAfter) && !a.killed) {
                    kill(a.pid, SIGKILL);
                    a.killed = true;
                }
                ++k;
                continue;
            }
            for (ssize_t got; (got = read(a.fd, buf, sizeof buf)) > 0;) a.out.append(buf, static_cast<size_t>(got));
            close(a.fd);
            done(a.job, a.out, status, a.killed);
            active.erase(active.begin() + static_cast<long>(k));
            if (++finished % 50 == 0) std::fprintf(stderr, "  %zu of %zu runs done\n", finished, count);
        }
    }
}

}  // namespace nlbench
