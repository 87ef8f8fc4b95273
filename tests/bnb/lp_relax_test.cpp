// The LP relaxation of a node behind Osi: the outer model's rows, bounds
// and epigraph against hand-worked Taylor models at a planted point, the
// integer marking over presolved-away variables, and LPs solved through the
// interface against their known optima and our own solve.
#include <gtest/gtest.h>

#include <ClpSimplex.hpp>
#include <CoinPackedMatrix.hpp>
#include <OsiSolverInterface.hpp>

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "active/lp_clp_model.h"
#include "bnb/lp_relax.h"
#include "common/captured_text.h"
#include "common/instance_fixture.h"
#include "core/context.h"
#include "eval/gmi_cuts.h"
#include "model/problem_copy.h"
#include "values_fixture.h"
#include "vorano.h"

namespace {

using vorano::OsiSolver;

// A solver problem written straight into an instance's solver-problem
// fields, so that the outer model is checked against values worked out by
// hand; the instance's own fields come back before it is freed.
struct Planted {
    int n = 0;
    std::vector<double> lo, up, x, grad;
    double f = 0.0;
    int obj_type = VR_CONTYPE_GENERAL;
    int convexity = 0;
    // The Jacobian, grouped by constraint.
    std::vector<int> jac_cons, jac_vars;
    std::vector<double> jac_values;
    std::vector<double> con_lo, con_up, con_values;
    std::vector<int> con_types;
    // User variables and the presolve's removals (empty: none removed).
    int num_vars = -1;  // -1: n
    std::vector<int> removed;
};

// The fields of the instance that a plant overwrites.
// clang-format off
#define PLANTED_FIELDS(X)                                                                  \
    X(pre_num_vars) X(pre_var_lobnds) X(pre_var_upbnds) X(pre_x) X(pre_objgrad)            \
    X(pre_obj_value) X(pre_obj_type) X(convexity) X(pre_jac_nnz) X(pre_jac_index_cons)     \
    X(pre_jac_index_vars) X(pre_jac_values) X(pre_con_lobnds) X(pre_con_upbnds)            \
    X(pre_con_values) X(pre_con_types) X(num_vars) X(var_removed) X(is_lp)
// clang-format on

class PlantedInstance {
public:
    explicit PlantedInstance(const Planted &p) : p_(p)
    {
        vc = vrtest::newCapturedInstance(&out_);
#define SAVE(field) saved_.field = vc->field;
        PLANTED_FIELDS(SAVE)
#undef SAVE
        vc->pre_num_vars = p_.n;
        vc->pre_var_lobnds = p_.lo.data();
        vc->pre_var_upbnds = p_.up.data();
        vc->pre_x = p_.x.data();
        vc->pre_objgrad = p_.grad.data();
        vc->pre_obj_value = p_.f;
        vc->pre_obj_type = p_.obj_type;
        vc->convexity = p_.convexity;
        vc->pre_jac_nnz = static_cast<int64_t>(p_.jac_values.size());
        vc->pre_jac_index_cons = p_.jac_cons.data();
        vc->pre_jac_index_vars = p_.jac_vars.data();
        vc->pre_jac_values = p_.jac_values.data();
        vc->pre_con_lobnds = p_.con_lo.data();
        vc->pre_con_upbnds = p_.con_up.data();
        vc->pre_con_values = p_.con_values.data();
        vc->pre_con_types = p_.con_types.data();
        vc->num_vars = p_.num_vars < 0 ? p_.n : p_.num_vars;
        vc->var_removed = p_.removed.empty() ? nullptr : p_.removed.data();
        vc->is_lp = 0;
    }
    ~PlantedInstance()
    {
#define RESTORE(field) vc->field = saved_.field;
        PLANTED_FIELDS(RESTORE)
#undef RESTORE
        VR_free(&vc);
    }
    PlantedInstance(const PlantedInstance &) = delete;
    PlantedInstance &operator=(const PlantedInstance &) = delete;

    VR_context *vc = nullptr;

private:
    struct Saved {
#define DECLARE(field) decltype(VR_context::field) field{};
        PLANTED_FIELDS(DECLARE)
#undef DECLARE
    };

    Planted p_;
    vrtest::Captured out_;
    Saved saved_;
};

// The main instance of a search: only its variable types are read.
class MainInstance {
public:
    explicit MainInstance(std::vector<int> types) : types_(std::move(types))
    {
        vc = vrtest::newCapturedInstance(&out_);
        saved_ = vc->var_types;
        vc->var_types = types_.data();
    }
    ~MainInstance()
    {
        vc->var_types = saved_;
        VR_free(&vc);
    }
    MainInstance(const MainInstance &) = delete;
    MainInstance &operator=(const MainInstance &) = delete;

    VR_context *vc = nullptr;

private:
    std::vector<int> types_;
    int32_t *saved_ = nullptr;
    vrtest::Captured out_;
};

// The point x* = (1, 2) of the problem
//   c0 = x0^2 + x0 x1 <= 6         (general; c0(x*) = 3, J = (4, 1))
//   c1 = x0 + 3 x1 = 5             (linear;  c1(x*) = 7, J = (1, 3))
//   c2 = x0 x1 >= -1e15            (general; c2(x*) = 2, J = (2, 1))
//   c3 = 2 x0 - x1 in [-1, 3]      (linear;  c3(x*) = 0, J = (2, -1))
//   c4: a constraint without nonzeros
//   f = x0^2 + x1^2                (f(x*) = 5, g = (2, 4))
// with x0 in [0, 4] and x1 <= 10. By hand, lb - c(x*) + J.x* <= J.x <=
// ub - c(x*) + J.x*: c0: 4 x0 + x1 <= 6 - 3 + 6 = 9; c1: x0 + 3 x1 in
// [5, 5]; c2: 2 x0 + x1 >= -1e15 - 2 + 4; c3: 2 x0 - x1 in [-1, 3]; the
// epigraph: 2 x0 + 4 x1 - t <= 10 - 5 = 5.
Planted taylorProblem()
{
    Planted p;
    p.n = 2;
    p.lo = {0.0, -DBL_MAX};
    p.up = {4.0, 10.0};
    p.x = {1.0, 2.0};
    p.f = 5.0;
    p.grad = {2.0, 4.0};
    p.jac_cons = {0, 0, 1, 1, 2, 2, 3, 3};
    p.jac_vars = {0, 1, 0, 1, 0, 1, 0, 1};
    p.jac_values = {4.0, 1.0, 1.0, 3.0, 2.0, 1.0, 2.0, -1.0};
    p.con_lo = {-DBL_MAX, 5.0, -1e15, -1.0, 0.0};
    p.con_up = {6.0, 5.0, DBL_MAX, 3.0, 1.0};
    p.con_values = {3.0, 7.0, 2.0, 0.0, 0.0};
    p.con_types = {VR_CONTYPE_GENERAL, VR_CONTYPE_LINEAR, VR_CONTYPE_GENERAL, VR_CONTYPE_LINEAR, VR_CONTYPE_LINEAR};
    return p;
}

struct ExpectedRow {
    double lo, up;
    std::vector<int> columns;
    std::vector<double> values;
};

const ExpectedRow kC0 = {-DBL_MAX, 9.0, {0, 1}, {4.0, 1.0}};
const ExpectedRow kC1 = {5.0, 5.0, {0, 1}, {1.0, 3.0}};
const ExpectedRow kC2 = {-1e15 + 2.0, DBL_MAX, {0, 1}, {2.0, 1.0}};
const ExpectedRow kC3 = {-1.0, 3.0, {0, 1}, {2.0, -1.0}};
const ExpectedRow kEpigraph = {-DBL_MAX, 5.0, {0, 1, 2}, {2.0, 4.0, -1.0}};

void expectRows(const OsiSolverInterface &s, const std::vector<ExpectedRow> &rows)
{
    ASSERT_EQ(s.getNumRows(), static_cast<int>(rows.size()));
    const CoinPackedMatrix *m = s.getMatrixByRow();
    for (int r = 0; r < s.getNumRows(); ++r) {
        SCOPED_TRACE("row " + std::to_string(r));
        const ExpectedRow &e = rows[static_cast<size_t>(r)];
        EXPECT_EQ(s.getRowLower()[r], e.lo);
        EXPECT_EQ(s.getRowUpper()[r], e.up);
        const CoinShallowPackedVector row = m->getVector(r);
        ASSERT_EQ(row.getNumElements(), static_cast<int>(e.columns.size()));
        for (int k = 0; k < row.getNumElements(); ++k) {
            EXPECT_EQ(row.getIndices()[k], e.columns[static_cast<size_t>(k)]);
            EXPECT_EQ(row.getElements()[k], e.values[static_cast<size_t>(k)]);
        }
    }
}

TEST(LpRelaxation, TaylorRowsOfTheKeptConstraintsAndTheEpigraph)
{
    struct Case {
        const char *what;
        int convexity;
        int obj_type;
        std::vector<ExpectedRow> rows;
        bool epigraph;
    };
    const Case cases[] = {
        {"convex: every constraint and the epigraph", 1, VR_CONTYPE_GENERAL, {kC0, kC1, kC2, kC3, kEpigraph}, true},
        {"not convex, nonlinear objective: the linear rows only", 0, VR_CONTYPE_GENERAL, {kC1, kC3}, false},
        {"convexity unknown, linear objective: linear rows and the epigraph",
         -1,
         VR_CONTYPE_LINEAR,
         {kC1, kC3, kEpigraph},
         true},
    };
    MainInstance main({0, 0});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Planted p = taylorProblem();
        p.convexity = c.convexity;
        p.obj_type = c.obj_type;
        PlantedInstance planted(p);
        const OsiSolver osi = vorano::build_osi_solver(planted.vc, main.vc);
        ASSERT_NE(osi.solver, nullptr);
        ASSERT_NE(osi.clp, nullptr);
        EXPECT_FALSE(osi.uses_relaxation_lp);
        EXPECT_EQ(osi.variable_columns, 2);
        const OsiSolverInterface &s = *osi.solver;
        expectRows(s, c.rows);
        ASSERT_EQ(s.getNumCols(), c.epigraph ? 3 : 2);
        // Column bounds as given: an infinite one stays infinite.
        EXPECT_EQ(s.getColLower()[0], 0.0);
        EXPECT_EQ(s.getColUpper()[0], 4.0);
        EXPECT_EQ(s.getColLower()[1], -DBL_MAX);
        EXPECT_EQ(s.getColUpper()[1], 10.0);
        EXPECT_EQ(s.getObjCoefficients()[0], 0.0);
        EXPECT_EQ(s.getObjCoefficients()[1], 0.0);
        EXPECT_EQ(s.getObjSense(), 1.0);
        EXPECT_EQ(s.getColSolution()[0], 1.0);
        EXPECT_EQ(s.getColSolution()[1], 2.0);
        if (c.epigraph) {
            EXPECT_EQ(s.getColLower()[2], -DBL_MAX);
            EXPECT_EQ(s.getColUpper()[2], DBL_MAX);
            EXPECT_EQ(s.getObjCoefficients()[2], 1.0);
            // t = f(x*): the epigraph row holds with equality at the point.
            EXPECT_EQ(s.getColSolution()[2], 5.0);
            const int last = s.getNumRows() - 1;
            const double *x = s.getColSolution();
            std::vector<double> activity(static_cast<size_t>(s.getNumRows()));
            s.getMatrixByRow()->times(x, activity.data());
            EXPECT_EQ(activity[static_cast<size_t>(last)], s.getRowUpper()[last]);
        }
    }
}

TEST(LpRelaxation, RowsHoldingValuesClpCannotTakeAreDropped)
{
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    struct Case {
        const char *what;
        std::function<void(Planted &)> spoil;
        std::vector<ExpectedRow> rows;
        bool epigraph;
        std::vector<double> x;  // the column solution of the variables
    };
    const Case cases[] = {
        {"a NaN Jacobian entry",
         [](Planted &p) { p.jac_values[1] = kNaN; },
         {kC1, kC2, kC3, kEpigraph},
         true,
         {1.0, 2.0}},
        {"an entry of 1e25", [](Planted &p) { p.jac_values[4] = 1e25; }, {kC0, kC1, kC3, kEpigraph}, true, {1.0, 2.0}},
        {"a constraint value that is not finite",
         [](Planted &p) { p.con_values[3] = kInf; },
         {kC0, kC1, kC2, kEpigraph},
         true,
         {1.0, 2.0}},
        {"an infinite gradient entry: no epigraph",
         [](Planted &p) { p.grad[0] = kInf; },
         {kC0, kC1, kC2, kC3},
         false,
         {1.0, 2.0}},
        {"f(x*) NaN: no epigraph", [](Planted &p) { p.f = kNaN; }, {kC0, kC1, kC2, kC3}, false, {1.0, 2.0}},
        // Every row through x1 has a NaN bound; x1 stands at 0 in the
        // column solution, the point of its column nearest 0.
        {"x1 NaN at the point", [](Planted &p) { p.x[1] = kNaN; }, {}, false, {1.0, 0.0}},
    };
    MainInstance main({0, 0});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Planted p = taylorProblem();
        p.convexity = 1;
        c.spoil(p);
        PlantedInstance planted(p);
        const OsiSolver osi = vorano::build_osi_solver(planted.vc, main.vc);
        const OsiSolverInterface &s = *osi.solver;
        expectRows(s, c.rows);
        ASSERT_EQ(s.getNumCols(), c.epigraph ? 3 : 2);
        EXPECT_EQ(s.getObjCoefficients()[0], 0.0);
        EXPECT_EQ(s.getColSolution()[0], c.x[0]);
        EXPECT_EQ(s.getColSolution()[1], c.x[1]);
        // What is left, Clp solves (t is bounded below by the epigraph row
        // only when the objective has one).
        EXPECT_NO_THROW(osi.solver->initialSolve());
    }
}

TEST(LpRelaxation, ModelWithoutRowsOrColumns)
{
    struct Case {
        const char *what;
        int n;
        int num_vars;
        std::vector<int> removed;
        std::vector<int> types;
        int columns;
    };
    const Case cases[] = {
        // Not convex, no linear constraint, nonlinear objective: the
        // columns alone, integer ones still marked.
        {"columns only", 2, 2, {}, {1, 0}, 2},
        // Every user variable removed and no epigraph: no column, so no
        // column solution and no integer mark.
        {"no column", 0, 2, {1, 1}, {1, 2}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Planted p;
        p.n = c.n;
        p.lo.assign(static_cast<size_t>(c.n), -1.0);
        p.up.assign(static_cast<size_t>(c.n), 1.0);
        p.x.assign(static_cast<size_t>(c.n), 0.5);
        p.grad.assign(static_cast<size_t>(c.n), 3.0);
        p.f = 7.0;
        p.convexity = 0;
        p.jac_cons.assign(static_cast<size_t>(c.n), 0);
        for (int k = 0; k < c.n; ++k) p.jac_vars.push_back(k);
        p.jac_values.assign(static_cast<size_t>(c.n), 1.0);
        p.con_lo = {-1.0};
        p.con_up = {1.0};
        p.con_values = {0.0};
        p.con_types = {VR_CONTYPE_GENERAL};
        p.num_vars = c.num_vars;
        p.removed = c.removed;
        PlantedInstance planted(p);
        MainInstance main(c.types);
        const OsiSolver osi = vorano::build_osi_solver(planted.vc, main.vc);
        ASSERT_NE(osi.solver, nullptr);
        const OsiSolverInterface &s = *osi.solver;
        EXPECT_EQ(s.getNumRows(), 0);
        ASSERT_EQ(s.getNumCols(), c.columns);
        for (int j = 0; j < c.columns; ++j) {
            EXPECT_EQ(s.getObjCoefficients()[j], 0.0);
            EXPECT_EQ(s.getColLower()[j], -1.0);
            EXPECT_EQ(s.getColUpper()[j], 1.0);
            EXPECT_EQ(s.getColSolution()[j], 0.5);
        }
        if (c.columns > 0) {
            EXPECT_TRUE(s.isInteger(0));
            EXPECT_FALSE(s.isInteger(1));
        }
    }
}

TEST(LpRelaxation, IntegerMarkingSkipsPresolvedAwayVariables)
{
    struct Case {
        const char *what;
        std::vector<int> removed;
        std::vector<int> types;     // of the user variables, in the main instance
        std::vector<bool> integer;  // of the LP columns
    };
    const Case cases[] = {
        {"nothing removed", {0, 0, 0}, {1, 2, 0}, {true, true, false}},
        {"a binary removed: column 1 is user variable 2", {0, 1, 0}, {0, 2, 1}, {false, true}},
        {"an integer removed before a continuous one", {0, 1, 0}, {1, 1, 0}, {true, false}},
        {"the first removed", {1, 0, 0}, {2, 0, 1}, {false, true}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const int n = static_cast<int>(c.integer.size());
        Planted p;
        p.n = n;
        p.lo.assign(static_cast<size_t>(n), 0.0);
        p.up.assign(static_cast<size_t>(n), 5.0);
        p.x.assign(static_cast<size_t>(n), 1.0);
        p.grad.assign(static_cast<size_t>(n), 0.0);
        p.num_vars = 3;
        p.removed = c.removed;
        PlantedInstance planted(p);
        MainInstance main(c.types);
        const OsiSolver osi = vorano::build_osi_solver(planted.vc, main.vc);
        ASSERT_EQ(osi.solver->getNumCols(), n);
        for (int j = 0; j < n; ++j) EXPECT_EQ(osi.solver->isInteger(j), c.integer[static_cast<size_t>(j)]) << j;
    }
}

TEST(LpRelaxation, BoundMappingAndConvexConstraints)
{
    for (double v : {-DBL_MAX, DBL_MAX, -1e300, 0.0, 2.5}) EXPECT_EQ(vorano::double_vr2clp(v), v);
    Planted p = taylorProblem();
    struct Case {
        int convexity;
        std::vector<bool> kept;  // c0 .. c4
    };
    const Case cases[] = {
        {1, {true, true, true, true, true}},
        {0, {false, true, false, true, true}},
        {-1, {false, true, false, true, true}},
    };
    for (const Case &c : cases) {
        p.convexity = c.convexity;
        PlantedInstance planted(p);
        for (long long i = 0; i < 5; ++i)
            EXPECT_EQ(vorano::is_constraint_convex(planted.vc, i), c.kept[static_cast<size_t>(i)])
                << "convexity " << c.convexity << ", constraint " << i;
    }
}

// LPs built through the public calls and solved by our own solve; the
// interface over the relaxation then solves them with Clp.
class LpRelaxationSolve : public bnbtest::ProblemFixture {};

// max 3 x + 2 y s.t. x + y <= 4, x + 3 y <= 6, x <= 3, x, y >= 0: the
// vertex (3, 1) gives 11 (the vertices (0,0) 0, (3,0) 9, (3,1) 11, (0,2) 4).
// Minimising the same objective instead gives 0 at the origin.
bnbtest::Problem smallLp(int goal)
{
    bnbtest::Problem p;
    p.types = {0, 0};  // a continuous LP; the search's types are its main instance's
    p.lb = {0.0, 0.0};
    p.ub = {3.0, DBL_MAX};
    p.rows = {{-DBL_MAX, 4.0, {0, 1}, {1.0, 1.0}}, {-DBL_MAX, 6.0, {0, 1}, {1.0, 3.0}}};
    p.objective = {3.0, 2.0};
    p.goal = goal;
    return p;
}

TEST_F(LpRelaxationSolve, ClpThroughTheInterfaceFindsTheOptimumOfOurSolve)
{
    struct Case {
        const char *what;
        int goal;
        int algorithm;
        bool own_lp;     // the relaxation's own model is wrapped
        double optimum;  // of the user's problem, worked out by hand
    };
    const Case cases[] = {
        {"maximise, active set: its Clp model", VR_OBJGOAL_MAXIMIZE, VR_ALG_ACT_CG, true, 11.0},
        {"minimise, active set: its Clp model", VR_OBJGOAL_MINIMIZE, VR_ALG_ACT_CG, true, 0.0},
        {"maximise, interior point: the outer model", VR_OBJGOAL_MAXIMIZE, VR_ALG_BAR_DIRECT, false, 11.0},
        {"minimise, interior point: the outer model", VR_OBJGOAL_MINIMIZE, VR_ALG_BAR_DIRECT, false, 0.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        make(smallLp(c.goal));
        ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_ALGORITHM, c.algorithm), 0);
        ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_OUTLEV, 0), 0);
        ASSERT_EQ(VR_solve(vc), 0);
        double ours = 0.0;
        ASSERT_EQ(VR_get_obj_value(vc, &ours), 0);
        // The interior point stops within its tolerances of the vertex.
        EXPECT_NEAR(ours, c.optimum, 1e-5);
        ASSERT_NE(vc->is_lp, 0);
        EXPECT_EQ(lpClpSolvedModel(vc) != nullptr, c.own_lp);

        MainInstance main({1, 0});
        const OsiSolver osi = vorano::build_osi_solver(vc, main.vc);
        ASSERT_NE(osi.solver, nullptr);
        EXPECT_EQ(osi.uses_relaxation_lp, c.own_lp);
        EXPECT_EQ(osi.clp == nullptr, c.own_lp);
        EXPECT_EQ(osi.variable_columns, 2);
        EXPECT_TRUE(osi.solver->isInteger(0));
        EXPECT_FALSE(osi.solver->isInteger(1));
        // The solver problem minimises: the maximum is minus its optimum.
        const double sign = c.goal == VR_OBJGOAL_MAXIMIZE ? -1.0 : 1.0;
        osi.solver->initialSolve();
        ASSERT_TRUE(osi.solver->isProvenOptimal());
        const double *x = osi.solver->getColSolution();
        if (c.own_lp) {
            // The LP of the relaxation, with the relaxation's basis: its
            // columns are the variables.
            EXPECT_NEAR(3.0 * x[0] + 2.0 * x[1], c.optimum, 1e-7);
        } else {
            // Minimise t over the rows: t is the solver objective.
            ASSERT_EQ(osi.solver->getNumCols(), 3);
            EXPECT_NEAR(sign * osi.solver->getObjValue(), c.optimum, 1e-7);
            EXPECT_NEAR(3.0 * x[0] + 2.0 * x[1], c.optimum, 1e-7);
        }
        EXPECT_NEAR(3.0 * x[0] + 2.0 * x[1], ours, 1e-5);
    }
}

TEST_F(LpRelaxationSolve, OwnModelOnlyAfterItsOwnClpSolve)
{
    make(smallLp(VR_OBJGOAL_MAXIMIZE));
    ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_ALGORITHM, VR_ALG_ACT_CG), 0);
    ASSERT_EQ(VR_set_int_param(vc, VR_PARAM_OUTLEV, 0), 0);
    // Before any solve there is no model to hand out.
    EXPECT_EQ(lpClpSolvedModel(vc), nullptr);
    ASSERT_EQ(VR_solve(vc), 0);
    ASSERT_NE(lpClpSolvedModel(vc), nullptr);
    // A model the active set holds but did not solve this LP with is not
    // handed out.
    vc->clp_model_solved = 0;
    EXPECT_EQ(lpClpSolvedModel(vc), nullptr);
    vc->clp_model_solved = 1;
    vc->is_lp = 0;
    EXPECT_EQ(lpClpSolvedModel(vc), nullptr);
    vc->is_lp = 1;
    EXPECT_NE(lpClpSolvedModel(vc), nullptr);

    // A warm copy carries the model over, but the copy has solved nothing
    // on it, even where everything else says so; its own solve has.
    vrtest::Captured sink;
    VR_context *copy = vrtest::newCapturedInstance(&sink);
    ASSERT_EQ(vr_copy_problem(vc, copy, 1, 1), 0);
    ASSERT_NE(copy->clp_model, nullptr);
    copy->is_lp = 1;
    copy->algorithm_used = VR_ALG_ACT_CG;
    copy->pre_num_vars = 0;
    EXPECT_EQ(lpClpSolvedModel(copy), nullptr);
    ASSERT_EQ(VR_solve(copy), 0);
    EXPECT_NE(lpClpSolvedModel(copy), nullptr);
    VR_free(&copy);
}

}  // namespace
