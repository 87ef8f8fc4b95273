// The divers against hand-worked values: value and score of each diver on
// one point (the halfway guide, a zero gradient under both goals, equal
// locks, a reference equal to x among them), the lock weights and column
// counts of three hand-made rows, and the diver each mip_branchrule value
// builds.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "common/gub_problem.h"
#include "core/alloc.h"
#include "core/context.h"
#include "heuristics/dive_divers.h"
#include "vorano.h"

namespace {

using vrtest::kNoBound;
using vrtest::LinearRow;

constexpr double kInf = std::numeric_limits<double>::infinity();

// Integer variables in [-10, 10] at the given point, prepared with `rows`;
// the Jacobian values are the rows' coefficients, as a solved linear
// relaxation leaves them.
struct Relaxation {
    Relaxation(const std::vector<double> &x, const std::vector<LinearRow> &rows = {})
        : vc(vrtest::linearRowsInstance(std::vector<int>(x.size(), 1), rows))
    {
        for (size_t j = 0; j < x.size(); ++j) vc->app_x[j] = x[j];
        if (vc->jac_nnz > 0) {
            if (vc->jac_values == nullptr) vrn_malloc_double(vc, &vc->jac_values, vc->jac_nnz);
            for (int64_t k = 0; k < vc->jac_nnz; ++k) vc->jac_values[k] = coefficient(rows, k);
        }
        if (vc->objgrad == nullptr) vrn_malloc_double(vc, &vc->objgrad, vc->num_vars);
    }
    ~Relaxation() { VR_free(&vc); }
    double coefficient(const std::vector<LinearRow> &rows, int64_t k) const
    {
        const LinearRow &r = rows[static_cast<size_t>(vc->jac_index_cons[k])];
        for (size_t t = 0; t < r.vars.size(); ++t)
            if (r.vars[t] == vc->jac_index_vars[k]) return r.coefs[t];
        return 0.0;
    }
    VR_context *vc;
};

struct DiverCase {
    const char *name;
    int rule;  // the mip_branchrule value of the diver
    double x;
    double point;               // guide or reference (rules 7, 8), objective gradient (5)
    int goal;                   // obj_goal (rule 5)
    double up_lock, down_lock;  // rule 6
    double value;
    double score;
};

TEST(Divers, ValueAndScoreOfEachDiver)
{
    const double grad_score_count = 2.0;  // column count 1, plus 1
    const DiverCase cases[] = {
        // Guided by the relaxation point (4): the nearest integer, scored by
        // the distance to it.
        {"relaxation guide, below half", VR_MIP_BRANCH_LESSFRAC, 2.3, 0, 0, 0, 0, 2.0, 0.3},
        {"relaxation guide, above half", VR_MIP_BRANCH_LESSFRAC, -1.8, 0, 0, 0, 0, -2.0, 0.2},
        {"relaxation guide, halfway: up", VR_MIP_BRANCH_LESSFRAC, 2.5, 0, 0, 0, 0, 3.0, 0.5},
        // Guided by a point (7).
        {"guide far above", VR_MIP_BRANCH_GUIDED, -1.7, 10.0, 0, 0, 0, -1.0, 11.0},
        {"guide below", VR_MIP_BRANCH_GUIDED, 4.6, 0.0, 0, 0, 0, 4.0, 4.0},
        {"guide halfway between floor and ceil", VR_MIP_BRANCH_GUIDED, 2.2, 2.5, 0, 0, 0, 3.0, 0.5},
        // Vector length (5): (v - x) a + 1e-5 over the column count + 1.
        {"minimise, positive gradient: down", VR_MIP_BRANCH_VECTORLENGTH, 2.3, 2.0, VR_OBJGOAL_MINIMIZE, 0, 0, 2.0,
         (-0.3 * 2.0 + 1e-5) / grad_score_count},
        {"minimise, negative gradient: up", VR_MIP_BRANCH_VECTORLENGTH, 2.3, -1.0, VR_OBJGOAL_MINIMIZE, 0, 0, 3.0,
         (0.7 * -1.0 + 1e-5) / grad_score_count},
        {"minimise, zero gradient: up", VR_MIP_BRANCH_VECTORLENGTH, 2.3, 0.0, VR_OBJGOAL_MINIMIZE, 0, 0, 3.0,
         1e-5 / grad_score_count},
        {"maximise, zero gradient: up", VR_MIP_BRANCH_VECTORLENGTH, 2.3, 0.0, VR_OBJGOAL_MAXIMIZE, 0, 0, 3.0,
         1e-5 / grad_score_count},
        {"maximise, negative gradient: down", VR_MIP_BRANCH_VECTORLENGTH, 2.3, -1.0, VR_OBJGOAL_MAXIMIZE, 0, 0, 2.0,
         (-0.3 * -1.0 + 1e-5) / grad_score_count},
        {"maximise, positive gradient: up", VR_MIP_BRANCH_VECTORLENGTH, 2.3, 2.0, VR_OBJGOAL_MAXIMIZE, 0, 0, 3.0,
         (0.7 * 2.0 + 1e-5) / grad_score_count},
        // Coefficient (6): away from the heavier lock, scored by the lighter.
        {"equal locks: down", VR_MIP_BRANCH_COEFFICIENT, 2.3, 0, 0, 0.5, 0.5, 2.0, 0.5},
        {"heavier down lock: up", VR_MIP_BRANCH_COEFFICIENT, 2.3, 0, 0, 0.25, 0.75, 3.0, 0.25},
        {"heavier up lock: down", VR_MIP_BRANCH_COEFFICIENT, 2.3, 0, 0, 0.75, 0.25, 2.0, 0.25},
        // Line search (8): away from the reference, scored by the share of
        // the segment.
        {"reference above: down", VR_MIP_BRANCH_LINESEARCH, 2.25, 3.25, 0, 0, 0, 2.0, 0.25},
        {"reference below: up", VR_MIP_BRANCH_LINESEARCH, 2.25, 1.25, 0, 0, 0, 3.0, 0.75},
        {"reference equal to x, 2.5: even", VR_MIP_BRANCH_LINESEARCH, 2.5, 2.5, 0, 0, 0, 2.0, kInf},
        {"reference equal to x, 3.5: even", VR_MIP_BRANCH_LINESEARCH, 3.5, 3.5, 0, 0, 0, 4.0, kInf},
    };
    for (const DiverCase &c : cases) {
        SCOPED_TRACE(c.name);
        // One variable in one row x0 <= 100, so its column count is 1.
        Relaxation r({c.x}, {{{0}, {1.0}, -kNoBound, 100.0}});
        r.vc->obj_goal = c.goal;
        r.vc->objgrad[0] = c.point;
        const double point[] = {c.point};
        std::unique_ptr<vorano::AbstractDiver> diver;
        if (c.rule == VR_MIP_BRANCH_COEFFICIENT)
            diver = std::make_unique<vorano::CoefficientDiver>(r.vc, std::vector<double>{c.up_lock},
                                                               std::vector<double>{c.down_lock});
        else
            diver = vorano::make_diver(r.vc, c.rule, point);
        ASSERT_NE(diver, nullptr);
        const double v = diver->value(0);
        EXPECT_EQ(v, c.value);
        if (std::isinf(c.score)) {
            EXPECT_EQ(diver->score(0, v), c.score);
        } else {
            EXPECT_NEAR(diver->score(0, v), c.score, 1e-12);
        }
    }
}

TEST(Divers, LockWeightsAndColumnCountsOfHandMadeRows)
{
    // Row 0: 3 x0 + 4 x1 >= 1 (norm 5): lowering either moves toward the
    // lower side: down[0] += 0.6, down[1] += 0.8.
    // Row 1: -2 x0 <= 5 (norm 2, w = -1): lowering x0 raises the row
    // toward its upper side: down[0] += 1.
    // Row 2: 0 <= x1 - x2 <= 4 (norm sqrt 2): the lower side locks x1 down
    // and x2 up, the upper side x1 up and x2 down, each by 1/sqrt 2.
    // Row 3: x0 + x2 free: no lock, but both columns count it.
    const double h = 1.0 / std::sqrt(2.0);
    const std::vector<LinearRow> rows = {
        {{0, 1}, {3.0, 4.0}, 1.0, kNoBound},
        {{0}, {-2.0}, -kNoBound, 5.0},
        {{1, 2}, {1.0, -1.0}, 0.0, 4.0},
        {{0, 2}, {1.0, 1.0}, -kNoBound, kNoBound},
    };
    Relaxation r({0.5, 0.5, 0.5}, rows);
    const vorano::DiveLocks locks = vorano::dive_lock_weights(r.vc);
    const std::vector<double> up = {0.0, h, h};
    const std::vector<double> down = {1.6, 0.8 + h, h};
    ASSERT_EQ(locks.up.size(), 3u);
    ASSERT_EQ(locks.down.size(), 3u);
    for (size_t j = 0; j < 3; ++j) {
        SCOPED_TRACE(j);
        EXPECT_NEAR(locks.up[j], up[j], 1e-12);
        EXPECT_NEAR(locks.down[j], down[j], 1e-12);
    }
    EXPECT_EQ(vorano::dive_column_counts(r.vc), (std::vector<long long>{3, 2, 2}));
    // Without rows nothing is locked and no column counts.
    Relaxation bare({0.5, 0.5});
    EXPECT_EQ(vorano::dive_lock_weights(bare.vc).up, (std::vector<double>{0.0, 0.0}));
    EXPECT_EQ(vorano::dive_lock_weights(bare.vc).down, (std::vector<double>{0.0, 0.0}));
    EXPECT_EQ(vorano::dive_column_counts(bare.vc), (std::vector<long long>{0, 0}));
}

TEST(Divers, EachBranchingRuleValueBuildsItsDiver)
{
    Relaxation r({2.3, 4.6});
    const double point[] = {10.0, 0.0};
    struct {
        int rule;
        bool built;
        double value0;          // with the point given
        double value0_without;  // without a stored point: the relaxation's own
    } rules[] = {
        {VR_MIP_BRANCH_MOSTFRAC, false, 0, 0},   {VR_MIP_BRANCH_STRONG, false, 0, 0},
        {VR_MIP_BRANCH_LESSFRAC, true, 2, 2},    {VR_MIP_BRANCH_VECTORLENGTH, true, 3, 3},
        {VR_MIP_BRANCH_COEFFICIENT, true, 2, 2}, {VR_MIP_BRANCH_GUIDED, true, 3, 2},
        {VR_MIP_BRANCH_LINESEARCH, true, 2, 2},  {VR_MIP_BRANCH_LINESEARCH + 1, false, 0, 0},
    };
    for (const auto &c : rules) {
        SCOPED_TRACE(c.rule);
        EXPECT_EQ(vorano::is_diving_rule(c.rule), c.built);
        const auto with = vorano::make_diver(r.vc, c.rule, point);
        const auto without = vorano::make_diver(r.vc, c.rule, nullptr);
        ASSERT_EQ(with != nullptr, c.built);
        ASSERT_EQ(without != nullptr, c.built);
        if (!c.built) continue;
        EXPECT_EQ(with->value(0), c.value0);
        EXPECT_EQ(without->value(0), c.value0_without);
    }
    // Line search referred to x itself ranks every variable last.
    const auto line = vorano::make_diver(r.vc, VR_MIP_BRANCH_LINESEARCH, nullptr);
    EXPECT_EQ(line->score(1, line->value(1)), kInf);
}

}  // namespace
