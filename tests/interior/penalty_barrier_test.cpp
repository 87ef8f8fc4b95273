// Penalty-barrier variables, the relaxation of equality rows and the
// feasibility-restoration switches: the layout the variables add to the
// barrier problem, their rows and Jacobian entries, the update of the
// penalty parameter, the switch rules, and problems solved through the
// public interface with each (published optima; an empty feasible set
// reported infeasible).
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "common/instance_fixture.h"
#include "common/nlp_problems.h"
#include "core/alloc.h"
#include "interior/barrier_main.h"
#include "interior/barrier_problem.h"
#include "interior/penalty_barrier.h"
#include "interior/composite.h"
#include "interior/restart.h"
#include "interior/stoptest.h"
#include "interior/restoration_switch.h"
#include "vorano.h"

namespace {

using namespace bartest;

// Two equalities and three inequalities of every side:
// r0: x0 + x1 = 1, r1: x1 x2 = 2, r2: x0 - x2 >= 0, r3: x0 + x2 <= 4,
// r4: 1 <= x1 + x2 <= 3; x0 >= -5, x1, x2 free. At the start (0.5, 0.5, 2)
// the rows are (1, 1, -1.5, 2.5, 2.5): r1 and r2 are violated.
Problem twoEqThreeIneq(const Vec &x0)
{
    Problem p;
    p.xLo = {-5, -kInf, -kInf};
    p.xUp = {kInf, kInf, kInf};
    p.cLo = {1, 2, 0, -kInf, 1};
    p.cUp = {1, 2, kInf, 4, 3};
    p.cKind = {BAR_KIND_EQUAL, BAR_KIND_EQUAL, BAR_KIND_LOWER, BAR_KIND_UPPER, BAR_KIND_RANGE};
    p.x0 = x0;
    p.jacCon = {0, 0, 1, 1, 2, 2, 3, 3, 4, 4};
    p.jacVar = {0, 1, 1, 2, 0, 2, 0, 2, 1, 2};
    p.f = [](const Vec &x) { return x[0] * x[0] + x[1] + 3 * x[2]; };
    p.c = [](const Vec &x) { return Vec{x[0] + x[1], x[1] * x[2], x[0] - x[2], x[0] + x[2], x[1] + x[2]}; };
    p.g = [](const Vec &x) { return Vec{2 * x[0], 1, 3}; };
    p.jac = [](const Vec &x) { return Vec{1, 1, x[2], x[1], 1, -1, 1, 1, 1, 1}; };
    return p;
}

const Vec kStart = {0.5, 0.5, 2.0};

// The layout the penalty variables add, by the rule that chooses them:
// the count of penalty variables (two per equality, one per inequality),
// the x block and the bound rows grow by it, the variables start at 0.1
// with bounds [0, inf), and each has a bound row p >= 0.
TEST_F(BarrierTest, PenaltyLayoutByRule)
{
    struct Case {
        const char *label;
        int32_t rule;
        Vec x0;
        int32_t numPen;
        std::vector<int32_t> cons;
    };
    const Case cases[] = {
        {"equalities", VR_BAR_PENCONS_EQUALITIES, kStart, 4, {0, 1}},
        {"all", VR_BAR_PENCONS_ALL, kStart, 7, {0, 1, 2, 3, 4}},
        {"violated", BAR_PENCONS_VIOLATED, kStart, 3, {1, 2}},
        // At (1, 0.5, 3.5) r4 = 4 lies above its upper side 3: a range row
        // counts only below its lower side; r0 = 1.5, r1 = 1.75, r2 = -2.5
        // and r3 = 4.5 count.
        {"violated above a range", BAR_PENCONS_VIOLATED, {1.0, 0.5, 3.5}, 6, {0, 1, 2, 3}},
        {"none", VR_BAR_PENCONS_NONE, kStart, 0, {}},
    };
    for (const Case &c : cases) {
        reset();
        vc->bar_penaltycons_used = c.rule;
        ASSERT_EQ(load(twoEqThreeIneq(c.x0)), 0) << c.label;
        EXPECT_EQ(w->numPenRows, c.numPen) << c.label;
        EXPECT_EQ(w->penActive, c.numPen > 0 ? 1 : 0) << c.label;
        // x0 has one finite bound; the penalty variables add theirs.
        EXPECT_EQ(w->numX, 3 + c.numPen) << c.label;
        EXPECT_EQ(w->numXPen, 3 + c.numPen) << c.label;
        EXPECT_EQ(w->numExtraVars, 1 + c.numPen) << c.label;
        EXPECT_EQ(w->numSPlain, 3 + 1) << c.label;
        if (c.numPen == 0) continue;
        ASSERT_NE(w->penalty, nullptr);
        ASSERT_EQ(w->penalty->numCons, static_cast<int32_t>(c.cons.size())) << c.label;
        for (size_t q = 0; q < c.cons.size(); ++q) EXPECT_EQ(w->penalty->cons[q], c.cons[q]) << c.label;
        for (int32_t j = 3; j < w->numXPen; ++j) {
            EXPECT_EQ(w->z[j], 0.1) << c.label << " " << j;
            EXPECT_EQ(w->varLo[j], 0.0);
            EXPECT_EQ(w->varUp[j], DBL_MAX);
        }
        for (int32_t b = 1; b < w->numExtraVars; ++b) {
            EXPECT_EQ(w->boundVar[b], 3 + b - 1) << c.label;
            EXPECT_EQ(w->boundIsLower[b], 1);
            EXPECT_EQ(w->boundValue[b], 0.0);
        }
    }
}

// The penalty variables move their rows as the model says (c + p on a
// lower or two-sided row, c - p on an upper one, c - p + q on an
// equality), and every Jacobian entry of a penalty or relaxation column is
// the change of its row per unit of the variable (the rows are linear in
// them, so a unit difference is exact).
TEST_F(BarrierTest, PenaltyAndRelaxationColumnsMatchTheirRows)
{
    vc->bar_penaltycons_used = VR_BAR_PENCONS_ALL;
    vc->opt.bar_relaxcons = VR_BAR_RELAXCONS_EQS;
    ASSERT_EQ(load(twoEqThreeIneq(kStart)), 0);
    ASSERT_EQ(w->numRelax, 2);
    ASSERT_EQ(w->numX, 3 + 7 + 2);
    const Vec z = zNow();
    const Vec base = cb(z);
    // Row changes per variable: x block entries from 3 on.
    std::vector<Vec> change;
    for (int32_t j = 3; j < w->numX; ++j) {
        Vec zj = z;
        zj[static_cast<size_t>(j)] += 1.0;
        const Vec moved = cb(zj);
        Vec d(base.size());
        for (size_t r = 0; r < base.size(); ++r) d[r] = moved[r] - base[r];
        change.push_back(d);
    }
    // The model: penalised rows in order r0 (p, q), r1 (p, q), r2, r3, r4.
    // Row r3 is written against its upper side (4 - c + p - s): +1.
    const int32_t row0 = w->colMap[0], row1 = w->colMap[1], row2 = w->colMap[2], row3 = w->colMap[3],
                  row4 = w->colMap[4];
    const std::vector<std::pair<int32_t, double>> expect = {{row0, -1}, {row0, 1}, {row1, -1}, {row1, 1},
                                                            {row2, 1},  {row3, 1}, {row4, 1},  {0, -1},
                                                            {1, -1}};
    for (size_t k = 0; k < expect.size(); ++k)
        EXPECT_DOUBLE_EQ(change[k][static_cast<size_t>(expect[k].first)], expect[k].second) << "variable " << 3 + k;
    // The Jacobian agrees entry by entry.
    std::vector<double> grad(static_cast<size_t>(w->dim)), jac(static_cast<size_t>(w->nnz));
    ASSERT_EQ(barrierFormGA(vc, w, z.data(), vc->pre_objgrad, vc->pre_jac_values, w->mu, grad.data(), jac.data()), 0);
    int32_t seen = 0;
    for (int64_t e = 0; e < w->nnz; ++e) {
        const int32_t col = w->jacCol[e];
        if (col < 3 || col >= w->numX) continue;
        ++seen;
        const double d = change[static_cast<size_t>(col - 3)][static_cast<size_t>(w->jacRow[e])];
        EXPECT_DOUBLE_EQ(jac[static_cast<size_t>(e)], d) << "entry " << e << " column " << col;
    }
    // One entry per penalty and relaxation variable, and one bound row each.
    EXPECT_EQ(seen, 7 + 2 + 7 + 2 * 2);
    // The gradient of a penalty variable is pi; of a relaxation one 0.
    for (int32_t j = 3; j < 10; ++j) EXPECT_EQ(grad[static_cast<size_t>(j)], w->penParam);
    for (int32_t j = 10; j < 12; ++j) EXPECT_EQ(grad[static_cast<size_t>(j)], 0.0);
}

// The start values of pi and w from the largest objective-gradient entry g
// (at the start the gradient is (2 x0, 1, 3) = (1, 1, 3): g = 3, 5 g = 15): without switching
// pi = max(10, 5 g) = 15 and w = 1; with switching pi starts at its cap 1
// and w shrinks to 1 / 15 to keep the ratio; the inequality widening of
// ineqs adds no relaxation variables.
TEST_F(BarrierTest, PenaltyStartParameters)
{
    struct Case {
        const char *label;
        int32_t switchRule, relax;
        double pi, w;
        int32_t numRelax;
    };
    const Case cases[] = {
        {"plain", VR_BAR_SWITCHRULE_NEVER, VR_BAR_RELAXCONS_NONE, 15.0, 1.0, 0},
        {"switching", VR_BAR_SWITCHRULE_MODERATE, VR_BAR_RELAXCONS_NONE, 1.0, 1.0 / 15.0, 0},
        {"ineqs relaxed", VR_BAR_SWITCHRULE_NEVER, VR_BAR_RELAXCONS_INEQS, 15.0, 1.0, 0},
        {"all relaxed", VR_BAR_SWITCHRULE_NEVER, VR_BAR_RELAXCONS_ALL, 15.0, 1.0, 2},
    };
    for (const Case &c : cases) {
        reset();
        vc->bar_penaltycons_used = VR_BAR_PENCONS_ALL;
        vc->bar_switchrule_used = c.switchRule;
        vc->opt.bar_relaxcons = c.relax;
        vc->bar_phase = BAR_PHASE_FRESH;
        ASSERT_EQ(load(twoEqThreeIneq(kStart)), 0) << c.label;
        EXPECT_DOUBLE_EQ(w->penParam, c.pi) << c.label;
        EXPECT_DOUBLE_EQ(w->objWeight, c.w) << c.label;
        EXPECT_EQ(w->numRelax, c.numRelax) << c.label;
        EXPECT_DOUBLE_EQ(vc->bar_obj_weight, 15.0) << c.label;
    }
}

// The centred reset of the penalty variables and slacks leaves every
// penalised row satisfied (c + p - lower - s = 0, upper - c + p - s = 0,
// c - p + q - rhs = 0) with every penalty variable at least t / 2 (an
// inequality's at least t, an equality pair above t / 2 each); the reset
// that keeps the saved slacks keeps those that cover their rows.
TEST_F(BarrierTest, PenaltyResetSatisfiesThePenalisedRows)
{
    vc->bar_penaltycons_used = VR_BAR_PENCONS_ALL;
    ASSERT_EQ(load(twoEqThreeIneq(kStart)), 0);
    const double t = 0.1;
    for (int reset : {1, 0}) {
        Vec z = zNow();
        // Saved slacks: one generous (r3: 4 - 2.5 = 1.5 < 3), one short.
        z[static_cast<size_t>(w->numX + w->colMap[3] - w->numEq)] = 3.0;
        z[static_cast<size_t>(w->numX + w->colMap[4] - w->numEq)] = 0.5;
        penaltyBarResetVars(vc, w, reset, vc->pre_con_values, t, z.data());
        const Vec rows = cb(z);
        for (int32_t i = 0; i < 5; ++i)
            EXPECT_NEAR(rows[static_cast<size_t>(w->colMap[i])], 0.0, 1e-12) << "reset " << reset << " row " << i;
        for (int32_t j = 3; j < w->numXPen; ++j) {
            if (reset) {
                EXPECT_GE(z[static_cast<size_t>(j)], t / 2.0) << j;
            }
            EXPECT_GT(z[static_cast<size_t>(j)], 0.0) << j;
        }
        if (!reset) {
            EXPECT_EQ(z[static_cast<size_t>(w->numX + w->colMap[3] - w->numEq)], 3.0);
        }
    }
}

// The multipliers handed to the new-point routine belong to the user's
// objective: those of the weighted objective w f divided by w, so halving
// w doubles them (outside infeasibility-only mode, where f is absent).
TEST_F(BarrierTest, NewPointMultipliersUndoTheObjectiveWeight)
{
    vc->bar_penaltycons_used = VR_BAR_PENCONS_ALL;
    ASSERT_EQ(load(twoEqThreeIneq(kStart)), 0);
    vc->num_iters = 1;
    for (int32_t r = 0; r < w->numConsTotal; ++r) w->lambda[r] = 0.5 + r;
    const int32_t len = vc->pre_num_vars + vc->pre_num_cons;
    std::vector<double> full, half;
    for (double weight : {1.0, 0.5}) {
        w->objWeight = weight;
        ASSERT_EQ(barrierNewpoint(vc, w), 0);
        (weight == 1.0 ? full : half).assign(vc->pre_lambda, vc->pre_lambda + len);
    }
    double largest = 0.0;
    for (int32_t i = 0; i < len; ++i) {
        EXPECT_DOUBLE_EQ(half[static_cast<size_t>(i)], 2.0 * full[static_cast<size_t>(i)]) << i;
        largest = std::max(largest, std::fabs(full[static_cast<size_t>(i)]));
    }
    EXPECT_GT(largest, 0.0);
}

// The update of pi and w after an accepted step, worked by hand. The
// penalty sum P (all seven variables at P / 7) is compared with the last
// three sums of the history; pi's cap is 1e6 without switching.
TEST_F(BarrierTest, PenaltyParameterUpdate)
{
    struct Case {
        const char *label;
        int feasible;
        double pi, w, sum, hist;
        double piOut, wOut;
        int relaxOut;
    };
    const double eps = 2.220446049250313e-16;
    const Case cases[] = {
        // Infeasible and the sum did not fall below 0.9 of the history: pi x 10.
        {"raise pi", 0, 10.0, 1.0, 2.0, 1.0, 100.0, 1.0, 0},
        // The sum fell well below the history: nothing moves.
        {"progress", 0, 10.0, 1.0, 2.0, 5.0, 10.0, 1.0, 0},
        // pi at its cap: the objective weight falls instead.
        {"lower w", 0, 1e6, 1.0, 2.0, 1.0, 1e6, 0.1, 0},
        // Feasible with pi at its cap far above the weight: w = pi / 1e6.
        {"give back", 1, 1e6, 1e-3, 0.0, 0.0, 1e6, 1.0, 0},
        // pi at its cap and w at its floor: infeasibility-only mode.
        {"saturated", 0, 1e6, eps, 2.0, 1.0, 1e6, eps, 1},
    };
    for (const Case &c : cases) {
        reset();
        vc->bar_penaltycons_used = VR_BAR_PENCONS_ALL;
        vc->bar_murule_used = VR_BAR_MURULE_ADAPTIVE;
        vc->bar_feasible_used = VR_BAR_FEASIBLE_NO;
        ASSERT_EQ(load(twoEqThreeIneq(kStart)), 0) << c.label;
        ASSERT_EQ(w->numPenRows, 7);
        vc->feas_error_scale = 1.0;
        w->muRule.mutol = 1e-3;
        vc->num_iters = 5;
        vc->num_bar_iters = 5;
        vc->s.obj_term_active = c.feasible;
        w->penParam = c.pi;
        w->objWeight = c.w;
        for (int32_t j = 3; j < 10; ++j) w->z[j] = c.sum / 7.0;
        for (int k = 0; k < 3; ++k) w->penalty->history[k] = c.hist;
        const double mu = w->mu;
        penaltyBarUpdatePi(vc, w, w->z);
        EXPECT_DOUBLE_EQ(w->penParam, c.piOut) << c.label;
        EXPECT_DOUBLE_EQ(w->objWeight, c.wOut) << c.label;
        EXPECT_EQ(vc->bar_relax_active, c.relaxOut) << c.label;
        EXPECT_NEAR(w->penalty->history[0], c.sum, 1e-15) << c.label;
        EXPECT_EQ(w->penalty->history[1], c.hist) << c.label;
        if (c.relaxOut) {
            // Entering the mode keeps mu and the merit penalty to put back
            // and puts the monotone rule in force.
            EXPECT_EQ(w->penalty->savedMu, mu);
            EXPECT_EQ(vc->bar_murule_used, VR_BAR_MURULE_MONOTONE);
            EXPECT_EQ(w->penalty->saturatedCount, 1);
        }
    }
}

using vrtest::NlpBinding;
using vrtest::NlpProblem;

double relErr(double v, double ref) { return std::fabs(v - ref) / std::max(1.0, std::fabs(ref)); }

class RelaxationSolve : public vrtest::InstanceFixture {
protected:
    std::vector<std::pair<const char *, int>> optionOverrides() const override
    {
        return {{"outlev", 1}, {"out_hints", 0}};
    }
    void fresh(const std::vector<std::pair<const char *, int>> &options)
    {
        VR_free(&vc);
        vc = make(&out);
        for (const auto &[name, value] : optionOverrides()) ASSERT_EQ(VR_set_int_param_by_name(vc, name, value), 0);
        for (const auto &[name, value] : options) ASSERT_EQ(VR_set_int_param_by_name(vc, name, value), 0) << name;
    }
};

// Every classic problem reaches its published optimum with its constraints
// penalised (all, or its equalities), under both interior-point algorithms,
// and with its equality rows relaxed.
TEST_F(RelaxationSolve, ClassicProblemsReachTheirPublishedOptima)
{
    struct Setting {
        const char *label;
        std::vector<std::pair<const char *, int>> options;
    };
    const Setting settings[] = {
        {"all, direct", {{"bar_penaltycons", VR_BAR_PENCONS_ALL}, {"algorithm", VR_ALG_BAR_DIRECT}}},
        {"equalities, direct", {{"bar_penaltycons", VR_BAR_PENCONS_EQUALITIES}, {"algorithm", VR_ALG_BAR_DIRECT}}},
        {"all, cg", {{"bar_penaltycons", VR_BAR_PENCONS_ALL}, {"algorithm", VR_ALG_BAR_CG}}},
        {"relaxed equalities", {{"bar_relaxcons", VR_BAR_RELAXCONS_EQS}, {"algorithm", VR_ALG_BAR_DIRECT}}},
    };
    for (const Setting &s : settings) {
        for (const NlpProblem &p : vrtest::classicSet()) {
            fresh(s.options);
            NlpBinding b;
            b.p = &p;
            ASSERT_EQ(vrtest::loadNlp(vc, b), 0);
            const int rc = VR_solve(vc);
            double obj = NAN;
            int status = 0;
            std::vector<double> x(static_cast<size_t>(p.n)), lambda(static_cast<size_t>(p.n + p.m));
            VR_get_solution(vc, &status, &obj, x.data(), lambda.data());
            const std::string text = take();
            EXPECT_EQ(rc, VR_RC_OPTIMAL) << s.label << " " << p.name << "\n" << text;
            EXPECT_LE(relErr(obj, p.fStar), 1e-6) << s.label << " " << p.name << " objective " << obj;
        }
    }
}

// An empty feasible set, x^2 + y^2 <= -1, is reported infeasible with
// penalty variables, without them, and with restoration switching (the
// automatic rule's moderate, and aggressive): the run ends at the least
// violation, 1 at the origin, with -200 or -202 and that code's EXIT line
// (default options among them). With every row penalised the penalised
// problem is feasible and its infeasibility-only mode stalls at the origin:
// there the step test may stop first, -201.
TEST_F(RelaxationSolve, AnEmptyFeasibleSetEndsInfeasible)
{
    const std::vector<std::pair<const char *, int>> settings[] = {
        {{"bar_penaltycons", VR_BAR_PENCONS_NONE}, {"bar_switchrule", VR_BAR_SWITCHRULE_NEVER}},
        {},
        {{"bar_penaltycons", VR_BAR_PENCONS_ALL}},
        {{"bar_switchrule", VR_BAR_SWITCHRULE_AUTO}},
        {{"bar_switchrule", VR_BAR_SWITCHRULE_AGGRESSIVE}},
    };
    int k = 0;
    for (const auto &options : settings) {
        fresh(options);
        const NlpProblem p = vrtest::emptyDisc();
        NlpBinding b;
        b.p = &p;
        ASSERT_EQ(vrtest::loadNlp(vc, b), 0);
        const int rc = VR_solve(vc);
        const std::string text = take();
        const bool penalised = k == 2;
        EXPECT_TRUE(rc == VR_RC_INFEASIBLE || rc == VR_RC_INFEAS_NO_IMPROVE || (penalised && rc == VR_RC_INFEAS_XTOL))
            << k << " " << rc << "\n"
            << text;
        const char *exitLine =
            rc == VR_RC_INFEASIBLE    ? "EXIT: Convergence to an infeasible point. Problem appears to be locally\n"
            : rc == VR_RC_INFEAS_XTOL ? "EXIT: Terminate at infeasible point because the relative change in solution\n"
                                      : "EXIT: Current infeasible solution estimate cannot be improved. Problem may\n";
        EXPECT_NE(text.find(exitLine), std::string::npos) << k << "\n" << text;
        double feas = 0.0;
        VR_get_abs_feas_error(vc, &feas);
        EXPECT_NEAR(feas, 1.0, 1e-6) << k;
        ++k;
    }
}

// The switch back to the main phase, by hand: a = ||unrelaxed rows|| (one
// row of value a here), b = its linearised value after the step.
TEST_F(BarrierTest, SwitchBackToTheMainPhase)
{
    struct Case {
        const char *label;
        double a, b, feas, switchFeas, best;
        int feasible;
        int result;
    };
    const Case cases[] = {
        {"linear progress and a tenth of the error", 1.0, 0.1, 0.1, 1.0, 0.5, 0, 1},
        {"linear progress but the error barely fell", 1.0, 0.1, 0.5, 1.0, 0.5, 0, 0},
        {"no linear progress", 1.0, 0.5, 0.08, 1.0, 0.5, 0, 0},
        {"feasible for the objective test", 1.0, 0.5, 0.5, 1.0, 0.5, 1, 1},
        {"rows consistent", 1e-9, 1e-9, 0.5, 1.0, 0.5, 0, 1},
        {"a tenth of the best error", 1.0, 0.5, 0.04, 1.0, 0.5, 0, 1},
    };
    for (const Case &c : cases) {
        reset();
        vc->bar_penaltycons_used = VR_BAR_PENCONS_ALL;
        ASSERT_EQ(load(twoEqThreeIneq(kStart)), 0) << c.label;
        vc->bar_phase = BAR_PHASE_RESTORATION;
        BarrierSwitchState *s = switchState(vc);
        s->origLen = 1;
        vrn_malloc_double(vc, &s->origCons, 1);
        s->origCons[0] = c.a;
        s->origInfeasLin = c.b;
        s->switchFeasError = c.switchFeas;
        vc->feas_error = c.feas;
        vc->best_feas_error = c.best;
        vc->s.obj_term_active = c.feasible;
        EXPECT_EQ(switchToMainModeCheck(vc, w), c.result) << c.label;
        EXPECT_EQ(s->origInfeasPrev, c.a) << c.label;
        switchStateDestroy(vc);
    }
}

// The unrelaxed rows the switch back measures, as the set-up leaves them:
// a run that can relax its rows (penalty rows that may saturate, or a
// restoration already relaxing them) gets each row's value without its
// penalty terms; a run that can never relax them makes nothing.
TEST_F(BarrierTest, SwitchMeasuresOnlyWhereTheRowsCanBeRelaxed)
{
    struct Case {
        const char *label;
        int32_t rule;
        bool relaxing;  // the rows relaxed when the measures are taken
        bool made;
    };
    const Case cases[] = {
        {"no penalty rows, never relaxed", VR_BAR_PENCONS_NONE, false, false},
        {"penalty rows on every row", VR_BAR_PENCONS_ALL, false, true},
        {"penalty rows on the equalities", VR_BAR_PENCONS_EQUALITIES, false, true},
        {"relaxed without penalty rows", VR_BAR_PENCONS_NONE, true, true},
    };
    for (const Case &c : cases) {
        reset();
        vc->bar_penaltycons_used = c.rule;
        vc->bar_switchrule_used = VR_BAR_SWITCHRULE_AGGRESSIVE;
        ASSERT_EQ(load(twoEqThreeIneq(kStart)), 0) << c.label;
        ASSERT_EQ(w->switchEnabled, 1) << c.label;
        if (c.relaxing) {
            // As after an accepted restoration step.
            vc->bar_relax_active = 1;
            switchComputeCbarOrig(vc, w);
        }
        BarrierSwitchState *s = switchState(vc);
        if (!c.made) {
            EXPECT_EQ(s->origCons, nullptr) << c.label;
            EXPECT_EQ(s->origLen, 0) << c.label;
            continue;
        }
        // The rows at the same point with every penalty variable at 0.
        Vec z = zNow();
        for (int32_t j = w->n; j < w->numXPen; ++j) z[j] = 0.0;
        const Vec plain = cb(z);
        ASSERT_NE(s->origCons, nullptr) << c.label;
        // The general rows, x0's bound row, not the penalty bound rows.
        EXPECT_EQ(s->origLen, 5 + 1) << c.label;
        for (int32_t r = 0; r < 6; ++r) EXPECT_NEAR(s->origCons[r], plain[r], 1e-14) << c.label << " row " << r;
    }
}

// The switch into restoration needs init_i17 consecutive qualifying
// iterations (aggressive: 1, moderate: 2 for composite steps) after three
// main-phase iterations; a direct step under moderate never switches, and
// after ten restoration phases no eleventh starts.
TEST_F(BarrierTest, SwitchIntoRestorationNeedsAStreak)
{
    struct Case {
        const char *label;
        int32_t rule;
        int direct;
        int32_t mainIters;
        double a, t;  // row norm now and at the trial
        int firstResult, secondResult;
        int32_t phasesDone = 0;  // restoration phases of the solve so far
    };
    const Case cases[] = {
        {"aggressive, composite", VR_BAR_SWITCHRULE_AGGRESSIVE, 0, 3, 1.0, 1.0, 1, 1},
        {"moderate, composite", VR_BAR_SWITCHRULE_MODERATE, 0, 3, 1.0, 1.0, 0, 1},
        {"moderate, direct", VR_BAR_SWITCHRULE_MODERATE, 1, 3, 1.0, 1.0, 0, 0},
        {"too early in the main phase", VR_BAR_SWITCHRULE_AGGRESSIVE, 0, 2, 1.0, 1.0, 0, 0},
        {"the rows fell", VR_BAR_SWITCHRULE_AGGRESSIVE, 0, 3, 1.0, 0.5, 0, 0},
        {"nine phases done", VR_BAR_SWITCHRULE_AGGRESSIVE, 0, 3, 1.0, 1.0, 1, 1, 9},
        {"ten phases done", VR_BAR_SWITCHRULE_AGGRESSIVE, 0, 3, 1.0, 1.0, 0, 0, 10},
    };
    for (const Case &c : cases) {
        reset();
        vc->bar_switchrule_used = c.rule;
        vc->convexity = 0;
        vc->pre_con_types = nullptr;
        ASSERT_EQ(load(twoEqThreeIneq(kStart)), 0) << c.label;
        ASSERT_EQ(w->switchEnabled, 1);
        vc->num_iters = 10;
        vc->s.switch_count_c = c.phasesDone;
        vc->feas_error = 1.0;
        w->directOk = c.direct;
        w->switching.mainPhaseIters = c.mainIters;
        w->consNorm = c.a;
        w->search.merit.consNormTrial = c.t;
        w->stepResult = BAR_STEP_ACCEPTED;
        // The step changes nothing to first order: b = ||c|| >= 0.9 a.
        for (int32_t r = 0; r < w->numConsTotal; ++r) w->consValues[r] = r == 0 ? c.a : 0.0;
        for (int32_t j = 0; j < w->dim; ++j) vc->bar_vec_trial[j] = 0.0;
        if (w->cg != nullptr) w->cg->normalResid = c.a;
        EXPECT_EQ(switchToRestorationCheck(vc, w), c.firstResult) << c.label;
        EXPECT_EQ(switchToRestorationCheck(vc, w), c.secondResult) << c.label;
        switchStateDestroy(vc);
    }
}

// Runs that stall on feasibility (far starts, or a curved equality from
// its usual start) switch into restoration, come back, and end at the
// published optimum.
TEST_F(RelaxationSolve, InfeasibleStallsSwitchAndStillReachTheOptimum)
{
    struct Case {
        NlpProblem p;
        double scale;  // the start is scale times the usual one
        int algorithm;
    };
    const Case cases[] = {
        {vrtest::hs007(), 1.0, VR_ALG_BAR_DIRECT},  {vrtest::hs027(), 10.0, VR_ALG_BAR_DIRECT},
        {vrtest::hs006(), 100.0, VR_ALG_BAR_DIRECT}, {vrtest::hs071(), 100.0, VR_ALG_BAR_CG},
        {vrtest::hs056(), 10.0, VR_ALG_BAR_CG},
    };
    for (const Case &c : cases) {
        NlpProblem p = c.p;
        for (double &x : p.x0) x *= c.scale;
        fresh({{"bar_switchrule", VR_BAR_SWITCHRULE_AGGRESSIVE}, {"algorithm", c.algorithm}});
        NlpBinding b;
        b.p = &p;
        ASSERT_EQ(vrtest::loadNlp(vc, b), 0);
        const int rc = VR_solve(vc);
        double obj = NAN;
        int status = 0;
        std::vector<double> x(static_cast<size_t>(p.n)), lambda(static_cast<size_t>(p.n + p.m));
        VR_get_solution(vc, &status, &obj, x.data(), lambda.data());
        const std::string text = take();
        EXPECT_EQ(rc, VR_RC_OPTIMAL) << p.name << " x" << c.scale << "\n" << text;
        EXPECT_LE(relErr(obj, p.fStar), 1e-6) << p.name << " x" << c.scale << " objective " << obj;
        EXPECT_GE(vc->s.switch_count_c, 1) << p.name << " x" << c.scale;
        EXPECT_LE(vc->s.switch_count_c, 10);
        // The option a restoration changes for its run is the user's again
        // (its default, ineqs).
        int relax = -1;
        VR_get_int_param_by_name(vc, "bar_relaxcons", &relax);
        EXPECT_EQ(relax, VR_BAR_RELAXCONS_INEQS) << p.name;
    }
}

// The objective of the restoration phase under each choice of
// bar_switchobj (nothing, the scalar or the diagonal proximal term): the
// stalled runs above still switch, come back and reach their optima.
TEST_F(RelaxationSolve, EveryRestorationObjectiveComesBackToTheOptimum)
{
    struct Case {
        NlpProblem p;
        double scale;
        int algorithm;
    };
    const Case cases[] = {
        {vrtest::hs006(), 100.0, VR_ALG_BAR_DIRECT},
        {vrtest::hs071(), 100.0, VR_ALG_BAR_CG},
    };
    for (const int objective : {VR_BAR_SWITCHOBJ_NONE, VR_BAR_SWITCHOBJ_SCALARPROX, VR_BAR_SWITCHOBJ_DIAGPROX}) {
        for (const Case &c : cases) {
            NlpProblem p = c.p;
            for (double &x : p.x0) x *= c.scale;
            fresh({{"bar_switchrule", VR_BAR_SWITCHRULE_AGGRESSIVE},
                   {"algorithm", c.algorithm},
                   {"bar_switchobj", objective}});
            NlpBinding b;
            b.p = &p;
            ASSERT_EQ(vrtest::loadNlp(vc, b), 0);
            const int rc = VR_solve(vc);
            double obj = NAN;
            VR_get_obj_value(vc, &obj);
            const std::string text = take();
            EXPECT_EQ(rc, VR_RC_OPTIMAL) << p.name << " switchobj " << objective << "\n" << text;
            EXPECT_LE(relErr(obj, p.fStar), 1e-6) << p.name << " switchobj " << objective << " objective " << obj;
            EXPECT_GE(vc->s.switch_count_c, 1) << p.name << " switchobj " << objective;
        }
    }
}

}  // namespace
