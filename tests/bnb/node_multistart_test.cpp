// The branch and bound with ms_enable yes: every node relaxation runs as a
// multistart on the threads the split gives it (the machine keeps one), so
// a non-convex relaxation whose local descent stops in the wrong valley
// still reaches the global optimum; and repeated runs at a fixed thread
// count give the same search.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "common/captured_text.h"
#include "common/instance_fixture.h"
#include "mip/support/minlp_fixtures.h"
#include "vorano.h"

namespace {

using vrtest::MinlpFixture;

struct Run {
    int rc = 0;
    double objective = NAN;
    std::vector<double> x;
    int nodes = -1;
    // The bits of every point the node callback saw, in order.
    std::vector<std::vector<uint64_t>> points;
    std::string text;
    int n = 0;

    bool sameSearch(const Run &o) const
    {
        return rc == o.rc && std::memcmp(&objective, &o.objective, sizeof objective) == 0 && x == o.x &&
               nodes == o.nodes && points == o.points;
    }
};

int record(VR_context *, const double *x, const double *, void *user)
{
    auto *r = static_cast<Run *>(user);
    std::vector<uint64_t> bits;
    for (int j = 0; x != nullptr && j < r->n; ++j) {
        uint64_t b = 0;
        std::memcpy(&b, &x[j], sizeof b);
        bits.push_back(b);
    }
    r->points.push_back(std::move(bits));
    return 0;
}

Run solve(const MinlpFixture &f, int multistart, int threads)
{
    vrtest::Captured out;
    VR_context *vc = vrtest::newCapturedInstance(&out);
    vrtest::NlpBinding b;
    Run r;
    r.n = f.p.n;
    EXPECT_EQ(vrtest::loadMinlp(vc, b, f), 0);
    EXPECT_EQ(VR_set_int_param(vc, VR_PARAM_OUTLEV, VR_OUTLEV_SUMMARY), 0);
    EXPECT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_METHOD, VR_MIP_METHOD_BB), 0);
    EXPECT_EQ(VR_set_int_param(vc, VR_PARAM_MULTISTART, multistart), 0);
    EXPECT_EQ(VR_set_int_param(vc, VR_PARAM_MS_NUMTHREADS, threads), 0);
    EXPECT_EQ(VR_set_int_param(vc, VR_PARAM_MSMAXSOLVES, 8), 0);
    EXPECT_EQ(VR_set_mip_node_callback(vc, record, &r), 0);
    r.rc = VR_solve(vc);
    r.x.assign(static_cast<size_t>(f.p.n), NAN);
    VR_get_obj_value(vc, &r.objective);
    VR_get_var_primal_values_all(vc, r.x.data());
    VR_get_mip_number_nodes(vc, &r.nodes);
    VR_free(&vc);
    r.text = out.text;
    return r;
}

bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// min x1^2 - 3.2 x1 + 4 sin x0 with x0 + x1 <= 6: at x1 = 1 the sine's
// least value -1 at x0 = 3 pi / 2 gives -2.2 - 4 = -6.2 (worked out beside
// the fixture); a descent from the start x0 = 1 runs to x0 = 0 instead.
TEST(NodeMultistart, ReachesTheGlobalOptimumOfANonConvexModel)
{
    const MinlpFixture &f = vrtest::minlpFixture("minlp_min_sine");
    ASSERT_TRUE(f.p.f);
    const Run r = solve(f, VR_MULTISTART_YES, 3);
    EXPECT_EQ(r.rc, 0) << r.text;
    EXPECT_NEAR(r.objective, -6.2, 1e-6) << r.text;
    EXPECT_NEAR(r.x[0], 3 * M_PI / 2, 1e-4);
    EXPECT_EQ(r.x[1], 1.0);
    // The machine runs on one thread, the node multistarts on three: the
    // banner names the larger.
    EXPECT_TRUE(has(r.text, "Vorano using Branch and Bound method with 3 threads.\n")) << r.text;
    const vrtest::MinlpPointCheck check = vrtest::checkMinlpPoint(f, r.x);
    EXPECT_LT(check.violation, 1e-6);
    EXPECT_LT(check.integrality, 1e-9);
}

TEST(NodeMultistart, RepeatsAtAFixedThreadCountGiveTheSameSearch)
{
    const MinlpFixture &f = vrtest::minlpFixture("minlp_min_sine");
    ASSERT_TRUE(f.p.f);
    const Run first = solve(f, VR_MULTISTART_YES, 2);
    EXPECT_EQ(first.rc, 0) << first.text;
    EXPECT_FALSE(first.points.empty());
    for (int k = 1; k < 5; ++k) {
        SCOPED_TRACE(k);
        EXPECT_TRUE(solve(f, VR_MULTISTART_YES, 2).sameSearch(first));
    }
}

}  // namespace
