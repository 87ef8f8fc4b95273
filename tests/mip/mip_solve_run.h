// What the end-to-end tests of the serial mixed-integer methods share: one
// solve of a fixture through VR_solve with options by name, the figures the
// getters report, and the readers of the log, the debug file and Bonmin's
// answer.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/captured_text.h"
#include "core/context.h"
#include "mip/support/minlp_fixtures.h"

#if VORANO_PEER_BONMIN
#include <sys/wait.h>
#include <unistd.h>

#include "../../bench/peer_bonmin.h"
#endif

namespace vrtest {

inline bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }
inline double scale(double f) { return std::max(1.0, std::fabs(f)); }

// One option by name, integer or double.
struct Opt {
    const char *name;
    double value;
};

inline void setOption(VR_context *vc, const Opt &o)
{
    int id = 0, type = 0;
    ASSERT_EQ(VR_get_param_id(vc, o.name, &id), 0) << o.name;
    ASSERT_EQ(VR_get_param_type(vc, id, &type), 0);
    if (type == VR_PARAMTYPE_FLOAT)
        ASSERT_EQ(VR_set_double_param(vc, id, o.value), 0) << o.name;
    else
        ASSERT_EQ(VR_set_int_param(vc, id, static_cast<int>(o.value)), 0) << o.name;
}

inline std::vector<Opt> join(std::vector<Opt> a, const std::vector<Opt> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// What one solve reports through the getters, and its log.
struct MipRun {
    int rc = 0;
    double obj = NAN, bound = NAN, absGap = NAN, relGap = NAN, incumbentObj = NAN;
    int noIncumbent = -1;  // VR_get_mip_incumbent_obj: 1 when there is none
    std::vector<double> x;
    std::string text;
    int nodes = -1, solves = -1;
    double buildSeconds = NAN, realSeconds = NAN;
};

// How a solve of the fixture f is set up: the method (set before the
// options), the options, the evaluation hooks, a last touch before the
// solve, and whether the linear model goes in whole (no callbacks).
struct MipSetup {
    std::function<void(VR_context *)> method;
    std::vector<Opt> options;
    NlpHooks hooks;
    std::function<void(VR_context *)> extra;
    bool asLinearModel = false;
    std::function<void(const std::string &)> onText;  // sees every message as it is sent
};

// The log, and an observer of each message.
struct WatchedText {
    Captured captured;
    const std::function<void(const std::string &)> *onText = nullptr;
    static int puts(const char *s, void *user)
    {
        auto *w = static_cast<WatchedText *>(user);
        if (w->onText != nullptr && *w->onText) (*w->onText)(s);
        return Captured::puts(s, &w->captured);
    }
};

inline MipRun solveMip(const MinlpFixture &f, const MipSetup &s)
{
    MipRun r;
    WatchedText out;
    out.onText = &s.onText;
    VR_context *vc = nullptr;
    EXPECT_EQ(VR_new(&vc), 0);
    VR_set_puts_callback(vc, &WatchedText::puts, &out);
    if (s.method) s.method(vc);
    EXPECT_EQ(VR_set_int_param(vc, VR_PARAM_OUT_HINTS, VR_OUT_HINTS_NO), 0);
    if (f.convex) {
        EXPECT_EQ(VR_set_int_param(vc, VR_PARAM_CONVEX, VR_CONVEX_YES), 0);
    }
    for (const Opt &o : s.options) setOption(vc, o);
    NlpBinding b;
    b.hooks = s.hooks;
    if (s.asLinearModel) {
        EXPECT_EQ(loadMilp(vc, f), 0);
    } else {
        EXPECT_EQ(loadMinlp(vc, b, f), 0);
    }
    if (s.extra) s.extra(vc);
    r.rc = VR_solve(vc);
    VR_get_obj_value(vc, &r.obj);
    r.x.assign(static_cast<size_t>(f.p.n), NAN);
    VR_get_var_primal_values_all(vc, r.x.data());
    VR_get_mip_number_nodes(vc, &r.nodes);
    VR_get_mip_number_solves(vc, &r.solves);
    VR_get_mip_relaxation_bnd(vc, &r.bound);
    VR_get_mip_abs_gap(vc, &r.absGap);
    VR_get_mip_rel_gap(vc, &r.relGap);
    r.noIncumbent = VR_get_mip_incumbent_obj(vc, &r.incumbentObj);
    VR_get_solve_time_real(vc, &r.realSeconds);
    r.buildSeconds = vc->mip_build_seconds;
    r.text = out.captured.text;
    VR_free(&vc);
    return r;
}

// The whole file, empty when it cannot be read.
inline std::string fileText(const std::string &path)
{
    std::string text;
    std::FILE *file = std::fopen(path.c_str(), "r");
    if (file == nullptr) return text;
    char buf[4096];
    for (size_t got; (got = std::fread(buf, 1, sizeof buf, file)) > 0;) text.append(buf, got);
    std::fclose(file);
    return text;
}

// The integer in the statistics line that starts with `label`, or -1.
inline int statistic(const std::string &text, const std::string &label)
{
    const size_t at = text.find(label);
    if (at == std::string::npos) return -1;
    return std::atoi(text.c_str() + at + label.size());
}

// The log without what depends on the clock: the time column of the rows
// (the last number of a row at mip_outlevel 2) and every line about time.
inline std::string maskTimes(const std::string &text)
{
    std::istringstream in(text);
    std::ostringstream out;
    std::string line;
    const std::regex trailingTime(R"(\s+[0-9]+\.[0-9]{3}$)");
    while (std::getline(in, line)) {
        if (has(line, "time") || has(line, "Time")) continue;
        out << std::regex_replace(line, trailingTime, " <t>") << "\n";
    }
    return out.str();
}

// The names of the convex, integer-feasible models of both fixture tables.
inline std::vector<std::string> convexFeasibleNames()
{
    std::vector<std::string> names;
    for (const auto *table : {&minlpFixtures(), &milpFixtures()})
        for (const MinlpFixture &f : *table)
            if (f.convex && !f.integerInfeasible() && f.p.name.rfind("lazy_row", 0) != 0) names.push_back(f.p.name);
    return names;
}

// A fixture started at another point.
inline MinlpFixture startedAt(const MinlpFixture &f, std::vector<double> x0)
{
    MinlpFixture g = f;
    g.p.x0 = std::move(x0);
    return g;
}

using MipSolver = std::function<MipRun(const MinlpFixture &, const std::vector<Opt> &, const NlpHooks &)>;

// The node, solve and time limits of a serial method end with their codes
// and EXIT texts, with the start point's incumbent (nvs03, optimum 16 at
// (4, 2), from the integer-feasible (3, 1) of objective 26) and without one
// (from a fractional point). `options` come before each limit's own.
inline void checkLimitsWithAndWithoutAStartIncumbent(const MipSolver &solve, const std::vector<Opt> &options)
{
    const MinlpFixture &base = minlpFixture("nvs03");
    const MinlpFixture feasible = startedAt(base, {3, 1});
    const MinlpFixture fractional = startedAt(base, {3.5, 1.5});
    ASSERT_LE(checkMinlpPoint(feasible, feasible.p.x0).violation, 0.0);
    // A slow evaluation routine: the time limit is reached long before the
    // search could end.
    NlpHooks slow;
    slow.beforeFC = [](const double *) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return 0;
    };
    struct Case {
        const char *what;
        std::vector<Opt> options;
        NlpHooks hooks;
        int withStart, withoutStart;
        const char *exitWith, *exitWithout;
    };
    const Case cases[] = {
        // The root counts as the first node: the first selection stops.
        {"node limit",
         {{"mip_maxnodes", 1}},
         {},
         VR_RC_MIP_NODE_LIMIT_FEAS,
         VR_RC_MIP_NODE_LIMIT_INFEAS,
         "EXIT: Node limit reached. Integer feasible point found.\n",
         "EXIT: Node limit reached. No integer feasible point found.\n"},
        // With a feasible start its fixed-integer solve takes the only solve
        // and the root is refused; without, the root takes it and the first
        // node problem after it is refused.
        {"solve limit",
         {{"mip_maxsolves", 1}},
         {},
         VR_RC_MIP_SOLVE_LIMIT_FEAS,
         VR_RC_MIP_SOLVE_LIMIT_INFEAS,
         "EXIT: Subproblem solve limit reached. Integer feasible point found.\n",
         "EXIT: Subproblem solve limit reached. No integer feasible point found.\n"},
        {"time limit",
         {{"mip_maxtime_real", 0.02}},
         slow,
         VR_RC_TIME_LIMIT_FEAS,
         VR_RC_TIME_LIMIT_INFEAS,
         "EXIT: Time limit reached. Integer feasible point found.\n",
         "EXIT: Time limit reached. No integer feasible point found.\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<Opt> all = join(options, c.options);
        const MipRun a = solve(feasible, all, c.hooks);
        const MipRun b = solve(fractional, all, c.hooks);
        EXPECT_EQ(a.rc, c.withStart) << a.text;
        EXPECT_EQ(b.rc, c.withoutStart) << b.text;
        EXPECT_TRUE(has(a.text, c.exitWith)) << a.text;
        EXPECT_TRUE(has(b.text, c.exitWithout)) << b.text;
        if (c.options[0].name == std::string("mip_maxnodes")) {
            EXPECT_EQ(a.nodes, 1);
            EXPECT_EQ(b.nodes, 1);
        }
        // The start point's incumbent is the answer of a limited run.
        EXPECT_NEAR(a.obj, base.p.f(feasible.p.x0.data()), 1e-9 * scale(a.obj));
        EXPECT_EQ(a.noIncumbent, 0);
        EXPECT_EQ(b.noIncumbent, 1);
    }
}

// The two integer-infeasible models end with every node explored and no
// incumbent; the runs, for more checks of the caller.
inline std::vector<MipRun> checkIntegerInfeasibleModelsEnd(const MipSolver &solve, const std::vector<Opt> &options)
{
    std::vector<MipRun> runs;
    for (const char *name : {"integer_infeasible_parity", "milp_integer_infeasible"}) {
        SCOPED_TRACE(name);
        const MipRun r = solve(minlpFixture(name), options, {});
        EXPECT_EQ(r.rc, VR_RC_MIP_EXH_INFEAS) << r.text;
        EXPECT_TRUE(has(r.text, "EXIT: All nodes have been explored. No integer feasible point found.\n"));
        EXPECT_TRUE(has(r.text, "Final optimality gap (abs / rel)   =   Infinity\n"));
        EXPECT_EQ(r.noIncumbent, 1);
        runs.push_back(r);
    }
    return runs;
}

// Under mip_terminate 1 the first integer-feasible point of ex1223 ends the
// solve with -404; the point is integral, feasible and has the objective
// reported.
inline void checkTerminatesAtTheFirstIntegerPoint(const MipSolver &solve, const std::vector<Opt> &options)
{
    const MinlpFixture &f = minlpFixture("ex1223");
    const MipRun r = solve(f, join(options, {{"mip_terminate", VR_MIP_TERMINATE_FEASIBLE}}), {});
    EXPECT_EQ(r.rc, VR_RC_MIP_TERM_FEAS) << r.text;
    EXPECT_TRUE(has(r.text, "EXIT: Terminating at first integer feasible point.\n"));
    const MinlpPointCheck c = checkMinlpPoint(f, r.x);
    EXPECT_LE(c.integrality, 1e-8);
    EXPECT_LE(c.violation, 1e-6);
    EXPECT_NEAR(c.objective, r.obj, 1e-8 * scale(r.obj));
}

#if VORANO_PEER_BONMIN
// The peer's answer from a child process: some of its algorithms stop the
// process on a failed assertion of their own, which must not end the test
// program. False when the child did not come back with an answer.
inline bool peerInChild(const peer::MinlpInput &in, peer::MinlpStatus *status, double *objective)
{
    int fds[2];
    if (pipe(fds) != 0) return false;
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        close(fds[0]);
        const peer::MinlpAnswer a = peer::solveBonmin(in);
        const double out[2] = {static_cast<double>(a.status), a.objective};
        const ssize_t written = write(fds[1], out, sizeof out);
        _exit(written == static_cast<ssize_t>(sizeof out) ? 0 : 1);
    }
    close(fds[1]);
    double in2[2] = {0.0, NAN};
    const ssize_t got = read(fds[0], in2, sizeof in2);
    close(fds[0]);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    if (got != static_cast<ssize_t>(sizeof in2) || !WIFEXITED(wstatus) || WEXITSTATUS(wstatus) != 0) return false;
    *status = static_cast<peer::MinlpStatus>(static_cast<int>(in2[0]));
    *objective = in2[1];
    return true;
}
#endif

}  // namespace vrtest
