// Model building and MPS files at scale, against the LP library's own reader,
// writer and builders, in the same run.
//
// The problem at size n: n variables in [0, 10] with linear objective
// coefficients and a diagonal quadratic objective, n rows with 5 nonzeros
// each (row i touches variables i .. i+4 modulo n), 1 <= row <= 10 + (i mod 7).
//
// Every measurement runs in a child process of its own: the child prepares
// its input (arrays or a file), resets its peak resident size, runs the
// phase, and reports the time and the rise of its peak resident size over
// what it held before the phase. Phases therefore never mask each other.
//
//   bench_model_build [--max-rows N] [--min-rows N] [--rows N] [--dir PATH]
//                     [--only LIST] [--repeat N]
// runs n = 1e4, 1e5, 1e6 up to --max-rows (or VORANO_BENCH_MAX_ROWS;
// default 1e6, whose runs need about 1 GiB and several seconds each), or
// n = N alone with --rows N;
// --only takes a comma-separated list of the groups read, write, rows,
// columns, bulk, samples (default all); --repeat the runs per measurement, of which
// the best time and the least memory are reported (default 3).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench_args.h"
#include "child_measure.h"
#include "vorano.h"

#if defined(VORANO_PEER_CLP)
#include <ClpSimplex.hpp>
#include <CoinModel.hpp>
#include <CoinMpsIO.hpp>
#endif

namespace {

constexpr int kPerRow = 5;

struct Problem {
    int n = 0;
    std::vector<double> obj, xlo, xup, clo, cup, quad;
    std::vector<int> rowIdx, colIdx;  // row-ordered triples
    std::vector<double> coef;
};

double coefOf(int i, int k) { return 1.0 + static_cast<double>((i * 7 + k * 3) % 11) / 4.0; }

Problem makeProblem(int n)
{
    Problem p;
    p.n = n;
    p.obj.resize(n);
    p.xlo.assign(n, 0.0);
    p.xup.assign(n, 10.0);
    p.clo.assign(n, 1.0);
    p.cup.resize(n);
    p.quad.assign(n, 1.0);
    for (int j = 0; j < n; ++j) p.obj[j] = static_cast<double>(j % 13) - 6.0;
    for (int i = 0; i < n; ++i) p.cup[i] = 10.0 + i % 7;
    const size_t nnz = static_cast<size_t>(n) * kPerRow;
    p.rowIdx.resize(nnz);
    p.colIdx.resize(nnz);
    p.coef.resize(nnz);
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < kPerRow; ++k) {
            const size_t e = static_cast<size_t>(i) * kPerRow + k;
            p.rowIdx[e] = i;
            p.colIdx[e] = (i + k) % n;
            p.coef[e] = coefOf(i, k);
        }
    return p;
}

// Column-ordered copy: start[n+1], rows and values.
struct Columns {
    std::vector<int64_t> start;
    std::vector<int> rows;
    std::vector<double> vals;
};

Columns byColumns(const Problem &p)
{
    Columns c;
    const size_t nnz = p.coef.size();
    c.start.assign(static_cast<size_t>(p.n) + 1, 0);
    for (int v : p.colIdx) ++c.start[static_cast<size_t>(v) + 1];
    for (int j = 0; j < p.n; ++j) c.start[j + 1] += c.start[j];
    c.rows.resize(nnz);
    c.vals.resize(nnz);
    std::vector<int64_t> next(c.start.begin(), c.start.end() - 1);
    for (size_t e = 0; e < nnz; ++e) {
        const int64_t at = next[static_cast<size_t>(p.colIdx[e])]++;
        c.rows[at] = p.rowIdx[e];
        c.vals[at] = p.coef[e];
    }
    return c;
}

// The problem as a free-format MPS file.
void writeMpsText(const Problem &p, const std::string &path)
{
    FILE *f = std::fopen(path.c_str(), "w");
    if (f == nullptr) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
    const Columns c = byColumns(p);
    std::fprintf(f, "NAME BENCH\nROWS\n N OBJ\n");
    for (int i = 0; i < p.n; ++i) std::fprintf(f, " G R%d\n", i);
    std::fprintf(f, "COLUMNS\n");
    for (int j = 0; j < p.n; ++j) {
        if (p.obj[j] != 0.0) std::fprintf(f, " X%d OBJ %.17g\n", j, p.obj[j]);
        for (int64_t k = c.start[j]; k < c.start[j + 1]; ++k)
            std::fprintf(f, " X%d R%d %.17g\n", j, c.rows[k], c.vals[k]);
    }
    std::fprintf(f, "RHS\n");
    for (int i = 0; i < p.n; ++i) std::fprintf(f, " RHS R%d %.17g\n", i, p.clo[i]);
    std::fprintf(f, "RANGES\n");
    for (int i = 0; i < p.n; ++i) std::fprintf(f, " RNG R%d %.17g\n", i, p.cup[i] - p.clo[i]);
    std::fprintf(f, "BOUNDS\n");
    for (int j = 0; j < p.n; ++j) std::fprintf(f, " UP BND X%d %.17g\n", j, p.xup[j]);
    std::fprintf(f, "QUADOBJ\n");
    for (int j = 0; j < p.n; ++j) std::fprintf(f, " X%d X%d %.17g\n", j, j, p.quad[j]);
    std::fprintf(f, "ENDATA\n");
    std::fclose(f);
}

// ---- measurement in a child --------------------------------------------

struct Measure {
    double seconds = -1;
    double mib = -1;
    bool ok = false;
};

// prepare() builds the input and returns the phase to time; the phase
// returns false when it failed.
using Phase = std::function<bool()>;

// Runs per measurement (--repeat); the best time and the least memory of
// them are reported, so that a busy machine disturbs the figures less.
int g_repeats = 3;

Measure measureOnce(const std::function<Phase()> &prepare)
{
    const std::vector<double> in = bench::inChild(3, [&](double *out) {
        Phase phase = prepare();
        bench::resetPeak();
        const long before = bench::statusKiB("VmRSS:");
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = phase();
        const auto t1 = std::chrono::steady_clock::now();
        const long peak = bench::statusKiB("VmHWM:");
        out[0] = std::chrono::duration<double>(t1 - t0).count();
        out[1] = (peak - before) / 1024.0;
        out[2] = ok ? 1.0 : 0.0;
    });
    Measure m;
    if (in.size() == 3) {
        m.seconds = in[0];
        m.mib = in[1];
        m.ok = in[2] != 0;
    }
    return m;
}

Measure measure(const std::function<Phase()> &prepare)
{
    Measure best = measureOnce(prepare);
    for (int k = 1; k < g_repeats && best.ok; ++k) {
        const Measure m = measureOnce(prepare);
        if (!m.ok) return m;
        best.seconds = std::min(best.seconds, m.seconds);
        best.mib = std::min(best.mib, m.mib);
    }
    return best;
}

// ---- our phases -----------------------------------------------------------

VR_context *quietInstance()
{
    VR_context *vc = nullptr;
    if (VR_new(&vc) != 0) std::exit(1);
    VR_set_int_param_by_name(vc, "outlev", 0);
    return vc;
}

bool buildBulk(VR_context *vc, const Problem &p)
{
    const int n = p.n;
    std::vector<int> idx(n);
    for (int j = 0; j < n; ++j) idx[j] = j;
    bool ok = VR_add_vars(vc, n, nullptr) == 0 && VR_add_cons(vc, n, nullptr) == 0;
    ok = ok && VR_set_var_lobnds_all(vc, p.xlo.data()) == 0 && VR_set_var_upbnds_all(vc, p.xup.data()) == 0;
    ok = ok && VR_set_con_lobnds_all(vc, p.clo.data()) == 0 && VR_set_con_upbnds_all(vc, p.cup.data()) == 0;
    ok = ok && VR_add_obj_linear_struct(vc, n, idx.data(), p.obj.data()) == 0;
    ok = ok && VR_add_con_linear_struct(vc, static_cast<int64_t>(p.coef.size()), p.rowIdx.data(), p.colIdx.data(),
                                        p.coef.data()) == 0;
    std::vector<double> half(p.quad.size());
    for (size_t j = 0; j < half.size(); ++j) half[j] = 0.5 * p.quad[j];
    ok = ok && VR_add_obj_quadratic_struct(vc, n, idx.data(), idx.data(), half.data()) == 0;
    return ok;
}

// CoinModel keeps no quadratic objective of its own (its quadratic element
// setter is not available), so its builds carry the linear part only; ours
// add the n diagonal terms too.

// One call per item: the variables (with bounds, objective terms) first,
// then each row with its bounds and its terms.
bool buildRowsAfterVariables(VR_context *vc, const Problem &p)
{
    for (int j = 0; j < p.n; ++j) {
        int v = 0;
        if (VR_add_var(vc, &v) || VR_set_var_lobnd(vc, v, p.xlo[j]) || VR_set_var_upbnd(vc, v, p.xup[j]) ||
            VR_add_obj_linear_term(vc, v, p.obj[j]) || VR_add_obj_quadratic_term(vc, v, v, 0.5 * p.quad[j]))
            return false;
    }
    for (int i = 0; i < p.n; ++i) {
        int c = 0;
        const size_t e = static_cast<size_t>(i) * kPerRow;
        if (VR_add_con(vc, &c) || VR_set_con_lobnd(vc, c, p.clo[i]) || VR_set_con_upbnd(vc, c, p.cup[i]) ||
            VR_add_con_linear_struct_one(vc, kPerRow, c, &p.colIdx[e], &p.coef[e]))
            return false;
    }
    return true;
}

// One call per item the other way round: the rows (with bounds) first,
// then each column with its objective terms and its column of the matrix.
bool buildColumnsAfterRows(VR_context *vc, const Problem &p, const Columns &c)
{
    for (int i = 0; i < p.n; ++i) {
        int r = 0;
        if (VR_add_con(vc, &r) || VR_set_con_lobnd(vc, r, p.clo[i]) || VR_set_con_upbnd(vc, r, p.cup[i])) return false;
    }
    std::vector<int> same;
    for (int j = 0; j < p.n; ++j) {
        int v = 0;
        if (VR_add_var(vc, &v) || VR_set_var_lobnd(vc, v, p.xlo[j]) || VR_set_var_upbnd(vc, v, p.xup[j]) ||
            VR_add_obj_linear_term(vc, v, p.obj[j]) || VR_add_obj_quadratic_term(vc, v, v, 0.5 * p.quad[j]))
            return false;
        const int64_t s = c.start[j], cnt = c.start[j + 1] - s;
        same.assign(static_cast<size_t>(cnt), v);
        if (VR_add_con_linear_struct(vc, cnt, &c.rows[s], same.data(), &c.vals[s])) return false;
    }
    return true;
}

// ---- peer phases ------------------------------------------------------------

#if defined(VORANO_PEER_CLP)
void loadPeer(ClpSimplex &s, const Problem &p, const Columns &c)
{
    std::vector<CoinBigIndex> start(c.start.begin(), c.start.end());
    s.loadProblem(p.n, p.n, start.data(), c.rows.data(), c.vals.data(), p.xlo.data(), p.xup.data(), p.obj.data(),
                  p.clo.data(), p.cup.data());
    std::vector<CoinBigIndex> qs(static_cast<size_t>(p.n) + 1);
    std::vector<int> qc(p.n);
    for (int j = 0; j <= p.n; ++j) qs[j] = j;
    for (int j = 0; j < p.n; ++j) qc[j] = j;
    s.loadQuadraticObjective(p.n, qs.data(), qc.data(), p.quad.data());
}
#endif

struct Row {
    const char *phase;
    Measure ours;
    const char *peer;
    Measure theirs;
};

// Size of a written file (0 when it is missing).
double fileMiB(const std::string &path)
{
    std::error_code ec;
    const auto bytes = std::filesystem::file_size(path, ec);
    return ec ? 0.0 : static_cast<double>(bytes) / (1024.0 * 1024.0);
}

void printRow(int n, const Row &r)
{
    auto cell = [](const Measure &m, char *buf, size_t len) {
        if (!m.ok)
            std::snprintf(buf, len, "%9s %9s", "failed", "");
        else
            std::snprintf(buf, len, "%9.3f %9.1f", m.seconds, m.mib);
    };
    char a[64], b[64] = "";
    cell(r.ours, a, sizeof a);
    // A phase without a peer has nothing on the right.
    if (r.peer[0] != '\0') cell(r.theirs, b, sizeof b);
    char ratio[64] = "";
    if (r.ours.ok && r.theirs.ok && r.theirs.seconds > 0)
        std::snprintf(ratio, sizeof ratio, "%6.2f %6.2f", r.ours.seconds / r.theirs.seconds,
                      r.theirs.mib > 0.05 ? r.ours.mib / r.theirs.mib : 0.0);
    std::printf("%8d  %-22s %s   %-20s %s   %s\n", n, r.phase, a, r.peer, b, ratio);
}

// Reads of the small sample files that come with CoinUtils: a fixed cost
// per file shows here, not in the large generated files. Each file is read
// enough times in one phase for a measurable time; the time per read is
// reported, and the median of the ratios over the files.
void readSamples()
{
    const std::filesystem::path dir = "/usr/share/coin/Data/Sample";
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    for (const auto &e : std::filesystem::directory_iterator(dir, ec))
        if (e.path().extension() == ".mps") files.push_back(e.path());
    if (files.empty()) {
        std::printf("no MPS samples in %s\n", dir.c_str());
        return;
    }
    std::sort(files.begin(), files.end());
    std::printf("\nSample files: time per read in milliseconds.\n%-12s %9s %9s %9s %7s\n", "file", "KiB", "ours ms",
                "peer ms", "ratio");
    std::vector<double> ratios;
    for (const auto &path : files) {
        const std::string name = path.string();
        const auto bytes = std::filesystem::file_size(path, ec);
        if (ec) continue;
        const int reads =
            static_cast<int>(std::max<uintmax_t>(1, (uintmax_t{4} << 20) / std::max<uintmax_t>(bytes, 1)));
        const Measure ours = measure([&] {
            return Phase([&] {
                bool ok = true;
                for (int k = 0; k < reads && ok; ++k) {
                    VR_context *vc = quietInstance();
                    ok = VR_load_mps_file(vc, name.c_str()) == 0;
                    VR_free(&vc);
                }
                return ok;
            });
        });
        Measure theirs;
#if defined(VORANO_PEER_CLP)
        theirs = measure([&] {
            return Phase([&] {
                bool ok = true;
                for (int k = 0; k < reads && ok; ++k) {
                    CoinMpsIO io;
                    io.messageHandler()->setLogLevel(0);
                    ok = io.readMps(name.c_str(), "") >= 0;
                }
                return ok;
            });
        });
#endif
        const double a = ours.ok ? 1e3 * ours.seconds / reads : -1, b = theirs.ok ? 1e3 * theirs.seconds / reads : -1;
        char ratio[32] = "";
        if (a > 0 && b > 0) {
            ratios.push_back(a / b);
            std::snprintf(ratio, sizeof ratio, "%7.2f", a / b);
        }
        std::printf("%-12s %9.1f %9.3f %9.3f %s\n", path.stem().c_str(), static_cast<double>(bytes) / 1024.0, a, b,
                    ratio);
    }
    if (!ratios.empty()) {
        std::sort(ratios.begin(), ratios.end());
        std::printf("median ratio over %zu files: %.2f (largest %.2f)\n", ratios.size(), ratios[ratios.size() / 2],
                    ratios.back());
    }
}

}  // namespace

int main(int argc, char **argv)
{
    const BenchSizes limits = benchSizes(argc, argv, 1000000, 10000);
    const long maxRows = static_cast<long>(limits.maxRows), minRows = static_cast<long>(limits.minRows);
    std::string dir = "/tmp";
    std::string only;
    long oneSize = 0;  // --rows N: that size alone
    for (int a = 1; a + 1 < argc; ++a) {
        if (!std::strcmp(argv[a], "--rows"))
            oneSize = std::atol(argv[++a]);
        else if (!std::strcmp(argv[a], "--dir"))
            dir = argv[++a];
        else if (!std::strcmp(argv[a], "--only"))
            only = argv[++a];
        else if (!std::strcmp(argv[a], "--repeat"))
            g_repeats = std::max(1, std::atoi(argv[++a]));
    }
    std::printf("Model building: n variables, n rows, %d nonzeros a row, diagonal quadratic objective.\n", kPerRow);
    std::printf("Times in seconds, memory = rise of peak resident size during the phase (MiB);\n");
    std::printf("best of %d runs each.\n", g_repeats);
    std::printf("%8s  %-22s %9s %9s   %-20s %9s %9s   %6s %6s\n", "rows", "phase", "ours s", "ours MiB", "peer",
                "peer s", "peer MiB", "time", "mem");
    const auto want = [&only](const char *group) {
        if (only.empty()) return true;
        const size_t len = std::strlen(group);
        for (size_t at = 0; at <= only.size();) {
            size_t end = only.find(',', at);
            if (end == std::string::npos) end = only.size();
            if (end - at == len && only.compare(at, len, group) == 0) return true;
            at = end + 1;
        }
        return false;
    };
    std::vector<double> rowTimes[2];
    std::vector<long> sizes;
    std::vector<long> wanted;
    if (oneSize > 0)
        wanted.push_back(oneSize);
    else
        for (long n = 10000; n <= maxRows; n *= 10)
            if (n >= minRows) wanted.push_back(n);
    for (const long n : wanted) {
        sizes.push_back(n);
        const int ni = static_cast<int>(n);
        const std::string file = dir + "/vorano_bench_" + std::to_string(getpid()) + "_" + std::to_string(n) + ".mps";
        const std::string out = dir + "/vorano_bench_out_" + std::to_string(getpid()) + ".mps";
        // The file is written by a child so that the parent stays small.
        measureOnce([&] {
            writeMpsText(makeProblem(ni), file);
            return Phase([] { return true; });
        });
        std::vector<Row> rows;
        Row r{};
        if (want("read")) {
            // Reading
            r = Row{"read MPS",
                    measure([&] {
                        return Phase([&] {
                            VR_context *vc = quietInstance();
                            const bool ok = VR_load_mps_file(vc, file.c_str()) == 0;
                            VR_free(&vc);
                            return ok;
                        });
                    }),
                    "CoinMpsIO::readMps",
                    {}};
#if defined(VORANO_PEER_CLP)
            r.theirs = measure([&] {
                return Phase([&] {
                    CoinMpsIO io;
                    io.messageHandler()->setLogLevel(0);
                    bool ok = io.readMps(file.c_str(), "") >= 0;
                    CoinBigIndex *qs = nullptr;
                    int *qc = nullptr;
                    double *qe = nullptr;
                    ok = ok && io.readQuadraticMps(nullptr, qs, qc, qe, 0) == 0;
                    delete[] qs;
                    delete[] qc;
                    delete[] qe;
                    return ok;
                });
            });
#endif
            printRow(ni, r);
        }
        if (want("write")) {
            // Writing
            r = Row{"write MPS",
                    measure([&] {
                        VR_context *vc = quietInstance();
                        const Problem p = makeProblem(ni);
                        if (!buildBulk(vc, p)) std::exit(1);
                        return Phase([vc, &out]() mutable {
                            const bool ok = VR_write_mps_file(vc, out.c_str()) == 0;
                            VR_free(&vc);
                            return ok;
                        });
                    }),
                    "ClpModel::writeMps",
                    {}};
            const double oursMiB = fileMiB(out);
            double peerMiB = 0.0;
#if defined(VORANO_PEER_CLP)
            r.theirs = measure([&] {
                auto *s = new ClpSimplex;
                s->setLogLevel(0);
                const Problem p = makeProblem(ni);
                loadPeer(*s, p, byColumns(p));
                return Phase([s, &out] {
                    const bool ok = s->writeMps(out.c_str(), 1) == 0;
                    delete s;
                    return ok;
                });
            });
            peerMiB = fileMiB(out);
#endif
            printRow(ni, r);
            std::printf("%8d  file size MiB             %9.1f            %-20s  %9.1f            %7.2f\n", ni, oursMiB,
                        "", peerMiB, peerMiB > 0.0 ? oursMiB / peerMiB : 0.0);
            std::remove(out.c_str());
        }
        if (want("rows")) {
            // One call per item, rows after variables
            r = Row{"rows after variables",
                    measure([&] {
                        auto *p = new Problem(makeProblem(ni));
                        return Phase([p] {
                            VR_context *vc = quietInstance();
                            const bool ok = buildRowsAfterVariables(vc, *p);
                            VR_free(&vc);
                            return ok;
                        });
                    }),
                    "CoinModel::addRow",
                    {}};
#if defined(VORANO_PEER_CLP)
            r.theirs = measure([&] {
                auto *p = new Problem(makeProblem(ni));
                return Phase([p] {
                    CoinModel m;
                    for (int j = 0; j < p->n; ++j) {
                        m.addColumn(0, nullptr, nullptr, p->xlo[j], p->xup[j], p->obj[j]);
                    }
                    for (int i = 0; i < p->n; ++i) {
                        const size_t e = static_cast<size_t>(i) * kPerRow;
                        m.addRow(kPerRow, &p->colIdx[e], &p->coef[e], p->clo[i], p->cup[i]);
                    }
                    return m.numberRows() == p->n;
                });
            });
#endif
            printRow(ni, r);
            rowTimes[0].push_back(r.ours.seconds);
        }
        if (want("columns")) {
            // One call per item, columns after rows
            r = Row{"columns after rows",
                    measure([&] {
                        auto *p = new Problem(makeProblem(ni));
                        auto *c = new Columns(byColumns(*p));
                        return Phase([p, c] {
                            VR_context *vc = quietInstance();
                            const bool ok = buildColumnsAfterRows(vc, *p, *c);
                            VR_free(&vc);
                            return ok;
                        });
                    }),
                    "CoinModel::addColumn",
                    {}};
#if defined(VORANO_PEER_CLP)
            r.theirs = measure([&] {
                auto *p = new Problem(makeProblem(ni));
                auto *c = new Columns(byColumns(*p));
                return Phase([p, c] {
                    CoinModel m;
                    for (int i = 0; i < p->n; ++i) m.addRow(0, nullptr, nullptr, p->clo[i], p->cup[i]);
                    for (int j = 0; j < p->n; ++j) {
                        const int64_t s = c->start[j];
                        m.addColumn(static_cast<int>(c->start[j + 1] - s), &c->rows[s], &c->vals[s], p->xlo[j],
                                    p->xup[j], p->obj[j]);
                    }
                    return m.numberColumns() == p->n;
                });
            });
#endif
            printRow(ni, r);
            rowTimes[1].push_back(r.ours.seconds);
        }
        if (want("bulk")) {
            // Bulk building, first preparation, and both against loadProblem
            Row bulk{"bulk calls",
                     measure([&] {
                         auto *p = new Problem(makeProblem(ni));
                         return Phase([p] {
                             VR_context *vc = quietInstance();
                             const bool ok = buildBulk(vc, *p);
                             VR_free(&vc);
                             return ok;
                         });
                     }),
                     "",
                     {}};
            Row update{"first VR_update",
                       measure([&] {
                           VR_context *vc = quietInstance();
                           const Problem p = makeProblem(ni);
                           if (!buildBulk(vc, p)) std::exit(1);
                           return Phase([vc]() mutable {
                               const bool ok = VR_update(vc) == 0;
                               VR_free(&vc);
                               return ok;
                           });
                       }),
                       "",
                       {}};
            r = Row{"bulk + VR_update",
                    measure([&] {
                        auto *p = new Problem(makeProblem(ni));
                        return Phase([p] {
                            VR_context *vc = quietInstance();
                            const bool ok = buildBulk(vc, *p) && VR_update(vc) == 0;
                            VR_free(&vc);
                            return ok;
                        });
                    }),
                    "ClpModel::loadProblem",
                    {}};
#if defined(VORANO_PEER_CLP)
            r.theirs = measure([&] {
                auto *p = new Problem(makeProblem(ni));
                auto *c = new Columns(byColumns(*p));
                return Phase([p, c] {
                    auto *s = new ClpSimplex;
                    s->setLogLevel(0);
                    loadPeer(*s, *p, *c);
                    const bool ok = s->numberRows() == p->n;
                    delete s;
                    return ok;
                });
            });
#endif
            printRow(ni, bulk);
            printRow(ni, update);
            printRow(ni, r);
        }
        std::remove(file.c_str());
    }
    if (want("samples")) readSamples();
    // Growth of the one-call-per-item builds over the last decade measured.
    if (sizes.size() >= 2) {
        const size_t a = sizes.size() - 2, b = sizes.size() - 1;
        for (int k = 0; k < 2; ++k) {
            if (rowTimes[k].size() != sizes.size()) continue;
            const double t0 = rowTimes[k][a], t1 = rowTimes[k][b];
            if (t0 > 0 && t1 > 0)
                std::printf("growth exponent %s, %ld -> %ld rows: %.2f\n",
                            k == 0 ? "rows after variables" : "columns after rows", sizes[a], sizes[b],
                            std::log(t1 / t0) / std::log(static_cast<double>(sizes[b]) / sizes[a]));
        }
    }
    return 0;
}
