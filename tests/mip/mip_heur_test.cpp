// The integer-feasible search on small linear models: what HEURnext answers
// (a point, none this iteration, failure) with the solves it starts, the
// point found against the hand-worked optimum of its fixed-integer problem,
// the 100-slot history of rounded points and the one flip per repeat of a
// rounding, worked by hand; on a convex MIQP fixture, points found by the
// search and the rounding against the hand-worked optimum of their fixed
// problem, and evaluation failures.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "core/context.h"
#include "mip/mip_heur.h"
#include "mip/mip_node.h"
#include "mip/mip_round.h"
#include "mip/mip_run.h"
#include "mip/serial_run.h"
#include "mip/support/minlp_fixtures.h"
#include "vorano.h"

namespace {

using vrtest::LinearRow;
constexpr int kBin = 2, kInt = 1, kCont = 0;
constexpr double kNoBound = vrtest::kNoBound;

LinearRow row(std::vector<int> vars, std::vector<double> coefs, double lo, double up)
{
    return {std::move(vars), std::move(coefs), lo, up};
}

struct HeurTest : ::testing::Test, vrtest::SerialRun {
    void TearDown() override { reset(); }
    void reset()
    {
        HEURdestruct(heur, 0);
        heur = nullptr;
        SerialRun::reset();
    }
    // The search on the run, pump on (or MPEC with pump off), from x.
    void start(const std::vector<double> &x0, bool pump = true)
    {
        ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_HEUR_FEASPUMP, pump ? VR_MIP_HEUR_FEASPUMP_ON : 0), 0);
        ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_HEUR_MPEC, pump ? 0 : VR_MIP_HEUR_MPEC_ON), 0);
        heur = HEURconstruct(vc, 0, nullptr, 1, VR_OBJGOAL_MINIMIZE, 0, 0, 1, run->num_integer_vars,
                             run->num_binary_vars, 0);
        x = x0;
        c.assign(static_cast<size_t>(vc->num_cons) + 1, 0.0);
        lambda.assign(static_cast<size_t>(vc->num_vars + vc->num_cons), 0.0);
    }
    int next()
    {
        return HEURnext(heur, run, root, nullptr, x.data(), lambda.data(), 0, &obj, c.data(), nullptr, nullptr, nullptr,
                        nullptr, nullptr, &absFeas, &relFeas, &absOpt, &relOpt);
    }
    std::vector<double> slot(int k) const
    {
        const double *h = heur->history[k];
        return {h, h + vc->num_vars};
    }

    MinlpHeurType *heur = nullptr;
    std::vector<double> x, c, lambda;
    double obj = NAN, absFeas = NAN, relFeas = NAN, absOpt = NAN, relOpt = NAN;
};

// min x0 + x1, x0 integer [0, 10], x1 continuous [0, 10], x0 + x1 >= 2.5.
void rowModel(HeurTest &t) { t.make({kInt, kCont}, {row({0, 1}, {1, 1}, 2.5, kNoBound)}, {1, 1}, {0, 0}, {10, 10}); }

// A rounded point that is already feasible goes straight to its
// fixed-integer problem: x0 = 2 rounds from 2.2, and with x0 fixed the best
// x1 is 0.5, objective 2.5. One solve, no pump.
TEST_F(HeurTest, FeasibleRoundingSkipsThePump)
{
    rowModel(*this);
    ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_HEUR_TERMINATE, VR_MIP_HEUR_TERMINATE_FEASIBLE), 0);
    start({2.2, 0.5});
    EXPECT_EQ(next(), 0);
    EXPECT_EQ(MINLPgetNumberVoranos(run), 1);
    EXPECT_EQ(x[0], 2.0);
    EXPECT_NEAR(x[1], 0.5, 1e-7);
    EXPECT_NEAR(obj, 2.5, 1e-7);
    EXPECT_LE(absFeas, 1e-6);
    EXPECT_EQ(HEURgetIter(heur), 1);
    EXPECT_NE(out.text.find("Vorano searching for integer feasible point using heuristic\n"), std::string::npos);
    EXPECT_NE(out.text.find("Vorano found integer feasible point in 1 heuristic iteration\n"), std::string::npos);
    EXPECT_NE(out.text.find("*  iter =      1: Iinf =      0"), std::string::npos);
    // Finished: nothing more.
    EXPECT_EQ(next(), -1);
    EXPECT_EQ(MINLPgetNumberVoranos(run), 1);
}

// 2.4 rounds to 2, where 2 + 0 < 2.5: the pump moves to x1 = 0.5 at x0 = 2
// (distance 0), which is rounded and fixed: the same point, in one call
// with two solves.
TEST_F(HeurTest, PumpReachesAnIntegralPointAndFixesIt)
{
    rowModel(*this);
    ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_HEUR_TERMINATE, VR_MIP_HEUR_TERMINATE_LIMIT), 0);
    start({2.4, 0.0});
    EXPECT_EQ(next(), 0);
    EXPECT_EQ(MINLPgetNumberVoranos(run), 2);
    EXPECT_EQ(x[0], 2.0);
    EXPECT_NEAR(x[1], 0.5, 1e-7);
    EXPECT_NEAR(obj, 2.5, 1e-7);
    // Until the iteration limit: the search goes on.
    EXPECT_EQ(heur->state, HEUR_ROUND);
}

// x0, x1 integer [0, 10], x0 + x1 = 3, min x0 + x1. (1.5, 1.5) rounds to
// (1, 1), 1 short of the row; every pump point towards (1, 1) is 1 away in
// the sum of distances, so the first iteration answers no point with the
// distance 1 in its row. Later iterations round the pump point (flipping
// repeats) until a rounding meets the row; its fixed problem has the
// objective 3, like every feasible point.
TEST_F(HeurTest, PumpIterationWithoutAPointAnswersNoneThenTheSearchGoesOn)
{
    make({kInt, kInt}, {row({0, 1}, {1, 1}, 3, 3)}, {1, 1}, {0, 0}, {10, 10});
    start({1.5, 1.5});
    EXPECT_EQ(next(), -1);
    EXPECT_EQ(slot(0), (std::vector<double>{1, 1}));
    EXPECT_EQ(MINLPgetNumberVoranos(run), 1);
    EXPECT_NE(out.text.find("   iter =      1: Iinf = "), std::string::npos) << out.text;
    EXPECT_NE(out.text.find(", FeasError =   1.000e+00\n"), std::string::npos) << out.text;
    EXPECT_NEAR(heur->current_x[0] + heur->current_x[1], 3.0, 1e-6);
    int rc = -1;
    for (int k = 0; k < 10 && rc == -1; ++k) rc = next();
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(x[0] + x[1], 3.0);
    EXPECT_EQ(std::floor(x[0]), x[0]);
    EXPECT_NEAR(obj, 3.0, 1e-7);
    const std::string found = HEURgetIter(heur) == 1
                                  ? "in 1 heuristic iteration\n"
                                  : "in " + std::to_string(HEURgetIter(heur)) + " heuristic iterations\n";
    EXPECT_NE(out.text.find("Vorano found integer feasible point " + found), std::string::npos) << out.text;
}

// An integer variable without an integer point inside its row: the pump
// subproblem is infeasible, the iteration answers no point with an
// "Infeasible" row, and the search goes on.
TEST_F(HeurTest, InfeasiblePumpAnswersNone)
{
    make({kInt}, {row({0}, {1}, 2.5, 2.7)}, {1}, {0}, {10});
    start({2.6});
    EXPECT_EQ(next(), -1);
    EXPECT_NE(out.text.find("   iter =      1: Iinf =      1, Infeasible\n"), std::string::npos) << out.text;
    EXPECT_EQ(heur->state, HEUR_ROUND);
    EXPECT_EQ(next(), -1);
    EXPECT_EQ(HEURgetIter(heur), 2);
}

TEST_F(HeurTest, SearchFailsOnAnMpecWithAGeneralIntegerAndAtTheSolveLimit)
{
    // The MPEC form needs every integer variable binary.
    make({kInt, kBin}, {row({0, 1}, {1, 1}, 2.5, kNoBound)}, {1, 1}, {0, 0}, {10, 1});
    start({1.2, 0.4}, false);
    EXPECT_EQ(next(), -2);
    EXPECT_EQ(heur->state, HEUR_FINISHED);
    EXPECT_EQ(next(), -1);
    reset();

    // The solve limit reached before the pump: failure, no solve.
    rowModel(*this);
    ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_MAXSOLVES, 1), 0);
    run->solves_started = 1;
    start({2.4, 0.0});
    EXPECT_EQ(next(), -2);
    EXPECT_EQ(MINLPgetNumberVoranos(run), 1);
    reset();

    // Neither pump nor MPEC asked for: nothing to build.
    rowModel(*this);
    start({2.4, 0.0});
    ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_HEUR_MPEC, 0), 0);
    ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_HEUR_FEASPUMP, 0), 0);
    EXPECT_EQ(next(), -2);
}

// x0 + x1 >= 100 can never hold: every rounding is infeasible and, with
// the solve limit reached, each iteration ends at the pump's guard. Each
// call is one iteration from the same relaxed point (2.3, 5.6, 0.5).
struct HistoryTest : HeurTest {
    void SetUp() override
    {
        make({kInt, kInt, kCont}, {row({0, 1}, {1, 1}, 100, kNoBound)}, {}, {0, 0, 0}, {10, 10, 1});
        ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_MAXSOLVES, 1), 0);
        run->solves_started = 1;
        start({2.3, 5.6, 0.5});
    }
    // One iteration from the start point; it fails at the guard.
    void iterate()
    {
        heur->state = heur->iter == 0 ? HEUR_START : HEUR_ROUND;
        ASSERT_EQ(next(), -2);
        ASSERT_EQ(heur->state, HEUR_FINISHED);
    }
};

TEST_F(HistoryTest, EachRepeatOfARoundingFlipsOneVariable)
{
    iterate();
    EXPECT_EQ(slot(0), (std::vector<double>{2, 6, 0.5}));
    EXPECT_EQ(x, slot(0));
    // (2, 6) again, like slot 0: one flip. Moves land 0.7 (x0 up to 3) and
    // 0.6 (x1 down to 5) from the relaxed values: x1 moves.
    iterate();
    EXPECT_EQ(slot(1), (std::vector<double>{2, 5, 0.5}));
    EXPECT_EQ(x, slot(1));
    // (2, 6) matches slot 0: x1 down to 5, as before; (2, 5) then matches
    // slot 1: from the next position on, after x1 (now 0.4 from 5.6 going
    // up), comes x0 (0.7): up to 3.
    iterate();
    EXPECT_EQ(slot(2), (std::vector<double>{3, 5, 0.5}));
    // Continuous variables never move.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(slot(k)[2], 0.5);
}

TEST_F(HistoryTest, HistoryHoldsAHundredRoundingsAndThe101stReusesTheFirstSlot)
{
    for (int k = 1; k <= 100; ++k) iterate();
    EXPECT_EQ(heur->slot, 99);
    EXPECT_EQ(heur->num_slots, 100);
    const double *first = heur->history[0];
    const std::vector<double> before = slot(0);
    iterate();
    EXPECT_EQ(HEURgetIter(heur), 101);
    EXPECT_EQ(heur->slot, 0);
    EXPECT_EQ(heur->history[0], first);
    // Every later iteration was flipped away from slot 0's (2, 6), so no
    // other slot holds it; the 101st rounding, (2, 6) again, overwrites
    // slot 0 and is compared with slots 1 to 99 only: it stays (2, 6).
    EXPECT_EQ(before, (std::vector<double>{2, 6, 0.5}));
    for (int k = 1; k < 100; ++k) {
        SCOPED_TRACE(k);
        EXPECT_FALSE(slot(k)[0] == 2 && slot(k)[1] == 6);
        EXPECT_GE(slot(k)[0], 0);
        EXPECT_LE(slot(k)[0], 10);
        EXPECT_GE(slot(k)[1], 0);
        EXPECT_LE(slot(k)[1], 10);
    }
    EXPECT_EQ(slot(0), before);
}

// The flip on its own: bounds decide the direction of a variable that can
// move one way only, and the position carries from flip to flip.
TEST_F(HistoryTest, FlipRespectsBoundsAndCarriesThePosition)
{
    iterate();
    // d = (2, 6) at c = (2.3, 5.6) with x0 at its upper bound 2 and x1 at
    // its lower bound 6: x0 can only go down (to 1, 1.3 away), x1 only up
    // (to 7, 1.4 away).
    const double lo[] = {0, 6, 0}, up[] = {2, 10, 1};
    int32_t position = 0;
    flipRoundedElements(heur, lo, up, &position);
    EXPECT_EQ(slot(0), (std::vector<double>{1, 6, 0.5}));
    EXPECT_EQ(position, 1);
    // The new order: x0 (free both ways now, up to 2 is 0.3 away), then x1
    // (1.4). From position 1 comes x1, which moves up.
    flipRoundedElements(heur, lo, up, &position);
    EXPECT_EQ(slot(0), (std::vector<double>{1, 7, 0.5}));
    EXPECT_EQ(position, 2);
    // Past every integer variable: nothing moves.
    flipRoundedElements(heur, lo, up, &position);
    EXPECT_EQ(slot(0), (std::vector<double>{1, 7, 0.5}));
}

}  // namespace

namespace {

// miqp_min_convex of the shared fixtures: min (x0 - 0.6)^2 + (x1 - 2.3)^2 +
// (x2 - x0)^2, x0 + x1 + x2 >= 4, x0 in 0..3 and x1 in 0..4 integer, x2 in
// [-1, 5]. With (x0, x1) fixed the best x2 is max(x0, 4 - x0 - x1).
struct FixtureSearch : ::testing::Test {
    void SetUp() override
    {
        f = &vrtest::minlpFixture("miqp_min_convex");
        binding.hooks.beforeFC = [this](const double *) { return failFC ? -1 : 0; };
        ASSERT_EQ(VR_new(&vc), 0);
        ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_OUTLEV, 0), 0);
        ASSERT_EQ(vrtest::loadMinlp(vc, binding, *f), 0);
        ASSERT_EQ(VR_update(vc), 0);
        ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_HEUR_FEASPUMP, VR_MIP_HEUR_FEASPUMP_ON), 0);
        ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_ROUNDING, VR_MIP_ROUND_NLP_SOME), 0);
        run = MINLPconstruct(vc, 0, 1, nullptr);
        run->tree = TREEconstruct(vc, VR_MIP_SEL_DEPTHFIRST, 0, nullptr, VR_OBJGOAL_MINIMIZE, 0, 0, 0, 0);
        heur = HEURconstruct(vc, 0, nullptr, 0, VR_OBJGOAL_MINIMIZE, 0, 0, 0, run->num_integer_vars,
                             run->num_binary_vars, 0);
        round = ROUNDconstruct(vc, 0, nullptr);
    }
    void TearDown() override
    {
        ROUNDdestruct(round);
        HEURdestruct(heur, 0);
        MINLPdestruct(run);
        VR_free(&vc);
    }
    int heurNext()
    {
        return HEURnext(heur, run, TREEgetRootNode(run->tree), nullptr, x.data(), lambda.data(), 0, &obj, c.data(),
                        nullptr, nullptr, nullptr, nullptr, nullptr, &e[0], &e[1], &e[2], &e[3]);
    }
    int roundNext()
    {
        return ROUNDnext(round, run, TREEgetRootNode(run->tree), nullptr, x.data(), lambda.data(), &obj, c.data(),
                         g.data(), jac.data(), nullptr, &e[0], &e[1], &e[2], &e[3]);
    }
    // The hand-worked optimum of the fixed problem at x's integer values.
    double fixedOptimum() const
    {
        const double x2 = std::fmax(x[0], 4.0 - x[0] - x[1]);
        const double p[] = {x[0], x[1], x2};
        return f->p.f(p);
    }

    const vrtest::MinlpFixture *f = nullptr;
    vrtest::NlpBinding binding;
    bool failFC = false;
    VR_context *vc = nullptr;
    MinlpType *run = nullptr;
    MinlpHeurType *heur = nullptr;
    MinlpRoundType *round = nullptr;
    std::vector<double> x{0.6, 2.3, 1.1}, lambda = std::vector<double>(4), c = std::vector<double>(1),
                                          g = std::vector<double>(3), jac = std::vector<double>(3);
    double obj = NAN, e[4] = {NAN, NAN, NAN, NAN};
};

// The relaxed optimum (0.6, 2.3, 1.1) rounds to (1, 2, 1.1), 0.1 short of
// the row: the pump moves the point, and the fixed problem at the integers
// it reaches gives a point worth exactly its hand-worked optimum.
TEST_F(FixtureSearch, PointFoundIsTheOptimumOfItsFixedProblem)
{
    int rc = -1;
    for (int k = 0; k < 20 && rc == -1; ++k) rc = heurNext();
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(std::floor(x[0]), x[0]);
    EXPECT_EQ(std::floor(x[1]), x[1]);
    EXPECT_GE(x[0] + x[1] + x[2], 4.0 - 1e-6);
    EXPECT_NEAR(obj, fixedOptimum(), 1e-6);
}

// The rounding step machine on the same point: the row x0 + x1 + x2 >= 4
// is active there and pushes both integers up, to (1, 3), where the row
// holds (5.1): the point is taken without a solve, objective 0.16 + 0.49 +
// 0.01 = 0.66. (The search's plain rounding gave (1, 2), 0.1 short.)
TEST_F(FixtureSearch, RoundingPushesAlongTheActiveRow)
{
    ROUNDstart(x.data(), round);
    EXPECT_EQ(roundNext(), 0);
    EXPECT_EQ(x, (std::vector<double>{1, 3, 1.1}));
    EXPECT_NEAR(obj, 0.66, 1e-12);
    EXPECT_EQ(e[0], 0.0);
    EXPECT_EQ(MINLPgetNumberVoranos(run), 0);
    EXPECT_EQ(roundNext(), -1);
}

// A failing evaluation ends the search for good (-2) and the rounding of
// the point (-1), without a solve.
TEST_F(FixtureSearch, EvaluationFailureEndsSearchAndRounding)
{
    failFC = true;
    EXPECT_EQ(heurNext(), -2);
    EXPECT_EQ(heur->state, HEUR_FINISHED);
    ROUNDstart(x.data(), round);
    EXPECT_EQ(roundNext(), -1);
    EXPECT_EQ(MINLPgetNumberVoranos(run), 0);
    // The failure ended that point's rounding at its first step; a new
    // point starts afresh.
    failFC = false;
    ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_ROUNDING, VR_MIP_ROUND_NLP_ALWAYS), 0);
    ROUNDstart(x.data(), round);
    EXPECT_EQ(roundNext(), 0);
}

}  // namespace
