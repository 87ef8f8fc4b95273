// Parallel rows, implied equalities, bound strengthening and implied
// complementarity through VR_solve: the presolve on and off give the same
// optimum and multipliers (optima worked by hand), and the presolve's own
// ends carry their reports.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/instance_fixture.h"
#include "core/alloc.h"
#include "core/context.h"
#include "presolve/presolve_entries.h"
#include "presolve/presolve_record.h"
#include "vorano.h"

namespace {

constexpr double kInf = 1e20;

bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

struct Term {
    int i, j;
    double c;
};
struct Model {
    const char *name;
    std::vector<double> xLo, xUp, cLo, cUp, obj;
    std::vector<Term> jac, quad;  // quad: constraint terms (row, i, j) with coefficient c in `coefs`
    std::vector<double> quadCoefs;
    int goal;
    double fStar;
    std::vector<double> xStar;
    std::vector<std::pair<const char *, int>> options;
    bool uniqueDuals = false;
    const char *summary = nullptr;  // the presolve's eliminated counts, where checked
};

struct SolveRun {
    int rc = 0;
    double obj = 0;
    std::vector<double> x, lambda;
    std::string text;
};

class SolveParallelRowsTest : public vrtest::InstanceFixture {
protected:
    SolveRun solve(const Model &p, int presolve, const std::vector<int> &binaries = {})
    {
        VR_free(&vc);
        out.text.clear();
        vc = make(&out);
        EXPECT_EQ(VR_set_int_param_by_name(vc, "outlev", 1), 0);
        EXPECT_EQ(VR_set_int_param_by_name(vc, "presolve", presolve), 0);
        for (const auto &[name, value] : p.options) EXPECT_EQ(VR_set_int_param_by_name(vc, name, value), 0) << name;
        const int n = static_cast<int>(p.xLo.size()), m = static_cast<int>(p.cLo.size());
        EXPECT_EQ(VR_add_vars(vc, n, nullptr), 0);
        EXPECT_EQ(VR_set_var_lobnds_all(vc, p.xLo.data()), 0);
        EXPECT_EQ(VR_set_var_upbnds_all(vc, p.xUp.data()), 0);
        EXPECT_EQ(VR_add_cons(vc, m, nullptr), 0);
        EXPECT_EQ(VR_set_con_lobnds_all(vc, p.cLo.data()), 0);
        EXPECT_EQ(VR_set_con_upbnds_all(vc, p.cUp.data()), 0);
        std::vector<int> ci, vi, qc, q1, q2;
        std::vector<double> cv;
        for (const Term &t : p.jac) ci.push_back(t.i), vi.push_back(t.j), cv.push_back(t.c);
        if (!cv.empty()) {
            EXPECT_EQ(VR_add_con_linear_struct(vc, static_cast<int64_t>(cv.size()), ci.data(), vi.data(), cv.data()),
                      0);
        }
        for (const Term &t : p.quad) qc.push_back(static_cast<int>(t.c)), q1.push_back(t.i), q2.push_back(t.j);
        if (!qc.empty()) {
            EXPECT_EQ(VR_add_con_quadratic_struct(vc, static_cast<int64_t>(qc.size()), qc.data(), q1.data(), q2.data(),
                                                  p.quadCoefs.data()),
                      0);
        }
        std::vector<int> idx;
        for (int j = 0; j < n; ++j) idx.push_back(j);
        EXPECT_EQ(VR_add_obj_linear_struct(vc, n, idx.data(), p.obj.data()), 0);
        EXPECT_EQ(VR_set_obj_goal(vc, p.goal), 0);
        EXPECT_EQ(VR_set_double_param_by_name(vc, "opttol", 1e-9), 0);
        EXPECT_EQ(VR_set_double_param_by_name(vc, "feastol", 1e-9), 0);
        // The variable types of a relaxation, as a mixed-integer solve hands
        // them to the instance of a node.
        if (!binaries.empty()) {
            vrn_malloc_int(vc, &vc->mip_var_types, n);  // zero-filled, released with the instance
            for (int j : binaries) vc->mip_var_types[j] = 2;
        }
        SolveRun r;
        r.rc = VR_solve(vc);
        r.x.resize(static_cast<size_t>(n));
        r.lambda.resize(static_cast<size_t>(n + m));
        int status = 0;
        VR_get_solution(vc, &status, &r.obj, r.x.data(), r.lambda.data());
        r.text = take();
        return r;
    }
};

// Each model's reduction is named; the optima are unique. Parallel rows
// share their multiplier in any split, so the runs are compared through
// what is unique, the Jacobian's transpose times the row multipliers plus
// the bound multipliers, per variable; where the multipliers themselves are
// unique they are compared too.
const Model kModels[] = {
    // min x + y, x + 2y = 3 and 2x + 4y = 6: x = 0, y = 1.5.
    {"duplicate equality",
     {0, 0},
     {10, 10},
     {3, 6},
     {3, 6},
     {1, 1},
     {{0, 0, 1}, {0, 1, 2}, {1, 0, 2}, {1, 1, 4}},
     {},
     {},
     VR_OBJGOAL_MINIMIZE,
     1.5,
     {0, 1.5},
     {{"presolveop_substitution", 0}}},
    // max x + 2y, x + y <= 4 and 2x + 2y <= 6: y = 3.
    {"duplicate inequality keeps the tighter",
     {0, 0},
     {10, 10},
     {-kInf, -kInf},
     {4, 6},
     {1, 2},
     {{0, 0, 1}, {0, 1, 1}, {1, 0, 2}, {1, 1, 2}},
     {},
     {},
     VR_OBJGOAL_MAXIMIZE,
     6,
     {0, 3},
     {}},
    // min x + 2y, x + y <= 2 and -x - y <= -2: x = 2, y = 0; the multiplier
    // belongs to the second row.
    {"implied equality",
     {0, 0},
     {10, 10},
     {-kInf, -kInf},
     {2, -2},
     {1, 2},
     {{0, 0, 1}, {0, 1, 1}, {1, 0, -1}, {1, 1, -1}},
     {},
     {},
     VR_OBJGOAL_MINIMIZE,
     2,
     {2, 0},
     {}},
    // min -x, x + y <= 4, x - y >= -5, y in [1, 10]: the row bounds x by 3
    // in the presolved problem (tight), where the bound and the row are
    // both active; the postsolve moves the bound's multiplier to the row.
    {"strengthened bound",
     {0, 1},
     {10, 10},
     {-kInf, -5},
     {4, kInf},
     {-1, 0},
     {{0, 0, 1}, {0, 1, 1}, {1, 0, 1}, {1, 1, -1}},
     {},
     {},
     VR_OBJGOAL_MINIMIZE,
     -3,
     {3, 1},
     {{"presolveop_varbnd_drop_redundant", VR_PRESOLVEOP_VARBND_DROP_REDUNDANT_TIGHT}},
     true},
    // min x + y + z, x + y = 2, y + z = 3, x + 2y + z = 5 (dependent): y = 2,
    // x = 0, z = 1.
    {"dependent equality",
     {0, 0, 0},
     {10, 10, 10},
     {2, 3, 5},
     {2, 3, 5},
     {1, 1, 1},
     {{0, 0, 1}, {0, 1, 1}, {1, 1, 1}, {1, 2, 1}, {2, 0, 1}, {2, 1, 2}, {2, 2, 1}},
     {},
     {},
     VR_OBJGOAL_MINIMIZE,
     3,
     {0, 2, 1},
     {{"presolveop_redundant", VR_PRESOLVEOP_REDUNDANT_DEPCON},
      {"presolveop_substitution", VR_PRESOLVEOP_SUBSTITUTION_NONE},
      {"presolveop_tighten", VR_PRESOLVEOP_TIGHTEN_NONE}},
     false,
     "Vorano presolve eliminated 0 variables and 1 constraint.\n"},
};

TEST_F(SolveParallelRowsTest, PresolveOnAndOffAgree)
{
    for (const Model &p : kModels) {
        const SolveRun on = solve(p, 1), off = solve(p, 0);
        ASSERT_EQ(on.rc, VR_RC_OPTIMAL) << p.name << "\n" << on.text;
        ASSERT_EQ(off.rc, VR_RC_OPTIMAL) << p.name << "\n" << off.text;
        if (p.summary != nullptr) {
            EXPECT_TRUE(has(on.text, p.summary)) << p.name << "\n" << on.text;
        }
        EXPECT_NEAR(on.obj, p.fStar, 1e-6) << p.name;
        EXPECT_NEAR(off.obj, p.fStar, 1e-6) << p.name;
        for (size_t j = 0; j < p.xStar.size(); ++j) EXPECT_NEAR(on.x[j], p.xStar[j], 1e-6) << p.name << " x" << j;
        const size_t n = p.xLo.size(), m = p.cLo.size();
        auto dualPart = [&](const SolveRun &r) {
            std::vector<double> g(r.lambda.begin() + static_cast<long>(m), r.lambda.end());
            for (const Term &t : p.jac) g[static_cast<size_t>(t.j)] += t.c * r.lambda[static_cast<size_t>(t.i)];
            return g;
        };
        const std::vector<double> gOn = dualPart(on), gOff = dualPart(off);
        for (size_t j = 0; j < n; ++j) {
            EXPECT_NEAR(gOn[j], gOff[j], 1e-5) << p.name << " variable " << j;
            EXPECT_NEAR(gOn[j], -p.obj[j], 1e-5) << p.name << " variable " << j;  // stationarity
        }
        for (size_t k = 0; p.uniqueDuals && k < on.lambda.size(); ++k)
            EXPECT_NEAR(on.lambda[k], off.lambda[k], 1e-5) << p.name << " multiplier " << k;
    }
}

// x + y >= 5 and x + y <= 4: the presolve ends -204 naming the second row.
TEST_F(SolveParallelRowsTest, ContradictingRowsEndThePresolveNamingTheSecond)
{
    const Model p{"contradiction",
                  {0, 0},
                  {10, 10},
                  {5, -kInf},
                  {kInf, 4},
                  {1, 1},
                  {{0, 0, 1}, {0, 1, 1}, {1, 0, 1}, {1, 1, 1}},
                  {},
                  {},
                  VR_OBJGOAL_MINIMIZE,
                  0,
                  {},
                  {}};
    const SolveRun on = solve(p, 1);
    EXPECT_EQ(on.rc, VR_RC_INFEAS_CON_BOUNDS) << on.text;
    EXPECT_TRUE(has(on.text, "ERROR: Inconsistent constraint bounds deduced from presolve.\n")) << on.text;
    int kind = 0, index = -1, code = 0;
    double violation = 0;
    ASSERT_EQ(VR_get_presolve_error(vc, &kind, &index, &code, &violation), 1);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(code, VR_RC_INFEAS_CON_BOUNDS);
    const SolveRun off = solve(p, 0);
    EXPECT_LE(off.rc, VR_RC_INFEASIBLE) << off.text;
    EXPECT_GE(off.rc, VR_RC_INFEAS_CON_BOUNDS) << off.text;
}

// A constraint that is one bilinear term over two nonnegative variables,
// bounded by 0 on the side of its coefficient, becomes a complementarity
// pair; the near misses stay (the analysis alone: algorithm -1).
TEST_F(SolveParallelRowsTest, BilinearRowsBoundedByZeroBecomeComplementarityPairs)
{
    struct Case {
        const char *what;
        std::vector<double> xLo, cLo, cUp;
        std::vector<Term> jac, quad;
        std::vector<double> coefs;
        bool pair;
    };
    const Case cases[] = {
        {"2xy <= 0", {0, 0, 0}, {-kInf}, {0}, {}, {{0, 1, 0}}, {2}, true},
        {"-xy >= 0", {0, 0, 0}, {0}, {kInf}, {}, {{0, 1, 0}}, {-1}, true},
        {"xy <= 1e-12", {0, 0, 0}, {-kInf}, {1e-12}, {}, {{0, 1, 0}}, {1}, false},
        {"x^2 <= 0", {0, 0, 0}, {-kInf}, {0}, {}, {{0, 0, 0}}, {1}, false},
        {"xy + z <= 0", {0, 0, 0}, {-kInf}, {0}, {{0, 2, 1}}, {{0, 1, 0}}, {1}, false},
        {"xy <= 0 with x >= -1", {-1, 0, 0}, {-kInf}, {0}, {}, {{0, 1, 0}}, {1}, false},
    };
    for (const Case &c : cases) {
        const Model p{c.what, c.xLo,   {10, 10, 10},        c.cLo, c.cUp, {1, 1, 1},          c.jac,
                      c.quad, c.coefs, VR_OBJGOAL_MINIMIZE, 0,     {},    {{"algorithm", -1}}};
        const SolveRun r = solve(p, 1);
        EXPECT_EQ(r.rc, 0) << c.what << "\n" << r.text;
        EXPECT_EQ(has(r.text, "Vorano presolve detected 1 implied complementarity constraint.\n"), c.pair)
            << c.what << "\n"
            << r.text;
    }
}

}  // namespace

namespace {

// x + y + z = 2 with z fixed at 1 and x + y = 2 contradict each other only
// after the shift: no row is dropped as dependent, and the algorithm, not
// the presolve, ends with its infeasibility code, as without the presolve.
TEST_F(SolveParallelRowsTest, RowsThatOnlyAgreeBeforeTheShiftReachTheAlgorithm)
{
    const Model p{"shifted",
                  {0, 0, 1},
                  {10, 10, 1},
                  {2, 2},
                  {2, 2},
                  {1, 1, 1},
                  {{0, 0, 1}, {0, 1, 1}, {0, 2, 1}, {1, 0, 1}, {1, 1, 1}},
                  {},
                  {},
                  VR_OBJGOAL_MINIMIZE,
                  0,
                  {},
                  {{"presolveop_redundant", VR_PRESOLVEOP_REDUNDANT_DEPCON},
                   {"presolveop_substitution", VR_PRESOLVEOP_SUBSTITUTION_NONE},
                   {"presolveop_tighten", VR_PRESOLVEOP_TIGHTEN_NONE}}};
    for (int presolve : {1, 0}) {
        const SolveRun r = solve(p, presolve);
        EXPECT_LE(r.rc, VR_RC_INFEASIBLE) << presolve << "\n" << r.text;
        EXPECT_GT(r.rc, VR_RC_INFEAS_CON_BOUNDS) << presolve << "\n" << r.text;
    }
}

}  // namespace

namespace {

struct BigMCase {
    const char *what;
    std::vector<double> xLo, cLo, cUp;
    std::vector<Term> jac;
    bool changed;
};

// z binary (x2), y (x0) >= 0 switched off by z through y - 10z <= 0; the
// row 2y + 1000z <= 1000 is switched on by z: with z = 0 it needs 2y <= 0,
// so M = 1000 becomes g(0) = 0 and the row 2y + 0z <= 0 in the presolved
// problem (the analysis alone: algorithm -1). w (x1) is not bounded by z.
TEST_F(SolveParallelRowsTest, BigMCoefficientsBecomeTheRowsValueAtZero)
{
    const BigMCase cases[] = {
        {"y - 10z <= 0, 2y + 1000z <= 1000",
         {0, 0, 0},
         {-kInf, -kInf},
         {0, 1000},
         {{0, 0, 1}, {0, 2, -10}, {1, 0, 2}, {1, 2, 1000}},
         true},
        {"-y + 10z >= 0 as the bounding row",
         {0, 0, 0},
         {0, -kInf},
         {kInf, 1000},
         {{0, 0, -1}, {0, 2, 10}, {1, 0, 2}, {1, 2, 1000}},
         true},
        // y >= z / 10 does not switch y off.
        {"10y - z >= 0", {0, 0, 0}, {0, -kInf}, {kInf, 1000}, {{0, 0, 10}, {0, 2, -1}, {1, 0, 2}, {1, 2, 1000}}, false},
        {"w not bounded by z",
         {0, 0, 0},
         {-kInf, -kInf},
         {0, 1000},
         {{0, 0, 1}, {0, 2, -10}, {1, 0, 2}, {1, 1, 1}, {1, 2, 1000}},
         false},
        {"coefficient differs from the bound",
         {0, 0, 0},
         {-kInf, -kInf},
         {0, 1000},
         {{0, 0, 1}, {0, 2, -10}, {1, 0, 2}, {1, 2, 999}},
         false},
        {"y >= -1", {-1, 0, 0}, {-kInf, -kInf}, {0, 1000}, {{0, 0, 1}, {0, 2, -10}, {1, 0, 2}, {1, 2, 1000}}, false},
    };
    for (const BigMCase &c : cases) {
        const Model p{c.what, c.xLo, {100, 100, 1},       c.cLo, c.cUp, {-1, 0, 0},         c.jac,
                      {},     {},    VR_OBJGOAL_MINIMIZE, 0,     {},    {{"algorithm", -1}}};
        const SolveRun r = solve(p, 1, {2});
        ASSERT_EQ(r.rc, 0) << c.what << "\n" << r.text;
        const Presolve *ps = vc->presolver;
        ASSERT_NE(ps, nullptr) << c.what;
        ASSERT_EQ(ps->nStrengthenVarCoeff, c.changed ? 1 : 0) << c.what;
        if (!c.changed) continue;
        const PSVstrengthenVarCoeff &e = ps->strengthenVarCoeff[0];
        EXPECT_EQ(e.cIndex, 1) << c.what;
        EXPECT_EQ(e.xIndex, 2) << c.what;
        EXPECT_EQ(e.coefDelta, 1000.0) << c.what;
        EXPECT_EQ(e.rhsUpDelta, 0.0) << c.what;
        EXPECT_EQ(e.rhsLoDelta, 0.0) << c.what;
        // The row is 2y + 0z <= 0 for the presolve, which then settles y at
        // 0 (the rest of the reductions take both rows).
        EXPECT_EQ(vc->con_implied_upbnds[1], 0.0) << c.what;
        EXPECT_EQ(vc->app_xUpTight[0], 0.0) << c.what;
    }
}

}  // namespace

namespace {

// The tight bounds that a cone row a x_j + ||x_1|| <= up gives its one
// linear term: a x_j <= up. Two linear terms only bound their sum.
TEST_F(SolveParallelRowsTest, ConeRowsBoundTheirOneLinearTerm)
{
    struct Case {
        const char *what;
        std::vector<Term> jac;
        double up;
        double lo0, up2;  // tight bounds of x0 and x2 after the analysis (x2 where the row holds it)
    };
    const Case cases[] = {
        {"||x1|| - x0 <= 0", {{0, 0, -1}}, 0, 0, NAN},
        {"||x1|| - x0 <= -5", {{0, 0, -1}}, -5, 5, NAN},
        {"||x1|| + x2 <= 2", {{0, 2, 1}}, 2, NAN, 2},
        {"||x1|| - x0 + x2 <= 0", {{0, 0, -1}, {0, 2, 1}}, 0, -10, 10},
    };
    for (const Case &c : cases) {
        VR_free(&vc);
        out.text.clear();
        vc = make(&out);
        ASSERT_EQ(VR_set_int_param_by_name(vc, "algorithm", -1), 0);
        const std::vector<double> lo{-10, -10, -10}, hi{10, 10, 10}, cLo{-kInf}, cUp{c.up}, obj{1, 1, 1};
        ASSERT_EQ(VR_add_vars(vc, 3, nullptr), 0);
        ASSERT_EQ(VR_set_var_lobnds_all(vc, lo.data()), 0);
        ASSERT_EQ(VR_set_var_upbnds_all(vc, hi.data()), 0);
        ASSERT_EQ(VR_add_cons(vc, 1, nullptr), 0);
        ASSERT_EQ(VR_set_con_lobnds_all(vc, cLo.data()), 0);
        ASSERT_EQ(VR_set_con_upbnds_all(vc, cUp.data()), 0);
        std::vector<int> ci, vi;
        std::vector<double> cv;
        for (const Term &t : c.jac) ci.push_back(t.i), vi.push_back(t.j), cv.push_back(t.c);
        ASSERT_EQ(VR_add_con_linear_struct(vc, static_cast<int64_t>(cv.size()), ci.data(), vi.data(), cv.data()), 0);
        const int coord = 0, var = 1;
        const double coef = 1, constant = 0;
        ASSERT_EQ(VR_add_con_L2norm(vc, 0, 1, 1, &coord, &var, &coef, &constant), 0);
        const std::vector<int> idx{0, 1, 2};
        ASSERT_EQ(VR_add_obj_linear_struct(vc, 3, idx.data(), obj.data()), 0);
        ASSERT_EQ(VR_solve(vc), 0) << c.what << "\n" << take();
        if (!std::isnan(c.lo0)) {
            EXPECT_EQ(vc->app_xLoTight[0], c.lo0) << c.what;
        }
        if (!std::isnan(c.up2)) {
            EXPECT_EQ(vc->app_xUpTight[2], c.up2) << c.what;
        }
    }
}

}  // namespace

namespace {

// max y with 2xy <= 0, x + y = 2 means x = 0, y = 2
// (the other branch x = 2, y = 0 is worse); with the presolve the row is a
// complementarity pair, without it a bilinear row: both end at the same point.
TEST_F(SolveParallelRowsTest, AnImpliedPairSolvesLikeItsRow)
{
    const Model p{"2xy <= 0, x + y = 2, max y",    {0, 0},      {10, 10}, {-kInf, 2},          {0, 2}, {0, 1},
                  {{1, 0, 1}, {1, 1, 1}},          {{0, 1, 0}}, {2},      VR_OBJGOAL_MAXIMIZE, 2,      {0, 2},
                  {{"presolveop_substitution", 0}}};
    const SolveRun on = solve(p, 1), off = solve(p, 0);
    ASSERT_EQ(on.rc, VR_RC_OPTIMAL) << on.text;
    ASSERT_EQ(off.rc, VR_RC_OPTIMAL) << off.text;
    EXPECT_TRUE(has(on.text, "Vorano presolve detected 1 implied complementarity constraint.\n")) << on.text;
    for (const SolveRun *r : {&on, &off}) {
        EXPECT_NEAR(r->obj, 2, 1e-6);
        EXPECT_NEAR(r->x[0], 0, 1e-6);
        EXPECT_NEAR(r->x[1], 2, 1e-6);
    }
}

}  // namespace
