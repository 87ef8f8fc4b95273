// The direct step at an HS071 iterate: the step against the Newton system
// assembled densely (LAPACK), the inertia correction's shift sequence and
// the "REJ_INERT" rejection on the non-convex iterate, slacks and
// multipliers kept positive.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "common/instance_fixture.h"
#include "core/alloc.h"
#include "core/context.h"
#include "factor/linsys.h"
#include "interior/augsys.h"
#include "interior/barrier.h"
#include "interior/barrier_work.h"
#include "interior/dense_oracle.h"
#include "interior/direct_step.h"
#include "interior/kkt.h"
#include "interior/solver_point.h"

namespace {

using augtest::Dense;
using Vec = std::vector<double>;

// HS071 at (1, 5, 5, 1) with its non-convex Hessian (a shift of 100
// cures the inertia), or with 4 I in its place when `convex`.
pointtest::SolverPoint hs071(bool convex)
{
    pointtest::SolverPoint p = pointtest::hs071Start();
    if (convex) {
        p.h = {4, 4, 4, 4};
        p.h1 = p.h2 = {0, 1, 2, 3};
    }
    return p;
}

std::string readAll(std::FILE *f)
{
    std::fflush(f);
    std::rewind(f);
    std::string s;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    return s;
}

class DirectStepTest : public vrtest::InstanceFixture {
protected:
    void TearDown() override
    {
        if (w != nullptr)
            for (std::FILE *&f : w->log.debugFiles)
                if (f != nullptr) {
                    std::fclose(f);
                    f = nullptr;
                }
        w = nullptr;
        vrnDestroyAlgorithmWork(vc, &vc->barrier_work);
        pointtest::freeSolverArrays(vc);
        InstanceFixture::TearDown();
    }

    // The barrier problem of HS071 at its start with multipliers 0 on the
    // equality, 0.5 on the inequality and 0.005 + 0.001 r on the bound rows,
    // slack weights, KKT storage in form 1 (MA27 form), rule `rule`, a
    // refactorisation budget, tracing into temporary files.
    void load(bool convex, int rule, int maxrefactor, int form = BAR_FORM_SLACKS)
    {
        vc->opt.scale = 0;
        vc->opt.debug = 0;  // the set-up opens no files; the traces go to temporary ones below
        vc->opt.outlev = 1;
        vc->opt.bar_maxrefactor = maxrefactor;
        vc->bar_init_shift = 1e-2;
        vc->bar_initmu_used = 0.1;
        vc->hessopt_used = VR_HESSOPT_EXACT;
        vc->algorithm_used = 1;
        vc->linsolver_used = VR_LINSOLVER_MA27;
        vc->bar_murule_used = rule;
        vc->bar_directinterval_work = -1;
        vc->bar_maxcorrectors_work = 1;
        vc->bar_initpt_used = 3;
        vc->convexity = convex ? 1 : -1;
        pointtest::writeSolverPoint(vc, hs071(convex));
        ASSERT_EQ(barrierInitialize(vc), 0);
        w = barrierWork(vc);
        // A fresh run: the first barrier-parameter update is still pending.
        w->firstUpdate = 1;
        ASSERT_EQ(pointtest::weakMultipliersAndSlackWeights(vc, w), 0);
        w->kkt.form = form;
        w->kkt.linsolver = 0;
        barrierKKTalloc(vc, w);
        barrierKKTinit(vc, w);
        vc->opt.debug = 1;
        w->log.debugFiles[BAR_DBG_SUMM] = std::tmpfile();
        w->log.debugFiles[BAR_DBG_DIRECT] = std::tmpfile();
        ASSERT_NE(w->log.debugFiles[BAR_DBG_SUMM], nullptr);
        ASSERT_NE(w->log.debugFiles[BAR_DBG_DIRECT], nullptr);
    }

    // [W + delta I_x, A^T; A, 0] with W the Hessian (both triangles) and the
    // slack weights; no row regularisation is in force in these tests.
    Dense newtonMatrix(double delta) const
    {
        const int32_t D = w->dim, M = w->numConsTotal;
        Dense K(D + M);
        for (int32_t i = 0; i < w->numX; ++i) K.at(i, i) = delta;
        for (int64_t k = 0; k < vc->pre_hess_nnz; ++k) {
            const int a = vc->pre_hess_index_vars1[k], b = vc->pre_hess_index_vars2[k];
            K.at(a, b) += vc->pre_hess_values[k];
            if (a != b) K.at(b, a) += vc->pre_hess_values[k];
        }
        pointtest::addSlacksAndJacobian(w, K);
        return K;
    }

    // The dense Newton step (dz, dlambda) at the iterate: K [dz; -dlambda] =
    // -(grad - A^T lambda; c_b), with the barrier term of the gradient's
    // slack entries (-mu) taken for the target mu given (0: the affine
    // predictor), or as it stands when the target is negative.
    void denseStep(double delta, double target, Vec &dz, Vec &dl) const
    {
        const int32_t D = w->dim, M = w->numConsTotal;
        Vec rhs(size_t(D + M), 0.0);
        for (int32_t j = 0; j < D; ++j) rhs[j] = target >= 0.0 && j >= w->numX ? -target : w->grad[j];
        for (int64_t e = 0; e < w->nnz; ++e) rhs[w->jacCol[e]] -= w->jacValues[e] * w->lambda[w->jacRow[e]];
        for (int32_t r = 0; r < M; ++r) rhs[D + r] = w->consValues[r];
        for (double &v : rhs) v = -v;
        ASSERT_TRUE(augtest::denseSolve(newtonMatrix(delta), rhs));
        dz.assign(rhs.begin(), rhs.begin() + D);
        dl.resize(size_t(M));
        for (int32_t r = 0; r < M; ++r) dl[r] = -rhs[D + r];
    }

    void expectClose(const Vec &want, const double *got, const char *what) const
    {
        double scale = 1.0;
        for (double v : want) scale = std::max(scale, std::fabs(v));
        for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-8 * scale) << what << " " << i;
    }

    // Attempt lines of the summary trace: the shifts in order.
    Vec tracedShifts() const
    {
        const std::string s = readAll(w->log.debugFiles[BAR_DBG_SUMM]);
        Vec out;
        const std::string key = "*** KKT inertia: attempt ";
        for (size_t p = s.find(key); p != std::string::npos; p = s.find(key, p + 1)) {
            const size_t d = s.find("delta = ", p);
            out.push_back(std::strtod(s.c_str() + d + 8, nullptr));
        }
        return out;
    }

    BarrierWork *w = nullptr;
};

// The non-convex iterate with no refactorisation allowed: one factorisation,
// rejected for its inertia; the predictor's rejection falls back to the
// adaptive barrier parameter.
TEST_F(DirectStepTest, WrongInertiaWithoutBudgetIsRejected)
{
    load(false, VR_BAR_MURULE_DAMPMPC, 0);
    const double mu0 = w->mu;
    computeDirectStep(vc, w, 0);
    EXPECT_EQ(w->directOk, 0);
    EXPECT_EQ(w->direct.inertia.numBarPerturbations, 0);
    EXPECT_EQ(w->direct.inertia.lastFactorOk, 0);
    EXPECT_GT(w->kkt.numNegEigs, w->direct.inertia.numNegEigsExpected);
    EXPECT_EQ(tracedShifts(), Vec{0.0});
    const std::string table = readAll(w->log.debugFiles[BAR_DBG_DIRECT]);
    EXPECT_NE(table.find("Direct Step information"), std::string::npos);
    EXPECT_NE(table.find("     1 \t\t\t\t\t\t\t\t\t\t       | \t\t\t\t\t REJ_INERT\n"), std::string::npos) << table;
    EXPECT_EQ(w->direct.pcActive, 1);
    EXPECT_NE(w->mu, mu0);
    EXPECT_EQ(w->muRule.mutol, w->mu);
}

// Shifts 0, 1e-4, 1e-2, 1, 100 from no former shift; with a budget of three
// refactorisations the cure (100) is out of reach.
TEST_F(DirectStepTest, ShiftSequenceFromNoFormerShift)
{
    load(false, VR_BAR_MURULE_MONOTONE, 3);
    computeDirectStep(vc, w, 0);
    EXPECT_EQ(tracedShifts(), (Vec{0, 1e-4, 1e-2, 1}));
    EXPECT_EQ(w->directOk, 0);
    EXPECT_EQ(w->direct.inertia.numBarPerturbations, 3);
    EXPECT_EQ(w->direct.inertia.regDeltaLast, 1.0);
    EXPECT_EQ(w->direct.inertia.lastFactorOk, 0);
    EXPECT_NE(readAll(w->log.debugFiles[BAR_DBG_DIRECT]).find("REJ_INERT"), std::string::npos);
    TearDown();
    SetUp();
    load(false, VR_BAR_MURULE_MONOTONE, 5);
    computeDirectStep(vc, w, 0);
    EXPECT_EQ(tracedShifts(), (Vec{0, 1e-4, 1e-2, 1, 100}));
    EXPECT_EQ(w->direct.inertia.lastFactorOk, 1);
    EXPECT_EQ(w->direct.inertia.regDeltaLast, 100.0);
    EXPECT_EQ(w->direct.inertia.numBarPerturbations, 4);
    EXPECT_LE(w->kkt.numNegEigs, w->direct.inertia.numNegEigsExpected);
}

// From a former shift of 1e-3 after a failed factorisation: 0, 4e-4, then
// eight times each, until the inertia is right.
TEST_F(DirectStepTest, ShiftSequenceFromAFormerShift)
{
    load(false, VR_BAR_MURULE_MONOTONE, 20);
    w->direct.inertia.regDeltaLast = 1e-3;
    w->direct.inertia.lastFactorOk = 0;
    computeDirectStep(vc, w, 0);
    const Vec d = tracedShifts();
    ASSERT_GE(d.size(), 4u);
    EXPECT_EQ(d[0], 0.0);
    EXPECT_DOUBLE_EQ(d[1], 4e-4);
    for (size_t k = 2; k < d.size(); ++k) EXPECT_NEAR(d[k], 8 * d[k - 1], 1e-12 * d[k]) << k;
    EXPECT_EQ(w->direct.inertia.lastFactorOk, 1);
    EXPECT_GE(d.back(), 23.5);       // below half the negative curvature nothing helps
    EXPECT_LT(d[d.size() - 2], 94);  // the first shift that works is taken
    EXPECT_EQ(w->kkt.regDelta, d.back());
}

// Without the predictor the step is the Newton step of the barrier problem,
// cut to its step lengths; with the predictor (rule dampmpc) the affine step
// is the Newton step without the barrier term. Checked against LAPACK on the
// convex and, with its shift, on the non-convex iterate.
TEST_F(DirectStepTest, StepSatisfiesTheDenseNewtonSystem)
{
    for (bool convex : {true, false}) {
        for (int rule : {VR_BAR_MURULE_MONOTONE, VR_BAR_MURULE_DAMPMPC}) {
            SCOPED_TRACE(std::string(convex ? "convex " : "non-convex ") + std::to_string(rule));
            load(convex, rule, 5);
            const Vec z0(w->z, w->z + w->dim), l0(w->lambda, w->lambda + w->numConsTotal);
            computeDirectStep(vc, w, 0);
            ASSERT_EQ(w->direct.inertia.lastFactorOk, 1);
            EXPECT_EQ(w->kkt.regDelta, convex ? 0.0 : 100.0);
            EXPECT_EQ(w->kkt.regDual, 0.0);
            EXPECT_EQ(w->kkt.augRegvalue, 0.0);
            ASSERT_EQ(w->directOk, 1);
            Vec dz, dl;
            if (rule == VR_BAR_MURULE_MONOTONE) {
                denseStep(w->kkt.regDelta, -1.0, dz, dl);
                for (double &v : dz) v *= w->alphaP;
                for (double &v : dl) v *= w->alphaD;
                expectClose(dz, vc->bar_vec_trial, "dz");
                expectClose(dl, w->lambdaStep, "dlambda");
            } else {
                denseStep(w->kkt.regDelta, 0.0, dz, dl);
                expectClose(dz, w->direct.predStep, "affine dz");
                expectClose(dl, w->direct.predLambdaStep, "affine dlambda");
                // The first update is pending: no correctors, and the
                // accepted affine step keeps mu.
                EXPECT_EQ(w->direct.numCorrectors, 0);
                EXPECT_EQ(w->mu, 0.1);
            }
            // The cut step keeps every slack and pair multiplier positive.
            Vec z = z0;
            barrierUpdateIterate(vc, w, vc->bar_vec_trial, z.data());
            for (int32_t j = w->numX; j < w->dim; ++j) EXPECT_GE(z[j], (1 - w->tau) * z0[j] * (1 - 1e-12)) << j;
            for (int32_t r = w->numEq; r < w->numConsTotal; ++r) EXPECT_GT(l0[r] + w->lambdaStep[r], 0.0) << r;
            TearDown();
            SetUp();
        }
    }
}

// Wrong inertia on a usable factor is lived with for an LP; a factorisation
// that fails is never taken for correct inertia, LP or not.
TEST_F(DirectStepTest, FailedFactorisationIsRejectedEvenWhereInertiaIsTolerated)
{
    load(false, VR_BAR_MURULE_MONOTONE, 0);
    vc->is_lp = 1;
    computeDirectStep(vc, w, 0);
    EXPECT_EQ(w->direct.inertia.lastFactorOk, 0);
    EXPECT_EQ(w->kkt.factorOk, 1);
    EXPECT_EQ(w->directOk, 1);
    TearDown();
    SetUp();
    // The equality row loses its coefficients: with the row regularisation
    // spent (and nothing to regularise with), the matrix is singular.
    load(true, VR_BAR_MURULE_MONOTONE, 0);
    vc->is_lp = 1;
    for (int64_t e = 0; e < w->nnz; ++e)
        if (w->jacRow[e] == 0) w->jacValues[e] = 0.0;
    w->kkt.regularize = w->kkt.singularRepeats = 3;
    computeDirectStep(vc, w, 0);
    EXPECT_EQ(w->kkt.factorOk, 0);
    EXPECT_EQ(w->direct.inertia.lastFactorOk, 0);
    EXPECT_EQ(w->directOk, 0);
    EXPECT_NE(readAll(w->log.debugFiles[BAR_DBG_DIRECT]).find("REJ_INERT"), std::string::npos);
    EXPECT_NE(readAll(w->log.debugFiles[BAR_DBG_SUMM]).find("no usable factor"), std::string::npos);
}

// A retry solves again on the factor in place: no factorisation, no
// predictor, the full barrier Newton step.
TEST_F(DirectStepTest, RetrySolvesOnTheFactorInPlace)
{
    load(true, VR_BAR_MURULE_DAMPMPC, 5);
    w->firstUpdate = 0;
    computeDirectStep(vc, w, 0);
    const size_t lines = tracedShifts().size();
    const double mu = w->mu;
    computeDirectStep(vc, w, 1);
    EXPECT_EQ(tracedShifts().size(), lines);
    EXPECT_EQ(w->direct.pcActive, 0);
    EXPECT_EQ(w->mu, mu);
    ASSERT_EQ(w->directOk, 1);
    Vec dz, dl;
    denseStep(w->kkt.regDelta, -1.0, dz, dl);
    for (double &v : dz) v *= w->alphaP;
    for (double &v : dl) v *= w->alphaD;
    expectClose(dz, vc->bar_vec_trial, "dz");
    expectClose(dl, w->lambdaStep, "dlambda");
}

// A model marked convex whose KKT matrix in form 2 shows wrong inertia is
// reported and moved to form 1 (with the augmented system) for the next
// attempt.
TEST_F(DirectStepTest, ConvexModelWithWrongInertiaMovesToFormOne)
{
    load(false, VR_BAR_MURULE_MONOTONE, 5, BAR_FORM_BOUNDS);
    vc->convexity = 1;
    ASSERT_EQ(w->kkt.form, BAR_FORM_BOUNDS);
    computeDirectStep(vc, w, 0);
    const std::string summ = readAll(w->log.debugFiles[BAR_DBG_SUMM]);
    EXPECT_NE(summ.find("WARNING: Model marked as CONVEX has wrong inertia!\n"), std::string::npos) << summ;
    EXPECT_NE(summ.find("***Updated KKT linear system...\n"), std::string::npos) << summ;
    EXPECT_EQ(w->kkt.convexInertiaBad, 1);
    EXPECT_EQ(w->kkt.form, BAR_FORM_SLACKS);
    EXPECT_EQ(vc->bar_setting_a, BAR_FORM_SLACKS);
    if (vc->aug_system != nullptr) {
        EXPECT_EQ(vrnAugForm(vc->aug_system), 1);
    }
    EXPECT_EQ(w->direct.inertia.numNegEigsExpected, w->numConsTotal);
    EXPECT_EQ(w->direct.inertia.lastFactorOk, 1);
}

// A form-2 KKT system whose last refinement stayed poor (the flag its
// solve leaves, see the KKT tests) goes to form 1 at the next direct step,
// with the augmented system, and says so in the summary file.
TEST_F(DirectStepTest, PoorRefinementMovesFormTwoToFormOne)
{
    load(false, VR_BAR_MURULE_MONOTONE, 5, BAR_FORM_BOUNDS);
    ASSERT_EQ(w->kkt.form, BAR_FORM_BOUNDS);
    w->kkt.refinePoor = 1;
    computeDirectStep(vc, w, 0);
    const std::string summ = readAll(w->log.debugFiles[BAR_DBG_SUMM]);
    EXPECT_NE(summ.find("***Updated KKT linear system...\n"), std::string::npos) << summ;
    EXPECT_EQ(w->kkt.form, BAR_FORM_SLACKS);
    EXPECT_EQ(w->kkt.refinePoor, 0);
    EXPECT_EQ(vc->bar_setting_a, BAR_FORM_SLACKS);
    if (vc->aug_system != nullptr) {
        EXPECT_EQ(vrnAugForm(vc->aug_system), BAR_FORM_SLACKS);
    }
    EXPECT_EQ(w->direct.inertia.numNegEigsExpected, w->numConsTotal);
}

// Probing keeps exactly one corrector; the quality rule's step (without
// its search) is the Newton step towards the proposed mu.
TEST_F(DirectStepTest, ProbingAndQualityRules)
{
    load(true, VR_BAR_MURULE_PROBING, 5);
    w->firstUpdate = 0;
    vc->bar_maxcorrectors_work = 5;
    computeDirectStep(vc, w, 0);
    ASSERT_EQ(w->directOk, 1);
    EXPECT_EQ(w->direct.numCorrectors, 0);
    const std::string table = readAll(w->log.debugFiles[BAR_DBG_DIRECT]);
    ASSERT_NE(table.find("     1  "), std::string::npos) << table;  // one corrector line
    EXPECT_EQ(table.find("\n     1 ", table.find("     1  ") + 1), std::string::npos) << table;
    TearDown();
    SetUp();
    load(true, VR_BAR_MURULE_QUALITY, 5);
    w->firstUpdate = 0;
    computeDirectStep(vc, w, 0);
    ASSERT_EQ(w->directOk, 1);
    EXPECT_EQ(w->mu, w->muRule.muDyn);
    Vec dz, dl;
    denseStep(w->kkt.regDelta, w->muRule.muDyn, dz, dl);
    for (double &v : dz) v *= w->alphaP;
    for (double &v : dl) v *= w->alphaD;
    expectClose(dz, vc->bar_vec_trial, "dz");
    expectClose(dl, w->lambdaStep, "dlambda");
}

// Under the damped Mehrotra rule (first update done) the predictor is
// followed by one corrector: the step solves the Newton system whose
// right-hand side adds the corrector's (target muDyn, second-order term of
// the predictor) to the affine one; mu takes the proposal.
TEST_F(DirectStepTest, PredictorCorrectorStepSatisfiesTheDenseSystem)
{
    for (bool convex : {true, false}) {
        SCOPED_TRACE(convex ? "convex" : "non-convex");
        load(convex, VR_BAR_MURULE_DAMPMPC, 5);
        w->firstUpdate = 0;
        computeDirectStep(vc, w, 0);
        ASSERT_EQ(w->directOk, 1);
        EXPECT_EQ(w->direct.numCorrectors, 1);
        EXPECT_EQ(w->mu, w->muRule.muDyn);
        EXPECT_GT(w->mu, 0.0);
        EXPECT_EQ(w->muRule.mutol, w->mu);
        const std::string table = readAll(w->log.debugFiles[BAR_DBG_DIRECT]);
        EXPECT_NE(table.find("     1  1.00e-01 "), std::string::npos) << table;
        // The corrector's right-hand side from the predictor and its lengths.
        const int32_t D = w->dim, M = w->numConsTotal;
        const double keepS = w->direct.combinedStep, keepP = w->alphaP;
        double a = 0, ap = 0, ad = 0;
        barrierStepLengths(vc, w, w->z, w->direct.predStep, w->lambda, w->direct.predLambdaStep, &a, &ap, &ad, nullptr,
                           nullptr, 1.0);
        w->direct.combinedStep = keepS;
        w->alphaP = keepP;
        Vec corr(size_t(D + M));
        int stop = -1;
        rhs2ndsystem(vc, w, 1, 0, w->z, w->lambda, w->direct.predStep, w->direct.predLambdaStep, corr.data(),
                     VR_BAR_MURULE_DAMPMPC, &stop, w->muRule.muDyn, ap, ad);
        Vec rhs(size_t(D + M), 0.0);
        for (int32_t j = 0; j < w->numX; ++j) rhs[j] = w->grad[j];
        for (int64_t e = 0; e < w->nnz; ++e) rhs[w->jacCol[e]] -= w->jacValues[e] * w->lambda[w->jacRow[e]];
        for (int32_t r = 0; r < M; ++r) rhs[D + r] = w->consValues[r];
        for (size_t i = 0; i < rhs.size(); ++i) rhs[i] = corr[i] - rhs[i];
        ASSERT_TRUE(augtest::denseSolve(newtonMatrix(w->kkt.regDelta), rhs));
        Vec dz(rhs.begin(), rhs.begin() + D);
        Vec dl(static_cast<size_t>(M));
        for (int32_t r = 0; r < M; ++r) dl[r] = -rhs[D + r];
        for (double &v : dz) v *= w->alphaP;
        for (double &v : dl) v *= w->alphaD;
        expectClose(dz, vc->bar_vec_trial, "dz");
        expectClose(dl, w->lambdaStep, "dlambda");
        TearDown();
        SetUp();
    }
}

}  // namespace
