// The linear-system interface over its back ends: the choice of back end,
// refused codes, solves that never hand back non-finite entries or use a
// missing factor, and back ends that keep their state to their own system.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "common/instance_fixture.h"
#include "factor/linsys.h"
#include "factor/linsys_backend.h"
#include "factor/stored_matrix.h"
#include "ma57_test_util.h"

namespace {

class LinsysTest : public vrtest::InstanceFixture {};

TEST_F(LinsysTest, ResolvedCodes)
{
    struct Case {
        int32_t used;
        bool callback, augmented;
        int64_t size;
        int32_t expected;
    };
    const Case cases[] = {
        {VR_LINSOLVER_MA57, true, true, 10, VRN_LS_CALLBACK},
        {VR_LINSOLVER_HYBRID, false, true, 9999, VR_LINSOLVER_MA27},
        {VR_LINSOLVER_HYBRID, false, true, 10000, VR_LINSOLVER_MA57},
        {VR_LINSOLVER_HYBRID, false, false, 10, VR_LINSOLVER_MA57},
        {VR_LINSOLVER_INTERNAL, false, true, 10, VR_LINSOLVER_MA27},
        {VR_LINSOLVER_MA57, false, false, 10, VR_LINSOLVER_MA57},
    };
    for (const Case &c : cases) EXPECT_EQ(vrnLinsysResolve(c.used, c.callback, c.augmented, c.size), c.expected);
}

TEST_F(LinsysTest, CodesWithoutABackEndAreRefusedNotFatal)
{
    for (int32_t code : {3, 9}) {
        VrnLinsys *ls = reinterpret_cast<VrnLinsys *>(this);
        EXPECT_EQ(vrnLinsysConstruct(vc, code, VrnLinsysSettings{}, &ls), VR_RC_LINEAR_SOLVER_ERR);
        EXPECT_EQ(ls, nullptr);
    }
}

// The dispatcher finds a row for every served code and refuses the rest,
// the hybrid choice, the dense route and values that name nothing, with one
// message naming the code.
TEST_F(LinsysTest, TheTableServesItsCodesAndNamesEveryRefusal)
{
    struct Case {
        int32_t code;
        const char *name;  // null: refused
    };
    const Case cases[] = {
        {VRN_LS_CALLBACK, "callback"},
        {VR_LINSOLVER_INTERNAL, "ma27"},
        {VR_LINSOLVER_MA27, "ma27"},
        {VR_LINSOLVER_MA57, "ma57"},
        {VR_LINSOLVER_MKLPARDISO, "pardiso"},
        {VR_LINSOLVER_MA97, "ma97"},
        {VR_LINSOLVER_MA86, "ma86"},
        {VR_LINSOLVER_HYBRID, nullptr},
        {VR_LINSOLVER_DENSEQR, nullptr},
        {0, nullptr},
        {9, nullptr},
        {-2, nullptr},
        {1000, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        take();
        VrnLinsys *ls = nullptr;
        const int rc = vrnLinsysConstruct(vc, c.code, VrnLinsysSettings{}, &ls);
        if (c.name == nullptr) {
            EXPECT_EQ(rc, VR_RC_LINEAR_SOLVER_ERR);
            EXPECT_EQ(ls, nullptr);
            EXPECT_EQ(take(), "ERROR: Linear solver " + std::to_string(c.code) +
                                  " is not available for the barrier systems.\n");
            continue;
        }
        ASSERT_EQ(rc, 0);
        EXPECT_STREQ(vrnLinsysName(ls), c.name);
        EXPECT_EQ(vrnLinsysCode(ls), c.code == VR_LINSOLVER_INTERNAL ? int32_t(VR_LINSOLVER_MA27) : c.code);
        EXPECT_EQ(take(), "");
        vrnLinsysDestroy(vc, &ls);
    }
}

// A 2x2 system [[2, 1], [1, -3]] in the stored layout.
struct Small {
    std::vector<int64_t> rowStart = {1, 3, 4};
    std::vector<int32_t> cols = {1, 2, 2}, rows = {1, 1, 2};
    std::vector<double> values = {2.0, 1.0, -3.0};
    VrnLinsysMatrix matrix()
    {
        VrnLinsysMatrix m;
        m.n = 2;
        m.numPrimal = 1;
        m.nnz = 3;
        m.rowStart = rowStart.data();
        m.cols = cols.data();
        m.rows = rows.data();
        m.values = values.data();
        return m;
    }
};

// A user routine that factors nothing and answers NaN and infinity.
int nonFiniteBridge(VR_context *, int32_t, int32_t phase, int32_t n, int32_t, int32_t *, int64_t *, double *, double *,
                    int32_t *negeig, double *solution)
{
    if (phase == 2) *negeig = 1;
    if (phase == 3) {
        for (int i = 0; i < n; ++i)
            solution[i] = i == 0 ? std::numeric_limits<double>::quiet_NaN() : std::numeric_limits<double>::infinity();
    }
    return 0;
}

TEST_F(LinsysTest, SolvesNeedAFactorAndNeverReturnNonFiniteEntries)
{
    Small s;
    const VrnLinsysMatrix m = s.matrix();
    for (int32_t code : {int32_t(VR_LINSOLVER_MA27), int32_t(VR_LINSOLVER_MA57), int32_t(VRN_LS_CALLBACK),
                         int32_t(VR_LINSOLVER_MKLPARDISO), int32_t(VR_LINSOLVER_MA97), int32_t(VR_LINSOLVER_MA86)}) {
        SCOPED_TRACE(code);
        VrnLinsysSettings set;
        set.bridge = &nonFiniteBridge;
        VrnLinsys *ls = nullptr;
        ASSERT_EQ(vrnLinsysConstruct(vc, code, set, &ls), 0);
        ASSERT_EQ(vrnLinsysInit(vc, ls, m), 0);
        std::vector<double> rhs = {3.0, -2.0};
        EXPECT_EQ(vrnLinsysSolve(vc, ls, m, rhs.data()), VRN_LS_NO_FACTOR);
        ASSERT_EQ(vrnLinsysFactor(vc, ls, m, 3), 0);
        EXPECT_TRUE(vrnLinsysInfo(ls).valid);
        EXPECT_EQ(vrnLinsysInfo(ls).negEigs, 1);
        ASSERT_EQ(vrnLinsysSolve(vc, ls, m, rhs.data()), 0);
        if (code == VRN_LS_CALLBACK) {
            EXPECT_EQ(rhs, (std::vector<double>{0.0, 0.0}));
        } else {
            // 2a + b = 3, a - 3b = -2: a = 1, b = 1.
            EXPECT_NEAR(rhs[0], 1.0, 1e-14);
            EXPECT_NEAR(rhs[1], 1.0, 1e-14);
        }
        // New values make the factor stale.
        vrnLinsysInvalidate(ls);
        EXPECT_EQ(vrnLinsysSolve(vc, ls, m, rhs.data()), VRN_LS_NO_FACTOR);
        vrnLinsysDestroy(vc, &ls);
        EXPECT_EQ(ls, nullptr);
    }
}

// The upper triangle of a dense symmetric matrix, every entry of the
// triangle stored (zeros too, so that the pattern is the full one).
vrtest::StoredMatrix upperOf(const std::vector<std::vector<double>> &a)
{
    vrtest::StoredMatrix s;
    s.n = static_cast<int32_t>(a.size());
    s.rowStart.push_back(1);
    for (int32_t i = 0; i < s.n; ++i) {
        for (int32_t j = i; j < s.n; ++j) {
            s.cols.push_back(j + 1);
            s.rows.push_back(i + 1);
            s.values.push_back(a[i][j]);
        }
        s.rowStart.push_back(static_cast<int64_t>(s.values.size()) + 1);
    }
    return s;
}

// The pivot magnitudes of the MA57 form against matrices whose pivots are
// known by hand: a diagonal one (|1/d_i|), a 2x2 pivot [0 2; 2 0] (its
// inverse [0 1/2; 1/2 0] has eigenvalues +-1/2) beside a 1x1 pivot 4, and a
// rank-one matrix [1 1; 1 1] (one pivot 1, the other zero). Back ends that
// cannot read their pivots say so; none answers without a factor.
TEST_F(LinsysTest, PivotMagnitudesOfHandWorkedFactors)
{
    const double inf = HUGE_VAL;
    struct Case {
        const char *name;
        std::vector<std::vector<double>> a;
        std::vector<double> sorted;  // the magnitudes in increasing order
    };
    const Case cases[] = {
        {"diagonal", {{2, 0, 0}, {0, -4, 0}, {0, 0, 0.5}}, {0.25, 0.5, 2.0}},
        {"2x2 pivot", {{0, 2, 0}, {2, 0, 0}, {0, 0, 4}}, {0.25, 0.5, 0.5}},
        {"rank one", {{1, 1}, {1, 1}}, {1.0, inf}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        vrtest::StoredMatrix s = upperOf(c.a);
        const VrnLinsysMatrix m = s.matrix();
        VrnLinsys *ls = nullptr;
        ASSERT_EQ(vrnLinsysConstruct(vc, VR_LINSOLVER_MA57, VrnLinsysSettings{}, &ls), 0);
        ASSERT_EQ(vrnLinsysInit(vc, ls, m), 0);
        std::vector<double> mag(m.n, -1.0);
        EXPECT_EQ(vrnLinsysPivotMagnitudes(ls, m, mag.data()), VRN_LS_NO_FACTOR);
        EXPECT_EQ(mag, std::vector<double>(m.n, -1.0));
        ASSERT_EQ(vrnLinsysFactor(vc, ls, m, m.n), 0);
        ASSERT_EQ(vrnLinsysPivotMagnitudes(ls, m, mag.data()), VRN_LS_OK);
        std::sort(mag.begin(), mag.end());
        ASSERT_EQ(mag.size(), c.sorted.size());
        for (size_t i = 0; i < mag.size(); ++i) {
            if (std::isinf(c.sorted[i]))
                EXPECT_TRUE(std::isinf(mag[i])) << i;
            else
                EXPECT_NEAR(mag[i], c.sorted[i], 1e-14) << i;
        }
        vrnLinsysInvalidate(ls);
        EXPECT_EQ(vrnLinsysPivotMagnitudes(ls, m, mag.data()), VRN_LS_NO_FACTOR);
        vrnLinsysDestroy(vc, &ls);
    }
    // The diagonal case, where a pivot of each row is known: row 1 has -4.
    vrtest::StoredMatrix s = upperOf(cases[0].a);
    const VrnLinsysMatrix m = s.matrix();
    VrnLinsys *ls = nullptr;
    ASSERT_EQ(vrnLinsysConstruct(vc, VR_LINSOLVER_MA57, VrnLinsysSettings{}, &ls), 0);
    ASSERT_EQ(vrnLinsysInit(vc, ls, m), 0);
    ASSERT_EQ(vrnLinsysFactor(vc, ls, m, m.n), 0);
    std::vector<double> mag(m.n);
    ASSERT_EQ(vrnLinsysPivotMagnitudes(ls, m, mag.data()), VRN_LS_OK);
    EXPECT_EQ(mag, (std::vector<double>{0.5, 0.25, 2.0}));
    vrnLinsysDestroy(vc, &ls);

    Small small;
    const VrnLinsysMatrix sm = small.matrix();
    for (int32_t code : {int32_t(VR_LINSOLVER_MA27), int32_t(VR_LINSOLVER_MA97), int32_t(VR_LINSOLVER_MA86)}) {
        SCOPED_TRACE(code);
        ASSERT_EQ(vrnLinsysConstruct(vc, code, VrnLinsysSettings{}, &ls), 0);
        ASSERT_EQ(vrnLinsysInit(vc, ls, sm), 0);
        ASSERT_EQ(vrnLinsysFactor(vc, ls, sm, 3), 0);
        double two[2] = {-1.0, -1.0};
        EXPECT_EQ(vrnLinsysPivotMagnitudes(ls, sm, two), VRN_LS_NOT_OFFERED);
        EXPECT_EQ(two[0], -1.0);
        vrnLinsysDestroy(vc, &ls);
    }
}

TEST_F(LinsysTest, OutOfMemoryIsReturnedAndLeavesNoFactor)
{
    Small s;
    const VrnLinsysMatrix m = s.matrix();
    for (int32_t code : {int32_t(VR_LINSOLVER_MA27), int32_t(VR_LINSOLVER_MA57), int32_t(VR_LINSOLVER_MKLPARDISO),
                         int32_t(VR_LINSOLVER_MA97), int32_t(VR_LINSOLVER_MA86)}) {
        SCOPED_TRACE(code);
        VrnLinsys *ls = nullptr;
        ASSERT_EQ(vrnLinsysConstruct(vc, code, VrnLinsysSettings{}, &ls), 0);
        vrnTestFailAllocAfter(1);
        EXPECT_EQ(vrnLinsysInit(vc, ls, m), VR_RC_OUT_OF_MEMORY);
        vrnTestFailAllocAfter(0);
        EXPECT_FALSE(vrnLinsysInfo(ls).valid);
        std::vector<double> rhs = {3.0, -2.0};
        EXPECT_EQ(vrnLinsysSolve(vc, ls, m, rhs.data()), VRN_LS_NO_FACTOR);
        // The next factorisation starts over and succeeds.
        ASSERT_EQ(vrnLinsysFactor(vc, ls, m, 3), 0);
        ASSERT_EQ(vrnLinsysSolve(vc, ls, m, rhs.data()), 0);
        EXPECT_NEAR(rhs[0], 1.0, 1e-14);
        vrnLinsysDestroy(vc, &ls);
    }
}

}  // namespace

namespace {

// A tridiagonal indefinite matrix of order n (diagonal 2, -3, 2, ...,
// off-diagonal 1) in the stored layout, and the residual of a solution.
struct Tridiagonal : vrtest::StoredMatrix {
    // every: the off-diagonal (i, i + 1) is present where i % every == 0
    // (1: tridiagonal, 2: 2 x 2 blocks on the diagonal).
    explicit Tridiagonal(int32_t order, int32_t every = 1)
    {
        n = order;
        rowStart.push_back(1);
        for (int32_t i = 0; i < n; ++i) {
            cols.push_back(i + 1);
            rows.push_back(i + 1);
            values.push_back(i % 2 == 0 ? 2.0 : -3.0);
            if (i + 1 < n && i % every == 0) {
                cols.push_back(i + 2);
                rows.push_back(i + 1);
                values.push_back(1.0);
            }
            rowStart.push_back(static_cast<int64_t>(cols.size()) + 1);
        }
    }
    double residual(const std::vector<double> &x, const std::vector<double> &b) const
    {
        std::vector<double> r(b);
        for (size_t k = 0; k < values.size(); ++k) {
            const int32_t i = rows[k] - 1, j = cols[k] - 1;
            r[i] -= values[k] * x[j];
            if (i != j) r[j] -= values[k] * x[i];
        }
        double big = 0.0;
        for (double v : r) big = std::max(big, std::fabs(v));
        return big;
    }
};

class LinsysSpaceTest : public vrtest::InstanceFixture {};

// Factor spaces too short for the factorisation grow in its loop, which
// resumes from the partial factor; the result solves the system.
TEST_F(LinsysSpaceTest, Ma57FactorSpacesGrowUntilTheFactorFits)
{
    Tridiagonal t(60);
    const VrnLinsysMatrix m = t.matrix();
    struct Case {
        const char *name;
        int64_t lfact, lifact;
    };
    const Case cases[] = {{"reals", 40, 0}, {"integers", 0, 40}, {"both", 40, 40}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        VrnLinsys *ls = nullptr;
        ASSERT_EQ(vrnLinsysConstruct(vc, VR_LINSOLVER_MA57, VrnLinsysSettings{}, &ls), 0);
        ASSERT_EQ(vrnLinsysInit(vc, ls, m), 0);
        ASSERT_EQ(vrnLinsysAnalyse(vc, ls, m), 0);
        vrnLinsysTestLimitMa57Space(ls, k.lfact, k.lifact);
        int64_t lf0 = 0, li0 = 0;
        vrnLinsysMa57Space(ls, &lf0, &li0);
        ASSERT_EQ(vrnLinsysFactor(vc, ls, m, m.n + 1), 0);
        EXPECT_TRUE(vrnLinsysInfo(ls).valid);
        EXPECT_EQ(vrnLinsysInfo(ls).factorisations, 1);
        int64_t lf = 0, li = 0;
        vrnLinsysMa57Space(ls, &lf, &li);
        EXPECT_TRUE(k.lfact == 0 || lf > lf0) << lf;
        EXPECT_TRUE(k.lifact == 0 || li > li0) << li;
        std::vector<double> b(static_cast<size_t>(m.n)), x;
        for (int32_t i = 0; i < m.n; ++i) b[i] = std::sin(0.3 * i) + 1.0;
        x = b;
        ASSERT_EQ(vrnLinsysSolve(vc, ls, m, x.data()), 0);
        EXPECT_LE(t.residual(x, b), 1e-12);
        vrnLinsysDestroy(vc, &ls);
    }
}

// The structure's start lengths are a guess; the analysis forecasts what
// the factor takes without compressions and the least it takes with them,
// and the spaces take the least plus an eighth of the gap (never below the
// smallest start), whether the forecasts lie below the guess (no page past
// them is ever touched) or above it (no growth fraction on top). The
// forecasts come from the kernel's own analysis of the same pattern under
// the form's controls. A matrix without delayed pivots then factors at those
// lengths in one pass, compressing where it must.
TEST_F(LinsysSpaceTest, Ma57FactorSpacesTakeTheAnalysisForecast)
{
    struct Case {
        const char *name;
        int32_t n, every;
    };
    // Start lengths max(e, 100000) and max(e + e/2, 100000), e = 3n + 2nnz + 1.
    const Case cases[] = {
        {"2 x 2 blocks: forecast below the start", 40000, 2},
        {"tridiagonal: forecast above the start", 40000, 1},
        {"small: the smallest start", 500, 2},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        Tridiagonal t(k.n, k.every);
        const VrnLinsysMatrix m = t.matrix();
        Pattern p;
        p.n = m.n;
        for (size_t e = 0; e < t.cols.size(); ++e) p.add(t.rows[e], t.cols[e]);
        const Analysis raw = analyse(p, {{ma57::kIcntlOrdering, ma57::kOrderAmdDense}, {ma57::kIcntlScaling, 0}});
        ASSERT_EQ(raw.info[0], 0);
        auto want = [&](int rec, int least) {
            const int64_t lo = raw.info[least - 1], hi = raw.info[rec - 1];
            return std::max<int64_t>(lo + (hi - lo) / 8, 100000);
        };
        const int64_t wantReal = want(ma57::kInfoRecLfact, ma57::kInfoMinLfact);
        const int64_t wantInt = want(ma57::kInfoRecLifact, ma57::kInfoMinLifact);

        VrnLinsys *ls = nullptr;
        ASSERT_EQ(vrnLinsysConstruct(vc, VR_LINSOLVER_MA57, VrnLinsysSettings{}, &ls), 0);
        ASSERT_EQ(vrnLinsysInit(vc, ls, m), 0);
        ASSERT_EQ(vrnLinsysAnalyse(vc, ls, m), 0);
        int64_t lf = 0, li = 0;
        vrnLinsysMa57Space(ls, &lf, &li);
        EXPECT_EQ(lf, wantReal);
        EXPECT_EQ(li, wantInt);
        ASSERT_EQ(vrnLinsysFactor(vc, ls, m, m.n + 1), 0);
        int64_t lf1 = 0, li1 = 0;
        vrnLinsysMa57Space(ls, &lf1, &li1);
        EXPECT_EQ(lf1, lf);
        EXPECT_EQ(li1, li);
        std::vector<double> b(static_cast<size_t>(m.n)), x;
        for (int32_t i = 0; i < m.n; ++i) b[i] = std::cos(0.7 * i) - 0.5;
        x = b;
        ASSERT_EQ(vrnLinsysSolve(vc, ls, m, x.data()), 0);
        EXPECT_LE(t.residual(x, b), 1e-12);
        vrnLinsysDestroy(vc, &ls);
    }
}

// The caller's stop request, answered from a flag; counts the asks.
struct StopRequest {
    bool stop = false;
    int asks = 0;
    static int asked(void *data)
    {
        auto *r = static_cast<StopRequest *>(data);
        ++r->asks;
        return r->stop ? 1 : 0;
    }
    VrnLinsysSettings settings()
    {
        VrnLinsysSettings set;
        set.stop.asked = &StopRequest::asked;
        set.stop.data = this;
        return set;
    }
};

// A stop request ends an analysis or a factorisation with no factor; an
// interrupted analysis is done again, a completed one is kept, and the next
// factorisation without the request solves the system.
TEST_F(LinsysSpaceTest, StopRequestEndsAnalysisAndFactorisationWithoutAFactor)
{
    Tridiagonal t(200);
    const VrnLinsysMatrix m = t.matrix();
    std::vector<double> b(static_cast<size_t>(m.n));
    for (int32_t i = 0; i < m.n; ++i) b[i] = std::cos(0.7 * i);
    for (int32_t code : {int32_t(VR_LINSOLVER_MA27), int32_t(VR_LINSOLVER_MA57)}) {
        SCOPED_TRACE(code);
        StopRequest req;
        VrnLinsys *ls = nullptr;
        ASSERT_EQ(vrnLinsysConstruct(vc, code, req.settings(), &ls), 0);
        ASSERT_EQ(vrnLinsysInit(vc, ls, m), 0);
        std::vector<double> x = b;
        // Stopped in the analysis that the factorisation starts with.
        req.stop = true;
        EXPECT_EQ(vrnLinsysFactor(vc, ls, m, m.n + 1), VRN_LS_INTERRUPTED);
        EXPECT_GE(req.asks, 1);
        EXPECT_FALSE(vrnLinsysInfo(ls).valid);
        EXPECT_EQ(vrnLinsysInfo(ls).analyses, 0);
        EXPECT_EQ(vrnLinsysSolve(vc, ls, m, x.data()), VRN_LS_NO_FACTOR);
        // Stopped in the numerical phase after a complete analysis.
        req.stop = false;
        ASSERT_EQ(vrnLinsysAnalyse(vc, ls, m), 0);
        req.stop = true;
        const int asksBefore = req.asks;
        EXPECT_EQ(vrnLinsysFactor(vc, ls, m, m.n + 1), VRN_LS_INTERRUPTED);
        EXPECT_GT(req.asks, asksBefore);
        EXPECT_FALSE(vrnLinsysInfo(ls).valid);
        EXPECT_EQ(vrnLinsysSolve(vc, ls, m, x.data()), VRN_LS_NO_FACTOR);
        // Without the request: the kept analysis serves, the factor solves.
        req.stop = false;
        ASSERT_EQ(vrnLinsysFactor(vc, ls, m, m.n + 1), 0);
        EXPECT_TRUE(vrnLinsysInfo(ls).valid);
        EXPECT_EQ(vrnLinsysInfo(ls).analyses, 1);
        ASSERT_EQ(vrnLinsysSolve(vc, ls, m, x.data()), 0);
        EXPECT_LE(t.residual(x, b), 1e-12);
        vrnLinsysDestroy(vc, &ls);
    }
}

// The MA57 analysis asks between its steps, not only inside its ordering
// (which asks once on a system this small): a request first raised at the
// second ask, after the ordering, still ends the analysis without one, and
// the analysis then completes.
TEST_F(LinsysSpaceTest, Ma57AnalysisAsksAfterItsOrdering)
{
    Tridiagonal t(200);
    const VrnLinsysMatrix m = t.matrix();
    struct Countdown {
        int asks = 0;
        int stopAt = 0;  // 0: never
        static int asked(void *data)
        {
            auto *c = static_cast<Countdown *>(data);
            ++c->asks;
            return c->stopAt > 0 && c->asks >= c->stopAt ? 1 : 0;
        }
    } req;
    VrnLinsysSettings set;
    set.stop.asked = &Countdown::asked;
    set.stop.data = &req;
    VrnLinsys *ls = nullptr;
    ASSERT_EQ(vrnLinsysConstruct(vc, VR_LINSOLVER_MA57, set, &ls), 0);
    ASSERT_EQ(vrnLinsysInit(vc, ls, m), 0);
    req.stopAt = 2;
    EXPECT_EQ(vrnLinsysAnalyse(vc, ls, m), VRN_LS_INTERRUPTED);
    EXPECT_EQ(req.asks, 2);
    EXPECT_EQ(vrnLinsysInfo(ls).analyses, 0);
    req.asks = 0;
    req.stopAt = 0;
    ASSERT_EQ(vrnLinsysAnalyse(vc, ls, m), 0);
    EXPECT_GT(req.asks, 2);
    EXPECT_EQ(vrnLinsysInfo(ls).analyses, 1);
    vrnLinsysDestroy(vc, &ls);
}

}  // namespace

namespace {

class LinsysStateTest : public vrtest::InstanceFixture {};

// Each system keeps its factor in its own back end's state: two systems of
// one back end on one instance, factorised one after the other, both solve
// their own matrices (a factor kept where every system of the back end
// writes would hand the first system the second one's factor).
TEST_F(LinsysStateTest, SystemsOfOneBackEndKeepTheirOwnFactors)
{
    Tridiagonal first(40), second(25);
    for (double &v : second.values) v = v < 0.0 ? -5.0 : v + 0.5;
    const VrnLinsysMatrix mf = first.matrix(), ms = second.matrix();
    for (int32_t code : {int32_t(VR_LINSOLVER_MA27), int32_t(VR_LINSOLVER_MA57)}) {
        SCOPED_TRACE(code);
        VrnLinsys *a = nullptr, *b = nullptr;
        ASSERT_EQ(vrnLinsysConstruct(vc, code, VrnLinsysSettings{}, &a), 0);
        ASSERT_EQ(vrnLinsysConstruct(vc, code, VrnLinsysSettings{}, &b), 0);
        ASSERT_EQ(vrnLinsysInit(vc, a, mf), 0);
        ASSERT_EQ(vrnLinsysFactor(vc, a, mf, mf.n + 1), 0);
        ASSERT_EQ(vrnLinsysInit(vc, b, ms), 0);
        ASSERT_EQ(vrnLinsysFactor(vc, b, ms, ms.n + 1), 0);
        // The tridiagonal matrices alternate positive and negative pivots.
        EXPECT_EQ(vrnLinsysInfo(a).negEigs, mf.n / 2);
        EXPECT_EQ(vrnLinsysInfo(b).negEigs, ms.n / 2);
        for (auto [ls, t] : {std::pair{a, &first}, std::pair{b, &second}}) {
            const VrnLinsysMatrix m = t->matrix();
            std::vector<double> rhs(static_cast<size_t>(m.n)), x;
            for (int32_t i = 0; i < m.n; ++i) rhs[i] = std::cos(0.7 * i) - 0.25;
            x = rhs;
            ASSERT_EQ(vrnLinsysSolve(vc, ls, m, x.data()), 0);
            EXPECT_LE(t->residual(x, rhs), 1e-11);
        }
        vrnLinsysDestroy(vc, &a);
        vrnLinsysDestroy(vc, &b);
    }
}

// A matrix handed over without its entries' rows (the back ends take them
// from the row starts) factorises and solves to the same bits as with them,
// also when its values change and it is factorised again; the MA27 form
// reads the rows at every factorisation, the MA57 form at its analysis.
TEST_F(LinsysStateTest, MatricesWithoutEntryRowsGiveTheSameBits)
{
    Tridiagonal t(60);
    for (int32_t code : {int32_t(VR_LINSOLVER_MA27), int32_t(VR_LINSOLVER_MA57)}) {
        SCOPED_TRACE(code);
        VrnLinsys *with = nullptr, *without = nullptr;
        ASSERT_EQ(vrnLinsysConstruct(vc, code, VrnLinsysSettings{}, &with), 0);
        ASSERT_EQ(vrnLinsysConstruct(vc, code, VrnLinsysSettings{}, &without), 0);
        VrnLinsysMatrix bare = t.matrix();
        bare.rows = nullptr;
        ASSERT_EQ(vrnLinsysInit(vc, with, t.matrix()), 0);
        ASSERT_EQ(vrnLinsysInit(vc, without, bare), 0);
        for (int pass = 0; pass < 2; ++pass) {
            SCOPED_TRACE(pass);
            if (pass == 1)
                for (double &v : t.values) v = v < 0.0 ? -4.0 : v * 1.5;
            ASSERT_EQ(vrnLinsysFactor(vc, with, t.matrix(), t.n + 1), 0);
            ASSERT_EQ(vrnLinsysFactor(vc, without, bare, t.n + 1), 0);
            EXPECT_EQ(vrnLinsysInfo(without).negEigs, t.n / 2);
            EXPECT_EQ(vrnLinsysInfo(without).negEigs, vrnLinsysInfo(with).negEigs);
            std::vector<double> rhs(static_cast<size_t>(t.n));
            for (int32_t i = 0; i < t.n; ++i) rhs[i] = std::sin(0.3 * i) + 0.5;
            std::vector<double> x = rhs, y = rhs;
            ASSERT_EQ(vrnLinsysSolve(vc, with, t.matrix(), x.data()), 0);
            ASSERT_EQ(vrnLinsysSolve(vc, without, bare, y.data()), 0);
            EXPECT_LE(t.residual(y, rhs), 1e-11);
            for (int32_t i = 0; i < t.n; ++i) EXPECT_EQ(x[i], y[i]) << i;
        }
        vrnLinsysDestroy(vc, &with);
        vrnLinsysDestroy(vc, &without);
    }
}

}  // namespace

namespace {

// Records the raw status words a back end hands over, phase and code.
struct RawRecorder {
    std::vector<std::pair<int32_t, int64_t>> seen;
    static void nonzero(void *data, int32_t phase, int64_t code)
    {
        static_cast<RawRecorder *>(data)->seen.emplace_back(phase, code);
    }
    VrnLinsysSettings settings()
    {
        VrnLinsysSettings set;
        set.rawCodes.nonzero = &RawRecorder::nonzero;
        set.rawCodes.data = this;
        return set;
    }
};

class LinsysRawCodeTest : public vrtest::InstanceFixture {};

// The MA57 form hands over each nonzero INFO(1) where it arises: the
// analysis warning for an entry out of range, the rank-deficiency warning
// of [[1, 1], [1, 1]] (the entry out of range ignored), and nothing for a
// clean solve.
TEST_F(LinsysRawCodeTest, Ma57ReportsItsNonzeroInfoByPhase)
{
    std::vector<int32_t> rows = {1, 2, 2, 3}, cols = {1, 1, 2, 1};
    std::vector<double> values = {1.0, 1.0, 1.0, 5.0};
    VrnLinsysMatrix m;
    m.n = 2;
    m.numPrimal = 2;
    m.nnz = 4;
    m.rows = rows.data();
    m.cols = cols.data();
    m.values = values.data();
    RawRecorder rec;
    VrnLinsys *ls = nullptr;
    ASSERT_EQ(vrnLinsysConstruct(vc, VR_LINSOLVER_MA57, rec.settings(), &ls), 0);
    ASSERT_EQ(vrnLinsysInit(vc, ls, m), 0);
    ASSERT_EQ(vrnLinsysAnalyse(vc, ls, m), 0);
    ASSERT_EQ(rec.seen.size(), 1u);
    EXPECT_EQ(rec.seen[0], std::make_pair(int32_t(VRN_LS_PHASE_ANALYSE), int64_t(1)));
    ASSERT_EQ(vrnLinsysFactor(vc, ls, m, 3), 0);
    EXPECT_TRUE(vrnLinsysInfo(ls).singular);
    ASSERT_EQ(rec.seen.size(), 2u);
    EXPECT_EQ(rec.seen[1], std::make_pair(int32_t(VRN_LS_PHASE_FACTOR), int64_t(4)));
    vrnLinsysDestroy(vc, &ls);
    // A regular system: silent through analysis, factorisation and solve.
    rec.seen.clear();
    Small s;
    const VrnLinsysMatrix r = s.matrix();
    ASSERT_EQ(vrnLinsysConstruct(vc, VR_LINSOLVER_MA57, rec.settings(), &ls), 0);
    ASSERT_EQ(vrnLinsysInit(vc, ls, r), 0);
    ASSERT_EQ(vrnLinsysFactor(vc, ls, r, 3), 0);
    std::vector<double> rhs = {3.0, -2.0};
    ASSERT_EQ(vrnLinsysSolve(vc, ls, r, rhs.data()), 0);
    EXPECT_TRUE(rec.seen.empty());
    vrnLinsysDestroy(vc, &ls);
}

// Every attempt the factorisation repeats for more real space is reported,
// then nothing once the factor fits.
TEST_F(LinsysRawCodeTest, Ma57ReportsEveryAttemptRepeatedForSpace)
{
    Tridiagonal t(60);
    const VrnLinsysMatrix m = t.matrix();
    RawRecorder rec;
    VrnLinsys *ls = nullptr;
    ASSERT_EQ(vrnLinsysConstruct(vc, VR_LINSOLVER_MA57, rec.settings(), &ls), 0);
    ASSERT_EQ(vrnLinsysInit(vc, ls, m), 0);
    ASSERT_EQ(vrnLinsysAnalyse(vc, ls, m), 0);
    vrnLinsysTestLimitMa57Space(ls, 40, 0);
    ASSERT_EQ(vrnLinsysFactor(vc, ls, m, m.n + 1), 0);
    EXPECT_TRUE(vrnLinsysInfo(ls).valid);
    ASSERT_FALSE(rec.seen.empty());
    for (const auto &[phase, code] : rec.seen) {
        EXPECT_EQ(phase, VRN_LS_PHASE_FACTOR);
        EXPECT_TRUE(code == -3 || code == 10) << code;
    }
    vrnLinsysDestroy(vc, &ls);
}

// 2 x 2 blocks whose diagonals are small against their coupling, chained by
// weaker entries: the pivot threshold decides between 1 x 1 and 2 x 2
// pivots, so a factorisation whose threshold was lowered differs in its bits.
struct SmallDiagonals : vrtest::StoredMatrix {
    explicit SmallDiagonals(int32_t blocks)
    {
        n = 2 * blocks;
        rowStart.push_back(1);
        auto add = [&](int32_t r, int32_t c, double v) {
            rows.push_back(r + 1);
            cols.push_back(c + 1);
            values.push_back(v);
        };
        for (int32_t i = 0; i < n; ++i) {
            const int32_t k = i / 2;
            if (i % 2 == 0) {
                add(i, i, 1e-3 * (1 + k % 7));
                add(i, i + 1, 1.0);
            } else {
                add(i, i, -2e-3);
                if (i + 1 < n) add(i, i + 1, 0.25);
            }
            rowStart.push_back(static_cast<int64_t>(cols.size()) + 1);
        }
    }
};

// A factorisation that runs short of spaces cut below the lengths the
// compression-free forecasts give is moved up to those lengths and goes on
// as it would have there: no request is counted (two would lower the pivot
// threshold) and no code is reported, so the factor is the uncut one bit
// for bit.
TEST_F(LinsysRawCodeTest, Ma57ShortfallBelowTheForecastLengthsIsNeitherCountedNorReported)
{
    SmallDiagonals a(3000);
    const VrnLinsysMatrix m = a.matrix();
    std::vector<double> b(static_cast<size_t>(m.n));
    for (int32_t i = 0; i < m.n; ++i) b[i] = std::sin(0.9 * i) + 0.1;
    struct Run {
        std::vector<double> x;
        int64_t lfact = 0, lifact = 0;
    };
    auto run = [&](VrnLinsysSettings set, void (*cut)(VrnLinsys *, int64_t, int64_t)) {
        Run r;
        VrnLinsys *ls = nullptr;
        EXPECT_EQ(vrnLinsysConstruct(vc, VR_LINSOLVER_MA57, set, &ls), 0);
        EXPECT_EQ(vrnLinsysInit(vc, ls, m), 0);
        EXPECT_EQ(vrnLinsysAnalyse(vc, ls, m), 0);
        if (cut != nullptr) cut(ls, 40, 40);
        EXPECT_EQ(vrnLinsysFactor(vc, ls, m, m.n + 1), 0);
        EXPECT_EQ(vrnLinsysInfo(ls).factorisations, 1);
        vrnLinsysMa57Space(ls, &r.lfact, &r.lifact);
        r.x = b;
        EXPECT_EQ(vrnLinsysSolve(vc, ls, m, r.x.data()), 0);
        vrnLinsysDestroy(vc, &ls);
        return r;
    };
    const Run uncut = run(VrnLinsysSettings{}, nullptr);
    RawRecorder cutCodes;
    const Run cut = run(cutCodes.settings(), vrnLinsysTestCutMa57Space);
    EXPECT_TRUE(cutCodes.seen.empty());
    EXPECT_EQ(cut.lfact, uncut.lfact);
    EXPECT_EQ(cut.lifact, uncut.lifact);
    EXPECT_EQ(cut.x, uncut.x);
    // Spaces that short without a margin to move up to are asked for, and
    // every request is reported.
    RawRecorder limitCodes;
    const Run limited = run(limitCodes.settings(), vrnLinsysTestLimitMa57Space);
    EXPECT_FALSE(limitCodes.seen.empty());
    EXPECT_NE(limited.x, uncut.x);
}

}  // namespace
