// Cutting-plane rounds in whole searches of the parallel branch and bound
// (mip_method 1) through VR_solve. Optima are the fixtures' own (worked out
// by hand, confirmed by enumeration and Cbc: minlp_fixtures.h) or found
// here by enumerating every point. A reference solution (the debug options
// "SolutionPathVorano" and "SolutionPathMiplib") makes every root cut and
// every user cut answer for it: a cut that cuts it off stops the search
// with an internal error (-600) whose text is the cut.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/captured_text.h"
#include "common/instance_fixture.h"
#include "common/temp_dir.h"
#include "mip/support/enum_oracle.h"
#include "mip/support/minlp_fixtures.h"
#include "vorano.h"
#if VORANO_PEER_CBC
#include "../../bench/peer_cbc.h"
#endif

namespace {

using vrtest::MinlpFixture;
using Options = std::vector<std::pair<const char *, int>>;

struct Outcome {
    int rc = 0;
    double objective = NAN;
    int nodes = -1;
    std::vector<double> x;
    std::string text;
    std::string errors;  // standard error (the engine's internal-error report)

    // "<gen> / <add>" of the cut statistics line of `label` (outlev <= 3);
    // {-1, -1} when it is not printed.
    std::pair<long, long> cuts(const std::string &label) const
    {
        const size_t at = text.find(label + " cuts ");
        if (at == std::string::npos) return {-1, -1};
        long gen = -1, add = -1;
        std::sscanf(text.c_str() + text.find('=', at) + 1, " %ld / %ld", &gen, &add);
        return {gen, add};
    }
    long generated() const
    {
        long sum = 0;
        for (const char *l : {"Knapsack", "Clique", "Mixed-integer rounding", "Gomory", "Zero-half", "Lift-and-project",
                              "Flow-cover", "Probing", "User"})
            sum += std::max(0L, cuts(l).first);
        return sum;
    }
};

using SetupFn = std::function<void(VR_context *)>;

// One search on the problem `load` defines, one thread unless the options
// say otherwise, the summary printed; n variables are read back.
Outcome solveLoaded(const std::function<int(VR_context *)> &load, int n, const Options &options,
                    const SetupFn &setup = {})
{
    vrtest::Captured sink;
    VR_context *vc = vrtest::newCapturedInstance(&sink);
    EXPECT_EQ(load(vc), 0);
    EXPECT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_METHOD, VR_MIP_METHOD_BB), 0);
    EXPECT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_NUMTHREADS, 1), 0);
    EXPECT_EQ(VR_set_int_param(vc, VR_PARAM_OUTLEV, VR_OUTLEV_SUMMARY), 0);
    for (const auto &[name, value] : options) EXPECT_EQ(VR_set_int_param_by_name(vc, name, value), 0) << name;
    if (setup) setup(vc);
    Outcome out;
    testing::internal::CaptureStderr();
    out.rc = VR_solve(vc);
    out.errors = testing::internal::GetCapturedStderr();
    out.x.assign(static_cast<size_t>(n), NAN);
    VR_get_obj_value(vc, &out.objective);
    VR_get_var_primal_values_all(vc, out.x.data());
    VR_get_mip_number_nodes(vc, &out.nodes);
    out.text = sink.text;
    VR_free(&vc);
    return out;
}

// The fixture through its linear data when it has them, else its callbacks.
Outcome solve(const MinlpFixture &f, const Options &options, const SetupFn &setup = {})
{
    vrtest::NlpBinding b;
    return solveLoaded(
        [&](VR_context *vc) { return f.linear() ? vrtest::loadMilp(vc, f) : vrtest::loadMinlp(vc, b, f); }, f.p.n,
        options, setup);
}

double tolerance(double fStar) { return 1e-5 * std::max(1.0, std::fabs(fStar)); }

void expectOptimum(const MinlpFixture &f, const Outcome &run)
{
    if (f.integerInfeasible()) {
        EXPECT_EQ(run.rc, VR_RC_INFEASIBLE) << run.text << run.errors;
        return;
    }
    EXPECT_EQ(run.rc, 0) << run.text << run.errors;
    EXPECT_NEAR(run.objective, f.p.fStar, tolerance(f.p.fStar)) << run.text;
}

// The debug options naming a reference solution file: the plain format
// (three header words, then one value per variable in order) or MIPLIB's
// ("=obj= value", then "name value" lines).
class ReferenceFiles {
public:
    SetupFn plain(const std::vector<double> &x)
    {
        const std::string path = dir.file("ref" + std::to_string(count++) + ".txt");
        std::ofstream out(path);
        out.precision(17);
        out << "reference solution values\n";
        for (double v : x) out << v << "\n";
        return options("SolutionPathVorano", path);
    }
    SetupFn miplib(const std::vector<std::pair<std::string, double>> &values, double objective)
    {
        const std::string path = dir.file("ref" + std::to_string(count++) + ".sol");
        std::ofstream out(path);
        out.precision(17);
        out << "=obj= " << objective << "\n";
        for (const auto &[name, v] : values) out << name << " " << v << "\n";
        return options("SolutionPathMiplib", path);
    }

private:
    SetupFn options(const char *key, const std::string &path)
    {
        const std::string json = dir.file("debug" + std::to_string(count++) + ".json");
        std::ofstream(json) << "{\"MIP\": {\"" << key << "\": \"" << path << "\"}}\n";
        return
            [json](VR_context *vc) { EXPECT_EQ(VR_set_char_param_by_name(vc, "debugoptionsname", json.c_str()), 0); };
    }
    vrtest::TempDir dir;
    int count = 0;
};

// Every family at every node that allows it: the most cuts a search makes.
const Options kEveryCut = {{"mip_cut_strategy", VR_MIP_CUT_STRATEGY_TREE},
                           {"mip_gomory", VR_MIP_GOMORY_TREE},
                           {"mip_liftproject", VR_MIP_LIFTPROJECT_ROOT}};
// Cuts at the root only: cuts that hold for the whole problem.
const Options kRootCuts = {{"mip_cut_strategy", VR_MIP_CUT_STRATEGY_ROOT},
                           {"mip_gomory", VR_MIP_GOMORY_ROOT},
                           {"mip_liftproject", VR_MIP_LIFTPROJECT_ROOT}};

std::vector<const MinlpFixture *> searchFixtures()
{
    std::vector<const MinlpFixture *> out;
    for (const MinlpFixture &f : vrtest::milpFixtures()) out.push_back(&f);
    for (const char *name :
         {"milp_max_knapsack", "milp_min_facility", "miqp_min_convex", "nvs03", "ex1221", "ex1223", "synthes1"})
        out.push_back(&vrtest::minlpFixture(name));
    return out;
}

// The default cut options (the automatic strategy) and every family at
// every node keep the verified optima and codes; the rounds did run.
TEST(CutRoundsSearch, CutOptionsKeepTheVerifiedOptima)
{
    for (const Options &options : {Options{}, kEveryCut}) {
        long generated = 0;
        for (const MinlpFixture *f : searchFixtures()) {
            SCOPED_TRACE(f->p.name + (options.empty() ? " default cuts" : " every cut"));
            ASSERT_TRUE(f->p.f);
            const Outcome run = solve(*f, options);
            expectOptimum(*f, run);
            EXPECT_EQ(run.errors, "");
            generated += run.generated();
        }
        EXPECT_GT(generated, 0);
    }
}

// The optimum of every fixture whose optimum the enumeration oracle finds
// again as the reference: no cut of a search with every family cuts it off.
TEST(CutRoundsSearch, ReferenceSolutionIsNeverCutOff)
{
    if (!vrtest::oracleAvailable()) GTEST_SKIP() << "the enumeration oracle needs Ipopt";
    ReferenceFiles files;
    for (const MinlpFixture *f : searchFixtures()) {
        if (f->integerInfeasible()) continue;
        SCOPED_TRACE(f->p.name);
        const vrtest::OracleResult best = vrtest::enumerateMinlp(*f);
        ASSERT_TRUE(best.complete && best.feasible);
        ASSERT_NEAR(best.objective, f->p.fStar, tolerance(f->p.fStar));
        const Outcome run = solve(*f, kEveryCut, files.plain(best.x));
        EXPECT_NE(run.text.find("\nRead Vorano solution file...\n"), std::string::npos) << run.text;
        expectOptimum(*f, run);
        EXPECT_EQ(run.errors, "");
    }
}

// Every feasible point of small pure-integer and mixed 0-1 models, each in
// turn the reference of a search with every family at the root: no root
// cut cuts any of them off, so every root cut holds on the whole feasible
// set (for the mixed model the continuous values run over a grid that holds
// every vertex of each binary assignment's polyhedron).
TEST(CutRoundsSearch, EveryRootCutHoldsAtEveryFeasiblePoint)
{
    struct Model {
        const char *name;
        std::vector<std::vector<double>> grid;  // candidate values per variable
    };
    const std::vector<Model> models = {
        {"milp_knapsack", std::vector<std::vector<double>>(5, {0, 1})},
        {"milp_max_general", std::vector<std::vector<double>>(3, {0, 1, 2, 3})},
        {"milp_gub_choice", {{0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}},
        {"milp_min_facility", {{0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}, {0, 1}, {0, 1}}},
    };
    ReferenceFiles files;
    for (const Model &m : models) {
        const MinlpFixture &f = vrtest::minlpFixture(m.name);
        ASSERT_TRUE(f.p.f) << m.name;
        std::vector<double> x(m.grid.size());
        std::vector<double> c(static_cast<size_t>(f.p.m));
        int feasible = 0;
        std::function<void(size_t)> visit = [&](size_t j) {
            if (j < x.size()) {
                for (double v : m.grid[j]) {
                    x[j] = v;
                    visit(j + 1);
                }
                return;
            }
            f.p.c(x.data(), c.data());
            for (int i = 0; i < f.p.m; ++i)
                if (c[i] < f.p.cLo[i] - 1e-9 || c[i] > f.p.cUp[i] + 1e-9) return;
            ++feasible;
            std::ostringstream at;
            for (double v : x) at << v << " ";
            SCOPED_TRACE(std::string(m.name) + " at " + at.str());
            const Outcome run = solve(f, kRootCuts, files.plain(x));
            expectOptimum(f, run);
            EXPECT_EQ(run.errors, "");
        };
        visit(0);
        EXPECT_GT(feasible, 1) << m.name;
    }
}

// A user cut that cuts the optimum {0, 2, 3} of milp_knapsack off
// (x0 + x2 + x3 <= 2) is stopped by the reference check with its text.
int addInvalidCut(VR_context *node, const double *, const double *, void *)
{
    return vrtest::addRow(node, {0, 2, 3}, {1.0, 1.0, 1.0}, -vrtest::kNlpInf, 2.0);
}

// The cover 4 x0 + 6 x1 + 3 x2 = 13 > 11 of milp_knapsack: x0 + x1 + x2 <= 2
// holds at every feasible point; added once per call while violated.
int addCoverCut(VR_context *node, const double *x, const double *, void *user)
{
    if (x[0] + x[1] + x[2] <= 2.0 + 1e-9) return 0;
    ++*static_cast<int *>(user);
    return vrtest::addRow(node, {0, 1, 2}, {1.0, 1.0, 1.0}, -vrtest::kNlpInf, 2.0);
}

TEST(CutRoundsUserCuts, InvalidCutIsStoppedByTheReferenceCheck)
{
    const MinlpFixture &f = vrtest::minlpFixture("milp_knapsack");
    ReferenceFiles files;
    const SetupFn reference = files.plain({1, 0, 1, 1, 0});
    const Outcome run = solve(f, {}, [&](VR_context *vc) {
        reference(vc);
        ASSERT_EQ(VR_set_mip_usercuts_callback(vc, addInvalidCut, nullptr), 0);
    });
    EXPECT_EQ(run.rc, VR_RC_INTERNAL_ERROR) << run.text;
    EXPECT_NE(run.errors.find("Internal error:\n===============\nType: User\n"), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("Indices: 0 2 3\nValues: 1 1 1\nViolation: 1\n"), std::string::npos) << run.errors;
}

TEST(CutRoundsUserCuts, ValidCutsAreCountedAsUserAndKeepTheOptimum)
{
    const MinlpFixture &f = vrtest::minlpFixture("milp_knapsack");
    ReferenceFiles files;
    const SetupFn reference = files.plain({1, 0, 1, 1, 0});
    int added = 0;
    const Outcome run = solve(f, {}, [&](VR_context *vc) {
        reference(vc);
        ASSERT_EQ(VR_set_mip_usercuts_callback(vc, addCoverCut, &added), 0);
    });
    expectOptimum(f, run);
    EXPECT_GT(added, 0);
    // Each cut the routine added is generated once (the selection may
    // prefer a generator's cuts within the row's 5 terms of budget).
    const auto [gen, add] = run.cuts("User");
    EXPECT_EQ(gen, added) << run.text;
    EXPECT_GE(add, 0) << run.text;
    EXPECT_LE(add, gen) << run.text;
    // Without the routine there is no User line.
    EXPECT_EQ(solve(f, {}).cuts("User").first, -1);
}

TEST(CutRoundsUserCuts, RefusedCutEndsAsACallbackError)
{
    const MinlpFixture &f = vrtest::minlpFixture("milp_knapsack");
    const Outcome run = solve(
        f, {}, [](VR_context *vc) { ASSERT_EQ(VR_set_mip_usercuts_callback(vc, vrtest::addCrossedRow, nullptr), 0); });
    EXPECT_EQ(run.rc, VR_RC_CALLBACK_ERR) << run.text;
    EXPECT_NE(run.text.find("ERROR: A constraint added by the user-cut callback was refused:\nERROR: "),
              std::string::npos)
        << run.text;
    EXPECT_EQ(run.text.find("Internal Error"), std::string::npos) << run.text;
    EXPECT_EQ(run.errors, "");
}

// A two-row 0-1 knapsack of 15 items, max p.x with w.x <= 165 and v.x <=
// 180; its optimum by enumeration of the 2^15 subsets.
struct Knapsack {
    std::vector<double> p = {92, 57, 49, 68, 60, 43, 67, 84, 87, 72, 30, 55, 51, 70, 80};
    std::vector<double> w = {23, 31, 29, 44, 53, 38, 63, 85, 89, 82, 17, 41, 37, 59, 71};
    std::vector<double> v = {41, 28, 37, 52, 19, 61, 33, 47, 70, 29, 55, 38, 26, 64, 45};
    double wCap = 165, vCap = 180;
    int n() const { return static_cast<int>(p.size()); }

    double optimum() const
    {
        double best = 0.0;
        for (unsigned s = 0; s < (1u << n()); ++s) {
            double pw = 0, ww = 0, vv = 0;
            for (int j = 0; j < n(); ++j)
                if (s & (1u << j)) {
                    pw += p[j];
                    ww += w[j];
                    vv += v[j];
                }
            if (ww <= wCap && vv <= vCap) best = std::max(best, pw);
        }
        return best;
    }
    int load(VR_context *vc) const
    {
        std::vector<int> rows, cols;
        std::vector<double> coefs;
        for (int j = 0; j < n(); ++j) {
            rows.insert(rows.end(), {0, 1});
            cols.insert(cols.end(), {j, j});
            coefs.insert(coefs.end(), {w[j], v[j]});
        }
        const std::vector<double> lo(p.size(), 0.0), up(p.size(), 1.0), clo = {-1e30, -1e30}, cup = {wCap, vCap};
        int rc = VR_load_lp(vc, n(), p.data(), lo.data(), up.data(), 2, clo.data(), cup.data(),
                            static_cast<int64_t>(coefs.size()), rows.data(), cols.data(), coefs.data());
        if (rc == 0) rc = VR_set_obj_goal(vc, VR_OBJGOAL_MAXIMIZE);
        const std::vector<int> types(p.size(), vrtest::kBinaryVar);
        if (rc == 0) rc = VR_set_var_types_all(vc, types.data());
        return rc;
    }
};

TEST(CutRoundsSearch, CutsTakeFewerNodesOnAKnapsack)
{
    const Knapsack k;
    const double best = k.optimum();
    auto load = [&](VR_context *vc) { return k.load(vc); };
    const Outcome withCuts = solveLoaded(load, k.n(), {});
    const Outcome without = solveLoaded(load, k.n(), {{"mip_cut_strategy", VR_MIP_CUT_STRATEGY_NONE}});
    for (const Outcome *run : {&withCuts, &without}) {
        EXPECT_EQ(run->rc, 0) << run->text;
        EXPECT_NEAR(run->objective, best, 1e-6) << run->text;
    }
    EXPECT_GT(withCuts.generated(), 0) << withCuts.text;
    EXPECT_EQ(without.generated(), 0) << without.text;
    EXPECT_LT(withCuts.nodes, without.nodes) << withCuts.text << without.text;
}

// The root cutting-plane phase of the progress table and the cut
// statistics in both forms (outlev 1 and 4).
TEST(CutRoundsSearch, RootCuttingPlaneTableAndStatistics)
{
    const Knapsack k;
    auto load = [&](VR_context *vc) { return k.load(vc); };
    const Outcome summary = solveLoaded(load, k.n(), {});
    ASSERT_EQ(summary.rc, 0) << summary.text;
    // mip_outlevel 2 (the default): with the time column.
    const std::string header =
        "\nRoot node cutting planes\n------------------------\n\n"
        " Iter     Cuts      Best solution   Best bound      Gap       Time \n"
        "                        value         value                  (secs)\n"
        " ----     ----      -------------   ----------      ---      ------\n";
    const size_t at = summary.text.find(header);
    ASSERT_NE(at, std::string::npos) << summary.text;
    // The first row is round 0 with the cuts count of no round before it.
    EXPECT_EQ(summary.text.compare(at + header.size(), 14, "    0        0"), 0) << summary.text.substr(at);
    long rounds = -1;
    const size_t r = summary.text.find("# of root cutting plane rounds      =  ");
    ASSERT_NE(r, std::string::npos);
    std::sscanf(summary.text.c_str() + r + 39, "%ld", &rounds);
    EXPECT_GE(rounds, 1);
    EXPECT_NE(summary.text.find("Cuts statistics (gen / add)\n---------------------------\n"), std::string::npos);
    const auto [gen, add] = summary.cuts("Knapsack");
    EXPECT_GE(gen, add);
    EXPECT_GE(add, 0);
    EXPECT_NE(summary.text.find("Knapsack cuts                       =  " + std::to_string(gen) + " / " +
                                std::to_string(add) + "\n"),
              std::string::npos)
        << summary.text;

    const Outcome verbose = solveLoaded(load, k.n(), {{"outlev", VR_OUTLEV_ITER_VERBOSE}});
    ASSERT_EQ(verbose.rc, 0);
    EXPECT_NE(verbose.text.find("Cuts statistics   - root: gen / add / in / act / end\n"
                                "---------------   - tree: gen / add / in / act \n\n"),
              std::string::npos);
    // Root: gen / add / in / act / end; the tree's line below, 39 blanks in.
    const size_t line = verbose.text.find("Knapsack cuts                       =  ");
    ASSERT_NE(line, std::string::npos);
    long rg = 0, ra = 0, re = 0;
    double rin = 0, ract = 0;
    ASSERT_EQ(std::sscanf(verbose.text.c_str() + line + 39, "%ld / %ld / %lf / %lf / %ld", &rg, &ra, &rin, &ract, &re),
              5);
    const size_t next = verbose.text.find('\n', line) + 1;
    EXPECT_EQ(verbose.text.compare(next, 39, std::string(39, ' ')), 0);
    long tg = 0, ta = 0;
    ASSERT_EQ(std::sscanf(verbose.text.c_str() + next + 39, "%ld / %ld", &tg, &ta), 2);
    // The tree counts include the root's.
    EXPECT_GE(tg, rg);
    EXPECT_GE(ta, ra);
    EXPECT_GE(rin, ract);
}

struct Trace {
    int n = 0;
    std::vector<std::vector<double>> points;
};

int record(VR_context *, const double *x, const double *, void *user)
{
    auto *t = static_cast<Trace *>(user);
    t->points.emplace_back(x != nullptr ? std::vector<double>(x, x + t->n) : std::vector<double>{});
    return 0;
}

// With every family at every node, a search repeated at 1, 2 and 8 threads
// gives the same node-callback trace, point for point, and the same answer.
class CutRoundsRepeat : public ::testing::TestWithParam<int> {};

TEST_P(CutRoundsRepeat, SameTraceEveryTime)
{
    const Knapsack k;
    auto load = [&](VR_context *vc) { return k.load(vc); };
    Options options = kEveryCut;
    options.push_back({"mip_numthreads", GetParam()});
    auto run = [&](Trace &trace) {
        trace.n = k.n();
        return solveLoaded(load, k.n(), options,
                           [&](VR_context *vc) { ASSERT_EQ(VR_set_mip_node_callback(vc, record, &trace), 0); });
    };
    Trace first;
    const Outcome one = run(first);
    ASSERT_EQ(one.rc, 0) << one.text;
    EXPECT_NEAR(one.objective, k.optimum(), 1e-6);
    EXPECT_GT(one.generated(), 0);
    for (int repeat = 1; repeat < 20; ++repeat) {
        SCOPED_TRACE(repeat);
        Trace again;
        const Outcome other = run(again);
        EXPECT_EQ(other.rc, one.rc);
        EXPECT_EQ(other.nodes, one.nodes);
        EXPECT_EQ(other.x, one.x);
        EXPECT_TRUE(again.points == first.points);
    }
}

INSTANTIATE_TEST_SUITE_P(Threads, CutRoundsRepeat, ::testing::Values(1, 2, 8));

#if VORANO_PEER_CBC
// Debian's sample MILPs with Cbc's optimal point as a MIPLIB solution file:
// no root cut of ours cuts it off (the search stops at a node limit; the
// check needs the root only).
TEST(CutRoundsSearch, CbcOptimumOfSampleMilpsIsNeverCutOff)
{
    ReferenceFiles files;
    for (const char *name : {"p0033", "lseu"}) {
        SCOPED_TRACE(name);
        const std::string file = std::string("/usr/share/coin/Data/Sample/") + name + ".mps";
        if (!std::ifstream(file).good()) GTEST_SKIP() << file << " is missing (coinor-libcoinutils-dev)";
        peer::MilpInput in;
        in.mpsFile = file;
        const peer::MilpAnswer cbc = peer::solveCbc(in);
        ASSERT_EQ(cbc.status, peer::MilpStatus::Optimal) << cbc.error;
        CoinMpsIO mps;
        mps.messageHandler()->setLogLevel(0);
        ASSERT_EQ(mps.readMps(file.c_str(), ""), 0);
        std::vector<std::pair<std::string, double>> values;
        for (int j = 0; j < mps.getNumCols(); ++j) values.emplace_back(mps.columnName(j), cbc.x[j]);
        Options options = kEveryCut;
        options.push_back({"mip_maxnodes", 30});
        const Outcome run = solveLoaded([&](VR_context *vc) { return VR_load_mps_file(vc, file.c_str()); },
                                        mps.getNumCols(), options, files.miplib(values, cbc.objective));
        EXPECT_NE(run.text.find("\nRead MIPLIB solution file...\n"), std::string::npos) << run.text;
        EXPECT_TRUE(run.rc == 0 || run.rc == VR_RC_MIP_NODE_LIMIT_FEAS || run.rc == VR_RC_MIP_NODE_LIMIT_INFEAS)
            << run.rc << run.text;
        EXPECT_EQ(run.errors, "");
        EXPECT_GT(run.generated(), 0) << run.text;
    }
}
#endif

}  // namespace
