// The strong-branching iterator on small linear models whose probes are
// worked by hand. In the separable model
//   min sum_j c_j u_j + d_j v_j,  x_j - u_j + v_j = 2.5,  x_j integer,
// the relaxation is x_j = 2.5 at objective 0, and the probe of x_j's down
// side (x_j <= 2) costs 0.5 d_j, of its up side (x_j >= 3) 0.5 c_j: the
// unit changes the probes learn are d_j and c_j. Probes are counted by the
// solves the run's guard let through.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "core/context.h"
#include "mip/mip_build.h"
#include "mip/mip_node.h"
#include "mip/mip_pseudo.h"
#include "mip/mip_run.h"
#include "mip/mip_strong.h"
#include "mip/serial_run.h"
#include "vorano.h"

namespace {

using vrtest::LinearRow;
constexpr int kInt = 1, kCont = 0;
constexpr double kNoBound = vrtest::kNoBound;
constexpr int kVars = 5;  // integer variables of the separable model

struct StrongTest : ::testing::Test, vrtest::SerialRun {
    void TearDown() override { clear(); }
    // Everything released, for the next case of a table.
    void clear()
    {
        SBdestruct(sb);
        sb = nullptr;
        PseudoCostsDestruct(pc);
        pc = nullptr;
        reset();
    }

    // The separable model: x_j (0..4) integer in [0, 10], u_j (5..9) and
    // v_j (10..14) continuous, at least 0.
    void makeSeparable()
    {
        std::vector<int> types(3 * kVars, kCont);
        std::vector<LinearRow> rows;
        std::vector<double> obj(3 * kVars, 0.0), lo(3 * kVars, 0.0), up(3 * kVars, 100.0);
        for (int j = 0; j < kVars; ++j) {
            types[j] = kInt;
            up[j] = 10.0;
            rows.push_back({{j, kVars + j, 2 * kVars + j}, {1.0, -1.0, 1.0}, 2.5, 2.5});
            obj[kVars + j] = c(j);
            obj[2 * kVars + j] = d(j);
        }
        make(types, rows, obj, lo, up);
    }
    static double c(int j) { return 1.0 + j; }        // up side's unit change
    static double d(int j) { return 2.0 + 0.5 * j; }  // down side's unit change

    // The root's relaxation solved and stored, the iterator and pseudo-costs
    // made.
    void solveRoot()
    {
        // The probes of a linear model are simplex solves: with the barrier
        // a probe gets only 10 iterations (the builders' rule for linear
        // probes), too few to prove a side infeasible.
        vc->opt.mip_rootalg = VR_MIP_ROOTALG_ACT_CG;
        vc->opt.mip_nodealg = VR_MIP_NODEALG_ACT_CG;
        ASSERT_EQ(NODEinitAppRelaxation(vc, nullptr, run->var_lobnds, run->var_upbnds, root, 0), 1);
        x.assign(static_cast<size_t>(vc->num_vars), NAN);
        lambda.assign(static_cast<size_t>(vc->num_vars + vc->num_cons), 0.0);
        cv.assign(static_cast<size_t>(vc->num_cons) + 1, 0.0);
        ASSERT_EQ(MINLPBsolveNode(run, root, x.data(), lambda.data(), &obj, cv.data(), nullptr, nullptr, nullptr,
                                  nullptr, nullptr),
                  0);
        NODEsetRelaxationSol(x.data(), root, obj);
        relaxed = x;
        pc = PseudoCostsConstruct(vc);
        sb = SBconstruct(vc, 0, nullptr);
    }

    int next()
    {
        return SBnext(sb, run, pc, root, nullptr, x.data(), lambda.data(), &obj, cv.data(), &iters, &f1, &f2, &f3, &f4);
    }
    // Runs the iterator to its end; the number of probes solved.
    int probes()
    {
        const int before = MINLPgetNumberVoranos(run);
        int calls = 0;
        while (next() == 0) ++calls;
        const int solved = MINLPgetNumberVoranos(run) - before;
        // Every answer 0 was one probe; the last probe may answer -1.
        EXPECT_TRUE(solved == calls || solved == calls + 1) << solved << " " << calls;
        return solved;
    }

    MinlpPseudoCostsType *pc = nullptr;
    MinlpStrongBranchType *sb = nullptr;
    std::vector<double> x, lambda, cv, relaxed;
    double obj = NAN, f1 = NAN, f2 = NAN, f3 = NAN, f4 = NAN;
    int iters = -1;
};

// What the pseudo-costs know before the node is probed.
enum class Known {
    nothing,  // no observation yet
    both,     // each side observed once, at its unit change plus one
};

struct ProbeCase {
    const char *name;
    int rule;
    int candlim;
    Known known;
    int probes;
};

TEST_F(StrongTest, ProbeCountTable)
{
    const ProbeCase cases[] = {
        {"candidate limit 1: two probes", VR_MIP_BRANCH_STRONG, 1, Known::nothing, 2},
        {"candidate limit 2: four probes", VR_MIP_BRANCH_STRONG, 2, Known::nothing, 4},
        {"candidate limit 3: six probes", VR_MIP_BRANCH_STRONG, 3, Known::nothing, 6},
        // Ten candidates at most (five variables, two sides): the limit of
        // 2 x 8 is never met.
        {"more allowed than there are candidates", VR_MIP_BRANCH_STRONG, 8, Known::nothing, 2 * kVars},
        // Every probe lowers its variable's score below the best one, the
        // first probe's: four in a row after it end the iteration.
        {"four probes without a new best score", VR_MIP_BRANCH_STRONG, 8, Known::both, 5},
        {"pseudo-cost rule, nothing observed", VR_MIP_BRANCH_PSEUDOCOST, 3, Known::nothing, 6},
        {"pseudo-cost rule, both sides observed", VR_MIP_BRANCH_PSEUDOCOST, 8, Known::both, 0},
        {"most-fractional rule", VR_MIP_BRANCH_MOSTFRAC, 8, Known::nothing, 0},
    };
    for (const ProbeCase &k : cases) {
        SCOPED_TRACE(k.name);
        makeSeparable();
        vc->opt.mip_branchrule = k.rule;
        vc->opt.mip_strong_candlim = k.candlim;
        solveRoot();
        for (int j = 0; j < kVars; ++j) EXPECT_NEAR(relaxed[static_cast<size_t>(j)], 2.5, 1e-9);
        if (k.known == Known::both)
            for (int j = 0; j < kVars; ++j) {
                PseudoCostsUpdateSB(vc, j, MINLP_SIDE_DOWN, pc, d(j) + 1.0);
                PseudoCostsUpdateSB(vc, j, MINLP_SIDE_UP, pc, c(j) + 1.0);
            }
        ASSERT_EQ(SBstart(pc, root, sb), 1);
        EXPECT_EQ(probes(), k.probes);
        EXPECT_EQ(next(), -1);  // finished stays finished
        EXPECT_EQ(SBbranchInfeasible(sb), 0);
        EXPECT_EQ(SBnodeInfeasible(sb), 0);
        // Each probe was one observation of its side at the hand-worked
        // unit change.
        int observed = 0;
        for (int j = 0; j < kVars; ++j)
            for (int side : {MINLP_SIDE_DOWN, MINLP_SIDE_UP}) {
                const int count = PseudoCostsGetCount(pc, j, side) - (k.known == Known::both ? 1 : 0);
                EXPECT_TRUE(count == 0 || count == 1) << j << " " << side;
                observed += count;
                if (count == 1 && k.known == Known::nothing) {
                    EXPECT_NEAR(PseudoCostsGetValue(pc, j, side), side == MINLP_SIDE_DOWN ? d(j) : c(j), 1e-7);
                }
            }
        EXPECT_EQ(observed, k.probes);
        // The probes moved x; the node's point comes back.
        SBrestorePoint(sb, x.data());
        EXPECT_EQ(x, relaxed);
        clear();
    }
}

// The strongest candidates first: with candidate limit 1 the two probes
// are both sides of the variable of the largest score (the last one: its
// unit changes are the largest once the pseudo-costs hold them).
TEST_F(StrongTest, TheBestScoredVariableIsProbedFirst)
{
    makeSeparable();
    vc->opt.mip_branchrule = VR_MIP_BRANCH_STRONG;
    vc->opt.mip_strong_candlim = 1;
    solveRoot();
    for (int j = 0; j < kVars; ++j) {
        PseudoCostsUpdateSB(vc, j, MINLP_SIDE_DOWN, pc, d(j));
        PseudoCostsUpdateSB(vc, j, MINLP_SIDE_UP, pc, c(j));
    }
    ASSERT_EQ(SBstart(pc, root, sb), 1);
    EXPECT_EQ(probes(), 2);
    for (int j = 0; j < kVars; ++j)
        for (int side : {MINLP_SIDE_DOWN, MINLP_SIDE_UP})
            EXPECT_EQ(PseudoCostsGetCount(pc, j, side), j == kVars - 1 ? 2 : 1) << j << " " << side;
}

// A node without a stored relaxation point cannot be ranked; a variable that
// is integral within 1e-4, continuous or fixed on the path is no candidate.
TEST_F(StrongTest, NoCandidatesWithoutAPointOrAFractionalValue)
{
    makeSeparable();
    vc->opt.mip_branchrule = VR_MIP_BRANCH_STRONG;
    pc = PseudoCostsConstruct(vc);
    sb = SBconstruct(vc, 0, nullptr);
    EXPECT_EQ(SBstart(pc, root, sb), 0);
    x.assign(static_cast<size_t>(vc->num_vars), 0.0);
    EXPECT_EQ(next(), -1);
    clear();

    makeSeparable();
    vc->opt.mip_branchrule = VR_MIP_BRANCH_STRONG;
    solveRoot();
    // x_0 .. x_3 made integral within 1e-4 in the stored point; x_4 fixed
    // at a child; only the continuous u_j and v_j stay fractional.
    std::vector<double> p = relaxed;
    for (int j = 0; j < kVars - 1; ++j) p[static_cast<size_t>(j)] = 3.0 - 0.5e-4;
    for (int j = kVars; j < 3 * kVars; ++j) p[static_cast<size_t>(j)] = 0.5;
    MinlpNodeType *child = TREEgetNewNode(run->tree, root, 0);
    NODEsetBranchDec1V(child, vc, kVars - 1, MINLP_SIDE_DOWN, run->var_lobnds, run->var_upbnds, 2.0, 2.0, nullptr);
    ASSERT_EQ(NODEinitAppRelaxation(vc, nullptr, run->var_lobnds, run->var_upbnds, child, 0), 1);
    NODEsetRelaxationSol(p.data(), child, 0.0);
    ASSERT_EQ(SBstart(pc, child, sb), 1);
    const int before = MINLPgetNumberVoranos(run);
    EXPECT_EQ(SBnext(sb, run, pc, child, nullptr, x.data(), lambda.data(), &obj, cv.data(), &iters, &f1, &f2, &f3, &f4),
              -1);
    EXPECT_EQ(MINLPgetNumberVoranos(run), before);
}

// Infeasible sides tighten the node: x integer in [0, 10] and y continuous
// under the two rows lo <= x + y <= up and lo <= x - y <= up, so that
// lo <= x <= up holds only through both rows together (a bound the
// relaxation's presolve would round for the integer x). The relaxation is
// at `relaxed`, y = 0. The down side infeasible proves x >= ceil, the up
// side x <= floor; both make the node infeasible.
struct SideCase {
    const char *name;
    double rowLo, rowUp;
    double objCoef;  // min objCoef x
    double relaxed;
    double lo, up;  // x's bounds at the node afterwards
    int nodeInfeasible;
};

TEST_F(StrongTest, InfeasibleSidesTable)
{
    const SideCase cases[] = {
        {"down side infeasible", 1.5, kNoBound, 1.0, 1.5, 2.0, 10.0, 0},
        {"up side infeasible", -kNoBound, 1.5, -1.0, 1.5, 0.0, 1.0, 0},
        {"both sides infeasible", 1.2, 1.8, 1.0, 1.2, 2.0, 1.0, 1},
    };
    for (const SideCase &k : cases) {
        SCOPED_TRACE(k.name);
        make({kInt, kCont}, {{{0, 1}, {1.0, 1.0}, k.rowLo, k.rowUp}, {{0, 1}, {1.0, -1.0}, k.rowLo, k.rowUp}},
             {k.objCoef, 0.0}, {0.0, -10.0}, {10.0, 10.0});
        vc->opt.mip_branchrule = VR_MIP_BRANCH_STRONG;
        vc->opt.mip_strong_candlim = 5;
        solveRoot();
        ASSERT_NEAR(relaxed[0], k.relaxed, 1e-9);
        ASSERT_EQ(SBstart(pc, root, sb), 1);
        probes();
        EXPECT_EQ(SBbranchInfeasible(sb), 1);
        EXPECT_EQ(SBnodeInfeasible(sb), k.nodeInfeasible);
        EXPECT_EQ(root->branch_kind, MINLP_BRANCH_STRONG);
        EXPECT_EQ(NODEgetVarLoBnd(root, run->var_lobnds, 0), k.lo);
        EXPECT_EQ(NODEgetVarUpBnd(root, run->var_upbnds, 0), k.up);
        SBrestorePoint(sb, x.data());
        EXPECT_EQ(x, relaxed);
        clear();
    }
}

// Only a probe that proves its side empty tightens the node. The down side
// of the first model above is infeasible, but its probe gets one simplex
// iteration (mip_strong_maxit 1): the solve stops at its limit and proves
// nothing, so the node keeps its bounds and stays open.
TEST_F(StrongTest, AProbeStoppedAtALimitDoesNotTightenTheNode)
{
    make({kInt, kCont}, {{{0, 1}, {1.0, 1.0}, 1.5, kNoBound}, {{0, 1}, {1.0, -1.0}, 1.5, kNoBound}}, {1.0, 0.0},
         {0.0, -10.0}, {10.0, 10.0});
    vc->opt.mip_branchrule = VR_MIP_BRANCH_STRONG;
    vc->opt.mip_strong_candlim = 5;
    vc->opt.mip_strong_maxit = 1;
    solveRoot();
    ASSERT_NEAR(relaxed[0], 1.5, 1e-9);
    ASSERT_EQ(SBstart(pc, root, sb), 1);
    EXPECT_GE(probes(), 1);
    EXPECT_EQ(SBbranchInfeasible(sb), 0);
    EXPECT_EQ(SBnodeInfeasible(sb), 0);
    EXPECT_EQ(NODEgetVarLoBnd(root, run->var_lobnds, 0), 0.0);
    EXPECT_EQ(NODEgetVarUpBnd(root, run->var_upbnds, 0), 10.0);
}

}  // namespace
