// Reproducibility of the parallel branch and bound through VR_solve: at
// mip_numthreads 1, 2 and 8, repeated solves of one model give the same
// MIP node-callback trace (every point, bit for bit) and the same result;
// the OpenMP team size changes nothing; and every thread count reaches the
// model's optimum (found independently: minlp_fixtures.h).
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstring>
#include <string>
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

Result solve(const MinlpFixture &f, int threads)
{
    VR_context *vc = vrtest::newCapturedInstance(nullptr);
    vrtest::NlpBinding b;
    Result r;
    r.trace.n = f.p.n;
    EXPECT_EQ(vrtest::loadMinlp(vc, b, f), 0);
    EXPECT_EQ(VR_set_int_param(vc, VR_PARAM_OUTLEV, VR_OUTLEV_NONE), 0);
    EXPECT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_METHOD, VR_MIP_METHOD_BB), 0);
    EXPECT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_NUMTHREADS, threads), 0);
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
