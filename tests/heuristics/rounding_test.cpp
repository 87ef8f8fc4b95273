// The rounding rules against hand-worked values: the edge cases of the
// tolerance, ties, bounds, the deterministic random pass, the line-search
// thresholds, the coefficient scores, the trivial points and the empty
// problem; then random points for the two properties every rule keeps.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/context.h"
#include "heuristics/ls_fixture.h"
#include "heuristics/rounding_rules.h"

namespace {

using lstest::Con;
using lstest::UserModel;
using Point = std::vector<double>;

constexpr int kCont = 0, kInt = 1, kBin = 2;

struct Instance {
    // An empty problem is not prepared (there is nothing to prepare).
    explicit Instance(const UserModel &u) : vc(lstest::buildInstance(u, &sink))
    {
        if (!u.types.empty()) {
            EXPECT_EQ(VR_update(vc), 0);
        }
    }
    ~Instance() { VR_free(&vc); }
    vrtest::Captured sink;
    VR_context *vc;
};

// n variables of one type and bounds, no constraint.
UserModel uniform(int n, int type, double lo, double up)
{
    UserModel u;
    for (int j = 0; j < n; ++j) u.addVar(type, lo, up);
    return u;
}

// Every rule that starts from the initial pass, with the fixed y and
// threshold their table entry needs.
struct NamedRule {
    const char *name;
    std::function<Point(VR_context *, const double *, const double *)> rule;
};

std::vector<NamedRule> rounded_point_rules()
{
    using namespace vorano;
    return {
        {"fractional", [](VR_context *v, const double *x, const double *) { return round_point_fractional(v, x); }},
        {"coefficient", [](VR_context *v, const double *x, const double *) { return round_point_coefficient(v, x); }},
        {"random", [](VR_context *v, const double *x, const double *) { return round_point_random(v, x); }},
        {"fractional_up 0.3",
         [](VR_context *v, const double *x, const double *) { return round_point_fractional_up(v, x, 0.3); }},
        {"fractional_down 0.3",
         [](VR_context *v, const double *x, const double *) { return round_point_fractional_down(v, x, 0.3); }},
        {"fractional_coefficient",
         [](VR_context *v, const double *x, const double *) { return round_point_fractional_coefficient(v, x); }},
        {"fractional_random",
         [](VR_context *v, const double *x, const double *) { return round_point_fractional_random(v, x); }},
        {"line_search",
         [](VR_context *v, const double *x, const double *y) { return round_point_line_search(v, x, y); }},
        {"line_search_fractional_coefficient",
         [](VR_context *v, const double *x, const double *y) {
             return round_point_line_search_fractional_coefficient(v, x, y);
         }},
    };
}

std::vector<NamedRule> directional_rules()
{
    using namespace vorano;
    return {
        {"down", [](VR_context *v, const double *x, const double *) { return round_point_down(v, x); }},
        {"up", [](VR_context *v, const double *x, const double *) { return round_point_up(v, x); }},
    };
}

TEST(RoundingRules, ValuesWithinTheToleranceOfAnIntegerAreThatInteger)
{
    // tol = 1e-8: 2.999999999 counts as 3 in the initial pass of every
    // RoundedPoint rule, but the directional rules take floor / ceil without
    // tolerance: down gives 2, and up of 3.000000001 gives 4.
    Instance in(uniform(1, kInt, 0, 10));
    const double x[1] = {2.999999999}, y[1] = {0.0};
    for (const NamedRule &r : rounded_point_rules()) EXPECT_EQ(r.rule(in.vc, x, y), Point{3.0}) << r.name;
    EXPECT_EQ(vorano::round_point_down(in.vc, x), Point{2.0});
    EXPECT_EQ(vorano::round_point_up(in.vc, x), Point{3.0});
    const double above[1] = {3.000000001};
    EXPECT_EQ(vorano::round_point_up(in.vc, above), Point{4.0});
    EXPECT_EQ(vorano::round_point_down(in.vc, above), Point{3.0});
}

TEST(RoundingRules, NearestRoundingBreaksTiesToEvenWhateverTheThreadsRoundingMode)
{
    Instance in(uniform(2, kInt, 0, 10));
    const double x[2] = {2.5, 3.5};
    for (int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO, FE_TONEAREST}) {
        std::fesetround(mode);
        EXPECT_EQ(vorano::round_point_fractional(in.vc, x), (Point{2.0, 4.0})) << mode;
        EXPECT_EQ(std::fegetround(), FE_TONEAREST) << "the rule leaves round-to-nearest set";
    }
}

TEST(RoundingRules, AValueBelowALowerBoundMovesOneUnitTowardsIt)
{
    // Lower bound 3, x = 1.5: floor(1.5) = 1 < 3, so 1 + 1 = 2, not the
    // bound. The mirror, upper bound 4 and x = 7.5: ceil(7.5) = 8 > 4, so 7.
    UserModel u;
    u.addVar(kInt, 3, 10);
    u.addVar(kInt, 0, 4);
    Instance in(u);
    const double x[2] = {1.5, 7.5}, y[2] = {0.0, 0.0};
    for (const NamedRule &r : rounded_point_rules()) EXPECT_EQ(r.rule(in.vc, x, y), (Point{2.0, 7.0})) << r.name;
    for (const NamedRule &r : directional_rules()) EXPECT_EQ(r.rule(in.vc, x, y), (Point{2.0, 7.0})) << r.name;
}

TEST(RoundingRules, ThresholdRulesSettleNearValuesAndSendTheRestOneWay)
{
    Instance in(uniform(3, kInt, 0, 10));
    const double x[3] = {2.3, 2.7, 5.5};
    struct Case {
        double threshold;
        Point up, down;
    };
    const Case cases[] = {
        {0.0, {3, 3, 6}, {2, 2, 5}},   // nothing is near: all one way
        {0.35, {2, 3, 6}, {2, 3, 5}},  // 2.3 and 2.7 are near their integers
        {0.5, {2, 3, 6}, {2, 3, 6}},   // every value is near: near(5.5) = 6 (even)
    };
    for (const Case &c : cases) {
        EXPECT_EQ(vorano::round_point_fractional_up(in.vc, x, c.threshold), c.up) << c.threshold;
        EXPECT_EQ(vorano::round_point_fractional_down(in.vc, x, c.threshold), c.down) << c.threshold;
    }
}

TEST(RoundingRules, RandomPassAlternatesOnTheSumOfTheOpenIndices)
{
    // Open variables 1, 2, 4 (the others continuous): s = 7 odd -> x1 down;
    // s = 8 -> x2 up; s = 10 -> x4 up.
    UserModel u;
    for (int type : {kCont, kInt, kInt, kCont, kInt}) u.addVar(type, -10, 10);
    Instance in(u);
    const double x[5] = {0.25, 1.5, 1.5, 0.75, 1.5};
    EXPECT_EQ(vorano::round_point_random(in.vc, x), (Point{0.25, 1, 2, 0.75, 2}));

    // Index 0 open too: it adds nothing to s, so it goes down (s = 7) and
    // the others as before.
    UserModel all = uniform(5, kInt, -10, 10);
    Instance in2(all);
    const double z[5] = {1.5, 1.5, 1.5, 3.0, 1.5};
    EXPECT_EQ(vorano::round_point_random(in2.vc, z), (Point{1, 1, 2, 3, 2}));

    // After the fractional pass (0.2), 1.9 is settled at 2 and leaves the
    // sum: open 1 and 4 give s = 5, so x1 down, then s = 6, x4 up.
    const double w[5] = {1.9, 1.5, 4.0, 3.0, 1.5};
    EXPECT_EQ(vorano::round_point_fractional_random(in2.vc, w), (Point{2, 1, 4, 3, 2}));
}

TEST(RoundingRules, LineSearchRoundsAwayFromTheReferencePoint)
{
    Instance in(uniform(4, kInt, -10, 10));
    const double x[4] = {2.5, 2.5, 2.5, 3.5};
    const double y[4] = {4.0, 1.0, 2.5, 3.5};  // above, below, equal, equal
    EXPECT_EQ(vorano::round_point_line_search(in.vc, x, y), (Point{2, 3, 2, 4}));

    // With threshold 0.4, |y - x| = 0.3 leaves the variable to the next pass.
    const double x1[1] = {2.5}, y1[1] = {2.8};
    Instance one(uniform(1, kInt, -10, 10));
    vorano::RoundedPoint p = vorano::make_rounded_point(one.vc, x1);
    vorano::round_pass_line_search(one.vc, x1, y1, p, 0.4);
    EXPECT_EQ(p.rounded[0], 0);
    vorano::round_pass_line_search(one.vc, x1, y1, p, 0.25);
    EXPECT_EQ(p.rounded[0], 1);
    EXPECT_EQ(p.values[0], 2.0);  // y above x: down
}

TEST(RoundingRules, CoefficientScoresFollowTheRowsAtTheirBounds)
{
    // Rows at x = (1.5, 1.5, 1.5, 0.5):
    //   r0: x0 + x1 <= 3, at its upper side: scores of x0, x1 -= 1/sqrt(2);
    //   r1: x1 - x2 >= 0, at its lower side: x1 += 1/sqrt(2), x2 -= 1/sqrt(2);
    //   r2: 2 x3 == 1, at both sides: x3 gets + and - 1, i.e. 0;
    //   r3: x0 + x2 >= -50, far from its bound: nothing.
    // Scores: x0 -0.71 (down), x1 0 (near: 2), x2 -0.71 (down), x3 0 (near(0.5) = 0).
    UserModel u;
    for (int j = 0; j < 4; ++j) u.addVar(kInt, -10, 10);
    Con r0;
    r0.up = 3;
    r0.lin = {{0, 1}, {1, 1}};
    Con r1;
    r1.lo = 0;
    r1.lin = {{1, 1}, {2, -1}};
    Con r2;
    r2.lo = r2.up = 1;
    r2.lin = {{3, 2}};
    Con r3;
    r3.lo = -50;
    r3.lin = {{0, 1}, {2, 1}};
    u.cons = {r0, r1, r2, r3};
    Instance in(u);
    const double x[4] = {1.5, 1.5, 1.5, 0.5};
    EXPECT_EQ(vorano::round_point_coefficient(in.vc, x), (Point{1, 2, 1, 0}));

    // Without constraints every score is 0: nearest rounding.
    Instance bare(uniform(3, kInt, -10, 10));
    const double z[3] = {1.5, 2.5, -0.7};
    EXPECT_EQ(vorano::round_point_coefficient(bare.vc, z), (Point{2, 2, -1}));
}

int failingConstraint(VR_context *, VRCB *, const EvalRequest *, const EvalResult *, void *) { return -1; }

TEST(RoundingRules, ACoefficientPassWhoseEvaluationFailsGivesNoCandidate)
{
    vrtest::Captured sink;
    VR_context *vc = lstest::buildInstance(uniform(2, kInt, 0, 5), &sink);
    int k = 0;
    ASSERT_EQ(VR_add_cons(vc, 1, &k), 0);
    ASSERT_EQ(VR_set_con_upbnd(vc, 0, 1.0), 0);
    VRCB *cb = nullptr;
    ASSERT_EQ(VR_add_eval_callback(vc, 0, 1, &k, &failingConstraint, &cb), 0);
    ASSERT_EQ(VR_update(vc), 0);
    const double x[2] = {1.5, 2.5}, y[2] = {0, 0};
    EXPECT_TRUE(vorano::round_point_coefficient(vc, x).empty());
    EXPECT_TRUE(vorano::round_point_fractional_coefficient(vc, x).empty());
    EXPECT_TRUE(vorano::round_point_line_search_fractional_coefficient(vc, x, y).empty());
    // The rules that do not evaluate are untouched by the failing routine.
    EXPECT_EQ(vorano::round_point_fractional(vc, x), (Point{2, 2}));
    VR_free(&vc);
}

TEST(RoundingRules, TrivialPointsTakeZeroOneOrTheRoundedBounds)
{
    // Fractional bounds only on a continuous variable: the instance rounds
    // an integer variable's bounds itself.
    struct Case {
        double lo, up;
        double zero, one, lower, upper;
        bool continuous_only;
    };
    const Case cases[] = {
        {2, 5, 2, 2, 2, 5, false},  {-5, -2, -2, -2, -5, -2, false}, {-1e20, 1e20, 0, 1, -1e20, 1e20, false},
        {0.5, 5, 0, 1, 0, 5, true},  // L = floor(0.5 + tol) = 0: below the bound
        {0, 0.5, 0, 1, 0, 1, true},  // U = ceil(0.5 - tol) = 1: above it
    };
    for (const Case &c : cases) {
        for (int type : {kCont, kInt}) {
            if (type == kInt && c.continuous_only) continue;
            UserModel u;
            u.addVar(type, c.lo, c.up);
            Instance in(u);
            const std::string at = std::to_string(c.lo) + ".." + std::to_string(c.up);
            EXPECT_EQ(vorano::trivial_point_0(in.vc), Point{c.zero}) << at;
            EXPECT_EQ(vorano::trivial_point_1(in.vc), Point{c.one}) << at;
            EXPECT_EQ(vorano::trivial_point_lower_bound(in.vc), Point{c.lower}) << at;
            EXPECT_EQ(vorano::trivial_point_upper_bound(in.vc), Point{c.upper}) << at;
        }
    }
}

TEST(RoundingRules, AnEmptyProblemGivesNoCandidate)
{
    Instance in(UserModel{});
    ASSERT_EQ(in.vc->num_vars, 0);
    for (const NamedRule &r : rounded_point_rules()) EXPECT_TRUE(r.rule(in.vc, nullptr, nullptr).empty()) << r.name;
    for (const NamedRule &r : directional_rules()) EXPECT_TRUE(r.rule(in.vc, nullptr, nullptr).empty()) << r.name;
    EXPECT_TRUE(vorano::trivial_point_0(in.vc).empty());
    EXPECT_TRUE(vorano::trivial_point_1(in.vc).empty());
    EXPECT_TRUE(vorano::trivial_point_lower_bound(in.vc).empty());
    EXPECT_TRUE(vorano::trivial_point_upper_bound(in.vc).empty());
}

TEST(RoundingRules, OnRandomPointsContinuousValuesStayAndIntegersBecomeIntegral)
{
    std::mt19937 rng(2027);
    std::vector<double> plant;
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        const UserModel u = lstest::randomModel(seed, 12, 6, seed % 2 == 0, &plant);
        Instance in(u);
        std::uniform_real_distribution<double> spread(-7.0, 8.0);
        for (int trial = 0; trial < 5; ++trial) {
            Point x(u.types.size()), y(u.types.size());
            for (size_t j = 0; j < x.size(); ++j) {
                x[j] = spread(rng);
                y[j] = spread(rng);
            }
            std::vector<NamedRule> rules = rounded_point_rules();
            for (const NamedRule &r : directional_rules()) rules.push_back(r);
            for (const NamedRule &r : rules) {
                const Point p = r.rule(in.vc, x.data(), y.data());
                ASSERT_EQ(p.size(), x.size()) << r.name;
                for (size_t j = 0; j < x.size(); ++j) {
                    if (u.types[j] == kCont) {
                        EXPECT_EQ(p[j], x[j]) << r.name << " j=" << j;
                    } else {
                        EXPECT_EQ(p[j], std::round(p[j])) << r.name << " j=" << j;
                    }
                }
            }
            for (const Point &p : {vorano::trivial_point_0(in.vc), vorano::trivial_point_1(in.vc),
                                   vorano::trivial_point_lower_bound(in.vc), vorano::trivial_point_upper_bound(in.vc)})
                for (size_t j = 0; j < p.size(); ++j)
                    if (u.types[j] != kCont) {
                        EXPECT_EQ(p[j], std::round(p[j]));
                    }
        }
    }
}

TEST(RoundingRules, EachTagServesItsRuleAndTheOthersNone)
{
    UserModel u = uniform(3, kInt, 0, 10);
    u.types[2] = kBin;
    u.ub[2] = 1;
    Instance in(u);
    const double x[3] = {2.5, 7.1, 0.6}, y[3] = {3.0, 7.0, 0.6};
    struct Case {
        const char *tag;
        Point expected;
    };
    const Case cases[] = {
        {"TRV0", {0, 0, 0}}, {"TRV1", {1, 1, 1}}, {"TRVL", {0, 0, 0}}, {"TRVU", {10, 10, 1}}, {"DRDG", {2, 7, 0}},
        {"URDG", {3, 8, 1}}, {"FRDG", {2, 7, 1}}, {"CRDG", {2, 7, 1}}, {"LRDG", {2, 8, 1}},   {"RRDG", {2, 7, 1}},
        {"FCRD", {2, 7, 1}}, {"FRRD", {3, 7, 1}}, {"LFCR", {2, 7, 1}},
    };
    for (const Case &c : cases) EXPECT_EQ(vorano::round_point_by_tag(in.vc, c.tag, x, y), c.expected) << c.tag;
    for (const char *none : {"PRDG", "GRDG", "XXXX"})
        EXPECT_TRUE(vorano::round_point_by_tag(in.vc, none, x, y).empty());
}

}  // namespace
