// Feasibility and optimality measures, sign rules and the best-point store,
// against hand-worked cases.
#include <cmath>
#include <limits>
#include <vector>

#include "eval/compl.h"
#include "eval/measures.h"
#include "solve/solve_fixture.h"

namespace {

using Measures = SolveTest;

TEST_F(Measures, CommonAndPerItemTolerances)
{
    struct Case {
        double feastol, feastolAbs, scale, expected;
    };
    const Case cases[] = {
        {1e-6, 1e-3, 1.0, 1e-6},    // relative tolerance wins at scale 1
        {1e-6, 1e-3, 1e4, 1e-3},    // the absolute cap at scale 1e4
        {1e-6, 1e-3, 100.0, 1e-4},  // in between
        {1e-6, 1e-8, 1.0, 1e-8},
    };
    for (const Case &c : cases) {
        vc->opt.feastol = c.feastol;
        vc->opt.feastol_abs = c.feastolAbs;
        vc->feas_error_scale = c.scale;
        EXPECT_NEAR(getConFeasTol(vc, 0), c.expected, c.expected * 1e-12) << c.scale;
        EXPECT_NEAR(getVarFeasTol(vc, 0), c.expected, c.expected * 1e-12) << c.scale;
    }
    // Per-item tolerances count when given and positive; 0 and below fall
    // back to the common one.
    vc->feas_error_scale = 1.0;
    vc->opt.feastol_abs = 1e-3;
    std::vector<double> conTols{1e-2, 0.0, -1.0};
    std::vector<double> varTols{0.0, 5e-4};
    vc->con_feastols = conTols.data();
    vc->var_feastols = varTols.data();
    EXPECT_DOUBLE_EQ(getConFeasTol(vc, 0), 1e-6);  // not used until the user gave some
    vc->feastols_given = 1;
    EXPECT_DOUBLE_EQ(getConFeasTol(vc, 0), 1e-2);
    EXPECT_DOUBLE_EQ(getConFeasTol(vc, 1), 1e-6);
    EXPECT_DOUBLE_EQ(getConFeasTol(vc, 2), 1e-6);
    EXPECT_DOUBLE_EQ(getVarFeasTol(vc, 0), 1e-6);
    EXPECT_DOUBLE_EQ(getVarFeasTol(vc, 1), 5e-4);
    vc->con_feastols = nullptr;
    vc->var_feastols = nullptr;
}

TEST_F(Measures, FeasibilityErrorsIgnoreInfiniteBounds)
{
    // x0 is 2 below its lower bound, x1 1 above its upper bound, x2 inside;
    // c0 is 3 above its upper bound, c1 1 below its lower bound. The
    // infinite bounds (1e20 and 1e30) would give huge violations if counted.
    const double x[] = {-3.0, 5.0, 0.5}, xLo[] = {-1.0, -kInf, 0.0}, xUp[] = {kInf, 4.0, 1.0};
    const double c[] = {10.0, -1.0}, cLo[] = {-1e30, 0.0}, cUp[] = {7.0, 1e30};
    double ve = -1, ce = -1, pe = -1;
    EXPECT_DOUBLE_EQ(getFeasErr(vc, 3, 2, 0, nullptr, nullptr, x, xLo, xUp, c, cLo, cUp, &ve, &ce, &pe), 3.0);
    EXPECT_DOUBLE_EQ(ve, 2.0);
    EXPECT_DOUBLE_EQ(ce, 3.0);
    EXPECT_DOUBLE_EQ(pe, 0.0);
    double vs = -1, cs = -1;
    EXPECT_DOUBLE_EQ(getFeaserr1(vc, 3, 2, x, xLo, xUp, c, cLo, cUp, &vs, &cs), 7.0);
    EXPECT_DOUBLE_EQ(vs, 3.0);
    EXPECT_DOUBLE_EQ(cs, 4.0);

    // A pair whose smaller value is 4 dominates.
    const double y[] = {4.0, 6.0, 0.5}, yLo[] = {0, 0, 0}, yUp[] = {kInf, kInf, kInf};
    const int32_t p1[] = {0}, p2[] = {1};
    EXPECT_DOUBLE_EQ(getFeasErr(vc, 3, 0, 1, p1, p2, y, yLo, yUp, nullptr, nullptr, nullptr, &ve, &ce, &pe), 4.0);
    EXPECT_DOUBLE_EQ(pe, 4.0);
    EXPECT_DOUBLE_EQ(ve, 0.0);
}

TEST_F(Measures, FeasibilityTest)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Without per-item tolerances only the error and tol decide.
    EXPECT_EQ(isFeasible(vc, 0, 0, nullptr, nullptr, nullptr, 0.0, 0.0, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(isFeasible(vc, 0, 0, nullptr, nullptr, nullptr, 1e-300, 0.0, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(isFeasible(vc, 0, 0, nullptr, nullptr, nullptr, nan, 1.0, nullptr, nullptr, nullptr), 0);

    // Per item: c0 violates by 5e-3 but has its own tolerance 1e-2; x0's
    // tolerance 0 falls back to tol.
    std::vector<double> conTols{1e-2}, varTols{0.0};
    vc->feastols_given = 1;
    vc->con_feastols = conTols.data();
    vc->var_feastols = varTols.data();
    const double cLo[] = {0.0}, cUp[] = {1.0}, xLo[] = {0.0}, xUp[] = {kInf};
    double c[] = {1.005}, x[] = {-1e-7};
    EXPECT_EQ(isFeasible(vc, 1, 1, x, xLo, xUp, 99.0, 1e-6, c, cLo, cUp), 1);
    x[0] = -2e-6;
    EXPECT_EQ(isFeasible(vc, 1, 1, x, xLo, xUp, 0.0, 1e-6, c, cLo, cUp), 0);
    x[0] = 0.0;
    c[0] = nan;
    EXPECT_EQ(isFeasible(vc, 1, 1, x, xLo, xUp, 0.0, 1e-6, c, cLo, cUp), 0);
    vc->con_feastols = nullptr;
    vc->var_feastols = nullptr;
}

TEST_F(Measures, PairsInTheFeasibilityTest)
{
    std::vector<int32_t> i1{0}, i2{1};
    std::vector<double> pairTols{0.5};
    vc->num_compcons = 1;
    vc->ccon_index1 = i1.data();
    vc->ccon_index2 = i2.data();
    vc->feastols_given = 1;
    const double lo[] = {0, 0}, up[] = {kInf, kInf};
    const double x[] = {0.3, 2.0};
    EXPECT_EQ(isFeasible(vc, 2, 0, x, lo, up, 0.0, 0.1, nullptr, nullptr, nullptr), 0);  // min 0.3 > 0.1
    vc->ccon_feastols = pairTols.data();
    EXPECT_EQ(isFeasible(vc, 2, 0, x, lo, up, 0.0, 0.1, nullptr, nullptr, nullptr), 1);  // own tolerance 0.5
    vc->num_compcons = 0;
    vc->ccon_index1 = vc->ccon_index2 = nullptr;
    vc->ccon_feastols = nullptr;
}

TEST_F(Measures, DualFeasibility)
{
    // g = (1, 2), one constraint with gradient (3, 4) and multiplier 0.5:
    // g + J^T y = (2.5, 4); bound multipliers (-2.5, -3) leave (0, 1).
    const double g[] = {1.0, 2.0}, vals[] = {3.0, 4.0};
    const int32_t cons[] = {0, 0}, vars[] = {0, 1};
    const double lambda[] = {0.5, -2.5, -3.0};
    double work[2];
    EXPECT_DOUBLE_EQ(getDualFeas(vc, 2, 1, 2, cons, vars, vals, g, lambda, nullptr, work), 1.0);
    EXPECT_DOUBLE_EQ(work[0], 2.5);
    EXPECT_DOUBLE_EQ(work[1], 4.0);
    EXPECT_DOUBLE_EQ(getDualFeas(vc, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0.0);
}

// One variable, no constraint: the repair of its bound multiplier.
TEST_F(Measures, OptimalityErrorRepairsBoundMultipliers)
{
    struct Case {
        const char *what;
        int32_t maximise, kind;
        double x, lo, up, g, z;
        double zAfter, dualErr, optErr;
    };
    const double r = -2.0 / 1.5;  // -g / (d + 1) with d = 0.5
    const Case cases[] = {
        {"on bound, right sign, too large", 0, 1, 0, 0, kInf, 2, -5, -2, 0, 0},
        {"on bound, right sign, too small", 0, 1, 0, 0, kInf, 2, -1, -2, 0, 0},
        {"distance 1, |z| = d", 0, 1, 1, 0, kInf, 2, -1, -2, 0, 1},  // complementarity min(2, 1, 2)
        {"far from bound, small z stays", 0, 1, 4, 0, kInf, 2, -1, -1, 1, 1},
        {"shrunk towards -g/(d+1)", 0, 1, 0.5, 0, kInf, 2, -0.6, r, 2 + r, 2 + r},
        {"gradient pushes away, wrong sign cleared", 0, 1, 0, 0, kInf, -2, -1, 0, 2, 2},
        {"gradient pushes away, other sign kept", 0, 1, 0, 0, kInf, -2, 1, 1, 1, 1},
        {"maximising reverses the side", 1, 1, 0, 0, kInf, -2, 3, 2, 0, 0},
        {"fixed variable never repaired", 0, 4, 1, 1, 1, 2, -5, -5, 3, 3},
        {"upper only", 0, 2, 3, -kInf, 3, -2, 5, 2, 0, 0},
        {"range, nearer the lower bound", 0, 3, 0, 0, 10, 2, -5, -2, 0, 0},
        {"range, nearer the lower bound, z > 0", 0, 3, 0, 0, 10, 2, 5, 5, 7, 7},
        {"free variable", 0, 0, 0, -kInf, kInf, 2, 0, 0, 2, 2},
    };
    for (const Case &c : cases) {
        double lambda[] = {c.z};
        const double x[] = {c.x}, lo[] = {c.lo}, up[] = {c.up}, g[] = {c.g};
        const int32_t kind[] = {c.kind};
        double work[1], dual = -1, comp = -1;
        const double err = getOpterr(vc, c.maximise, 1, 0, 0, lambda, nullptr, nullptr, nullptr, g, nullptr, nullptr,
                                     nullptr, kind, lo, up, x, nullptr, work, &dual, &comp);
        EXPECT_NEAR(lambda[0], c.zAfter, 1e-15) << c.what;
        EXPECT_NEAR(dual, c.dualErr, 1e-15) << c.what;
        EXPECT_NEAR(err, c.optErr, 1e-15) << c.what;
    }
}

TEST_F(Measures, OptimalityErrorSkipsInteriorRowsAndAddsComplementarity)
{
    // Row 0 is of kind 5 and carries no term; row 1 (lower bound 1 at c = 2,
    // multiplier -0.5) adds -0.5 * 2 to g[0] = 1, and its complementarity
    // term is min(0.5 * 1, 1, 0.5) = 0.5.
    const double vals[] = {100.0, 2.0};
    const int32_t cons[] = {0, 1}, vars[] = {0, 0};
    const int32_t conKind[] = {5, 1}, varKind[] = {0};
    const double cLo[] = {-kInf, 1.0}, cUp[] = {kInf, kInf}, c[] = {0.0, 2.0};
    const double x[] = {0.0}, lo[] = {-kInf}, up[] = {kInf}, g[] = {1.0};
    double lambda[] = {7.0, -0.5, 0.0}, work[1], dual, comp;
    const double err = getOpterr(vc, 0, 1, 2, 2, lambda, vals, vars, cons, g, conKind, cLo, cUp, varKind, lo, up, x,
                                 c, work, &dual, &comp);
    EXPECT_DOUBLE_EQ(dual, 0.0);
    EXPECT_DOUBLE_EQ(comp, 0.5);
    EXPECT_DOUBLE_EQ(err, 0.5);
}

TEST_F(Measures, ComplementarityError)
{
    struct Case {
        int32_t kind;
        double v, lo, up, lambda, expected;
    };
    const Case cases[] = {
        {1, 2.0, 1.0, kInf, 3.0, 1.0},     // min(3 * 1, 1, 3)
        {3, 1.5, 1.0, 10.0, 0.2, 0.1},     // nearer bound 0.5: min(0.1, 0.5, 0.2)
        {2, 0.0, -kInf, 4.0, 0.5, 0.5},    // min(2, 4, 0.5)
        {4, 1.0, 0.0, 0.0, 9.0, 0.0},      // equalities do not count
        {0, 1.0, -kInf, kInf, 9.0, 0.0},   // no finite bound
        {1, 7.0, -1e25, kInf, 9.0, 0.0},   // a bound beyond bndrange is infinite
    };
    for (const Case &c : cases) {
        const int32_t kind[] = {c.kind};
        const double v[] = {c.v}, lo[] = {c.lo}, up[] = {c.up}, lambda[] = {c.lambda};
        // As a constraint and as a variable.
        EXPECT_DOUBLE_EQ(getCompError(vc, 0, 0, 1, lambda, kind, lo, up, nullptr, nullptr, nullptr, nullptr, v),
                         c.expected);
        EXPECT_DOUBLE_EQ(getCompError(vc, 0, 1, 0, lambda, nullptr, nullptr, nullptr, kind, lo, up, v, nullptr),
                         c.expected);
    }
}

TEST_F(Measures, SignProjectionAndWrongSignCounts)
{
    struct Case {
        int32_t kind;
        double v, lo, up, lambda;
        double projected;
        int32_t wrongMin, wrongMax;
    };
    const Case cases[] = {
        {0, 0.0, -kInf, kInf, 3.0, 0.0, 0, 0},
        {1, 0.0, 0.0, kInf, 3.0, 0.0, 1, 0},
        {1, 0.0, 0.0, kInf, -3.0, -3.0, 0, 1},
        {2, 1.0, -kInf, 1.0, -3.0, 0.0, 1, 0},
        {2, 1.0, -kInf, 1.0, 3.0, 3.0, 0, 1},
        {3, 0.0, 0.0, 10.0, 3.0, 0.0, 1, 0},   // at the lower bound
        {3, 10.0, 0.0, 10.0, -3.0, 0.0, 1, 0}, // at the upper bound
        {3, 10.0, 0.0, 10.0, 3.0, 3.0, 0, 1},
        {3, 5.0, 0.0, 10.0, 3.0, 0.0, 0, 0},   // away from both: never counted
        {4, 2.0, 2.0, 2.0, 3.0, 3.0, 0, 0},
        {1, 0.0, 0.0, kInf, 1e-7, 0.0, 0, 0},  // within feastol
    };
    for (const Case &c : cases) {
        const int32_t kind[] = {c.kind};
        const double v[] = {c.v}, lo[] = {c.lo}, up[] = {c.up};
        double asCon[] = {c.lambda}, asVar[] = {0.0, c.lambda};
        checkLambdaSign(vc, 1, kind, lo, up, v, 0, nullptr, nullptr, nullptr, nullptr, asCon);
        EXPECT_DOUBLE_EQ(asCon[0], c.projected) << c.kind << " " << c.lambda;
        const int32_t freeKind[] = {0};
        const double zero[] = {0.0};
        checkLambdaSign(vc, 1, freeKind, zero, zero, zero, 1, kind, lo, up, v, asVar);
        EXPECT_DOUBLE_EQ(asVar[1], c.projected);
        const double lambda[] = {c.lambda};
        EXPECT_EQ(getNbViolatedDualsSigns(vc, 0, 0, 1, lambda, kind, lo, up, nullptr, nullptr, nullptr, nullptr, v),
                  c.wrongMin)
            << c.kind << " " << c.v << " " << c.lambda;
        EXPECT_EQ(getNbViolatedDualsSigns(vc, 1, 1, 0, lambda, nullptr, nullptr, nullptr, kind, lo, up, v, nullptr),
                  c.wrongMax);
    }
}

TEST_F(Measures, BestPointStore)
{
    vc->num_vars = 2;
    vc->num_cons = 1;
    vc->jac_nnz = 2;
    vrnAllocBestSolution(vc);
    const double x[] = {1, 2}, l[] = {3, 4, 5}, c[] = {6}, g[] = {7, 8}, j[] = {9, 10};
    storeBestSolution(vc, x, l, c, g, j, 0.25, 0.5, -3.0);
    double x2[2] = {}, l2[3] = {}, c2[1] = {}, g2[2] = {}, j2[2] = {}, fe = 0, oe = 0, obj = 0;
    restoreBestSolution(vc, &fe, &oe, &obj, x2, l2, c2, g2, j2);
    EXPECT_EQ(std::vector<double>(x2, x2 + 2), std::vector<double>(x, x + 2));
    EXPECT_EQ(std::vector<double>(l2, l2 + 3), std::vector<double>(l, l + 3));
    EXPECT_EQ(c2[0], 6.0);
    EXPECT_EQ(std::vector<double>(g2, g2 + 2), std::vector<double>(g, g + 2));
    EXPECT_EQ(std::vector<double>(j2, j2 + 2), std::vector<double>(j, j + 2));
    EXPECT_EQ(fe, 0.25);
    EXPECT_EQ(oe, 0.5);
    EXPECT_EQ(obj, -3.0);

    // Null arrays: only the scalars move, the stored arrays stay.
    storeBestSolution(vc, nullptr, nullptr, nullptr, nullptr, nullptr, 1.0, 2.0, 3.0);
    EXPECT_EQ(std::vector<double>(vc->best_x, vc->best_x + 2), (std::vector<double>{1, 2}));
    restoreBestSolution(vc, &fe, &oe, &obj, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(fe, 1.0);
    EXPECT_EQ(oe, 2.0);
    EXPECT_EQ(obj, 3.0);
    vrnFreeBestSolution(vc);
    EXPECT_EQ(vc->best_x, nullptr);
    EXPECT_EQ(vc->best_jac, nullptr);
    vc->num_vars = vc->num_cons = 0;
    vc->jac_nnz = 0;
}

// The store and the internal variable factors go with the instance (the
// leak check of the sanitizer build sees any left behind).
TEST_F(Measures, ReleasedWithTheInstance)
{
    vc->num_vars = 3;
    vc->num_cons = 2;
    vc->jac_nnz = 4;
    vrnAllocBestSolution(vc);
    vrn_malloc_double(vc, &vc->pre_var_scale, 3);
    vrn_malloc_double(vc, &vc->pre_var_scale_b, 3);
    ASSERT_NE(vc->best_jac, nullptr);
    VRN_free(&vc);
    EXPECT_EQ(vc, nullptr);
}

}  // namespace
