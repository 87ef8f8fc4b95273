// Gomory mixed-integer cuts of the barrier path: relaxations that are not
// LPs (a convex quadratic objective, a convex quadratic row) solved by the
// direct interior-point algorithm store cuts that hold at every integer
// feasible point and cut off the barrier point; the statuses where the
// derivation does not apply; the active rows of both modes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "common/instance_fixture.h"
#include "gomory_support.h"
#include "interior/barrier_work.h"
#include "interior/dense_oracle.h"
#include "interior/gmi_barrier.h"

namespace {

using namespace cutstest;

// The relaxation of p with a convex quadratic objective term w sum x_j^2
// added, for the direct interior point; optionally a convex row
// sum x_j^2 <= radius2.
VR_context *barrierInstance(const SmallMip &p, double w, double radius2 = 0.0)
{
    VR_context *vc = relaxationInstance(p, VR_ALG_BAR_DIRECT);
    const int n = p.n();
    std::vector<int> idx(n);
    std::vector<double> q(n, w), one(n, 1.0);
    for (int j = 0; j < n; ++j) idx[j] = j;
    EXPECT_EQ(VR_add_obj_quadratic_struct(vc, n, idx.data(), idx.data(), q.data()), 0);
    if (radius2 > 0.0) {
        int row = -1;
        EXPECT_EQ(VR_add_cons(vc, 1, &row), 0);
        EXPECT_EQ(VR_set_con_upbnds(vc, 1, &row, &radius2), 0);
        std::vector<int> rows(n, row);
        EXPECT_EQ(VR_add_con_quadratic_struct(vc, n, rows.data(), idx.data(), idx.data(), one.data()), 0);
    }
    return vc;
}

// One integer variable x0 in [0, 3], minimising -x0, with the given rows.
SmallMip oneInteger(std::vector<LinRow> rows)
{
    SmallMip p;
    p.lo = {0};
    p.up = {3};
    p.types = {kInt};
    p.c = {-1};
    p.rows = std::move(rows);
    return p;
}

// Random relaxations with a quadratic objective (and, every third one, a
// convex quadratic row). The derivation reads the linear rows only, so its
// cuts must hold on the linear relaxation's integer points, a superset of
// the problem's: checked there by enumeration with Clp.
TEST(GomoryBarrier, RandomRelaxationsStoreValidViolatedCuts)
{
    std::mt19937 rng(1228);
    int withCuts = 0, totalCuts = 0, solved = 0;
    for (int trial = 0; trial < 60; ++trial) {
        const SmallMip p = randomMip(rng);
        const double radius2 = trial % 3 == 2 ? 6.0 : 0.0;
        VR_context *vc = barrierInstance(p, 0.05, radius2);
        const int rc = VR_solve(vc);
        if (rc == 0) {
            ++solved;
            const std::vector<double> x = solution(vc, p.n());
            const std::vector<StoredCut> cuts = storedCuts(vc, VRN_CUTSTORE_GOMORY);
            if (vc->gmi_cuts_status == 0 || vc->gmi_cuts_status == 1 || vc->gmi_cuts_status == 2) {
                for (const StoredCut &c : cuts) {
                    EXPECT_TRUE(cutIsValid(p, c.a, c.b)) << "trial " << trial;
                    EXPECT_GT(activity(c.a, x) - c.b, 0.0) << "trial " << trial;
                }
                withCuts += cuts.empty() ? 0 : 1;
                totalCuts += static_cast<int>(cuts.size());
            }
        }
        VR_free(&vc);
    }
    std::printf("%d of %d solved relaxations stored %d cuts\n", withCuts, solved, totalCuts);
    EXPECT_GT(withCuts, 5);
}

// The three blocks of the simplex test with a small quadratic objective:
// the upper-only rows' cuts x0 <= 1 and x3 <= 2 (multiples) come out, and
// the integral bound of x2 keeps the middle block cut-free.
TEST(GomoryBarrier, UpperOnlyRowsAndFractionalBounds)
{
    SmallMip p;
    p.lo = {0, 0, 0.5, 0};
    p.up = {3, 5, 4, 4};
    p.types = {kInt, kInt, kInt, kInt};
    p.c = {-1, -1, 2, -1};
    p.rows = {row({2, 0, 0, 0}, -kNoBound, 3), row({0, 1, -1, 0}, 1, 1), row({0, 0, 0, 2}, -kNoBound, 5)};
    VR_context *vc = barrierInstance(p, 1e-3);
    ASSERT_EQ(VR_solve(vc), 0);
    const std::vector<double> x = solution(vc, p.n());
    ASSERT_NEAR(x[0], 1.5, 1e-4);
    ASSERT_NEAR(x[3], 2.5, 1e-4);
    const std::vector<StoredCut> cuts = storedCuts(vc, VRN_CUTSTORE_GOMORY);
    EXPECT_GE(cuts.size(), 1u);
    for (const StoredCut &c : cuts) {
        EXPECT_TRUE(cutIsValid(p, c.a, c.b));
        EXPECT_GT(activity(c.a, x) - c.b, 1e-3);
    }
    VR_free(&vc);
}

TEST(GomoryBarrier, StatusWhenNothingApplies)
{
    // An integral solution: no candidate (-1).
    {
        SmallMip p;
        p.lo = {0, 0};
        p.up = {3, 3};
        p.types = {kInt, kInt};
        p.c = {-4, -4};
        p.rows = {row({1, 1}, -kNoBound, 4)};
        VR_context *vc = barrierInstance(p, 1.0);
        ASSERT_EQ(VR_solve(vc), 0);
        EXPECT_EQ(vc->gmi_cuts_status, -1);
        VR_free(&vc);
    }
    // An LP goes to the simplex path: the barrier path leaves the status.
    {
        const SmallMip p = oneInteger({row({2}, -kNoBound, 3)});
        VR_context *vc = relaxationInstance(p, VR_ALG_BAR_DIRECT);
        ASSERT_EQ(VR_solve(vc), 0);
        EXPECT_EQ(vc->gmi_cuts_status, VRN_CUTSTORE_NONE_DERIVED);
        VR_free(&vc);
    }
    // No barrier solution in the instance: -2, nothing stored.
    {
        VR_context *vc = vrtest::newCapturedCoreInstance(nullptr);
        EXPECT_EQ(barrierPostprocess_GGMI(vc), -2);
        EXPECT_EQ(vc->num_gmi_cuts, 0);
        VRN_free(&vc);
    }
}

// The dependent-row walk over pivot magnitudes worked by hand (the
// magnitude is that of the inverse pivot, so a row with pivot d has 1/|d|):
// the threshold 2^-52 takes 1e20 first, then rises to 1.1/1e8 (takes 1e8),
// to 1.1/5e6 = 2.2e-7 (takes 5e6), to 1.1/10 >= 1e-6 and stops; a pivot
// magnitude of 2e6 is reached (threshold 5.5e-7 < 1e-6), one of 9e5 is not
// (1.22e-6); the largest go first when fewer are asked for.
TEST(GomoryBarrierDependentRows, PivotWalkByHand)
{
    const double inf = HUGE_VAL;
    struct Case {
        const char *name;
        std::vector<double> magnitude;
        int32_t count;
        std::vector<int32_t> chosen;
    };
    const Case cases[] = {
        {"three passes", {1e20, 1e8, 5e6, 10}, 5, {1, 1, 1, 0}},
        {"count stops the walk", {1e20, 1e8, 5e6, 10}, 2, {1, 1, 0, 0}},
        {"nothing tiny", {1e5, 3}, 2, {0, 0}},
        {"largest first", {1e19, 1e20}, 1, {0, 1}},
        {"zero pivot", {inf, 1}, 2, {1, 0}},
        {"just reached", {2e6}, 1, {1}},
        {"just missed", {9e5}, 1, {0}},
        {"none asked", {1e20}, 0, {0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t n = static_cast<int32_t>(c.magnitude.size());
        std::vector<int32_t> chosen(n, -1);
        const int32_t found = dependentRowsByPivots(c.magnitude.data(), n, chosen.data(), c.count);
        EXPECT_EQ(chosen, c.chosen);
        int32_t expected = 0;
        for (int32_t v : c.chosen) expected += v;
        EXPECT_EQ(found, expected);
    }
}

// A dense symmetric K behind the unit-solve interface, each solve an LU
// solve of LAPACK (independent of the derivation), counted.
struct DenseUnitSolve {
    augtest::Dense K;
    int solves = 0;
    static int solve(void *data, double *r)
    {
        auto *d = static_cast<DenseUnitSolve *>(data);
        ++d->solves;
        std::vector<double> b(r, r + d->K.n);
        if (!augtest::denseSolve(d->K, b)) return 1;
        std::copy(b.begin(), b.end(), r);
        return 0;
    }
    GmiUnitSolve view() { return GmiUnitSolve{&DenseUnitSolve::solve, this, K.n}; }
};

augtest::Dense denseOf(const std::vector<std::vector<double>> &a)
{
    augtest::Dense d(static_cast<int>(a.size()));
    for (int i = 0; i < d.n; ++i)
        for (int j = 0; j < d.n; ++j) d.at(i, j) = a[i][j];
    return d;
}

// The corrected inverse-basis row is the solution of the bordered system
// [K E; E^T 0] [r; mu] = [e_k; 0] (E the unit columns of the corrected
// positions), solved here whole by LAPACK; the correction is made and
// factored once (one unit solve per position, then one per candidate), and
// a correction whose matrix is singular fails every candidate with -2.
TEST(GomoryBarrierInverseRows, CorrectionsMatchTheBorderedSystem)
{
    VR_context *vc = vrtest::newCapturedCoreInstance(nullptr);
    const std::vector<std::vector<double>> K = {{4, 1, 0, 2}, {1, -3, 1, 0}, {0, 1, 5, 1}, {2, 0, 1, -2}};
    const std::vector<std::vector<int32_t>> positionSets = {{}, {1}, {1, 3}, {0, 2, 3}};
    for (const std::vector<int32_t> &P : positionSets) {
        SCOPED_TRACE(P.size());
        DenseUnitSolve ds{denseOf(K)};
        BasisBalance bal;
        for (int32_t p : P) basisBalanceAdd(vc, &bal, p);
        if (!P.empty()) basisBalanceAdd(vc, &bal, P[0]);  // a repeat is not added twice
        EXPECT_EQ(bal.numCorrect, static_cast<int32_t>(P.size()));
        const int n = 4, c = static_cast<int>(P.size());
        int candidates = 0;
        for (int32_t k = 0; k < n; ++k) {
            if (std::find(P.begin(), P.end(), k) != P.end()) continue;
            ++candidates;
            std::vector<double> r(n);
            ASSERT_EQ(gmiInverseBasisRow(vc, ds.view(), k, &bal, r.data()), GMI_ROW_OK);
            augtest::Dense big(n + c);
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j) big.at(i, j) = K[i][j];
            for (int q = 0; q < c; ++q) big.at(P[q], n + q) = big.at(n + q, P[q]) = 1.0;
            std::vector<double> truth(n + c, 0.0);
            truth[k] = 1.0;
            ASSERT_TRUE(augtest::denseSolve(big, truth));
            for (int i = 0; i < n; ++i) EXPECT_NEAR(r[i], truth[i], 1e-12) << "k " << k << " i " << i;
            for (int32_t p : P) EXPECT_NEAR(r[p], 0.0, 1e-12);
        }
        EXPECT_EQ(ds.solves, candidates + c);
        basisBalanceRelease(&bal);
        EXPECT_EQ(bal.positions, nullptr);
    }
    // K^-1 = K here, and its entry (0, 0) is 0: taking position 0 out is
    // singular, for the first candidate and every later one.
    DenseUnitSolve ds{denseOf({{0, 0, 1}, {0, 1, 0}, {1, 0, 0}})};
    BasisBalance bal;
    basisBalanceAdd(vc, &bal, 0);
    std::vector<double> r(3);
    EXPECT_EQ(gmiInverseBasisRow(vc, ds.view(), 1, &bal, r.data()), GMI_ROW_SINGULAR);
    EXPECT_EQ(gmiInverseBasisRow(vc, ds.view(), 2, &bal, r.data()), GMI_ROW_SINGULAR);
    EXPECT_EQ(ds.solves, 3);  // the correction's solve once, one per candidate
    basisBalanceRelease(&bal);
    // A refused solve says so.
    DenseUnitSolve none{denseOf({{0, 0}, {0, 0}})};
    EXPECT_EQ(gmiInverseBasisRow(vc, none.view(), 0, &bal, r.data()), GMI_ROW_NO_FACTOR);
    VRN_free(&vc);
}

// Each balance kind reached by a small relaxation solved by the direct
// interior point, its kind, the corrections it chose, and the cuts the
// derivation stored from the last KKT factor (valid by enumeration, cutting
// off the barrier point):
//   balanced: one active row 2 x0 <= 3 on one basic variable;
//   more basic: x0 + x1 + x2 <= 3.5 with x2 continuous: three basic, one
//     row; the non-candidate x2 is made non-basic first, and no variable is
//     within 0.1 of a bound;
//   fewer basic: 2 x0 <= 3 twice over (4 x0 <= 6): two active rows on one
//     basic variable.
TEST(GomoryBarrierInverseRows, BalanceKindsOnHandBuiltRelaxations)
{
    struct Case {
        const char *name;
        SmallMip p;
        int32_t kind, missing;
        std::vector<int32_t> positions;  // -1: not checked (the factor decides)
    };
    std::vector<Case> cases;
    cases.push_back({"balanced", oneInteger({row({2}, -kNoBound, 3)}), GMI_BASIS_BALANCED, 0, {}});
    {
        SmallMip p;
        p.lo = {0, 0, 0};
        p.up = {3, 3, 3};
        p.types = {kInt, kInt, kCont};
        p.c = {-1, -1, -1};
        p.rows = {row({1, 1, 1}, -kNoBound, 3.5)};
        cases.push_back({"more basic", p, GMI_BASIS_MORE_BASIC, 2, {2}});
    }
    cases.push_back(
        {"fewer basic", oneInteger({row({2}, -kNoBound, 3), row({4}, -kNoBound, 6)}), GMI_BASIS_FEWER_BASIC, 1, {-1}});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VR_context *vc = barrierInstance(c.p, 1e-3);
        ASSERT_EQ(VR_solve(vc), 0);
        EXPECT_TRUE(barrierInverseRowsReady(vc));
        const std::vector<double> x = solution(vc, c.p.n());
        const std::vector<StoredCut> cuts = storedCuts(vc, VRN_CUTSTORE_GOMORY);
        EXPECT_EQ(vc->gmi_cuts_status, cuts.empty() ? 1 : 0);
        // x0 + s/2 = 1.5 over the row's slack gives x0 <= 1.
        if (c.kind == GMI_BASIS_BALANCED) {
            EXPECT_EQ(cuts.size(), 1u);
            // The basis is [2]: the unit solve's row part is its inverse,
            // +-1/2, up to the barrier weights.
            const BarrierWork *w = barrierSolvedWork(vc);
            BasisBalance none;
            std::vector<double> r(static_cast<size_t>(w->dim + w->numConsTotal));
            ASSERT_EQ(barrierComputeInverseBasisRow(vc, 0, &none, r.data(), nullptr), GMI_ROW_OK);
            EXPECT_NEAR(std::fabs(r[w->dim + w->colMap[0]]), 0.5, 1e-3);
        }
        for (const StoredCut &cut : cuts) {
            EXPECT_TRUE(cutIsValid(c.p, cut.a, cut.b));
            EXPECT_GT(activity(cut.a, x) - cut.b, 1e-6);
        }
        const int32_t n = c.p.n(), m = static_cast<int32_t>(c.p.rows.size());
        std::vector<int32_t> active(m), candidate(n, 1), basic(n);
        for (int32_t j = 0; j < n; ++j) candidate[j] = c.p.types[j] != kCont;
        barrierActivities(vc, active.data(), nullptr, VRN_ACTIVITY_GOMORY);
        for (int32_t i = 0; i < m; ++i) EXPECT_NE(active[i], 0) << i;
        BasisBalance bal;
        ASSERT_EQ(barrierBasisBalance(vc, active.data(), candidate.data(), basic.data(), &bal), 0);
        EXPECT_EQ(bal.kind, c.kind);
        EXPECT_EQ(bal.missing, c.missing);
        if (c.positions.size() == 1 && c.positions[0] < 0) {
            EXPECT_LE(bal.numCorrect, c.missing);
            std::printf("%s: %d of %d rows taken out (KKT back end %d, form %d)\n", c.name, bal.numCorrect, c.missing,
                        barrierSolvedWork(vc)->kkt.linsolver, barrierSolvedWork(vc)->kkt.form);
        } else {
            EXPECT_EQ(std::vector<int32_t>(bal.positions, bal.positions + bal.numCorrect), c.positions);
        }
        for (int32_t j = 0; j < n; ++j) EXPECT_EQ(candidate[j], c.p.types[j] != kCont ? 1 : 0) << j;
        basisBalanceRelease(&bal);
        VR_free(&vc);
    }
}

// Cone rows and added barrier rows (a fixed variable's row) leave the
// method out: -2 and nothing stored.
TEST(GomoryBarrierInverseRows, ConeAndAddedRowsDoNotApply)
{
    // x0 integer, x1 and t continuous; 2 x0 <= 3 and |(x0, x1)| <= t, with
    // the objective -x0 + 0.1 t: x0 = 1.5 at the solution.
    {
        SmallMip p;
        p.lo = {0, 0, 0};
        p.up = {3, 3, 5};
        p.types = {kInt, kCont, kCont};
        p.c = {-1, 0, 0.1};
        p.rows = {row({2, 0, 0}, -kNoBound, 3)};
        VR_context *vc = relaxationInstance(p, VR_ALG_BAR_DIRECT);
        ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_BAR_CONIC_ENABLE, VR_BAR_CONIC_ENABLE_SOC), 0);
        int cone = -1;
        ASSERT_EQ(VR_add_cons(vc, 1, &cone), 0);
        const int coords[2] = {0, 1}, vars[2] = {0, 1};
        const double coefs[2] = {1.0, 1.0}, consts[2] = {0.0, 0.0};
        ASSERT_EQ(VR_add_con_L2norm(vc, cone, 2, 2, coords, vars, coefs, consts), 0);
        ASSERT_EQ(VR_add_con_linear_term(vc, cone, 2, -1.0), 0);
        ASSERT_EQ(VR_set_con_upbnd(vc, cone, 0.0), 0);
        ASSERT_EQ(VR_solve(vc), 0);
        EXPECT_NEAR(solution(vc, 3)[0], 1.5, 1e-4);
        const BarrierWork *w = barrierSolvedWork(vc);
        ASSERT_NE(w, nullptr);
        EXPECT_GT(w->numCones + w->numConicQuad, 0);
        EXPECT_EQ(vc->gmi_cuts_status, -2);
        EXPECT_EQ(vc->num_gmi_cuts, 0);
        VR_free(&vc);
    }
    // x1 fixed at 1 without the presolve: a fixed-variable row.
    {
        SmallMip p;
        p.lo = {0, 1};
        p.up = {3, 1};
        p.types = {kInt, kCont};
        p.c = {-1, 1};
        p.rows = {row({2, 1}, -kNoBound, 4)};
        VR_context *vc = barrierInstance(p, 1e-3);
        ASSERT_EQ(VR_solve(vc), 0);
        EXPECT_NEAR(solution(vc, 2)[0], 1.5, 1e-4);
        const BarrierWork *w = barrierSolvedWork(vc);
        ASSERT_NE(w, nullptr);
        EXPECT_GT(w->numExtraRows, 0);
        EXPECT_EQ(vc->gmi_cuts_status, -2);
        EXPECT_EQ(vc->num_gmi_cuts, 0);
        VR_free(&vc);
    }
}

}  // namespace
