// The outside back ends (codes 6, 7 and 8, through the stand-ins over
// MUMPS) next to the MA27 and MA57 forms: inertia against LAPACK's
// eigenvalue signs and solutions on the random KKT fixtures of the corpus,
// the singular / pivot-failure classification, the best-ordering trials,
// the mapping of the solvers' failures (injected in the MUMPS layer) to
// return codes and messages, the recovery after a failure, and the refusal
// of matrices the 32-bit column starts cannot address.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "common/instance_fixture.h"
#include "factor/factor_corpus.h"
#include "factor/linsys.h"
#include "factor/linsys_backend.h"
#include "hsl_ma86/hsl_ma86d.h"
#include "hsl_ma97/hsl_ma97d.h"
#include "mkl_pardiso/mkl_pardiso.h"
#include "mumps_seq/mumps_sym.h"

namespace {

namespace fc = factor_corpus;

// The stored layout of the barrier systems: the upper triangle by rows,
// one-based, each row's diagonal first and its other entries in decreasing
// column order (so that a back end needing ascending columns must sort).
struct Stored {
    int32_t n = 0;
    std::vector<int64_t> rowStart;
    std::vector<int32_t> cols, rows;
    std::vector<double> values;

    explicit Stored(const fc::SymCoo &a) : n(a.n)
    {
        std::vector<std::vector<std::pair<int32_t, double>>> byRow(size_t(a.n));
        for (int k = 0; k < a.ne(); ++k) {
            const int i = std::min(a.row[k], a.col[k]), j = std::max(a.row[k], a.col[k]);
            byRow[size_t(i - 1)].push_back({j, a.val[k]});
        }
        rowStart.push_back(1);
        for (int32_t i = 0; i < n; ++i) {
            auto &r = byRow[size_t(i)];
            std::stable_sort(r.begin(), r.end(), [i](const auto &x, const auto &y) {
                if ((x.first == i + 1) != (y.first == i + 1)) return x.first == i + 1;
                return x.first > y.first;
            });
            // A structurally missing diagonal is stored as an explicit zero.
            if (r.empty() || r.front().first != i + 1) r.insert(r.begin(), {i + 1, 0.0});
            for (const auto &[c, v] : r) {
                cols.push_back(c);
                rows.push_back(i + 1);
                values.push_back(v);
            }
            rowStart.push_back(int64_t(cols.size()) + 1);
        }
    }
    VrnLinsysMatrix matrix()
    {
        VrnLinsysMatrix m;
        m.n = n;
        m.numPrimal = n;
        m.nnz = int64_t(values.size());
        m.rowStart = rowStart.data();
        m.cols = cols.data();
        m.rows = rows.data();
        m.values = values.data();
        return m;
    }
};

const char *orderingName(int32_t o)
{
    switch (o) {
    case VR_LINSOLVER_ORDERING_AMD: return "amd";
    case VR_LINSOLVER_ORDERING_METIS: return "metis";
    case VR_LINSOLVER_ORDERING_BEST: return "best";
    default: return "auto";
    }
}

struct Backend {
    int32_t code;
    int32_t ordering;
};

void PrintTo(const Backend &b, std::ostream *os) { *os << "code " << b.code << " ordering " << b.ordering; }

class LinsysOutside : public vrtest::InstanceFixture, public ::testing::WithParamInterface<Backend> {
protected:
    void TearDown() override
    {
        mumpsSymInjectFault(0, 0);
        vrtest::InstanceFixture::TearDown();
    }
    VrnLinsys *open(const VrnLinsysMatrix &m)
    {
        VrnLinsysSettings set;
        set.ordering = GetParam().ordering;
        VrnLinsys *ls = nullptr;
        EXPECT_EQ(vrnLinsysConstruct(vc, GetParam().code, set, &ls), 0);
        if (ls != nullptr) {
            EXPECT_EQ(vrnLinsysInit(vc, ls, m), 0);
        }
        return ls;
    }
};

// Nonsingular fixtures: the count of negative pivots is LAPACK's count of
// negative eigenvalues, and the factor solves to a small residual.
TEST_P(LinsysOutside, InertiaIsLapacksAndTheFactorSolves)
{
    const fc::SymCoo mats[] = {fc::kkt(30, 12, 5),
                               fc::kkt(60, 25, 7, 4),
                               fc::kkt(40, 25, 8, 2, 0, true),
                               fc::scrambled(fc::kkt(60, 30, 20), 21),
                               fc::gridSaddle(6, 5, 1, 4),
                               fc::randomIndefinite(80, 3, 9),
                               fc::zeroDiagonal(40, 3),
                               fc::zeroAndTinyPivots(50, 11)};
    for (const fc::SymCoo &a : mats) {
        SCOPED_TRACE(a.name);
        const fc::Inertia truth = fc::lapackInertia(a);
        ASSERT_EQ(truth.zero, 0);
        Stored s(a);
        const VrnLinsysMatrix m = s.matrix();
        VrnLinsys *ls = open(m);
        ASSERT_NE(ls, nullptr);
        ASSERT_EQ(vrnLinsysFactor(vc, ls, m, a.n + 1), 0);
        const VrnLinsysFactorInfo &fi = vrnLinsysInfo(ls);
        EXPECT_TRUE(fi.valid);
        EXPECT_FALSE(fi.singular);
        EXPECT_FALSE(fi.pivotFailure);
        EXPECT_EQ(fi.negEigs, truth.neg);
        const std::vector<double> want = fc::knownSolution(a.n);
        std::vector<double> x = fc::multiply(a, want);
        const std::vector<double> b = x;
        ASSERT_EQ(vrnLinsysSolve(vc, ls, m, x.data()), 0);
        EXPECT_LE(fc::residual(a, x, b), 1e-12);
        vrnLinsysDestroy(vc, &ls);
    }
}

// A KKT matrix whose constraint rows are dependent: the outside back ends
// find the null pivots (rank below the order for codes 7 and 8; perturbed
// pivots of the augmented system, so a pivot failure, for code 6); regularised (-1e-8 on the (2,2) block)
// it factorises with LAPACK's inertia.
class LinsysOutsideOnly : public LinsysOutside {};

TEST_P(LinsysOutsideOnly, DependentRowsAreFoundAndRegularisationCuresThem)
{
    fc::SymCoo a = fc::kkt(50, 20, 7, 3, 3);
    Stored s(a);
    VrnLinsysMatrix m = s.matrix();
    VrnLinsys *ls = open(m);
    ASSERT_NE(ls, nullptr);
    ASSERT_EQ(vrnLinsysFactor(vc, ls, m, a.n + 1), 0);
    const VrnLinsysFactorInfo &fi = vrnLinsysInfo(ls);
    if (GetParam().code == VR_LINSOLVER_MKLPARDISO) {
        EXPECT_TRUE(fi.pivotFailure);
        EXPECT_FALSE(fi.singular);
    } else {
        EXPECT_TRUE(fi.singular);
    }
    for (int i = 50; i < 70; ++i) a.add(i + 1, i + 1, -1e-8);
    const fc::Inertia truth = fc::lapackInertia(a, 1e-14);
    ASSERT_EQ(truth.zero, 0);
    for (int32_t i = 50; i < 70; ++i) s.values[size_t(s.rowStart[size_t(i)] - 1)] += -1e-8;
    m = s.matrix();
    ASSERT_EQ(vrnLinsysFactor(vc, ls, m, a.n + 1), 0);
    EXPECT_TRUE(fi.valid);
    EXPECT_FALSE(fi.singular || fi.pivotFailure);
    EXPECT_EQ(fi.negEigs, truth.neg);
    vrnLinsysDestroy(vc, &ls);
}

std::vector<Backend> outsideBackends()
{
    std::vector<Backend> v;
    for (int32_t code : {VR_LINSOLVER_MKLPARDISO, VR_LINSOLVER_MA97, VR_LINSOLVER_MA86})
        for (int32_t o : {VR_LINSOLVER_ORDERING_AUTO, VR_LINSOLVER_ORDERING_AMD, VR_LINSOLVER_ORDERING_METIS,
                          VR_LINSOLVER_ORDERING_BEST})
            v.push_back({code, o});
    return v;
}

std::vector<Backend> allBackends()
{
    std::vector<Backend> v = {{VR_LINSOLVER_MA27, -1}, {VR_LINSOLVER_MA57, -1}};
    for (const Backend &b : outsideBackends()) v.push_back(b);
    return v;
}

std::string backendName(const ::testing::TestParamInfo<Backend> &info)
{
    return std::string("code") + std::to_string(info.param.code) + "_" + orderingName(info.param.ordering);
}

INSTANTIATE_TEST_SUITE_P(BackEnds, LinsysOutside, ::testing::ValuesIn(allBackends()), backendName);
INSTANTIATE_TEST_SUITE_P(BackEnds, LinsysOutsideOnly, ::testing::ValuesIn(outsideBackends()), backendName);

// ---- best-ordering trials -----------------------------------------------

class LinsysBestOrdering : public vrtest::InstanceFixture {};

TEST_F(LinsysBestOrdering, TheRuleKeepsTheCheaperSuccessfulTrialAndNestedDissectionOnATie)
{
    struct Case {
        bool amdOk;
        double amdFlops;
        bool ndOk;
        double ndFlops;
        bool amdWins;
    };
    const Case cases[] = {
        {true, 4.0, true, 5.0, true},   {true, 5.0, true, 5.0, false}, {true, 6.0, true, 5.0, false},
        {false, 4.0, true, 5.0, false}, {true, 6.0, false, 1.0, true}, {false, 1.0, false, 2.0, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(vrnLinsysAmdTrialWins(c.amdOk, c.amdFlops, c.ndOk, c.ndFlops), c.amdWins)
            << c.amdOk << " " << c.amdFlops << " " << c.ndOk << " " << c.ndFlops;
}

// The forecast of each ordering, asked of the stand-ins directly.
double pardisoOps(Stored &s, long long ordering)
{
    std::vector<long long> ia(s.rowStart.begin(), s.rowStart.end()), ja;
    for (int32_t i = 0; i < s.n; ++i) {
        std::vector<long long> row(s.cols.begin() + (s.rowStart[size_t(i)] - 1),
                                   s.cols.begin() + (s.rowStart[size_t(i) + 1] - 1));
        std::sort(row.begin(), row.end());
        ja.insert(ja.end(), row.begin(), row.end());
    }
    void *pt[64] = {};
    long long iparm[64] = {}, error = 0;
    iparm[0] = 1;
    iparm[1] = ordering;
    iparm[18] = -1;
    const long long mtype = -2, one = 1, phase = 11, release = -1, n = s.n, zero = 0;
    pardiso_64(pt, &one, &one, &mtype, &phase, &n, s.values.data(), ia.data(), ja.data(), nullptr, &one, iparm, &zero,
               nullptr, nullptr, &error);
    EXPECT_EQ(error, 0);
    pardiso_64(pt, &one, &one, &mtype, &release, &n, nullptr, nullptr, nullptr, nullptr, &one, iparm, &zero, nullptr,
               nullptr, &error);
    return double(iparm[18]);
}

double ma97Flops(Stored &s, int ordering)
{
    std::vector<int> ptr(s.rowStart.begin(), s.rowStart.end());
    ma97_control_d c;
    ma97_default_control_d(&c);
    c.f_arrays = 1;
    c.ordering = ordering;
    ma97_info_d info;
    void *akeep = nullptr;
    ma97_analyse_d(0, s.n, ptr.data(), s.cols.data(), nullptr, &akeep, &c, &info, nullptr);
    EXPECT_EQ(info.flag, 0);
    ma97_free_akeep_d(&akeep);
    return double(info.num_flops);
}

double ma86Flops(Stored &s, int ord)
{
    std::vector<int> ptr(s.rowStart.begin(), s.rowStart.end()), order(size_t(s.n));
    mc68_control oc;
    mc68_default_control_i(&oc);
    oc.f_array_in = oc.f_array_out = 1;
    mc68_info oi;
    mc68_order_i(ord, s.n, ptr.data(), s.cols.data(), order.data(), &oc, &oi);
    EXPECT_EQ(oi.flag, 0);
    ma86_control_d c;
    ma86_default_control_d(&c);
    c.f_arrays = 1;
    ma86_info_d info;
    void *keep = nullptr;
    ma86_analyse_d(s.n, ptr.data(), s.cols.data(), order.data(), &keep, &c, &info);
    EXPECT_EQ(info.flag, 0);
    ma86_finalise_d(&keep, &c);
    return info.num_flops;
}

// On a 3-D grid the two orderings forecast different work; best keeps the
// one with fewer operations, and a factor of the winner has LAPACK's
// inertia. The stand-ins' nested dissection runs on several threads and
// does not order the same matrix alike from run to run (its count here
// varies by up to a fifth), so the grid is one where the two counts lie far
// apart, and a choice is only checked where they differ by more than that.
TEST_F(LinsysBestOrdering, BestKeepsTheOrderingWithFewerOperations)
{
    const fc::SymCoo a = fc::gridSaddle(10, 9, 8, 3, 0.1, 1e-6);
    const fc::Inertia truth = fc::lapackInertia(a);
    Stored s(a);
    const VrnLinsysMatrix m = s.matrix();
    struct Case {
        int32_t code;
        double amd, nd;
    };
    const Case cases[] = {
        {VR_LINSOLVER_MKLPARDISO, pardisoOps(s, 0), pardisoOps(s, 2)},
        {VR_LINSOLVER_MA97, ma97Flops(s, MA97_ORDER_AMD), ma97Flops(s, MA97_ORDER_METIS)},
        {VR_LINSOLVER_MA86, ma86Flops(s, MC68_ORDER_AMD), ma86Flops(s, MC68_ORDER_METIS)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        const bool apart = std::max(c.amd, c.nd) >= 1.25 * std::min(c.amd, c.nd);
        // The counts in whole millions can come close; the others are apart.
        if (c.code != VR_LINSOLVER_MKLPARDISO) {
            EXPECT_TRUE(apart) << c.amd << " vs " << c.nd;
        }
        VrnLinsysSettings set;
        set.ordering = VR_LINSOLVER_ORDERING_BEST;
        VrnLinsys *ls = nullptr;
        ASSERT_EQ(vrnLinsysConstruct(vc, c.code, set, &ls), 0);
        ASSERT_EQ(vrnLinsysInit(vc, ls, m), 0);
        EXPECT_EQ(vrnLinsysOrderingUsed(ls), -1);
        ASSERT_EQ(vrnLinsysAnalyse(vc, ls, m), 0);
        if (apart) {
            EXPECT_EQ(vrnLinsysOrderingUsed(ls), c.amd < c.nd ? VR_LINSOLVER_ORDERING_AMD : VR_LINSOLVER_ORDERING_METIS)
                << c.amd << " vs " << c.nd;
        }
        ASSERT_EQ(vrnLinsysFactor(vc, ls, m, a.n + 1), 0);
        EXPECT_EQ(vrnLinsysInfo(ls).negEigs, truth.neg);
        vrnLinsysDestroy(vc, &ls);
    }
}

// ---- failures -------------------------------------------------------------

class LinsysOutsideFailure : public vrtest::InstanceFixture {
protected:
    void TearDown() override
    {
        mumpsSymInjectFault(0, 0);
        vrtest::InstanceFixture::TearDown();
    }
};

// Each failure the stand-ins can meet, injected in the MUMPS layer under one
// phase: the result of the interface, the message, the classification, and
// a factorisation afterwards that succeeds with the right inertia (nothing
// half-built of the failed call is used).
TEST_F(LinsysOutsideFailure, InjectedFailuresMapToTheirCodesAndMessagesAndTheNextCallRecovers)
{
    constexpr int kCreate = -1, kAnalyse = 1, kFactor = 2, kSolve = 3;
    struct Case {
        int32_t code;
        int job, status, count;
        int rc;               // of the phase that meets the failure
        const char *message;  // printed, or "" for nothing
        bool pivotFailure;    // a factorisation that returns with the flag
    };
    const Case cases[] = {
        // Code 6: memory errors unwind with -503, other errors with -522.
        {VR_LINSOLVER_MKLPARDISO, kAnalyse, kMumpsNoMemory, 2, VR_RC_OUT_OF_MEMORY,
         "ERROR: MKL PARDISO linear solver ran out of memory.\n", false},
        {VR_LINSOLVER_MKLPARDISO, kCreate, kMumpsNoMemory, 2, VR_RC_OUT_OF_MEMORY,
         "ERROR: MKL PARDISO linear solver ran out of memory.\n", false},
        {VR_LINSOLVER_MKLPARDISO, kFactor, kMumpsWorkspaceShort, 1, VR_RC_OUT_OF_MEMORY,
         "ERROR: MKL PARDISO linear solver ran out of memory.\n", false},
        {VR_LINSOLVER_MKLPARDISO, kFactor, kMumpsOocWriteError, 1, VR_RC_LINEAR_SOLVER_ERR,
         "ERROR: Fatal failure from MKL PARDISO routine.\n", false},
        {VR_LINSOLVER_MKLPARDISO, kFactor, -3, 1, VR_RC_LINEAR_SOLVER_ERR,
         "ERROR: Fatal failure from MKL PARDISO routine. (-5)\n", false},
        {VR_LINSOLVER_MKLPARDISO, kSolve, kMumpsNoMemory, 1, VR_RC_OUT_OF_MEMORY,
         "ERROR: MKL PARDISO linear solver ran out of memory.\n", false},
        {VR_LINSOLVER_MKLPARDISO, kFactor, kMumpsSingular, 1, VRN_LS_OK, "", true},
        // Codes 7 and 8: out of memory in the factorisation unwinds with
        // -503; everything else is a status.
        {VR_LINSOLVER_MA97, kFactor, kMumpsNoMemory, 1, VR_RC_OUT_OF_MEMORY, "ERROR: Not enough memory.\n", false},
        {VR_LINSOLVER_MA97, kFactor, kMumpsSingular, 1, VRN_LS_OK, "", true},
        {VR_LINSOLVER_MA97, kAnalyse, -3, 1, VRN_LS_ANALYSIS_FAILED, "", false},
        {VR_LINSOLVER_MA97, kCreate, kMumpsNoMemory, 1, VRN_LS_ANALYSIS_FAILED, "", false},
        {VR_LINSOLVER_MA86, kFactor, kMumpsNoMemory, 1, VR_RC_OUT_OF_MEMORY, "ERROR: Not enough memory.\n", false},
        {VR_LINSOLVER_MA86, kFactor, kMumpsSingular, 1, VRN_LS_OK, "", true},
        {VR_LINSOLVER_MA86, kAnalyse, -3, 1, VRN_LS_ANALYSIS_FAILED, "", false},
    };
    const fc::SymCoo a = fc::kkt(40, 15, 12);
    const fc::Inertia truth = fc::lapackInertia(a);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + " job " + std::to_string(c.job) + " status " + std::to_string(c.status));
        Stored s(a);
        const VrnLinsysMatrix m = s.matrix();
        VrnLinsys *ls = nullptr;
        ASSERT_EQ(vrnLinsysConstruct(vc, c.code, VrnLinsysSettings{}, &ls), 0);
        ASSERT_EQ(vrnLinsysInit(vc, ls, m), 0);
        vc->s.return_code = 0;
        take();
        std::vector<double> x = fc::multiply(a, fc::knownSolution(a.n));
        const std::vector<double> b = x;
        if (c.job == kSolve) {
            ASSERT_EQ(vrnLinsysFactor(vc, ls, m, a.n + 1), 0);
        }
        mumpsSymInjectFault(c.job, c.status, c.count);
        int rc = 0;
        if (c.job == kSolve)
            rc = vrnLinsysSolve(vc, ls, m, x.data());
        else if (c.job == kFactor)
            rc = vrnLinsysFactor(vc, ls, m, a.n + 1);
        else
            rc = vrnLinsysAnalyse(vc, ls, m);
        EXPECT_EQ(rc, c.rc);
        const std::string text = take();
        if (c.message[0] != '\0') {
            EXPECT_NE(text.find(c.message), std::string::npos) << text;
        } else {
            EXPECT_EQ(text, "");
        }
        if (c.rc < 0) {
            EXPECT_EQ(vc->s.return_code, c.rc);
        }
        EXPECT_EQ(vrnLinsysInfo(ls).pivotFailure, c.pivotFailure);
        if (c.job != kSolve) {
            EXPECT_FALSE(vrnLinsysInfo(ls).valid);
            std::vector<double> y = b;
            EXPECT_EQ(vrnLinsysSolve(vc, ls, m, y.data()), VRN_LS_NO_FACTOR);
        }
        // The same system afterwards: a fresh analysis when the failed one
        // left none, a factor with LAPACK's inertia, a solution.
        mumpsSymInjectFault(0, 0);
        vc->s.return_code = 0;
        if (c.job == kAnalyse || c.job == kCreate) {
            EXPECT_EQ(vrnLinsysAnalyse(vc, ls, m), 0);
        }
        ASSERT_EQ(vrnLinsysFactor(vc, ls, m, a.n + 1), 0);
        EXPECT_TRUE(vrnLinsysInfo(ls).valid);
        EXPECT_EQ(vrnLinsysInfo(ls).negEigs, truth.neg);
        x = b;
        ASSERT_EQ(vrnLinsysSolve(vc, ls, m, x.data()), 0);
        EXPECT_LE(fc::residual(a, x, b), 1e-12);
        vrnLinsysDestroy(vc, &ls);
    }
}

// Out-of-core factors of code 6: always (factors in files), and only when
// memory runs short (a factorisation that fails for memory is repeated out
// of core); both solve like the in-core factor. Without the option the
// memory failure is fatal.
TEST_F(LinsysOutsideFailure, OutOfCoreFactorsSolveAndTakeOverWhenMemoryRunsShort)
{
    const fc::SymCoo a = fc::gridSaddle(6, 5, 2, 8);
    const fc::Inertia truth = fc::lapackInertia(a);
    Stored s(a);
    const VrnLinsysMatrix m = s.matrix();
    struct Case {
        int32_t ooc;
        bool memoryShort;
        int rc;
    };
    const Case cases[] = {{VR_LINSOLVER_OOC_YES, false, 0},
                          {VR_LINSOLVER_OOC_MAYBE, true, 0},
                          {VR_LINSOLVER_OOC_NO, true, VR_RC_OUT_OF_MEMORY}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ooc);
        VrnLinsysSettings set;
        set.outOfCore = c.ooc;
        VrnLinsys *ls = nullptr;
        ASSERT_EQ(vrnLinsysConstruct(vc, VR_LINSOLVER_MKLPARDISO, set, &ls), 0);
        ASSERT_EQ(vrnLinsysInit(vc, ls, m), 0);
        ASSERT_EQ(vrnLinsysAnalyse(vc, ls, m), 0);
        if (c.memoryShort) mumpsSymInjectFault(2, kMumpsNoMemory);
        vc->s.return_code = 0;
        EXPECT_EQ(vrnLinsysFactor(vc, ls, m, a.n + 1), c.rc);
        if (c.rc == 0) {
            EXPECT_EQ(vrnLinsysInfo(ls).negEigs, truth.neg);
            std::vector<double> x = fc::multiply(a, fc::knownSolution(a.n));
            const std::vector<double> b = x;
            ASSERT_EQ(vrnLinsysSolve(vc, ls, m, x.data()), 0);
            EXPECT_LE(fc::residual(a, x, b), 1e-12);
        }
        mumpsSymInjectFault(0, 0);
        vrnLinsysDestroy(vc, &ls);
    }
    take();
}

// A failed analysis of code 6 is tried once more with the other ordering.
TEST_F(LinsysOutsideFailure, AFailedPardisoAnalysisIsRetriedWithTheOtherOrdering)
{
    const fc::SymCoo a = fc::kkt(30, 12, 5);
    Stored s(a);
    const VrnLinsysMatrix m = s.matrix();
    for (int32_t ordering : {VR_LINSOLVER_ORDERING_METIS, VR_LINSOLVER_ORDERING_AMD}) {
        VrnLinsysSettings set;
        set.ordering = ordering;
        VrnLinsys *ls = nullptr;
        ASSERT_EQ(vrnLinsysConstruct(vc, VR_LINSOLVER_MKLPARDISO, set, &ls), 0);
        ASSERT_EQ(vrnLinsysInit(vc, ls, m), 0);
        mumpsSymInjectFault(1, -3);
        ASSERT_EQ(vrnLinsysAnalyse(vc, ls, m), 0);
        EXPECT_EQ(vrnLinsysOrderingUsed(ls),
                  ordering == VR_LINSOLVER_ORDERING_AMD ? VR_LINSOLVER_ORDERING_METIS : VR_LINSOLVER_ORDERING_AMD);
        ASSERT_EQ(vrnLinsysFactor(vc, ls, m, a.n + 1), 0);
        EXPECT_EQ(vrnLinsysInfo(ls).negEigs, fc::lapackInertia(a).neg);
        vrnLinsysDestroy(vc, &ls);
    }
}

// The stand-in of code 6 whose instance could not be made holds no
// half-built instance: the next phases refuse instead of using it, and a
// new analysis starts over.
TEST_F(LinsysOutsideFailure, APardisoHandleWhoseCreationFailedIsNeverUsed)
{
    const long long mtype = -2, one = 1, zero = 0, n = 2;
    long long ia[] = {1, 3, 4}, ja[] = {1, 2, 2}, iparm[64] = {}, error = 0;
    double a[] = {2.0, 1.0, -3.0}, b[] = {3.0, -2.0};
    iparm[0] = 1;
    iparm[5] = 1;
    void *pt[64] = {};
    auto phase = [&](long long p) {
        pardiso_64(pt, &one, &one, &mtype, &p, &n, a, ia, ja, nullptr, &one, iparm, &zero, b, b, &error);
        return error;
    };
    mumpsSymInjectFault(-1, kMumpsNoMemory);
    EXPECT_EQ(phase(11), PARDISO_ERR_MEMORY);
    EXPECT_EQ(phase(22), PARDISO_ERR_INPUT);
    EXPECT_EQ(phase(33), PARDISO_ERR_INPUT);
    EXPECT_EQ(phase(11), 0);
    EXPECT_EQ(phase(22), 0);
    EXPECT_EQ(iparm[22], 1);  // one negative eigenvalue
    EXPECT_EQ(phase(33), 0);
    EXPECT_NEAR(b[0], 1.0, 1e-14);
    EXPECT_NEAR(b[1], 1.0, 1e-14);
    EXPECT_EQ(phase(-1), 0);
    EXPECT_EQ(pt[0], nullptr);
    // Columns out of order are refused, not misread.
    long long jaBad[] = {2, 1, 2};
    const long long p11 = 11;
    pardiso_64(pt, &one, &one, &mtype, &p11, &n, a, ia, jaBad, nullptr, &one, iparm, &zero, b, b, &error);
    EXPECT_EQ(error, PARDISO_ERR_INPUT);
    EXPECT_EQ(phase(-1), 0);
}

// More entries than 32-bit column starts address: codes 7 and 8 refuse at
// structure time with their own, non-fatal code (the barrier then takes an
// internal back end) and never read the arrays; code 6 keeps 64-bit starts.
TEST_F(LinsysOutsideFailure, MatricesBeyondThirtyTwoBitStartsAreRefusedNotTruncated)
{
    VrnLinsysMatrix m;
    m.n = 2;
    m.nnz = int64_t(INT32_MAX);  // the last one-based start would be 2^31
    for (int32_t code : {VR_LINSOLVER_MA97, VR_LINSOLVER_MA86}) {
        SCOPED_TRACE(code);
        VrnLinsys *ls = nullptr;
        ASSERT_EQ(vrnLinsysConstruct(vc, code, VrnLinsysSettings{}, &ls), 0);
        vc->s.return_code = 0;
        take();
        EXPECT_EQ(vrnLinsysInit(vc, ls, m), VRN_LS_TOO_LARGE);
        EXPECT_EQ(vc->s.return_code, 0);
        EXPECT_EQ(take(), "");
        vrnLinsysDestroy(vc, &ls);
    }
    m.nnz = int64_t(INT32_MAX) - 1;
    EXPECT_TRUE(linsys_space::fitsInt32Starts(m));
}

}  // namespace
