// Reproducibility of the parallel branch and bound through VR_solve: at
// mip_numthreads 1, 2 and 8, repeated solves of one model give the same
// MIP node-callback trace (every point, bit for bit) and the same result,
// also with the default heuristics over a model of every kind;
// the OpenMP team size changes nothing; and every thread count reaches the
// model's optimum (found independently: minlp_fixtures.h).
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "common/captured_text.h"
#include "common/instance_fixture.h"
#include "core/alloc.h"
#include "mip/support/minlp_fixtures.h"
#include "vorano.h"

namespace {

using vrtest::MinlpFixture;

struct Trace {
    int n = 0;
    // One entry per callback call: the point's bits (empty without one).
    std::vector<std::vector<uint64_t>> points;
};

int record(VR_context *, const double *x, const double *, void *user)
{
    auto *t = static_cast<Trace *>(user);
    std::vector<uint64_t> bits;
    for (int j = 0; x != nullptr && j < t->n; ++j) {
        uint64_t b = 0;
        std::memcpy(&b, &x[j], sizeof b);
        bits.push_back(b);
    }
    t->points.push_back(std::move(bits));
    return 0;
}

struct Result {
    int rc = 0;
    double objective = NAN;
    std::vector<double> x;
    int nodes = -1;
    Trace trace;

    bool operator==(const Result &o) const
    {
        return rc == o.rc && std::memcmp(&objective, &o.objective, sizeof objective) == 0 && x == o.x &&
               nodes == o.nodes && trace.points == o.trace.points;
    }
};

// rule: a mip_branchrule value used from the root (mip_restart 0); 0
// leaves both options alone. With a sink the solve prints at the default
// level into it.
Result solve(const MinlpFixture &f, int threads, int rule = 0, vrtest::Captured *sink = nullptr)
{
    VR_context *vc = vrtest::newCapturedInstance(sink);
    vrtest::NlpBinding b;
    Result r;
    r.trace.n = f.p.n;
    EXPECT_EQ(f.linear() ? vrtest::loadMilp(vc, f) : vrtest::loadMinlp(vc, b, f), 0);
    if (sink == nullptr) {
        EXPECT_EQ(VR_set_int_param(vc, VR_PARAM_OUTLEV, VR_OUTLEV_NONE), 0);
    }
    EXPECT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_METHOD, VR_MIP_METHOD_BB), 0);
    EXPECT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_NUMTHREADS, threads), 0);
    if (rule != 0) {
        EXPECT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_BRANCHRULE, rule), 0);
        EXPECT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_RESTART, VR_MIP_RESTART_OFF), 0);
    }
    EXPECT_EQ(VR_set_mip_node_callback(vc, record, &r.trace), 0);
    r.rc = VR_solve(vc);
    r.x.assign(static_cast<size_t>(f.p.n), NAN);
    VR_get_obj_value(vc, &r.objective);
    VR_get_var_primal_values_all(vc, r.x.data());
    VR_get_mip_number_nodes(vc, &r.nodes);
    VR_free(&vc);
    return r;
}

class Reproducible : public ::testing::TestWithParam<int> {};

TEST_P(Reproducible, RepeatsGiveTheSameTraceAndResult)
{
    const int threads = GetParam();
    constexpr int kRepeats = 20;
    for (const char *name : {"nvs03", "ex1223"}) {
        SCOPED_TRACE(name);
        const MinlpFixture &f = vrtest::minlpFixture(name);
        ASSERT_TRUE(f.p.f);
        const Result first = solve(f, threads);
        EXPECT_EQ(first.rc, 0);
        EXPECT_NEAR(first.objective, f.p.fStar, 1e-5 * std::max(1.0, std::fabs(f.p.fStar)));
        EXPECT_GT(first.trace.points.size(), 1u);
        for (int k = 1; k < kRepeats; ++k) {
            SCOPED_TRACE(k);
            EXPECT_TRUE(solve(f, threads) == first);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Threads, Reproducible, ::testing::Values(1, 2, 8));

// The heuristics at their default values (the rounding step, the pump,
// MPEC and the local search where the model calls for them) over a model
// of each kind the node processing meets. The machine's per-stamp task
// count follows the thread count, so across counts only what the model
// fixes is compared: the convex and linear optima (found independently:
// minlp_fixtures.h) and an integer-infeasible model's code. Every solve
// prints the heuristics' statistics block.
constexpr const char *kEveryKind[] = {
    "st_miqp1",                   // convex MIQP
    "synthes1",                   // convex MINLP on binaries: MPEC runs
    "ex1222",                     // nonconvex MINLP
    "miqp_max_bilinear",          // nonconvex, maximising
    "integer_infeasible_parity",  // relaxation feasible, no integer point
    "milp_set_cover",             // MILP on binaries
    "milp_max_general",           // MILP on general integers, maximising
};

class ReproducibleHeuristics : public ::testing::TestWithParam<int> {};

TEST_P(ReproducibleHeuristics, RepeatsGiveTheSameTraceAndResult)
{
    const int threads = GetParam();
    constexpr int kRepeats = 20;
    for (const char *name : kEveryKind) {
        SCOPED_TRACE(name);
        const MinlpFixture &f = vrtest::minlpFixture(name);
        ASSERT_TRUE(f.p.f);
        vrtest::Captured sink;
        const Result first = solve(f, threads, 0, &sink);
        EXPECT_NE(sink.text.find("Heuristics statistics (calls / successes / time)\n"), std::string::npos) << sink.text;
        EXPECT_EQ(sink.text.find("Internal error"), std::string::npos) << sink.text;
        if (f.integerInfeasible()) {
            EXPECT_EQ(first.rc, VR_RC_INFEASIBLE) << sink.text;
        } else {
            const vrtest::MinlpPointCheck check = vrtest::checkMinlpPoint(f, first.x);
            EXPECT_LE(check.violation, 1e-6);
            EXPECT_LE(check.integrality, 1e-6);
            if (f.convex) {
                EXPECT_EQ(first.rc, 0) << sink.text;
                EXPECT_NEAR(first.objective, f.p.fStar, 1e-5 * std::max(1.0, std::fabs(f.p.fStar)));
            }
        }
        EXPECT_GT(first.trace.points.size(), 1u);
        for (int k = 1; k < kRepeats; ++k) {
            SCOPED_TRACE(k);
            vrtest::Captured again;
            EXPECT_TRUE(solve(f, threads, 0, &again) == first);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Threads, ReproducibleHeuristics, ::testing::Values(1, 2, 8));

// Strong-branching evaluations run in parallel and publish in any order;
// the decisions, and so the trace, must not depend on it.
class ReproducibleMeasured : public ::testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(ReproducibleMeasured, RepeatsGiveTheSameTraceAndResult)
{
    const auto [threads, rule] = GetParam();
    constexpr int kRepeats = 20;
    for (const char *name : {"nvs03", "ex1223"}) {
        SCOPED_TRACE(name);
        const MinlpFixture &f = vrtest::minlpFixture(name);
        ASSERT_TRUE(f.p.f);
        const Result first = solve(f, threads, rule);
        EXPECT_EQ(first.rc, 0);
        EXPECT_NEAR(first.objective, f.p.fStar, 1e-5 * std::max(1.0, std::fabs(f.p.fStar)));
        for (int k = 1; k < kRepeats; ++k) {
            SCOPED_TRACE(k);
            EXPECT_TRUE(solve(f, threads, rule) == first);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(ThreadsAndRules, ReproducibleMeasured,
                         ::testing::Combine(::testing::Values(1, 2, 8),
                                            ::testing::Values(VR_MIP_BRANCH_PSEUDOCOST, VR_MIP_BRANCH_STRONG)));

// The machine's workers are OpenMP threads; the size of the team the
// caller leaves for them must not change the search.
TEST(ReproducibleTeam, TeamSizeChangesNothing)
{
    const MinlpFixture &f = vrtest::minlpFixture("nvs03");
    ASSERT_TRUE(f.p.f);
    const int before = omp_get_max_threads();
    omp_set_num_threads(1);
    const Result small = solve(f, 2);
    omp_set_num_threads(6);
    const Result large = solve(f, 2);
    omp_set_num_threads(before);
    EXPECT_EQ(small.rc, 0);
    EXPECT_TRUE(small == large);
}

}  // namespace

namespace {

// An allocation that fails anywhere in the search (a node's copy of the
// problem, its solve, a getter) ends the solve out of memory, never with an
// internal error. One thread, so that the k-th allocation is the same one
// in every run; a spread of k over the allocations of an undisturbed solve.
TEST(SearchOutOfMemory, EndsWithOutOfMemory)
{
    const MinlpFixture &f = vrtest::minlpFixture("nvs03");
    ASSERT_TRUE(f.p.f);
    const int64_t before = vrnTestAllocCount();
    const Result undisturbed = solve(f, 1);
    const int64_t allocations = vrnTestAllocCount() - before;
    ASSERT_EQ(undisturbed.rc, 0);
    ASSERT_GT(allocations, 100);
    int hits = 0;
    constexpr int64_t kSamples = 60;
    for (int64_t s = 1; s <= kSamples; ++s) {
        const int64_t k = s * allocations / (kSamples + 1);
        SCOPED_TRACE("allocation " + std::to_string(k));
        VR_context *vc = vrtest::newCapturedInstance(nullptr);
        vrtest::NlpBinding b;
        ASSERT_EQ(vrtest::loadMinlp(vc, b, f), 0);
        ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_OUTLEV, VR_OUTLEV_NONE), 0);
        ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_METHOD, VR_MIP_METHOD_BB), 0);
        ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_NUMTHREADS, 1), 0);
        vrnTestFailAllocAfter(k);
        const int rc = VR_solve(vc);
        vrnTestFailAllocAfter(0);
        VR_free(&vc);
        if (rc == undisturbed.rc) continue;
        ++hits;
        EXPECT_EQ(rc, VR_RC_OUT_OF_MEMORY);
    }
    EXPECT_GT(hits, kSamples / 2);
}

}  // namespace
