// The node subproblem builders on hand-built nodes: each builder's instance
// read back through the public getters (sizes, rows, options), the root
// relaxation and a fixed-integer subproblem solved this way against the
// same problems solved directly and by Ipopt, failures of the evaluation,
// the node callback and the non-integral marker, repeatable builds, the
// state-2 set-up of a run, and allocation failures inside a builder.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/captured_text.h"
#include "common/leak_check.h"
#include "common/temp_dir.h"
#include "core/alloc.h"
#include "core/context.h"
#include "cuts/lincons.h"
#include "cuts/pool.h"
#include "eval/eval.h"
#include "mip/mip_build.h"
#include "mip/mip_node.h"
#include "mip/mip_nodecuts.h"
#include "mip/mip_run.h"
#include "mip/mip_tree.h"
#include "mip/support/minlp_fixtures.h"
#include "model/gub_table.h"
#include "model/linear_store.h"
#include "model/model.h"
#include "vorano.h"

namespace {

using vrtest::MinlpFixture;

constexpr double kInf = 1e20;

int numVars(VR_context *sub)
{
    int n = -1;
    EXPECT_EQ(VR_get_number_vars(sub, &n), 0);
    return n;
}
int numCons(VR_context *sub)
{
    int m = -1;
    EXPECT_EQ(VR_get_number_cons(sub, &m), 0);
    return m;
}
int numPairs(VR_context *sub)
{
    int k = -1;
    EXPECT_EQ(VR_get_number_compcons(sub, &k), 0);
    return k;
}
int intParam(VR_context *sub, int id)
{
    int v = -12345;
    EXPECT_EQ(VR_get_int_param(sub, id, &v), 0);
    return v;
}
double doubleParam(VR_context *sub, int id)
{
    double v = NAN;
    EXPECT_EQ(VR_get_double_param(sub, id, &v), 0);
    return v;
}

// The linear parts of sub's rows at x (the rows the builders add are
// linear), read from the prepared linear store.
std::vector<double> linearRows(VR_context *sub, const std::vector<double> &x)
{
    EXPECT_EQ(VR_update(sub), 0);
    std::vector<double> c(static_cast<size_t>(sub->num_cons), 0.0);
    VRLINevalFC(sub->model->lin, x.data(), nullptr, c.data());
    return c;
}

std::vector<double> unit(int n, int j)
{
    std::vector<double> x(static_cast<size_t>(n), 0.0);
    x[static_cast<size_t>(j)] = 1.0;
    return x;
}

class Builders : public ::testing::Test {
protected:
    void TearDown() override
    {
        vrnTestFailAllocAfter(0);
        for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) NODEdestruct(*it, 1, 1);
        for (MinlpLinConsType *m : managers) MIPLCdestruct(m);
        if (vc != nullptr) VR_free(&vc);
    }

    // The fixture's problem in a prepared parent.
    void load(const MinlpFixture &f)
    {
        ASSERT_EQ(VR_new(&vc), 0);
        ASSERT_EQ(VR_set_puts_callback(vc, &vrtest::Captured::puts, &out), 0);
        ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_OUTLEV, 0), 0);
        ASSERT_EQ(vrtest::loadMinlp(vc, binding, f), 0);
        ASSERT_EQ(VR_update(vc), 0);
    }

    // A linear parent: x0..x3 binary, x4 in [0, 10];
    //   min x0 + 2 x1 + 3 x2 + 4 x3 + x4
    //   r0: x0 + x1 + x2 <= 1      r1: x4 - 5 x3 >= 1
    void loadLinear()
    {
        ASSERT_EQ(VR_new(&vc), 0);
        ASSERT_EQ(VR_set_puts_callback(vc, &vrtest::Captured::puts, &out), 0);
        ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_OUTLEV, 0), 0);
        ASSERT_EQ(VR_add_vars(vc, 5, nullptr), 0);
        const double lo[] = {0, 0, 0, 0, 0}, up[] = {1, 1, 1, 1, 10};
        ASSERT_EQ(VR_set_var_lobnds_all(vc, lo), 0);
        ASSERT_EQ(VR_set_var_upbnds_all(vc, up), 0);
        const int types[] = {2, 2, 2, 2, 0};
        ASSERT_EQ(VR_set_var_types_all(vc, types), 0);
        const int ov[] = {0, 1, 2, 3, 4};
        const double oc[] = {1, 2, 3, 4, 1};
        ASSERT_EQ(VR_add_obj_linear_struct(vc, 5, ov, oc), 0);
        ASSERT_EQ(VR_add_cons(vc, 2, nullptr), 0);
        const double clo[] = {-kInf, 1}, cup[] = {1, kInf};
        ASSERT_EQ(VR_set_con_lobnds_all(vc, clo), 0);
        ASSERT_EQ(VR_set_con_upbnds_all(vc, cup), 0);
        const int rc[] = {0, 0, 0, 1, 1}, rv[] = {0, 1, 2, 4, 3};
        const double rk[] = {1, 1, 1, 1, -5};
        ASSERT_EQ(VR_add_con_linear_struct(vc, 5, rc, rv, rk), 0);
        ASSERT_EQ(VR_update(vc), 0);
    }

    MinlpNodeType *node(MinlpNodeType *parent, int withPools = 0)
    {
        MinlpNodeType *nd = NODEconstruct(vc, parent == nullptr ? -1 : static_cast<int>(nodes.size()), 0, nullptr, 0);
        nodes.push_back(nd);
        NODEallocateForUse(vc, nd, parent, 0, 0, withPools);
        if (parent != nullptr) NODEsetChild1(nd, parent);
        return nd;
    }

    // A child of parent made by a GUB decision on set 0 (row 0).
    MinlpNodeType *gubChild(MinlpNodeType *parent, const std::vector<int32_t> &zero, const std::vector<int32_t> &one)
    {
        MinlpNodeType *nd = node(parent);
        NODEsetBranchDecGub(nd, vc, 0, 0, static_cast<int32_t>(zero.size()), zero.data(),
                            static_cast<int32_t>(one.size()), one.data());
        return nd;
    }

    // A manager of two rows over the first three variables:
    //   x0 + x1 <= 1.5,  0.5 <= x2.
    MinlpLinConsType *cutRows()
    {
        MinlpLinConsType *m = MIPLCconstruct(vc->num_vars, vc->num_cons, vc);
        managers.push_back(m);
        const double lo[] = {-DBL_MAX, 0.5}, up[] = {1.5, DBL_MAX};
        const int rows[] = {0, 0, 1}, cols[] = {0, 1, 2};
        const double vals[] = {1, 1, 1};
        MIPLCaddConstraints(2, lo, up, 3, rows, cols, vals, m);
        return m;
    }

    std::vector<double> lo() const { return {vc->app_xLoBnds, vc->app_xLoBnds + vc->num_vars}; }
    std::vector<double> up() const { return {vc->app_xUpBnds, vc->app_xUpBnds + vc->num_vars}; }

    VR_context *vc = nullptr;
    vrtest::NlpBinding binding;
    vrtest::Captured out;
    std::vector<MinlpNodeType *> nodes;
    std::vector<MinlpLinConsType *> managers;
};

// ex1221: n = 5, m = 5 (rows 0 and 1 equalities, rows 2 to 4 upper bounds
// only), x2..x4 binary, no general integer; two cut rows (L = 2).
TEST_F(Builders, SizesOfEveryBuilderAtTheRoot)
{
    load(vrtest::minlpFixture("ex1221"));
    MinlpLinConsType *cuts = cutRows();
    MinlpLinConsType *oa = MIPLCconstruct(5, 5, vc);
    managers.push_back(oa);
    const double oaLo[] = {-DBL_MAX}, oaUp[] = {0.0};
    const int oaRows[] = {0, 0}, oaCols[] = {0, 5};
    const double oaVals[] = {2.0, -1.0};
    MIPLCaddConstraints(1, oaLo, oaUp, 2, oaRows, oaCols, oaVals, oa);
    std::vector<double> l = lo(), u = up();
    const int ints[] = {0, 0, 0, 1, 1};
    const double target[] = {0, 0, 1, 0, 1};
    struct Case {
        const char *name;
        int nSub, mSub, pairs, kind;
    };
    const Case cases[] = {
        {"relaxation", 5, 5, 0, VRN_SUB_NODE},
        {"fixed-integer", 5, 7, 0, VRN_SUB_NODE},
        {"strong-branching", 5, 7, 0, VRN_SUB_NODE},
        {"pump", 5, 7, 0, VRN_SUB_FEASPUMP},
        {"mpec", 8, 10, 3, VRN_SUB_NODE},
        {"feasibility", 12, 7, 0, VRN_SUB_FIXED_INT},
        {"hybrid-lp", 6, 3, 0, VRN_SUB_NODE},
    };
    for (const Case &c : cases) {
        MinlpNodeType *root = node(nullptr);
        const std::string name = c.name;
        int rc = 0;
        if (name == "relaxation") rc = NODEinitAppRelaxation(vc, cuts, l.data(), u.data(), root, 0);
        if (name == "fixed-integer") rc = NODEinitAppFixedInt(vc, cuts, l.data(), u.data(), ints, root);
        if (name == "strong-branching") rc = NODEinitSBranch(vc, cuts, l.data(), u.data(), root);
        if (name == "pump") rc = NODEinitFeasPump(vc, cuts, l.data(), u.data(), nullptr, target, root);
        if (name == "mpec") rc = NODEinitMPEC(vc, cuts, l.data(), u.data(), root);
        if (name == "feasibility") rc = NODEinitFeasFixedInt(vc, cuts, l.data(), u.data(), ints, root);
        if (name == "hybrid-lp") rc = NODEinitHQGRelaxation(vc, oa, cuts, l.data(), u.data(), root);
        ASSERT_EQ(rc, 1) << c.name;
        VR_context *sub = NODEgetVConly(root);
        ASSERT_NE(sub, nullptr) << c.name;
        EXPECT_EQ(numVars(sub), c.nSub) << c.name;
        EXPECT_EQ(numCons(sub), c.mSub) << c.name;
        EXPECT_EQ(numPairs(sub), c.pairs) << c.name;
        EXPECT_EQ(sub->subproblem_type, c.kind) << c.name;
        EXPECT_EQ(intParam(sub, VR_PARAM_NUMTHREADS), 1) << c.name;
        const EvalWrapperType *w = root->wrapper;
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->sub_num_vars, c.nSub) << c.name;
        EXPECT_EQ(w->sub_num_cons, c.mSub) << c.name;
        EXPECT_EQ(w->parent_vc, vc);
        EXPECT_EQ(*w->node_cell, root);
        EXPECT_EQ(*w->cut_rows_cell, cuts);
        EXPECT_EQ(w->gub_rows, 0);
    }
}

// The feasibility problem's slacks by row kind: range or equality rows two
// (-1, +1), lower-only rows +1, the others -1.
TEST_F(Builders, FeasibilitySlacksFollowTheRowKinds)
{
    load(vrtest::minlpFixture("ex1221"));
    MinlpNodeType *root = node(nullptr);
    std::vector<double> l = lo(), u = up();
    const int ints[] = {0, 0, 0, 1, 1};
    ASSERT_EQ(NODEinitFeasFixedInt(vc, nullptr, l.data(), u.data(), ints, root), 1);
    VR_context *sub = NODEgetVConly(root);
    ASSERT_EQ(numVars(sub), 12);
    // Slack k enters exactly one row with the coefficient of its kind.
    const int rowOf[] = {0, 0, 1, 1, 2, 3, 4};
    const double coef[] = {-1, 1, -1, 1, -1, -1, -1};
    for (int k = 0; k < 7; ++k) {
        const std::vector<double> c = linearRows(sub, unit(12, 5 + k));
        for (int i = 0; i < 5; ++i) EXPECT_EQ(c[static_cast<size_t>(i)], i == rowOf[k] ? coef[k] : 0.0) << k << i;
    }
    // The slacks are non-negative and the integers are fixed.
    std::vector<double> sl(12), su(12);
    ASSERT_EQ(VR_get_var_lobnds_all(sub, sl.data()), 0);
    ASSERT_EQ(VR_get_var_upbnds_all(sub, su.data()), 0);
    for (int j = 5; j < 12; ++j) EXPECT_EQ(sl[static_cast<size_t>(j)], 0.0);
    for (int j = 2; j < 5; ++j) {
        EXPECT_EQ(sl[static_cast<size_t>(j)], ints[j]);
        EXPECT_EQ(su[static_cast<size_t>(j)], ints[j]);
    }
    EXPECT_EQ(root->wrapper->is_fixedint_feas, 1);

    // A row with only a lower bound: miqp_min_convex's x0 + x1 + x2 >= 4.
    Builders::TearDown();
    nodes.clear();
    managers.clear();
    vc = nullptr;
    load(vrtest::minlpFixture("miqp_min_convex"));
    MinlpNodeType *r2 = node(nullptr);
    std::vector<double> l2 = lo(), u2 = up();
    const int ints2[] = {1, 2, 0};
    ASSERT_EQ(NODEinitFeasFixedInt(vc, nullptr, l2.data(), u2.data(), ints2, r2), 1);
    VR_context *sub2 = NODEgetVConly(r2);
    ASSERT_EQ(numVars(sub2), 4);
    EXPECT_EQ(linearRows(sub2, unit(4, 3))[0], 1.0);
}

// miqp_min_convex has two general integers: the pump adds s and t for each
// and one row x - s + t = target each; over binaries only it adds nothing.
TEST_F(Builders, FeasibilityPumpOverGeneralIntegers)
{
    load(vrtest::minlpFixture("miqp_min_convex"));
    MinlpNodeType *root = node(nullptr);
    std::vector<double> l = lo(), u = up();
    const double target[] = {2, 3, 0};
    ASSERT_EQ(NODEinitFeasPump(vc, nullptr, l.data(), u.data(), nullptr, target, root), 1);
    VR_context *sub = NODEgetVConly(root);
    ASSERT_EQ(numVars(sub), 7);
    ASSERT_EQ(numCons(sub), 3);
    std::vector<double> cl(3), cu(3);
    ASSERT_EQ(VR_get_con_lobnds_all(sub, cl.data()), 0);
    ASSERT_EQ(VR_get_con_upbnds_all(sub, cu.data()), 0);
    EXPECT_EQ(cl[1], 2.0);
    EXPECT_EQ(cu[1], 2.0);
    EXPECT_EQ(cl[2], 3.0);
    const double coefs[] = {1, 0, 0, -1, 1, 0, 0};
    for (int j = 0; j < 7; ++j) EXPECT_EQ(linearRows(sub, unit(7, j))[1], coefs[j]) << j;
    EXPECT_EQ(root->wrapper->is_feaspump, 1);
    EXPECT_EQ(root->wrapper->ref_point, root->pump_target);
    EXPECT_EQ(root->pump_target[1], 3.0);
    EXPECT_EQ(intParam(sub, VR_PARAM_MULTISTART), VR_MULTISTART_NO);
    EXPECT_EQ(intParam(sub, VR_PARAM_HONORBNDS), VR_HONORBNDS_ALWAYS);
}

// Two GUB decisions above a node give it four rows, the node's own first;
// the root gets none.
TEST_F(Builders, GubDecisionsOnThePathBecomeRows)
{
    loadLinear();
    MinlpNodeType *root = node(nullptr);
    MinlpNodeType *a = gubChild(root, {0}, {1, 2});
    MinlpNodeType *b = gubChild(a, {1}, {2});
    std::vector<double> l = lo(), u = up();
    ASSERT_EQ(NODEinitAppRelaxation(vc, nullptr, l.data(), u.data(), root, 0), 1);
    EXPECT_EQ(numCons(NODEgetVConly(root)), 2);
    ASSERT_EQ(NODEinitAppRelaxation(vc, nullptr, l.data(), u.data(), b, 0), 1);
    VR_context *sub = NODEgetVConly(b);
    ASSERT_EQ(numCons(sub), 6);
    EXPECT_EQ(b->wrapper->gub_rows, 4);
    EXPECT_EQ(b->wrapper->gub_row_nnz, 5);
    std::vector<double> cl(6), cu(6);
    ASSERT_EQ(VR_get_con_lobnds_all(sub, cl.data()), 0);
    ASSERT_EQ(VR_get_con_upbnds_all(sub, cu.data()), 0);
    const double want[] = {0, 1, 0, 1};
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(cl[static_cast<size_t>(2 + r)], want[r]) << r;
        EXPECT_EQ(cu[static_cast<size_t>(2 + r)], want[r]) << r;
    }
    // Members by row: b's zero list {1}, b's one list {2}, a's {0}, a's {1, 2}.
    const std::vector<double> ones(5, 1.0);
    const std::vector<double> c = linearRows(sub, ones);
    EXPECT_EQ(c[2], 1.0);
    EXPECT_EQ(c[3], 1.0);
    EXPECT_EQ(c[4], 1.0);
    EXPECT_EQ(c[5], 2.0);
    EXPECT_EQ(linearRows(sub, unit(5, 1))[2], 1.0);
    EXPECT_EQ(linearRows(sub, unit(5, 0))[4], 1.0);
}

// A relaxation with cuts two levels down: the root's global cuts and the
// local cuts of the ancestors become rows up to (int)(m mip_cutfactor),
// the one-term global cut 2 x4 <= 4 the bound x4 <= 2.
TEST_F(Builders, RelaxationWithPoolCuts)
{
    loadLinear();
    MinlpNodeType *root = node(nullptr, 1);
    MinlpNodeType *a = node(root, 1);
    MinlpNodeType *b = node(a, 1);
    MinlpCutPoolType *rootPool = NODEgetGenCutPool(root);
    ASSERT_NE(rootPool, nullptr);
    auto add = [](MinlpCutPoolType *pool, std::vector<int> vars, std::vector<double> vals, double ub, int scope) {
        int k = -1;
        ASSERT_EQ(poolAddCutOneHash(pool, &k, 1), 0);
        ASSERT_EQ(
            poolAddCutLinStructOne(pool, static_cast<int>(vars.size()), k, vars.data(), vals.data(), -DBL_MAX, ub), 0);
        poolSetCutScope(pool, k, scope);
    };
    add(rootPool, {0, 3}, {1, 1}, 1.5, MINLP_SCOPE_GLOBAL);
    add(rootPool, {4}, {2}, 4.0, MINLP_SCOPE_GLOBAL);
    add(rootPool, {1, 2}, {1, 1}, 1.0, MINLP_SCOPE_LOCAL);
    NODEinitGenPool(vc, a, 10);
    add(NODEgetGenCutPool(a), {2, 4}, {1, -1}, 0.0, MINLP_SCOPE_LOCAL);
    std::vector<double> l = lo(), u = up();
    struct Case {
        double factor;
        int rows;
    };
    for (const Case c : {Case{10.0, 5}, Case{1.0, 4}, Case{0.4, 2}}) {
        ASSERT_EQ(VR_set_double_param(vc, VR_PARAM_MIP_CUTFACTOR, c.factor), 0);
        ASSERT_EQ(NODEinitAppRelaxation(vc, nullptr, l.data(), u.data(), b, 1), 1) << c.factor;
        VR_context *sub = NODEgetVConly(b);
        // m = 2: the global row, then the two local rows of the root and a.
        EXPECT_EQ(numCons(sub), c.rows) << c.factor;
        double x4up = 0.0;
        ASSERT_EQ(VR_get_var_upbnd(sub, 4, &x4up), 0);
        EXPECT_EQ(x4up, 2.0) << c.factor;
        EXPECT_EQ(NODEgetNumPooledCuts(b), 2) << c.factor;
    }
    // The row of x0 + x3 <= 1.5 with its bound.
    double cu = 0.0;
    ASSERT_EQ(VR_set_double_param(vc, VR_PARAM_MIP_CUTFACTOR, 10.0), 0);
    ASSERT_EQ(NODEinitAppRelaxation(vc, nullptr, l.data(), u.data(), b, 1), 1);
    ASSERT_EQ(VR_get_con_upbnd(NODEgetVConly(b), 2, &cu), 0);
    EXPECT_EQ(cu, 1.5);
    EXPECT_EQ(linearRows(NODEgetVConly(b), unit(5, 3))[2], 1.0);
    EXPECT_EQ(linearRows(NODEgetVConly(b), unit(5, 4))[4], -1.0);
}

// The hybrid method's LP is built from rows alone: without any it fails.
TEST_F(Builders, HybridLpWithoutRowsFails)
{
    loadLinear();
    std::vector<double> l = lo(), u = up();
    MinlpNodeType *root = node(nullptr);
    MinlpLinConsType *empty = MIPLCconstruct(5, 2, vc);
    managers.push_back(empty);
    EXPECT_EQ(NODEinitHQGRelaxation(vc, empty, nullptr, l.data(), u.data(), root), VR_RC_INTERNAL_ERROR);
    EXPECT_EQ(NODEgetVConly(root), nullptr);
    // With one outer-approximation row it is n + 1 variables, the last the
    // objective, over that row.
    const double oaLo[] = {-DBL_MAX}, oaUp[] = {0.0};
    const int rows[] = {0, 0}, cols[] = {0, 5};
    const double vals[] = {2.0, -1.0};
    MIPLCaddConstraints(1, oaLo, oaUp, 2, rows, cols, vals, empty);
    ASSERT_EQ(NODEinitHQGRelaxation(vc, empty, nullptr, l.data(), u.data(), root), 1);
    VR_context *sub = NODEgetVConly(root);
    EXPECT_EQ(numVars(sub), 6);
    EXPECT_EQ(numCons(sub), 1);
    EXPECT_EQ(root->is_nlp, 0);
    EXPECT_EQ(*root->wrapper->oa_rows_cell, empty);
    EXPECT_EQ(sub->mip_var_types[0], 2);
    EXPECT_EQ(sub->mip_var_types[5], 0);
}

// A warm-started node borrows the tree's stored instance: its builder
// keeps the instance and its arrays (no copy, no new rows) and marks the
// warm start; releasing the node lets go of them, and the tree frees them
// once.
TEST_F(Builders, WarmStartedNodeBorrowsTheStoredInstance)
{
    loadLinear();
    std::vector<double> l = lo(), u = up();
    MinlpTreeType *tree = TREEconstruct(vc, 1, 0, nullptr, 0, 0, 1, 1, 0);
    MinlpNodeType *root = TREEgetRootNode(tree);
    ASSERT_EQ(NODEinitAppRelaxation(vc, nullptr, l.data(), u.data(), root, 0), 1);
    TREEstoreNodeVC(root, tree);
    VR_context *stored = TREEgetNodeVC(tree);
    ASSERT_EQ(stored, NODEgetVConly(root));
    MinlpNodeType *child = TREEgetNewNode(tree, root, 0);
    NODEinitForWarmStart(stored, TREEgetNodeEW(tree), TREEgetNodeX(tree), TREEgetNodeY(tree), TREEgetNodeC(tree),
                         TREEgetNodeG(tree), TREEgetNodeJ(tree), TREEgetNodeH(tree), TREEgetNodeHV(tree),
                         TREEgetNodeAppClbkX(tree), TREEgetNodeAppClbkY(tree), child);
    EXPECT_EQ(child->warm_started, 1);
    l[4] = 3.0;
    ASSERT_EQ(NODEinitAppRelaxation(vc, nullptr, l.data(), u.data(), child, 0), 1);
    EXPECT_EQ(NODEgetVConly(child), stored);
    EXPECT_EQ(child->X, TREEgetNodeX(tree));
    EXPECT_EQ(numCons(stored), 2);
    EXPECT_EQ(stored->warm_start_mode, 2);
    EXPECT_EQ(stored->sub_reuse_setup, 1);  // the run is linear
    double x4lo = 0.0;
    ASSERT_EQ(VR_get_var_lobnd(stored, 4, &x4lo), 0);
    EXPECT_EQ(x4lo, 3.0);
    NODEfreeVC(child);
    EXPECT_EQ(NODEgetVConly(child), nullptr);
    EXPECT_EQ(TREEgetNodeVC(tree), stored);
    EXPECT_EQ(numVars(stored), 5);
    TREEdestruct(tree, 0);
}

// The option table: the root's crossover limit only for a small root, the
// time limits cut to what the run has left, the MPEC and strong-branching
// settings.
TEST_F(Builders, OptionsOfTheSubproblems)
{
    load(vrtest::minlpFixture("ex1221"));
    ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_BAR_MAXCROSSIT, 0), 0);
    ASSERT_EQ(VR_set_double_param(vc, VR_PARAM_MIP_MAXTIMECPU, 50.0), 0);
    ASSERT_EQ(VR_set_double_param(vc, VR_PARAM_MAXTIMECPU, 1000.0), 0);
    ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_STRONG_MAXIT, 7), 0);
    std::vector<double> l = lo(), u = up();
    MinlpNodeType *root = node(nullptr);
    ASSERT_EQ(NODEinitAppRelaxation(vc, nullptr, l.data(), u.data(), root, 0), 1);
    VR_context *sub = NODEgetVConly(root);
    EXPECT_EQ(intParam(sub, VR_PARAM_BAR_MAXCROSSIT), 5);
    EXPECT_EQ(intParam(sub, VR_PARAM_DATACHECK), VR_DATACHECK_NO);
    EXPECT_EQ(intParam(sub, VR_PARAM_DERIVCHECK), VR_DERIVCHECK_NONE);
    EXPECT_EQ(intParam(sub, VR_PARAM_BAR_REFINEMENT), VR_BAR_REFINEMENT_YES);
    EXPECT_EQ(intParam(sub, VR_PARAM_ALGORITHM), vc->opt.mip_rootalg);
    EXPECT_LE(doubleParam(sub, VR_PARAM_MAXTIMECPU), 50.0);
    EXPECT_EQ(sub->sub_alg_forced, 1);
    EXPECT_EQ(root->wrapper->root_output, 1);

    MinlpNodeType *child = node(root);
    ASSERT_EQ(NODEinitAppRelaxation(vc, nullptr, l.data(), u.data(), child, 0), 1);
    VR_context *csub = NODEgetVConly(child);
    EXPECT_EQ(intParam(csub, VR_PARAM_BAR_MAXCROSSIT), 0);
    EXPECT_EQ(intParam(csub, VR_PARAM_ALGORITHM), vc->opt.mip_nodealg);
    EXPECT_EQ(csub->sub_alg_forced, 0);
    EXPECT_EQ(child->wrapper->root_output, 0);

    MinlpNodeType *probe = node(root);
    ASSERT_EQ(NODEinitSBranch(vc, nullptr, l.data(), u.data(), probe), 1);
    EXPECT_EQ(intParam(NODEgetVConly(probe), VR_PARAM_SIMPLEX_MAXIT), 0);
    EXPECT_EQ(intParam(NODEgetVConly(probe), VR_PARAM_MAXIT), 7);

    MinlpNodeType *mpec = node(root);
    ASSERT_EQ(NODEinitMPEC(vc, nullptr, l.data(), u.data(), mpec), 1);
    VR_context *msub = NODEgetVConly(mpec);
    EXPECT_EQ(intParam(msub, VR_PARAM_MULTISTART), VR_MULTISTART_YES);
    EXPECT_EQ(intParam(msub, VR_PARAM_MSMAXSOLVES), 1);
    EXPECT_EQ(intParam(msub, VR_PARAM_MSTERMINATE), VR_MSTERMINATE_FEASIBLE);
    EXPECT_EQ(intParam(msub, VR_PARAM_MAXIT), 1000);
    EXPECT_EQ(intParam(msub, VR_PARAM_CONVEX), VR_CONVEX_NO);
}

// With mip_outsub 0 and mip_outlevel 3 the root relaxation prints through
// the parent; a child prints nothing.
TEST_F(Builders, OnlyTheRootRelaxationPrintsThroughTheParent)
{
    load(vrtest::minlpFixture("miqp_min_convex"));
    ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_OUTLEV, VR_OUTLEV_SUMMARY), 0);
    ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_OUTLEVEL, 3), 0);
    ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_OUTSUB, VR_MIP_OUTSUB_NONE), 0);
    std::vector<double> l = lo(), u = up();
    MinlpNodeType *root = node(nullptr);
    out.text.clear();
    ASSERT_EQ(NODEinitAppRelaxation(vc, nullptr, l.data(), u.data(), root, 0), 1);
    EXPECT_NE(out.text.find("**  Beginning solve of a continuous subproblem\n"), std::string::npos);
    MinlpNodeType *child = node(root);
    out.text.clear();
    ASSERT_EQ(NODEinitAppRelaxation(vc, nullptr, l.data(), u.data(), child, 0), 1);
    double x[3], obj = 0;
    NODEsolveRelaxation(child, x, nullptr, &obj, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr);
    EXPECT_EQ(out.text, "");
}

#if VORANO_PEER_IPOPT
}  // namespace
#include "../../bench/peer_ipopt.h"
namespace {

// Ipopt's optimum of p (minimisation), or NaN.
double ipoptOptimum(const vrtest::NlpProblem &p, std::vector<double> *xOut = nullptr)
{
    std::vector<double> x = p.x0;
    for (int j = 0; j < p.n; ++j)
        x[static_cast<size_t>(j)] =
            std::min(std::max(x[static_cast<size_t>(j)], p.xLo[static_cast<size_t>(j)]), p.xUp[static_cast<size_t>(j)]);
    IpoptProblem ip = peer::create(p);
    if (ip == nullptr) return NAN;
    AddIpoptNumOption(ip, const_cast<char *>("tol"), 1e-10);
    std::vector<double> g(static_cast<size_t>(p.m) + 1), mg(g.size()), zl(x.size() + 1), zu(x.size() + 1);
    peer::Data d{&p, 0, 0};
    double obj = NAN;
    const int status = IpoptSolve(ip, x.data(), g.data(), &obj, mg.data(), zl.data(), zu.data(), &d);
    FreeIpoptProblem(ip);
    if (status != Solve_Succeeded && status != Solved_To_Acceptable_Level) return NAN;
    if (xOut != nullptr) *xOut = x;
    return obj;
}

// Stop tolerances tight enough that two solvers agree to 1e-6.
void tightTolerances(VR_context *vc)
{
    EXPECT_EQ(VR_set_double_param(vc, VR_PARAM_OPTTOL, 1e-10), 0);
    EXPECT_EQ(VR_set_double_param(vc, VR_PARAM_FEASTOL, 1e-10), 0);
}

// The continuous relaxation solved directly in a fresh instance.
double directOptimum(const vrtest::NlpProblem &p)
{
    VR_context *d = nullptr;
    EXPECT_EQ(VR_new(&d), 0);
    EXPECT_EQ(VR_set_int_param(d, VR_PARAM_OUTLEV, 0), 0);
    tightTolerances(d);
    vrtest::NlpBinding b;
    b.p = &p;
    EXPECT_EQ(vrtest::loadNlp(d, b), 0);
    EXPECT_EQ(VR_solve(d), 0);
    int status = 0;
    double obj = NAN;
    std::vector<double> x(static_cast<size_t>(p.n)), lambda(static_cast<size_t>(p.n + p.m));
    EXPECT_EQ(VR_get_solution(d, &status, &obj, x.data(), lambda.data()), 0);
    VR_free(&d);
    return obj;
}

// Convex models: the root relaxation built and solved as a node has the
// optimum of the relaxation solved directly and by Ipopt.
TEST_F(Builders, RootRelaxationMatchesDirectSolveAndIpopt)
{
    for (const char *name : {"miqp_min_convex", "ex1223", "st_miqp1"}) {
        SCOPED_TRACE(name);
        const MinlpFixture &f = vrtest::minlpFixture(name);
        ASSERT_FALSE(f.maximize);
        load(f);
        tightTolerances(vc);
        std::vector<double> l = lo(), u = up();
        MinlpNodeType *root = node(nullptr);
        ASSERT_EQ(NODEinitAppRelaxation(vc, nullptr, l.data(), u.data(), root, 0), 1);
        std::vector<double> x(static_cast<size_t>(f.p.n)), lambda(static_cast<size_t>(f.p.n + f.p.m)),
            c(static_cast<size_t>(f.p.m));
        double obj = NAN;
        int iters = -1;
        const int rc = NODEsolveRelaxation(root, x.data(), lambda.data(), &obj, c.data(), nullptr, &iters, nullptr,
                                           nullptr, nullptr, nullptr, nullptr);
        ASSERT_EQ(rc, 0);
        const double ipopt = ipoptOptimum(f.p);
        ASSERT_FALSE(std::isnan(ipopt));
        EXPECT_NEAR(obj, ipopt, 1e-6 * std::max(1.0, std::fabs(ipopt)));
        EXPECT_NEAR(obj, directOptimum(f.p), 1e-6 * std::max(1.0, std::fabs(ipopt)));
        // x and c in the user's layout agree with the objective and rows.
        EXPECT_NEAR(f.p.f(x.data()), obj, 1e-8 * std::max(1.0, std::fabs(obj)));
        std::vector<double> cc(static_cast<size_t>(f.p.m));
        f.p.c(x.data(), cc.data());
        for (int i = 0; i < f.p.m; ++i) EXPECT_NEAR(c[static_cast<size_t>(i)], cc[static_cast<size_t>(i)], 1e-9);
        Builders::TearDown();
        nodes.clear();
        managers.clear();
        vc = nullptr;
    }
}

// miqp_min_convex with (x0, x1) = (1, 2): the best x2 is max(x0, 4 - x0 -
// x1) = 1, objective 0.16 + 0.09 = 0.25 (worked in the fixture); Ipopt on
// the same fixed problem agrees.
TEST_F(Builders, FixedIntegerSubproblemMatchesIpopt)
{
    const MinlpFixture &f = vrtest::minlpFixture("miqp_min_convex");
    load(f);
    tightTolerances(vc);
    std::vector<double> l = lo(), u = up();
    MinlpNodeType *root = node(nullptr);
    const int ints[] = {1, 2, 0};
    ASSERT_EQ(NODEinitAppFixedInt(vc, nullptr, l.data(), u.data(), ints, root), 1);
    std::vector<double> x(3);
    double obj = NAN;
    ASSERT_EQ(NODEsolveRelaxation(root, x.data(), nullptr, &obj, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr),
              0);
    vrtest::NlpProblem q = f.p;
    q.xLo[0] = q.xUp[0] = 1;
    q.xLo[1] = q.xUp[1] = 2;
    const double ipopt = ipoptOptimum(q);
    EXPECT_NEAR(obj, ipopt, 1e-6);
    EXPECT_NEAR(obj, 0.25, 1e-6);
    EXPECT_EQ(x[0], 1.0);
    EXPECT_EQ(x[1], 2.0);
    EXPECT_NEAR(x[2], 1.0, 1e-5);
    EXPECT_EQ(intParam(NODEgetVConly(root), VR_PARAM_STRAT_WARM_START), VR_STRAT_WARM_START_YES);
}

#endif  // VORANO_PEER_IPOPT

// A fixing asked at a non-integral point (the marker of
// MINLPBgetIntegerValues) refuses the build: no instance, no point.
TEST_F(Builders, NonIntegralMarkerRefusesTheFixedIntegerBuild)
{
    load(vrtest::minlpFixture("miqp_min_convex"));
    std::vector<double> l = lo(), u = up();
    MinlpNodeType *root = node(nullptr);
    const int ints[] = {1, kMinlpNotIntegral, 0};
    EXPECT_EQ(NODEinitAppFixedInt(vc, nullptr, l.data(), u.data(), ints, root), VR_RC_INTERNAL_ERROR);
    EXPECT_EQ(NODEgetVConly(root), nullptr);
    EXPECT_EQ(NODEinitFeasFixedInt(vc, nullptr, l.data(), u.data(), ints, root), VR_RC_INTERNAL_ERROR);
    EXPECT_EQ(NODEgetVConly(root), nullptr);
    // The marker on a continuous variable is not a fixing and builds.
    const int ok[] = {1, 2, kMinlpNotIntegral};
    EXPECT_EQ(NODEinitAppFixedInt(vc, nullptr, l.data(), u.data(), ok, root), 1);
}

// A node solve whose evaluation fails returns the code of the same
// problem solved directly with the same failure; node and tree stay.
TEST_F(Builders, FailedEvaluationReturnsItsCodeWithTheNodeIntact)
{
    const MinlpFixture &f = vrtest::minlpFixture("miqp_min_convex");
    bool fail = false;
    binding.hooks.beforeFC = [&](const double *) { return fail ? -1 : 0; };
    load(f);
    std::vector<double> l = lo(), u = up();
    MinlpTreeType *tree = TREEconstruct(vc, 1, 0, nullptr, 0, 0, 0, 0, 0);
    MinlpNodeType *root = TREEgetRootNode(tree);
    MinlpNodeType *child = TREEgetNewNode(tree, root, 0);
    NODEsetChild1(child, root);
    TREEaddToActiveList(child, tree);
    ASSERT_EQ(NODEinitAppRelaxation(vc, nullptr, l.data(), u.data(), child, 0), 1);
    VR_context *sub = NODEgetVConly(child);
    fail = true;
    std::vector<double> x(3);
    double obj = 0;
    const int rc = NODEsolveRelaxation(child, x.data(), nullptr, &obj, nullptr, nullptr, nullptr, nullptr, nullptr,
                                       nullptr, nullptr, nullptr);

    VR_context *d = nullptr;
    ASSERT_EQ(VR_new(&d), 0);
    ASSERT_EQ(VR_set_int_param(d, VR_PARAM_OUTLEV, 0), 0);
    vrtest::NlpBinding b;
    b.p = &f.p;
    b.hooks.beforeFC = [](const double *) { return -1; };
    ASSERT_EQ(vrtest::loadNlp(d, b), 0);
    const int direct = VR_solve(d);
    VR_free(&d);

    EXPECT_LT(rc, 0);
    EXPECT_EQ(rc, direct);
    EXPECT_EQ(NODEgetVConly(child), sub);
    EXPECT_EQ(*child->wrapper->node_cell, child);
    EXPECT_EQ(NODEisUnused(child), 0);
    EXPECT_EQ(NODEgetTreeStatus(child), MINLP_NODE_OPEN);
    EXPECT_EQ(NODEgetParent(child), root);
    EXPECT_EQ(NODEgetChild1(root), child);
    EXPECT_EQ(TREEgetNumberActiveNodes(tree), 1);
    EXPECT_EQ(TREEgetNodeFromMemRef(tree, NODEgetMemRefNum(child)), child);
    // The node can be built and solved again once the routine works.
    fail = false;
    ASSERT_EQ(NODEinitAppRelaxation(vc, nullptr, l.data(), u.data(), child, 0), 1);
    EXPECT_EQ(NODEsolveRelaxation(child, x.data(), nullptr, &obj, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr),
              0);
    TREEdestruct(tree, 0);
}

// The relaxation stored at a node, with the statuses of its instance,
// is where its children start: their start point and statuses.
TEST_F(Builders, StoredRelaxationStartsTheChildren)
{
    load(vrtest::minlpFixture("miqp_min_convex"));
    std::vector<double> l = lo(), u = up();
    MinlpNodeType *root = node(nullptr);
    double probe[3];
    EXPECT_EQ(NODEgetRelaxationSol(root, probe), 0);
    ASSERT_EQ(NODEinitAppRelaxation(vc, nullptr, l.data(), u.data(), root, 0), 1);
    VR_context *sub = NODEgetVConly(root);
    // Statuses as a solve would leave them, to see them copied.
    vrn_malloc_int(sub, &sub->var_status, 3);
    vrn_malloc_int(sub, &sub->con_status, 1);
    const int vs[] = {4, 5, 6};
    std::copy(vs, vs + 3, sub->var_status);
    sub->con_status[0] = 7;
    const double x[] = {0.75, 2.25, 1.0};
    NODEsetRelaxationSol(x, root, 0.125);
    EXPECT_EQ(root->have_relax_sol, 1);
    EXPECT_EQ(root->relax_obj, 0.125);
    EXPECT_EQ(root->relax_n, 3);
    EXPECT_EQ(root->relax_m, 1);
    double back[3];
    ASSERT_EQ(NODEgetRelaxationSol(root, back), 1);
    for (int j = 0; j < 3; ++j) {
        EXPECT_EQ(back[j], x[j]);
        EXPECT_EQ(root->relax_var_status[j], vs[j]);
    }
    EXPECT_EQ(root->relax_con_status[0], 7);
    MinlpNodeType *child = node(root);
    ASSERT_EQ(NODEinitAppRelaxation(vc, nullptr, l.data(), u.data(), child, 0), 1);
    VR_context *csub = NODEgetVConly(child);
    for (int j = 0; j < 3; ++j) EXPECT_EQ(csub->app_x[j], x[j]) << j;
}

struct NodeCallbackSeen {
    int result = 0;
    VR_context *instance = nullptr;
    const double *x = nullptr;
    int calls = 0;
};

int nodeCallback(VR_context *vc, const double *x, const double *, void *user)
{
    auto *s = static_cast<NodeCallbackSeen *>(user);
    s->instance = vc;
    s->x = x;
    ++s->calls;
    return s->result;
}

TEST_F(Builders, NodeCallbackResults)
{
    load(vrtest::minlpFixture("miqp_min_convex"));
    std::vector<double> l = lo(), u = up();
    MinlpNodeType *root = node(nullptr);
    ASSERT_EQ(NODEinitAppRelaxation(vc, nullptr, l.data(), u.data(), root, 0), 1);
    EXPECT_EQ(NODEcallback(vc, root, nullptr), 0);  // none installed
    ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_OUTLEV, VR_OUTLEV_SUMMARY), 0);
    NodeCallbackSeen seen;
    ASSERT_EQ(VR_set_mip_node_callback(vc, nodeCallback, &seen), 0);
    struct Case {
        int result, rc;
        const char *text;
    };
    const Case cases[] = {
        {3, 0, ""},
        {VR_RC_USER_TERMINATION, VR_RC_USER_TERMINATION, "\nEXIT: User routine for node_callback returned -504.\n"},
        {-7, VR_RC_CALLBACK_ERR,
         "\nERROR: User routine for node_callback returned -7.\n       User's node operation apparently failed.\n"},
    };
    for (const Case &c : cases) {
        seen.result = c.result;
        out.text.clear();
        vc->s.return_code = 0;
        EXPECT_EQ(NODEcallback(vc, root, nullptr), c.rc) << c.result;
        EXPECT_EQ(out.text, c.text) << c.result;
        EXPECT_EQ(seen.instance, NODEgetVConly(root));
        EXPECT_EQ(seen.x, root->X);
        if (c.rc != 0) {
            EXPECT_EQ(vc->s.return_code, c.rc);
            EXPECT_EQ(vc->s.eval_state, VRN_STATE_DONE);
        }
    }
}

std::string fileText(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The same node built twice, and a second record built the same way, write
// byte-identical MPS files.
TEST_F(Builders, SameNodeBuiltTwiceWritesTheSameMpsFile)
{
    loadLinear();
    MinlpNodeType *root = node(nullptr);
    MinlpNodeType *a = gubChild(root, {0}, {1, 2});
    MinlpNodeType *twin = gubChild(root, {0}, {1, 2});
    MinlpLinConsType *cuts = cutRows();
    std::vector<double> l = lo(), u = up();
    vrtest::TempDir dir;
    const std::string path = dir.path() + "/node.mps";
    std::vector<std::string> texts;
    for (MinlpNodeType *nd : {a, a, twin}) {
        ASSERT_EQ(NODEinitSBranch(vc, cuts, l.data(), u.data(), nd), 1);
        ASSERT_EQ(VR_write_mps_file(NODEgetVConly(nd), path.c_str()), 0);
        texts.push_back(fileText(path));
        std::remove(path.c_str());
    }
    ASSERT_NE(texts[0].find("ROWS"), std::string::npos);
    EXPECT_EQ(texts[0], texts[1]);
    EXPECT_EQ(texts[0], texts[2]);
}

// State 2 of a serial run: one GUB set (r0), the separation records, the
// linear-constraints manager; everything goes with the run record.
TEST_F(Builders, SerialRunSetsUpGubTableAndCutManager)
{
    loadLinear();
    ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_MIP_METHOD, VR_MIP_METHOD_HQG), 0);
    ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_OUTLEV, VR_OUTLEV_SUMMARY), 0);
    MinlpType *run = MINLPconstruct(vc, 1, 1, nullptr);
    ASSERT_NE(run, nullptr);
    out.text.clear();
    std::vector<double> jac(static_cast<size_t>(vc->jac_nnz), 0.0);
    const double coefs[] = {1, 1, 1, 1, -5};
    for (int64_t k = 0; k < vc->jac_nnz && k < 5; ++k) jac[static_cast<size_t>(k)] = coefs[k];
    MINLPsetupSerial(run, vc->jac_values != nullptr ? vc->jac_values : jac.data());
    EXPECT_NE(out.text.find("Vorano detected 1 GUB constraints\n"), std::string::npos);
    ASSERT_NE(vc->gub_table, nullptr);
    EXPECT_EQ(GUBgetNumberGubs(vc->gub_table), 1);
    EXPECT_EQ(GUBgetConNumber(vc->gub_table, 0), 0);
    ASSERT_NE(run->lincons, nullptr);
    EXPECT_EQ(MIPLCgetM(run->lincons) >= 0, true);
    MINLPdestruct(run);
    EXPECT_EQ(vc->gub_table, nullptr);
    EXPECT_EQ(vc->s.minlp_run, nullptr);
}

// A refused public call stops the builder: -600 with the debug line
// through the parent, the partly built instance kept in the node until
// the next builder replaces it.
TEST_F(Builders, RefusedCallKeepsThePartialInstance)
{
    loadLinear();
    ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_OUTLEV, VR_OUTLEV_SUMMARY), 0);
    std::vector<double> l = lo(), u = up();
    MinlpNodeType *root = NODEconstruct(vc, -1, 1, nullptr, 0);
    nodes.push_back(root);
    NODEallocateForUse(vc, root, nullptr, 0, 0, 0);
    // A cut row over a variable the problem does not have.
    MinlpLinConsType *bad = MIPLCconstruct(5, 2, vc);
    managers.push_back(bad);
    const double rlo[] = {-DBL_MAX}, rup[] = {1.0};
    const int rows[] = {0}, cols[] = {99};
    const double vals[] = {1.0};
    MIPLCaddConstraints(1, rlo, rup, 1, rows, cols, vals, bad);
    const int ints[] = {0, 0, 0, 0, 0};
    out.text.clear();
    EXPECT_EQ(NODEinitAppFixedInt(vc, bad, l.data(), u.data(), ints, root), VR_RC_INTERNAL_ERROR);
    EXPECT_NE(out.text.find("ERROR: NODEinitAppFixedInt: VRN_init_problem failed with status="), std::string::npos)
        << out.text;
    VR_context *partial = NODEgetVConly(root);
    ASSERT_NE(partial, nullptr);
    EXPECT_EQ(numVars(partial), 5);
    ASSERT_EQ(NODEinitAppFixedInt(vc, nullptr, l.data(), u.data(), ints, root), 1);
    EXPECT_EQ(numCons(NODEgetVConly(root)), 2);
}

// Out of memory at every allocation of a builder: -503 (or -600 when the
// instance itself could not be made), never a crash; the node keeps what
// was built for the next builder, which succeeds; nothing leaks.
TEST_F(Builders, OutOfMemoryInsideABuilder)
{
    load(vrtest::minlpFixture("ex1221"));
    MinlpLinConsType *cuts = cutRows();
    std::vector<double> l = lo(), u = up();
    const int ints[] = {0, 0, 0, 1, 1};
    MinlpNodeType *root = node(nullptr);
    bool sawMemory = false;
    int k = 1;
    for (; k < 4000; ++k) {
        vrnTestFailAllocAfter(k);
        const int rc = NODEinitMPEC(vc, cuts, l.data(), u.data(), root);
        vrnTestFailAllocAfter(0);
        if (rc == 1) break;
        EXPECT_TRUE(rc == VR_RC_OUT_OF_MEMORY || rc == VR_RC_INTERNAL_ERROR) << k << " " << rc;
        sawMemory = sawMemory || rc == VR_RC_OUT_OF_MEMORY;
        ASSERT_EQ(NODEinitAppFixedInt(vc, cuts, l.data(), u.data(), ints, root), 1) << k;
    }
    EXPECT_LT(k, 4000);
    EXPECT_TRUE(sawMemory);
    EXPECT_EQ(numVars(NODEgetVConly(root)), 8);
    NODEfreeVC(root);
    EXPECT_EQ(NODEgetVConly(root), nullptr);
#ifdef VRTEST_LSAN
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}

}  // namespace
