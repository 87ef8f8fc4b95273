// The presolve on the netlib LPs that Debian's CoinUtils installs (the
// samples the MPS tests read): our analysis time and the rows and columns
// it removes, with the substitutions off and with all of them (simple and
// general; the default on LPs), and how many singleton columns, doubleton
// rows and substitutions the second run made, beside Clp's presolve
// (ClpPresolve) on the same files. Our
// time is the analysis alone ("Presolve time" of the solve log, the solve
// stopping after the presolve); Clp's is presolvedModel. The two presolves
// do different reductions: compare the counts as coverage, the times as a
// ratio.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench_args.h"
#include "vorano.h"

#if defined(VORANO_PEER_CLP)
#include <ClpPresolve.hpp>
#include <ClpSimplex.hpp>
#endif

namespace {

const char *const kSampleDir = "/usr/share/coin/Data/Sample";
// The pure LPs among the samples (galenet is infeasible, which both presolves
// prove).
const char *const kLps[] = {"afiro", "brandy", "e226", "finnis", "galenet", "galenetbnds"};

struct Figures {
    bool ok = false;
    int rc = 0;  // of our solve that stops after the analysis
    int rows = 0, cols = 0;
    int removedRows = 0, removedCols = 0;
    bool proved = false;  // the peer's presolve proved the model infeasible or unbounded
    double seconds = 0.0;
    // Eliminations through rows (ours): singleton columns, of them through
    // doubleton rows, simple and general substitutions.
    int singleton = 0, doubleton = 0, simple = 0, general = 0;
};

// The first counter of the summary line that starts with `label`.
int summaryCount(const std::string &text, const char *label, int which = 0)
{
    const size_t s = text.find("Presolve Summary:");
    if (s == std::string::npos) return 0;
    const size_t at = text.find(label, s);
    if (at == std::string::npos) return 0;
    const char *p = text.c_str() + at + std::strlen(label);
    if (which == 0) return std::atoi(p);
    const char *d = std::strstr(p, "(doubleton: ");
    return d != nullptr ? std::atoi(d + 12) : 0;
}

struct Log {
    std::string text;
};

int keep(const char *s, void *user)
{
    static_cast<Log *>(user)->text += s;
    return 0;
}

// The best of `repeat` analyses of the file with the substitution setting
// `substitution` (presolveop_substitution).
Figures ours(const std::string &path, int repeat, int substitution)
{
    Figures f;
    for (int r = 0; r < repeat; ++r) {
        VR_context *vc = nullptr;
        if (VR_new(&vc) != 0 || vc == nullptr) return f;
        Log log;
        VR_set_puts_callback(vc, keep, &log);
        bool ok = VR_load_mps_file(vc, path.c_str()) == 0;
        ok = ok && VR_set_int_param_by_name(vc, "algorithm", VR_ALG_PRESOLVE) == 0;
        ok = ok && VR_set_int_param_by_name(vc, "presolve_dbg", VR_PRESOLVEDBG_BASIC) == 0;
        ok = ok && VR_set_int_param_by_name(vc, "presolveop_substitution", substitution) == 0;
        f.rc = ok ? VR_solve(vc) : VR_RC_INTERNAL_ERROR;
        ok = ok && (f.rc == 0 || f.rc == VR_RC_INFEAS_CON_BOUNDS || f.rc == VR_RC_INFEAS_VAR_BOUNDS);
        ok = ok && VR_get_number_vars(vc, &f.cols) == 0 && VR_get_number_cons(vc, &f.rows) == 0;
        double seconds = -1;
        const size_t t = log.text.find("Presolve time: ");
        if (t != std::string::npos) seconds = std::atof(log.text.c_str() + t + 15);
        int vars = 0, cons = 0;
        const size_t s = log.text.find("Vorano presolve eliminated ");
        if (s != std::string::npos) {
            const char *p = log.text.c_str() + s + 27;
            vars = std::atoi(p);
            const char *a = std::strstr(p, "and ");
            cons = a != nullptr ? std::atoi(a + 4) : 0;
        }
        VR_free(&vc);
        if (!ok || seconds < 0) return f;
        if (r == 0 || seconds < f.seconds) f.seconds = seconds;
        f.removedCols = vars;
        f.removedRows = cons;
        f.singleton = summaryCount(log.text, "  Singleton variables:");
        f.doubleton = summaryCount(log.text, "  Singleton variables:", 1);
        f.simple = summaryCount(log.text, "  Simple substitution:");
        f.general = summaryCount(log.text, "  N-ary substitution:");
        f.ok = true;
    }
    return f;
}

#if defined(VORANO_PEER_CLP)
Figures clp(const std::string &path, int repeat)
{
    Figures f;
    for (int r = 0; r < repeat; ++r) {
        ClpSimplex model;
        model.messageHandler()->setLogLevel(0);
        if (model.readMps(path.c_str(), true) != 0) return f;
        f.rows = model.numberRows();
        f.cols = model.numberColumns();
        ClpPresolve presolve;
        const auto start = std::chrono::steady_clock::now();
        ClpSimplex *reduced = presolve.presolvedModel(model, 1e-8, false, 5);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        f.proved = reduced == nullptr;  // infeasible or unbounded
        if (reduced != nullptr) {
            f.removedRows = f.rows - reduced->numberRows();
            f.removedCols = f.cols - reduced->numberColumns();
            delete reduced;
        }
        if (r == 0 || seconds < f.seconds) f.seconds = seconds;
        f.ok = true;
    }
    return f;
}
#endif

bool exists(const std::string &path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

}  // namespace

int main(int argc, char **argv)
{
    const BenchSizes sizes = benchSizes(argc, argv, 1000000, 0);
    int repeat = 3;
    for (int a = 1; a + 1 < argc; ++a)
        if (!std::strcmp(argv[a], "--repeat")) repeat = std::max(1, std::atoi(argv[a + 1]));
    std::printf("Presolve on the netlib samples (best of %d): removed rows / columns and seconds\n", repeat);
    std::printf("%-12s %6s %6s | %15s %10s | %14s %10s %15s | %14s %10s\n", "model", "rows", "cols",
                "no subst rm r/c", "s", "ours rm r/c", "ours s", "sing/dbl/sim/n", "Clp rm r/c", "Clp s");
    int shown = 0;
    for (const char *name : kLps) {
        const std::string path = std::string(kSampleDir) + "/" + name + ".mps";
        if (!exists(path)) continue;
        const Figures a = ours(path, repeat, VR_PRESOLVEOP_SUBSTITUTION_ALL);
        if (a.ok && (a.rows > sizes.maxRows || a.rows < sizes.minRows)) continue;
        const Figures none = ours(path, repeat, VR_PRESOLVEOP_SUBSTITUTION_NONE);
        char without[32] = "failed", withoutTime[32] = "-", counts[48] = "-";
        if (none.ok && none.rc != 0)
            std::snprintf(without, sizeof without, "infeasible %d", none.rc);
        else if (none.ok)
            std::snprintf(without, sizeof without, "%d / %d", none.removedRows, none.removedCols);
        if (none.ok) std::snprintf(withoutTime, sizeof withoutTime, "%.5f", none.seconds);
        if (a.ok && a.rc == 0)
            std::snprintf(counts, sizeof counts, "%d/%d/%d/%d", a.singleton, a.doubleton, a.simple, a.general);
        char mine[32] = "failed", mineTime[32] = "-";
        if (a.ok && a.rc != 0) {
            std::snprintf(mine, sizeof mine, "infeasible %d", a.rc);
            std::snprintf(mineTime, sizeof mineTime, "%.5f", a.seconds);
        } else if (a.ok) {
            std::snprintf(mine, sizeof mine, "%d / %d", a.removedRows, a.removedCols);
            std::snprintf(mineTime, sizeof mineTime, "%.5f", a.seconds);
        }
        char peer[32] = "no peer", peerTime[32] = "-";
#if defined(VORANO_PEER_CLP)
        const Figures b = clp(path, repeat);
        if (b.ok && b.proved) {
            std::snprintf(peer, sizeof peer, "infeasible");
            std::snprintf(peerTime, sizeof peerTime, "%.5f", b.seconds);
        } else if (b.ok) {
            std::snprintf(peer, sizeof peer, "%d / %d", b.removedRows, b.removedCols);
            std::snprintf(peerTime, sizeof peerTime, "%.5f", b.seconds);
        }
#endif
        std::printf("%-12s %6d %6d | %15s %10s | %14s %10s %15s | %14s %10s\n", name, a.rows, a.cols, without,
                    withoutTime, mine, mineTime, counts, peer, peerTime);
        ++shown;
    }
    if (shown == 0) std::printf("no samples in %s\n", kSampleDir);
    return 0;
}
