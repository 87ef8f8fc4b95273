// The interior point allocates nothing per iteration once it is set up: the
// allocation seam's counter (and, under the sanitizer, every heap allocation),
// read at every new point, does not move from the second new point of a run
// to its last. A switch into or out of the restoration phase, or a restart,
// sets the method up again and begins a new run. Fresh scratch memory in every iteration costs
// its page faults again each time (at n = 1e5 about a third of a solve), and
// an allocation inside the loop is also a way for a long solve to fail late.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/instance_fixture.h"
#include "common/nlp_problems.h"
#include "core/alloc.h"
#include "core/context.h"
#include "interior/cone_algebra.h"
#include "interior/cone_barrier.h"
#include "interior/cone_multipliers.h"
#include "interior/cone_work.h"
#include "interior/direct_step.h"
#include "vorano.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's hooks on its allocator (declared by hand: the
// compiler ships no header for them).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void *, size_t),
                                                         void (*)(const volatile void *));
#endif

namespace {

using vrtest::NlpBinding;
using vrtest::NlpProblem;
using Vec = std::vector<double>;

// Chained Rosenbrock over n variables, each held in [-5, 5] and started at
// (-1.2, 1, -1.2, 1, ...), with the sum of the variables kept at most n:
// optimum 0 at (1, ..., 1), where the row is active. From this start some
// runs end at the other local minimum, near (-1, 1, ..., 1), so the
// objective is not checked.
NlpProblem boundedChainedRosenbrock(int n)
{
    NlpProblem p;
    p.name = "chained Rosenbrock " + std::to_string(n);
    p.n = n;
    p.m = 1;
    p.xLo.assign(static_cast<size_t>(n), -5.0);
    p.xUp.assign(static_cast<size_t>(n), 5.0);
    p.cLo = {-vrtest::kNlpInf};
    p.cUp = {static_cast<double>(n)};
    for (int j = 0; j < n; ++j) p.x0.push_back(j % 2 == 0 ? -1.2 : 1.0);
    p.fStar = NAN;
    for (int j = 0; j < n; ++j) {
        p.jacRow.push_back(0);
        p.jacCol.push_back(j);
    }
    // Tridiagonal Hessian: (j, j) then (j, j + 1).
    for (int j = 0; j < n; ++j) {
        p.hessRow.push_back(j);
        p.hessCol.push_back(j);
        if (j + 1 < n) {
            p.hessRow.push_back(j);
            p.hessCol.push_back(j + 1);
        }
    }
    vrtest::chainedRosenbrockObjective(p, n);
    p.c = [n](const double *x, double *c) {
        c[0] = 0.0;
        for (int j = 0; j < n; ++j) c[0] += x[j];
    };
    p.jac = [n](const double *, double *J) {
        for (int j = 0; j < n; ++j) J[j] = 1.0;
    };
    p.hess = [n](const double *x, double s, const double *, double *h) {
        int k = 0;
        for (int j = 0; j < n; ++j) {
            double d = 0.0;
            if (j + 1 < n) d += 1200 * x[j] * x[j] - 400 * x[j + 1] + 2;
            if (j > 0) d += 200;
            h[k++] = s * d;
            if (j + 1 < n) h[k++] = s * (-400 * x[j]);
        }
    };
    return p;
}

// min (x - 2)^2 + (y - 1)^2 with 0 <= x complementary to y >= 0: on the
// branch y = 0 the best is x = 2 (objective 1), on x = 0 it is y = 1
// (objective 4); the pair is added after loading.
NlpProblem pairedSquares()
{
    NlpProblem p;
    p.name = "paired squares";
    p.n = 2;
    p.xLo = {0, 0};
    p.xUp = {vrtest::kNlpInf, vrtest::kNlpInf};
    p.x0 = {1, 0.5};
    p.fStar = 1.0;
    p.hessRow = {0, 1};
    p.hessCol = {0, 1};
    p.f = [](const double *x) { return (x[0] - 2) * (x[0] - 2) + (x[1] - 1) * (x[1] - 1); };
    p.c = [](const double *, double *) {};
    p.grad = [](const double *x, double *g) {
        g[0] = 2 * (x[0] - 2);
        g[1] = 2 * (x[1] - 1);
    };
    p.jac = [](const double *, double *) {};
    p.hess = [](const double *, double s, const double *, double *h) { h[0] = h[1] = 2 * s; };
    return p;
}

int pairTheVariables(VR_context *vc)
{
    const int type = VR_CCTYPE_VAR, first = 0, second = 1;
    return VR_set_compcons(vc, 1, &type, &first, &second);
}

// A problem of free variables, started at x0, whose parts all come from the
// model's structure (added by the case's extra routine, with its one row):
// the evaluation routines contribute zero.
NlpProblem structureOnly(const char *name, double fStar, std::vector<double> x0)
{
    NlpProblem p;
    p.name = name;
    const int n = p.n = static_cast<int>(x0.size());
    p.xLo.assign(static_cast<size_t>(n), -vrtest::kNlpInf);
    p.xUp.assign(static_cast<size_t>(n), vrtest::kNlpInf);
    p.x0 = std::move(x0);
    p.fStar = fStar;
    p.f = [](const double *) { return 0.0; };
    p.c = [](const double *, double *) {};
    p.grad = [n](const double *, double *g) { std::fill(g, g + n, 0.0); };
    p.jac = [](const double *, double *) {};
    p.hess = [](const double *, double, const double *, double *) {};
    return p;
}

// One row, r(x) <= 1.
int rowAtMostOne(VR_context *vc)
{
    const int rc = VR_add_cons(vc, 1, nullptr);
    return rc != 0 ? rc : VR_set_con_upbnd(vc, 0, 1.0);
}

// min x + y s.t. ||(x, y)|| <= 1: -sqrt(2) at (-1, -1)/sqrt(2).
int unitDisc(VR_context *vc)
{
    const int rows[] = {0, 1}, vars[] = {0, 1};
    const double coefs[] = {1.0, 1.0};
    int rc = rowAtMostOne(vc);
    if (rc == 0) rc = VR_add_con_L2norm(vc, 0, 2, 2, rows, vars, coefs, nullptr);
    for (int j = 0; rc == 0 && j < 2; ++j) rc = VR_add_obj_linear_term(vc, j, 1.0);
    return rc;
}

// min x^2 + y^2 - 2x - 4y s.t. x + y <= 1: the projection of (1, 2) on the
// row, (0, 1), with objective -3.
int projectedSquares(VR_context *vc)
{
    int rc = rowAtMostOne(vc);
    for (int j = 0; rc == 0 && j < 2; ++j) rc = VR_add_obj_quadratic_term(vc, j, j, 1.0);
    if (rc == 0) rc = VR_add_obj_linear_term(vc, 0, -2.0);
    if (rc == 0) rc = VR_add_obj_linear_term(vc, 1, -4.0);
    for (int j = 0; rc == 0 && j < 2; ++j) rc = VR_add_con_linear_term(vc, 0, j, 1.0);
    return rc;
}

// The problem with its start scaled: far starts that stall on
// feasibility.
NlpProblem startedAt(NlpProblem p, double scale)
{
    for (double &x : p.x0) x *= scale;
    p.name += " from " + std::to_string(scale) + " x the start";
    return p;
}

// Every heap allocation of the process while the sanitizer's allocator is in
// force (the test build's), so that memory taken past the seam (a standard
// container, say) is seen too; without it only the seam is read.
std::atomic<int64_t> g_heapAllocs{0};
#if defined(__SANITIZE_ADDRESS__)
void countHeapAlloc(const volatile void *, size_t) { g_heapAllocs.fetch_add(1, std::memory_order_relaxed); }
void ignoreHeapFree(const volatile void *) {}
void watchTheHeap()
{
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(&countHeapAlloc, &ignoreHeapFree) != 0;
    ASSERT_TRUE(installed);
}
#else
void watchTheHeap() {}
#endif

// Readings at every new point of a solve: the seam's and the heap's
// counts, and what tells one run of the interior point from the next (a
// switch into or out of the restoration phase, or a restart, sets the
// method up again, which may allocate).
struct Reading {
    int64_t seam = 0, heap = 0;
    int32_t switches = 0, restarts = 0, phase = 0;
    bool sameRun(const Reading &o) const
    {
        return switches == o.switches && restarts == o.restarts && phase == o.phase;
    }
};
struct Readings {
    std::vector<Reading> at;
    Readings() { at.reserve(100000); }
    static int record(VR_context *vc, const double *, const double *, void *user)
    {
        auto *r = static_cast<Readings *>(user);
        if (r->at.size() < r->at.capacity())
            r->at.push_back({vrnTestAllocCount(), g_heapAllocs.load(std::memory_order_relaxed), vc->s.switch_count_c,
                             vc->num_restarts, vc->bar_phase});
        return 0;
    }
};

class IterationAllocations : public vrtest::InstanceFixture {};

TEST_F(IterationAllocations, NoneAfterTheSecondNewPoint)
{
    struct Case {
        NlpProblem problem;
        std::vector<std::pair<const char *, int>> options;
        // Adds to the loaded problem.
        std::function<int(VR_context *)> extra = nullptr;
    };
    const int direct = VR_ALG_BAR_DIRECT, cg = VR_ALG_BAR_CG;
    const std::vector<Case> cases = {
        {vrtest::hs071(), {}},
        {vrtest::hs071(), {{"bar_murule", VR_BAR_MURULE_ADAPTIVE}}},
        {vrtest::hs071(), {{"bar_murule", VR_BAR_MURULE_MONOTONE}}},
        {vrtest::hs071(), {{"bar_murule", VR_BAR_MURULE_QUALITY}}},
        {vrtest::hs071(), {{"bar_murule", VR_BAR_MURULE_QUALITYFC}}},
        {vrtest::hs071(), {{"bar_murule", VR_BAR_MURULE_PROBING}}},
        {vrtest::hs071(), {{"bar_murule", VR_BAR_MURULE_DAMPMPC}}},
        {vrtest::hs071(), {{"bar_murule", VR_BAR_MURULE_FULLMPC}}},
        {vrtest::hs076(), {{"bar_murule", VR_BAR_MURULE_QUALITY}, {"algorithm", VR_ALG_BAR_CG}}},
        {vrtest::hs071(), {{"linesearch", VR_LINESEARCH_INTERPOLATE}}},
        {vrtest::hs071(), {{"linsolver", VR_LINSOLVER_DENSEQR}}},
        {vrtest::hs071(), {{"linsolver", VR_LINSOLVER_DENSEQR}, {"algorithm", VR_ALG_BAR_CG}}},
        {vrtest::hs071(), {{"bar_watchdog", VR_BAR_WATCHDOG_YES}}},
        {vrtest::hs071(), {{"linesearch", VR_LINESEARCH_WEAKWOLFE}}},
        {vrtest::hs071(), {{"presolve", 0}}},
        {vrtest::hs076(), {}},
        {vrtest::hs071(), {{"bar_maxcorrectors", 2}}},
        {vrtest::hs071(), {{"scale", 0}}},
        {vrtest::rosenbrock(), {}},
        {boundedChainedRosenbrock(40), {}},
        {boundedChainedRosenbrock(40), {{"bar_murule", VR_BAR_MURULE_ADAPTIVE}}},
        // Composite steps: every step, and as the direct algorithm's fallback.
        {vrtest::hs071(), {{"algorithm", VR_ALG_BAR_CG}}},
        {vrtest::hs076(), {{"algorithm", VR_ALG_BAR_CG}}},
        {boundedChainedRosenbrock(40), {{"algorithm", VR_ALG_BAR_CG}}},
        {vrtest::hs071(), {{"algorithm", VR_ALG_BAR_CG}, {"hessopt", VR_HESSOPT_PRODUCT_FINDIFF}}},
        {vrtest::hs056(), {}},
        {vrtest::maratos(), {{"soc", VR_SOC_YES}}},
        // Finite-difference gradients, on one thread and over three.
        {vrtest::hs071(), {{"gradopt", VR_GRADOPT_FORWARD}, {"hessopt", VR_HESSOPT_BFGS}}},
        {vrtest::hs071(), {{"gradopt", VR_GRADOPT_CENTRAL}, {"hessopt", VR_HESSOPT_LBFGS}}},
        {boundedChainedRosenbrock(40), {{"gradopt", VR_GRADOPT_CENTRAL}, {"hessopt", VR_HESSOPT_BFGS}}},
        {boundedChainedRosenbrock(40),
         {{"gradopt", VR_GRADOPT_CENTRAL}, {"hessopt", VR_HESSOPT_BFGS}, {"findiff_numthreads", 3}}},
        // Complementarity pairs under both algorithms and every Hessian
        // choice that carries the pair curvature.
        {pairedSquares(), {}, pairTheVariables},
        {pairedSquares(), {{"algorithm", cg}}, pairTheVariables},
        {pairedSquares(), {{"hessopt", VR_HESSOPT_LBFGS}}, pairTheVariables},
        {pairedSquares(), {{"algorithm", cg}, {"hessopt", VR_HESSOPT_SR1}}, pairTheVariables},
        {pairedSquares(), {{"bar_switchrule", VR_BAR_SWITCHRULE_AGGRESSIVE}}, pairTheVariables},
        // The low-memory storage of the linear systems.
        {vrtest::hs071(), {{"bar_linsys_storage", VR_BAR_LINSYS_STORAGE_LOWMEM}}},
        {boundedChainedRosenbrock(40), {{"bar_linsys_storage", VR_BAR_LINSYS_STORAGE_LOWMEM}}},
        {vrtest::hs076(), {{"bar_linsys_storage", VR_BAR_LINSYS_STORAGE_LOWMEM}, {"algorithm", cg}}},
        // Feasible mode, from a feasible start and after getting feasible.
        {vrtest::hs076(), {{"bar_feasible", VR_BAR_FEASIBLE_STAY}}},
        {boundedChainedRosenbrock(40), {{"bar_feasible", VR_BAR_FEASIBLE_STAY}, {"algorithm", cg}}},
        {vrtest::hs071(), {{"bar_feasible", VR_BAR_FEASIBLE_GET_STAY}}},
        {vrtest::hs071(), {{"bar_feasible", VR_BAR_FEASIBLE_GET}}},
        // Stalls that switch into the restoration phase and back.
        {vrtest::hs007(), {{"bar_switchrule", VR_BAR_SWITCHRULE_AGGRESSIVE}}},
        {startedAt(vrtest::hs006(), 100.0), {{"bar_switchrule", VR_BAR_SWITCHRULE_AGGRESSIVE}}},
        {startedAt(vrtest::hs071(), 100.0), {{"bar_switchrule", VR_BAR_SWITCHRULE_AGGRESSIVE}, {"algorithm", cg}}},
        {startedAt(vrtest::hs027(), 10.0), {{"bar_switchrule", VR_BAR_SWITCHRULE_MODERATE}}},
        {startedAt(vrtest::hs027(), 10.0), {{"bar_switchrule", VR_BAR_SWITCHRULE_NEVER}}},
        // Non-convex problems whose factorisations retry with a shifted
        // Hessian until the inertia is right.
        {vrtest::hs100(), {}},
        {vrtest::hs027(), {}},
        {vrtest::beale(), {}},
        // Quasi-Newton and product Hessians.
        {vrtest::hs071(), {{"hessopt", VR_HESSOPT_BFGS}}},
        {vrtest::hs071(), {{"hessopt", VR_HESSOPT_SR1}}},
        {vrtest::hs071(), {{"hessopt", VR_HESSOPT_LBFGS}}},
        {boundedChainedRosenbrock(40), {{"hessopt", VR_HESSOPT_LBFGS}}},
        {vrtest::hs076(), {{"hessopt", VR_HESSOPT_LBFGS}}},
        // The limited-memory correction's column solves over three threads.
        {boundedChainedRosenbrock(40), {{"hessopt", VR_HESSOPT_LBFGS}, {"numthreads", 3}}},
        {vrtest::hs071(), {{"hessopt", VR_HESSOPT_LBFGS}, {"numthreads", 3}}},
        {vrtest::hs071(), {{"hessopt", VR_HESSOPT_SR1}, {"algorithm", cg}}},
        {vrtest::hs071(), {{"hessopt", VR_HESSOPT_LBFGS}, {"algorithm", cg}}},
        // Every start rule.
        {vrtest::hs071(), {{"bar_initpt", VR_BAR_INITPT_CONVEX}}},
        {vrtest::hs071(), {{"bar_initpt", VR_BAR_INITPT_NEARBND}}},
        {vrtest::hs071(), {{"bar_initpt", VR_BAR_INITPT_CENTRAL}}},
        {vrtest::hs076(), {{"bar_initpt", VR_BAR_INITPT_CENTRAL}}},
        // Penalty variables on the rows, relaxed rows, and the other system
        // forms, linear solvers, refinement and globalisations.
        {vrtest::hs071(), {{"bar_penaltycons", VR_BAR_PENCONS_ALL}}},
        {vrtest::hs071(), {{"bar_penaltycons", VR_BAR_PENCONS_ALL}, {"bar_penaltyrule", VR_BAR_PENRULE_FLEX}}},
        {vrtest::hs076(), {{"bar_relaxcons", VR_BAR_RELAXCONS_ALL}}},
        {vrtest::hs076(), {{"bar_linsys", VR_BAR_LINSYS_ELIMINATE_INEQS}}},
        {vrtest::hs071(), {{"bar_linsys", VR_BAR_LINSYS_FULL}}},
        {vrtest::hs071(), {{"linsolver", VR_LINSOLVER_MA27}}},
        {vrtest::hs071(), {{"linsolver", VR_LINSOLVER_INTERNAL}}},
        {vrtest::hs071(), {{"bar_refinement", VR_BAR_REFINEMENT_YES}}},
        {vrtest::hs071(), {{"bar_globalize", VR_BAR_GLOBALIZE_KKT}}},
        {vrtest::hs071(), {{"bar_globalize", VR_BAR_GLOBALIZE_NONE}}},
        {startedAt(vrtest::hs006(), 100.0),
         {{"bar_switchrule", VR_BAR_SWITCHRULE_AGGRESSIVE}, {"bar_switchobj", VR_BAR_SWITCHOBJ_DIAGPROX}}},
        // Direct steps interleaved with composite ones at a set interval.
        {vrtest::hs071(), {{"bar_directinterval", 2}, {"algorithm", direct}}},
        {vrtest::hs100(), {{"algorithm", cg}}},
        // Rows of second-order cones, and products of a quadratic structure.
        {structureOnly("unit disc", -std::sqrt(2.0), {0.0, 0.0}), {}, unitDisc},
        {structureOnly("unit disc", -std::sqrt(2.0), {0.0, 0.0}), {{"algorithm", cg}}, unitDisc},
        {structureOnly("projected squares", -3.0, {30.0, -20.0}), {}, projectedSquares},
        {structureOnly("projected squares", -3.0, {0.0, 0.0}), {{"hessopt", VR_HESSOPT_PRODUCT}, {"algorithm", cg}},
         projectedSquares},
    };
    watchTheHeap();
    for (const Case &k : cases) {
        std::string label = k.problem.name;
        for (const auto &[name, value] : k.options) label += std::string(" ") + name + "=" + std::to_string(value);
        VR_free(&vc);
        vc = make(&out);
        ASSERT_EQ(VR_set_int_param_by_name(vc, "outlev", 0), 0);
        for (const auto &[name, value] : k.options) ASSERT_EQ(VR_set_int_param_by_name(vc, name, value), 0) << label;
        NlpBinding b;
        b.p = &k.problem;
        ASSERT_EQ(vrtest::loadNlp(vc, b), 0) << label;
        if (k.extra) {
            ASSERT_EQ(k.extra(vc), 0) << label;
        }
        Readings r;
        ASSERT_EQ(VR_set_newpt_callback(vc, &Readings::record, &r), 0);
        const int rc = VR_solve(vc);
        EXPECT_EQ(rc, VR_RC_OPTIMAL) << label;
        // The run went where the case means it to: to the optimum.
        double obj = NAN;
        VR_get_obj_value(vc, &obj);
        if (!std::isnan(k.problem.fStar)) {
            EXPECT_NEAR(obj, k.problem.fStar, 1e-5 * std::max(1.0, std::fabs(k.problem.fStar))) << label;
        }
        // Within each run, nothing from its second new point to its last.
        size_t checked = 0;
        for (size_t first = 0; first < r.at.size();) {
            size_t end = first + 1;
            while (end < r.at.size() && r.at[end].sameRun(r.at[first])) ++end;
            for (size_t i = first + 2; i < end; ++i, ++checked) {
                EXPECT_EQ(r.at[i].seam - r.at[i - 1].seam, 0)
                    << label << ": seam allocations before new point " << i + 1 << " of " << r.at.size();
                EXPECT_EQ(r.at[i].heap - r.at[i - 1].heap, 0)
                    << label << ": heap allocations before new point " << i + 1 << " of " << r.at.size();
            }
            first = end;
        }
        EXPECT_GE(checked, 2u) << label;
    }
}

// The cone routines of every iteration on the two cones of the fixture, at
// an interior pair: with the temporaries' block of the conic barrier's
// work, no allocation and the block handed back whole; every result the
// same bits as with temporaries of their own (no block), so a temporary
// from the block starts as cleared as a fresh one.
class ConeTemporaries : public conetest::ConeWork {
protected:
    Vec z = {0.4, -0.2, 1.0, 1.5, 0.3, -0.4, 2.0, 1.2}, lambda = {0.5, 0.9, -0.2, 0.1, 1.1, 0.6};
    Vec dz = {0, 0, 0.5, 1, 2, 0, 0.5, 0.25}, dl = {0.1, 0.5, -1, 1, 2, -1};

    // Every routine's outputs, one after the other.
    Vec run()
    {
        Vec out;
        const auto keep = [&](const Vec &v) { out.insert(out.end(), v.begin(), v.end()); };
        scaling(z.data() + 3, lambda.data() + 1);
        keep(wPoint);
        keep(wSqrt);
        const double *t = z.data() + 3, *dt = dz.data() + 3;
        Vec v(5);
        for (auto *multiply : {&SOConeMultiplyToP, &SOConeMultiplyToP2, &SOConeMultiplyToPInv, &SOConeMultiplyToP2Inv}) {
            multiply(vc, c, dt, v.data());
            keep(v);
        }
        SOConeInv(vc, c, t, v.data());
        keep(v);
        double a = 0.0, ap = 0.9, ad = 0.8;
        SOConeMaxSteplength(vc, c, t, dt, 0.99, &a);
        out.push_back(a);
        SOConeMaxSteplengthII(vc, c, t, dt, 0.99, &a, 1);
        out.push_back(a);
        SOConeMaxSteplengthIII(vc, c, t, dt, 0.99, &a);
        out.push_back(a);
        SOConeSteplengthCenterCut(vc, c, t, dt, &ap, lambda.data() + 1, dl.data() + 1, &ad, 0.3);
        out.insert(out.end(), {ap, ad});
        out.push_back(coneBarrierTerm(vc, &w, z.data(), 0.3));
        Vec shifted(dt, dt + 5);
        SOConeSetInfeasibleToZero(vc, c, shifted.data());
        SOConeShiftByMargin(vc, c, shifted.data(), 0.1);
        keep(shifted);
        Vec cl(lambda.begin() + 1, lambda.end());
        coneMultipliersFromPrimal(vc, &c, t, cl.data(), 0.3);
        keep(cl);
        // The corrector's right-hand side under each rule and pass.
        for (const int rule : {VR_BAR_MURULE_DAMPMPC, VR_BAR_MURULE_FULLMPC, VR_BAR_MURULE_QUALITY})
            for (const int k : {1, 2, 3}) {
                int stop = -1;
                Vec rhs(kDim + 6, 7.0);
                rhs2ndsystem(vc, &w, k, 0, z.data(), lambda.data(), dz.data(), dl.data(), rhs.data(), rule, &stop, 0.3,
                             0.5, 0.8);
                keep(rhs);
            }
        return out;
    }
};

TEST_F(ConeTemporaries, ComeFromTheBlockWithTheSameResults)
{
    const Vec own = run();
    Vec block(static_cast<size_t>(coneTempLength(c.soc_num_vars, c.num_soc_cons)), 0.0);
    c.tempBlock = block.data();
    c.tempLen = static_cast<int64_t>(block.size());
    const int64_t before = vrnTestAllocCount();
    const Vec pooled = run();
    EXPECT_EQ(vrnTestAllocCount() - before, 0);
    EXPECT_EQ(c.tempUsed, 0);
    ASSERT_EQ(pooled.size(), own.size());
    for (size_t k = 0; k < own.size(); ++k) EXPECT_EQ(std::memcmp(&pooled[k], &own[k], sizeof(double)), 0) << k;
    c.tempBlock = nullptr;
}

}  // namespace
