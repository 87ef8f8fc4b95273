// One run of the mixed-integer benchmark as both groups (MINLPLib .nl
// files, MIPLIB MPS files) keep it: the answer a child solved, the lines it
// reports on its pipe ("read", "solved", "done"), the parent's record of
// the run, its cell in an instance table and the counts per solver.
#pragma once

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "children.h"
#include "first_incumbent.h"
#include "minlp_judge.h"

namespace nlbench {

struct MipAnswer {
    int rc = 0;  // ours: the return code; a peer: its status
    std::string claim;
    int nodes = 0, solves = -1;  // solves: subproblems, -1 where the solver does not tell
    double seconds = 0.0;
    double reported = NAN;  // the objective the solver reports
    double buildSeconds = 0.0;  // ours: seconds spent building node subproblems
    FirstIncumbent first;       // NaN seconds where the solver does not tell
    std::vector<double> x;
};

inline void writeReadLine(int fd, int n, int m, int integers)
{
    char line[128];
    std::snprintf(line, sizeof line, "read %d %d %d\n", n, m, integers);
    writeAll(fd, line);
}

inline void writeDoneLine(int fd, const MipAnswer &a, const MinlpVerdict &v)
{
    char line[640];
    std::snprintf(line, sizeof line, "done %d %s %d %d %.6f %.17g %.17g %.3e %.3e %d %.6f %.6f %.17g %d\n", a.rc,
                  a.claim.c_str(), a.nodes, a.solves, a.seconds, a.reported, v.objective, v.violation, v.integrality,
                  static_cast<int>(v.outcome), a.buildSeconds, a.first.seconds, a.first.objective,
                  a.first.nodesToOptimum);
    writeAll(fd, line);
}

struct MipRun {
    std::string problem;
    size_t solver = 0;  // into the group's solvers
    int threads = 1;
    bool read = false;
    bool finished = false;  // the child reported its answer
    int n = 0, m = 0, integers = 0;
    int rc = 0;
    std::string claim = "crash";
    int nodes = 0, solves = -1;
    double seconds = NAN, reported = NAN, objective = NAN, violation = NAN, integrality = NAN;
    double buildSeconds = 0.0;
    FirstIncumbent first;
    MinlpOutcome outcome = MinlpOutcome::NoPoint;
    std::string note;
};

// The child's lines into the record; a child without its "done" line was
// killed, could not read its file, or died.
inline void finishMipRun(MipRun &r, const std::string &out, int status, bool killed)
{
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        char word[64] = {0};
        int outcome = 0;
        if (line.rfind("read ", 0) == 0) {
            r.read = std::sscanf(line.c_str(), "read %d %d %d", &r.n, &r.m, &r.integers) == 3;
        } else if (line.rfind("done ", 0) == 0 &&
                   std::sscanf(line.c_str(), "done %d %63s %d %d %lf %lf %lf %lf %lf %d %lf %lf %lf %d", &r.rc, word,
                               &r.nodes, &r.solves, &r.seconds, &r.reported, &r.objective, &r.violation, &r.integrality,
                               &outcome, &r.buildSeconds, &r.first.seconds, &r.first.objective,
                               &r.first.nodesToOptimum) >= 10) {
            r.claim = word;
            r.outcome = static_cast<MinlpOutcome>(outcome);
            r.finished = true;
            return;
        }
    }
    if (killed) {
        r.claim = "killed";
        r.note = out.find("solved\n") != std::string::npos ? "the check ran out of time" : "killed at the time limit";
    } else if (!r.read) {
        r.claim = "unread";
        r.note = "file not read";
    } else {
        r.note = WIFSIGNALED(status) ? std::string("signal ") + strsignal(WTERMSIG(status))
                                     : "exit " + std::to_string(WEXITSTATUS(status));
    }
}

// The cell of one run in an instance table: the verdict on a judged point,
// else the claim; seconds and nodes.
inline std::string mipCell(const MipRun *r)
{
    char buf[160];
    if (r == nullptr)
        std::snprintf(buf, sizeof buf, " | %-25s", "-");
    else if (!r->finished || r->outcome == MinlpOutcome::NoPoint)
        std::snprintf(buf, sizeof buf, " | %-25s", r->claim.c_str());
    else
        std::snprintf(buf, sizeof buf, " | %-10s %7.2f %6d", minlpOutcomeName(r->outcome), r->seconds, r->nodes);
    return buf;
}

struct MipTally {
    int runs = 0, reached = 0, above = 0, better = 0, infeasible = 0, noPoint = 0, notBuilt = 0, killed = 0;
    int reachedNonconvex = 0, aboveNonconvex = 0;

    void count(const MipRun &r, bool nonconvex)
    {
        ++runs;
        notBuilt += r.claim == "not-built";
        killed += r.claim == "killed";
        switch (r.outcome) {
        case MinlpOutcome::Reached: ++(nonconvex ? reachedNonconvex : reached); break;
        case MinlpOutcome::Above: ++(nonconvex ? aboveNonconvex : above); break;
        case MinlpOutcome::Better: ++better; break;
        case MinlpOutcome::Infeasible: ++infeasible; break;
        case MinlpOutcome::NoPoint: ++noPoint; break;
        }
    }
};

inline void printTallyHead()
{
    std::printf("%-34s %5s %8s %6s %7s %8s %9s %9s %7s %7s %7s\n", "solver", "runs", "reached", "above", "better",
                "infeas", "no-point", "not-built", "killed", "ncvx-r", "ncvx-a");
}

// One solver's counts; a line more when every run of ours was refused.
inline void printTally(const std::string &label, bool ours, const MipTally &t)
{
    std::printf("%-34s %5d %8d %6d %7d %8d %9d %9d %7d %7d %7d\n", label.c_str(), t.runs, t.reached, t.above, t.better,
                t.infeasible, t.noPoint, t.notBuilt, t.killed, t.reachedNonconvex, t.aboveNonconvex);
    if (ours && t.notBuilt == t.runs && t.runs > 0)
        std::printf("%-34s every solve refused with -521: the method is not built in this library\n", label.c_str());
}

// Solved: the optimum reached (convex instances), the run over within the
// limit.
inline bool solvedWithin(const MipRun *r, double timeLimit)
{
    return r != nullptr && r->finished && r->outcome == MinlpOutcome::Reached && r->seconds <= timeLimit;
}

}  // namespace nlbench
