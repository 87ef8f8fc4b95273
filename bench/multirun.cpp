// The modes that solve one problem several times, on the classic problems
// with published optima and on a subset of the AMPL .nl collection (the
// Hock-Schittkowski files of optima.csv): per problem set, the solved count
// and the total time of each single algorithm (1 to 4), of the
// multi-algorithm mode (algorithm 5, default ma_terminate, one thread) and
// of the interior-point peer with its default options; then the option
// tuner's best run (built-in set) beside the default run and the peer, with
// the time ratio best / default from one run each. A run counts as solved
// when it claims optimality and its objective lies within 1e-6 (relative,
// at least 1e-6 absolute) of the published value.
//
//   build/release/bench/bench_multirun [--nl-dir DIR] [--nl-count N] [--time-limit S]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../tests/common/nlp_problems.h"
#include "nl/reader.h"
#include "one_thread.h"
#include "peer_ipopt.h"
#include "vorano.h"

namespace {

struct Case {
    std::string name;
    vrtest::NlpProblem p;
    bool maximize = false;
    double fStar = NAN;
    std::shared_ptr<nlbench::NlModel> keep;  // the .nl readers behind p
};

struct Run {
    bool solved = false;
    double seconds = 0.0;
    double obj = NAN;
    int rc = 0;
};

int quietPuts(const char *, void *) { return 0; }

bool closeTo(double f, double fStar)
{
    return std::isfinite(f) && std::fabs(f - fStar) <= 1e-6 * std::max(1.0, std::fabs(fStar));
}

// Our solve with the options given; the tuner's best real time comes from
// its screen report when asked for.
Run ours(const Case &c, const std::vector<std::pair<const char *, double>> &options, double timeLimit)
{
    Run r;
    VR_context *vc = nullptr;
    if (VR_new(&vc) != 0) return r;
    VR_set_puts_callback(vc, quietPuts, nullptr);
    VR_set_int_param_by_name(vc, "outlev", 0);
    VR_set_double_param_by_name(vc, "maxtime_real", timeLimit);
    VR_set_double_param_by_name(vc, "ma_maxtime_real", timeLimit);
    VR_set_double_param_by_name(vc, "tuner_maxtime_real", 10 * timeLimit);
    for (const auto &[name, value] : options) VR_set_param_by_name(vc, name, value);
    vrtest::NlpBinding b;
    b.p = &c.p;
    if (vrtest::loadNlp(vc, b) == 0 && (!c.maximize || VR_set_obj_goal(vc, VR_OBJGOAL_MAXIMIZE) == 0)) {
        const auto t0 = std::chrono::steady_clock::now();
        r.rc = VR_solve(vc);
        r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        VR_get_obj_value(vc, &r.obj);
        r.solved = (r.rc == 0 || r.rc == VR_RC_NEAR_OPT) && closeTo(r.obj, c.fStar);
    }
    VR_free(&vc);
    return r;
}

// The best run of a tuning, timed as a user pays for it: a fresh solve with
// the options the tuner reports for that run (its non-default option lines
// after the report's title, the tuner's own time limits left out).
struct Tuned {
    Run best;
    double tunerSeconds = 0.0;
};

int collect(const char *text, void *user)
{
    *static_cast<std::string *>(user) += text;
    return 0;
}

std::vector<std::pair<std::string, std::string>> bestOptions(const std::string &text)
{
    std::vector<std::pair<std::string, std::string>> options;
    const std::string title = "Tuner non-default option settings for this solve are:\n";
    const size_t at = text.find(title);
    if (at == std::string::npos) return options;
    std::istringstream lines(text.substr(at + title.size()));
    std::string line;
    while (std::getline(lines, line) && !line.empty()) {
        std::istringstream fields(line);
        std::string name, value;
        if (!(fields >> name >> value)) break;
        if (name == "maxtime_cpu" || name == "maxtime_real" || name == "outlev" || name == "numthreads") continue;
        options.emplace_back(name, value);
    }
    return options;
}

Tuned tuned(const Case &c, double timeLimit)
{
    Tuned t;
    VR_context *vc = nullptr;
    if (VR_new(&vc) != 0) return t;
    std::string text;
    VR_set_puts_callback(vc, collect, &text);
    VR_set_int_param_by_name(vc, "outlev", 1);
    VR_set_int_param_by_name(vc, "tuner", VR_TUNER_ON);
    VR_set_int_param_by_name(vc, "numthreads", 1);
    VR_set_double_param_by_name(vc, "maxtime_real", timeLimit);
    VR_set_double_param_by_name(vc, "tuner_maxtime_real", 100 * timeLimit);
    vrtest::NlpBinding b;
    b.p = &c.p;
    if (vrtest::loadNlp(vc, b) == 0 && (!c.maximize || VR_set_obj_goal(vc, VR_OBJGOAL_MAXIMIZE) == 0)) {
        const auto t0 = std::chrono::steady_clock::now();
        VR_solve(vc);
        t.tunerSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    VR_free(&vc);
    std::vector<std::pair<const char *, double>> options{{"numthreads", 1}};
    const auto found = bestOptions(text);
    for (const auto &[name, value] : found) {
        char *end = nullptr;
        const double v = std::strtod(value.c_str(), &end);
        if (end != value.c_str() && *end == '\0') options.emplace_back(name.c_str(), v);
    }
    t.best = ours(c, options, timeLimit);
    return t;
}

Run peerRun(const Case &c, double timeLimit)
{
    Run r;
#if VORANO_PEER_IPOPT
    vrtest::NlpProblem p = peer::minimised(c.p, c.maximize);
    IpoptProblem ip = peer::create(p);
    if (ip == nullptr) return r;
    AddIpoptNumOption(ip, const_cast<char *>("max_cpu_time"), timeLimit);
    std::vector<double> x = p.x0, g(static_cast<size_t>(p.m) + 1), mg(static_cast<size_t>(p.m) + 1);
    std::vector<double> zl(static_cast<size_t>(p.n) + 1), zu(static_cast<size_t>(p.n) + 1);
    peer::Data d{&p, 0, 0};
    double obj = NAN;
    const auto t0 = std::chrono::steady_clock::now();
    r.rc = IpoptSolve(ip, x.data(), g.data(), &obj, mg.data(), zl.data(), zu.data(), &d);
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    FreeIpoptProblem(ip);
    r.obj = c.maximize ? -obj : obj;
    r.solved = (r.rc == Solve_Succeeded || r.rc == Solved_To_Acceptable_Level) && closeTo(r.obj, c.fStar);
#else
    (void)c;
    (void)timeLimit;
#endif
    return r;
}

std::vector<Case> classicCases()
{
    std::vector<Case> cases;
    for (const vrtest::NlpProblem &p : vrtest::classicSet()) cases.push_back({p.name, p, false, p.fStar, nullptr});
    for (const vrtest::NlpProblem &p : vrtest::fallbackSet()) cases.push_back({p.name, p, false, p.fStar, nullptr});
    return cases;
}

// The first `count` Hock-Schittkowski files of optima.csv that read.
std::vector<Case> nlCases(const std::string &dir, int count)
{
    std::vector<Case> cases;
    std::ifstream in(dir + "/optima.csv");
    std::string line;
    while (static_cast<int>(cases.size()) < count && std::getline(in, line)) {
        std::istringstream fields(line);
        std::string name, value, source;
        if (!std::getline(fields, name, ',') || !std::getline(fields, value, ',') || !std::getline(fields, source))
            continue;
        if (source.find("Hock-Schittkowski") == std::string::npos) continue;
        std::string error;
        std::unique_ptr<nlbench::NlModel> m = nlbench::readNl(dir + "/" + name + ".nl", error);
        if (!m || m->discrete > 0) continue;
        Case c{name, m->solve, m->maximize, std::strtod(value.c_str(), nullptr), nullptr};
        c.keep = std::shared_ptr<nlbench::NlModel>(std::move(m));
        cases.push_back(std::move(c));
    }
    return cases;
}

struct Column {
    const char *label;
    int solved = 0;
    double seconds = 0.0;
    void add(const Run &r)
    {
        solved += r.solved ? 1 : 0;
        seconds += r.seconds;
    }
};

void table(const char *title, const std::vector<Case> &cases, double timeLimit)
{
    std::printf("\n%s: %zu problems\n", title, cases.size());
    Column cols[] = {{"algorithm 1"}, {"algorithm 2"}, {"algorithm 3"}, {"algorithm 4"}, {"algorithm 5"}, {"peer"}};
    Column tunedBest{"tuner best"}, plain{"default"};
    double tunerTotal = 0.0;
    for (const Case &c : cases) {
        for (int alg = 1; alg <= 5; ++alg)
            cols[alg - 1].add(ours(c, {{"algorithm", alg}, {"numthreads", 1}}, timeLimit));
        cols[5].add(peerRun(c, timeLimit));
        const Run d = ours(c, {{"numthreads", 1}}, timeLimit);
        plain.add(d);
        const Tuned t = tuned(c, timeLimit);
        tunedBest.add(t.best);
        tunerTotal += t.tunerSeconds;
    }
    std::printf("%-14s %8s %12s %14s\n", "solver", "solved", "time (s)", "time / alg 5");
    for (const Column &col : cols)
        std::printf("%-14s %8d %12.3f %14.2f\n", col.label, col.solved, col.seconds,
                    cols[4].seconds > 0 ? col.seconds / cols[4].seconds : NAN);
    std::printf("%-14s %8d %12.3f   (a solve with the best run's options; whole tuning %.3f s)\n", tunedBest.label,
                tunedBest.solved, tunedBest.seconds, tunerTotal);
    std::printf("%-14s %8d %12.3f\n", plain.label, plain.solved, plain.seconds);
    std::printf("tuner best / default time %.2f, tuner best / peer time %.2f\n",
                plain.seconds > 0 ? tunedBest.seconds / plain.seconds : NAN,
                cols[5].seconds > 0 ? tunedBest.seconds / cols[5].seconds : NAN);
}

}  // namespace

int main(int argc, char **argv)
{
    bench::restartOnOneThread(argv);
    std::string nlDir = std::getenv("VORANO_BENCH_NL_DIR") ? std::getenv("VORANO_BENCH_NL_DIR") : "";
    int nlCount = 20;
    double timeLimit = 10.0;
    for (int a = 1; a < argc; ++a) {
        if (!std::strcmp(argv[a], "--nl-dir") && a + 1 < argc) nlDir = argv[++a];
        if (!std::strcmp(argv[a], "--nl-count") && a + 1 < argc) nlCount = std::atoi(argv[++a]);
        if (!std::strcmp(argv[a], "--time-limit") && a + 1 < argc) timeLimit = std::atof(argv[++a]);
    }
#if !VORANO_PEER_IPOPT
    std::printf("(the interior-point peer is not installed: its column stays empty)\n");
#endif
    table("Classic problems", classicCases(), timeLimit);
    if (!nlDir.empty())
        table("AMPL collection, Hock-Schittkowski subset", nlCases(nlDir, nlCount), timeLimit);
    else
        std::printf("\n(no .nl collection: give --nl-dir or VORANO_BENCH_NL_DIR)\n");
    return 0;
}
