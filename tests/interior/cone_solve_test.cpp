// Second-order cone constraints through the public interface: L2-norm
// constraints solved by their quadratic reformulation reach the optima
// worked out by hand, identification reports its counts, and the set-up
// errors end the solve with their codes and texts.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/instance_fixture.h"
#include "interior/cone_setup.h"
#include "interior/cones.h"
#include "vorano.h"

namespace {

bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

const char *kOne = "Vorano identified 1 second order cone constraint (after the presolve).";
const char *kFound = "second order cone constraint";

int countOf(const std::string &text, const std::string &part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class ConeSolve : public vrtest::InstanceFixture {
protected:
    std::vector<std::pair<const char *, int>> optionOverrides() const override
    {
        return {{"outlev", 1}, {"bar_conic_enable", VR_BAR_CONIC_ENABLE_NONE}};
    }
    // ||A x + b|| on constraint con, A given by its nonzeros.
    void addNorm(int con, int coords, const std::vector<int> &rows, const std::vector<int> &vars,
                 const std::vector<double> &coefs, const double *b = nullptr)
    {
        ASSERT_EQ(VR_add_con_L2norm(vc, con, coords, static_cast<int64_t>(rows.size()), rows.data(), vars.data(),
                                    coefs.data(), b),
                  0);
    }
    void objective(const std::vector<double> &c)
    {
        for (int j = 0; j < static_cast<int>(c.size()); ++j)
            if (c[j] != 0.0) {
                ASSERT_EQ(VR_add_obj_linear_term(vc, j, c[j]), 0);
            }
    }
    void fresh()
    {
        VR_free(&vc);
        out.text.clear();
        vc = make(&out);
        for (const auto &[name, value] : optionOverrides()) ASSERT_EQ(VR_set_int_param_by_name(vc, name, value), 0);
    }
    int solve(std::vector<double> &x, double &obj)
    {
        int n = 0;
        VR_get_number_vars(vc, &n);
        x.assign(static_cast<size_t>(n), NAN);
        int rc = VR_solve(vc), status = 0;
        VR_get_solution(vc, &status, &obj, x.data(), nullptr);
        return rc;
    }
};

// min x + y s.t. ||(x, y)|| <= 1: the optimum is (-1, -1)/sqrt(2), -sqrt(2).
TEST_F(ConeSolve, UnitDiscReachesMinusRootTwo)
{
    addVars(2);
    addCons(1);
    ASSERT_EQ(VR_set_con_upbnd(vc, 0, 1.0), 0);
    addNorm(0, 2, {0, 1}, {0, 1}, {1.0, 1.0});
    objective({1.0, 1.0});
    std::vector<double> x;
    double obj = NAN;
    EXPECT_EQ(solve(x, obj), 0) << out.text;
    EXPECT_NEAR(obj, -std::sqrt(2.0), 1e-6) << out.text;
    EXPECT_NEAR(x[0], -1.0 / std::sqrt(2.0), 1e-5);
    EXPECT_NEAR(x[1], -1.0 / std::sqrt(2.0), 1e-5);
    EXPECT_TRUE(has(out.text, kOne)) << out.text;
    // (1, 1) + lambda (x, y) / |(x, y)| = 0: the norm constraint's
    // multiplier is sqrt(2), with the sign of an active upper bound.
    double lambda[3] = {NAN, NAN, NAN};
    int status = 0;
    ASSERT_EQ(VR_get_solution(vc, &status, &obj, nullptr, lambda), 0);
    EXPECT_NEAR(lambda[0], std::sqrt(2.0), 1e-5);
}

// The composite (conjugate-gradient) step runs no identification and
// solves the reformulation through Hessian-vector products.
TEST_F(ConeSolve, UnitDiscUnderCompositeSteps)
{
    ASSERT_EQ(VR_set_int_param_by_name(vc, "algorithm", VR_ALG_BAR_CG), 0);
    addVars(2);
    addCons(1);
    ASSERT_EQ(VR_set_con_upbnd(vc, 0, 1.0), 0);
    addNorm(0, 2, {0, 1}, {0, 1}, {1.0, 1.0});
    objective({1.0, 1.0});
    std::vector<double> x;
    double obj = NAN;
    EXPECT_EQ(solve(x, obj), 0) << out.text;
    EXPECT_NEAR(obj, -std::sqrt(2.0), 1e-6) << out.text;
    EXPECT_FALSE(has(out.text, kFound)) << out.text;
}

// |(x, y)| + z <= 3 with z >= 1: the norm may reach 2, min x + y = -2 sqrt(2)
// with z at its bound; the linear term becomes the head row y_h = 3 - z.
TEST_F(ConeSolve, LinearTermMovesIntoTheHead)
{
    addVars(3);
    addCons(1);
    ASSERT_EQ(VR_set_var_lobnd(vc, 2, 1.0), 0);
    ASSERT_EQ(VR_set_con_upbnd(vc, 0, 3.0), 0);
    ASSERT_EQ(VR_add_con_linear_term(vc, 0, 2, 1.0), 0);
    addNorm(0, 2, {0, 1}, {0, 1}, {1.0, 1.0});
    objective({1.0, 1.0, 0.0});
    std::vector<double> x;
    double obj = NAN;
    EXPECT_EQ(solve(x, obj), 0) << out.text;
    EXPECT_NEAR(obj, -2.0 * std::sqrt(2.0), 1e-6) << out.text;
    EXPECT_NEAR(x[2], 1.0, 1e-6);
}

// The tail constants: |(x - 1, 2 y)| <= 1 puts min x at 0 (y = 0), and a
// constraint constant lowers the induced bound: |(x, y)| + 0.5 <= 1.5 is the
// unit disc again.
TEST_F(ConeSolve, ConstantsShiftTheCone)
{
    addVars(2);
    addCons(2);
    ASSERT_EQ(VR_set_con_upbnd(vc, 0, 1.0), 0);
    const double b[2] = {-1.0, 0.0};
    addNorm(0, 2, {0, 1}, {0, 1}, {1.0, 2.0}, b);
    ASSERT_EQ(VR_set_con_upbnd(vc, 1, 1.5), 0);
    ASSERT_EQ(VR_add_con_constant(vc, 1, 0.5), 0);
    addNorm(1, 2, {0, 1}, {0, 1}, {1.0, 1.0});
    objective({1.0, 0.0});
    std::vector<double> x;
    double obj = NAN;
    EXPECT_EQ(solve(x, obj), 0) << out.text;
    EXPECT_NEAR(obj, 0.0, 1e-6) << out.text;
    EXPECT_NEAR(x[1], 0.0, 1e-5);
    EXPECT_EQ(countOf(out.text, "Vorano identified 2 second order cone constraints (after the presolve)."), 1)
        << out.text;
}

// |x| + y <= -1 has a linear term, so a negative bound is allowed: max y
// is -1 at x = 0.
TEST_F(ConeSolve, NegativeBoundWithLinearTermIsAccepted)
{
    addVars(2);
    addCons(1);
    ASSERT_EQ(VR_set_con_upbnd(vc, 0, -1.0), 0);
    ASSERT_EQ(VR_add_con_linear_term(vc, 0, 1, 1.0), 0);
    addNorm(0, 1, {0}, {0}, {1.0});
    objective({0.0, -1.0});
    std::vector<double> x;
    double obj = NAN;
    EXPECT_EQ(solve(x, obj), 0) << out.text;
    EXPECT_NEAR(obj, 1.0, 1e-6) << out.text;
}

// |x| <= -1 is an empty cone: -204 with the constraint named by its name,
// or by its index when it has none.
TEST_F(ConeSolve, EmptyConeEndsTheSetUp)
{
    for (const bool named : {true, false}) {
        fresh();
        addVars(1);
        addCons(1);
        ASSERT_EQ(VR_set_con_upbnd(vc, 0, -1.0), 0);
        if (named) {
            const char *name = "disc";
            ASSERT_EQ(VR_set_con_names_all(vc, &name), 0);
        }
        addNorm(0, 1, {0}, {0}, {1.0});
        objective({1.0});
        std::vector<double> x;
        double obj = NAN;
        EXPECT_EQ(solve(x, obj), VR_RC_INFEAS_CON_BOUNDS) << out.text;
        const std::string head = named ? "\nERROR: Constraint disc contains an L2 norm term with\n"
                                       : "\nERROR: Constraint c[0] contains an L2 norm term with\n";
        EXPECT_TRUE(has(out.text, head + "       a negative induced upper bound.\n")) << out.text;
    }
}

// A norm constraint whose solver row has a finite lower bound cannot be a
// cone (the interface refuses such a model; the set-up checks the solver
// problem as it finds it): -507 with the failure state and no message,
// from the identification and from the reformulation alike.
TEST_F(ConeSolve, LowerBoundedNormRowIsRefused)
{
    addVars(2);
    addCons(1);
    ASSERT_EQ(VR_set_con_upbnd(vc, 0, 1.0), 0);
    addNorm(0, 2, {0, 1}, {0, 1}, {1.0, 1.0});
    objective({1.0, 1.0});
    std::vector<double> x;
    double obj = NAN;
    ASSERT_EQ(solve(x, obj), 0) << out.text;
    vc->pre_con_lobnds[0] = -5.0;
    for (const bool identify : {true, false}) {
        out.text.clear();
        vc->s.return_code = 0;
        vc->api_error = 0;
        BarrierCones *c = barrierConesConstruct(vc);
        int32_t found = 0;
        const int rc =
            identify ? identifySOConeCons(vc, c, VR_BAR_CONIC_ENABLE_NONE, &found) : setConicAsQuadratic(vc, c);
        EXPECT_EQ(rc, VR_RC_BAD_CONSTRAINT);
        EXPECT_EQ(vc->s.return_code, VR_RC_BAD_CONSTRAINT);
        EXPECT_EQ(vc->api_error, 1);
        EXPECT_EQ(c->num_conic_as_quad + c->bar_num_conic_aux + c->num_soc_cons, 0);
        EXPECT_EQ(out.text, "");
        barrierConesDestroy(vc, &c);
        EXPECT_EQ(vc->pre_con_types[0], VR_CONTYPE_CONIC);
    }
}

// Asked for, or left automatic on an L2-norm model under direct steps, the
// cones are kept as cones; the automatic value stays the user's setting.
TEST_F(ConeSolve, ConicBarrierAskedOrAutomatic)
{
    for (const int enable : {VR_BAR_CONIC_ENABLE_SOC, VR_BAR_CONIC_ENABLE_AUTO}) {
        fresh();
        ASSERT_EQ(VR_set_int_param_by_name(vc, "bar_conic_enable", enable), 0);
        addVars(2);
        addCons(1);
        ASSERT_EQ(VR_set_con_upbnd(vc, 0, 1.0), 0);
        addNorm(0, 2, {0, 1}, {0, 1}, {1.0, 1.0});
        objective({1.0, 1.0});
        std::vector<double> x;
        double obj = NAN;
        EXPECT_EQ(solve(x, obj), 0) << out.text;
        EXPECT_NEAR(obj, -std::sqrt(2.0), 1e-6);
        EXPECT_TRUE(has(out.text, "The problem is identified as a SOCP.")) << out.text;
        EXPECT_FALSE(has(out.text, "not available")) << out.text;
        int enableAfter = -5;
        VR_get_int_param_by_name(vc, "bar_conic_enable", &enableAfter);
        EXPECT_EQ(enableAfter, enable);
    }
}

// Quadratic constraints of cone shape: what identification finds, in
// solver terms, on the instance a solve left behind.
struct QuadCase {
    const char *name;
    // Builds constraint 0 over the variables x0, x1, x2 (x2 >= 0 unless free).
    void (*build)(VR_context *);
    int found;              // cones identified
    int kind;               // SOConeKind of the first one
    int dim;                // its dimension
    std::vector<double> m;  // its cone matrix, row by row over (x0, x1, x2)
};

void term(VR_context *vc, int a, int b, double q) { ASSERT_EQ(VR_add_con_quadratic_term(vc, 0, a, b, q), 0); }

const double r2 = std::sqrt(2.0) / 2.0;
const QuadCase kQuadCases[] = {
    // x0^2 + x1^2 - x2^2 <= 0.
    {"standard",
     [](VR_context *vc) {
         term(vc, 0, 0, 1);
         term(vc, 1, 1, 1);
         term(vc, 2, 2, -1);
     },
     1,
     SOC_KIND_STANDARD,
     3,
     {0, 0, 1, 1, 0, 0, 0, 1, 0}},
    // 4 x0^2 + x1^2 - x2^2 <= 0: tail coefficients 2 and 1.
    {"scaled",
     [](VR_context *vc) {
         term(vc, 0, 0, 4);
         term(vc, 1, 1, 1);
         term(vc, 2, 2, -1);
     },
     1,
     SOC_KIND_SCALED,
     3,
     {0, 0, 1, 2, 0, 0, 0, 1, 0}},
    // 2 x0^2 - 2 x1 x2 <= 0 with x1, x2 >= 0: head (x1 + x2)/sqrt 2,
    // tail ((x1 - x2)/sqrt 2, sqrt 2 x0).
    {"rotated",
     [](VR_context *vc) {
         term(vc, 0, 0, 2);
         term(vc, 1, 2, -2);
     },
     1,
     SOC_KIND_ROTATED,
     3,
     {0, r2, r2, 0, r2, -r2, 2 * r2, 0, 0}},
    // Wrong sign: x2^2 - x0^2 - x1^2 <= 0 has two negative terms.
    {"reversed",
     [](VR_context *vc) {
         term(vc, 0, 0, -1);
         term(vc, 1, 1, -1);
         term(vc, 2, 2, 1);
     },
     0,
     0,
     0,
     {}},
    // The head may be negative: x2 free.
    {"free head",
     [](VR_context *vc) {
         ASSERT_EQ(VR_set_var_lobnd(vc, 2, -1e30), 0);
         term(vc, 0, 0, 1);
         term(vc, 1, 1, 1);
         term(vc, 2, 2, -1);
     },
     0,
     0,
     0,
     {}},
    {"positive cross term",
     [](VR_context *vc) {
         term(vc, 0, 0, 1);
         term(vc, 0, 1, 1);
         term(vc, 2, 2, -1);
     },
     0,
     0,
     0,
     {}},
    {"lower bound",
     [](VR_context *vc) {
         ASSERT_EQ(VR_set_con_lobnd(vc, 0, -1.0), 0);
         term(vc, 0, 0, 1);
         term(vc, 2, 2, -1);
     },
     0,
     0,
     0,
     {}},
    {"nonzero bound",
     [](VR_context *vc) {
         ASSERT_EQ(VR_set_con_upbnd(vc, 0, 1.0), 0);
         term(vc, 0, 0, 1);
         term(vc, 2, 2, -1);
     },
     0,
     0,
     0,
     {}},
    {"constant",
     [](VR_context *vc) {
         ASSERT_EQ(VR_add_con_constant(vc, 0, 1.0), 0);
         term(vc, 0, 0, 1);
         term(vc, 2, 2, -1);
     },
     0,
     0,
     0,
     {}},
    {"linear term",
     [](VR_context *vc) {
         ASSERT_EQ(VR_add_con_linear_term(vc, 0, 1, 1.0), 0);
         term(vc, 0, 0, 1);
         term(vc, 2, 2, -1);
     },
     0,
     0,
     0,
     {}},
};

class QuadCones : public ConeSolve, public ::testing::WithParamInterface<QuadCase> {};

TEST_P(QuadCones, IdentifiedWithKindAndMatrix)
{
    const QuadCase &qc = GetParam();
    ASSERT_EQ(VR_set_int_param_by_name(vc, "maxit", 30), 0);
    addVars(3);
    addCons(1);
    for (int j = 0; j < 3; ++j) ASSERT_EQ(VR_set_var_lobnd(vc, j, j == 0 ? -1e30 : 0.0), 0);
    ASSERT_EQ(VR_set_con_upbnd(vc, 0, 0.0), 0);
    qc.build(vc);
    objective({1.0, 1.0, 1.0});
    ASSERT_FALSE(HasFatalFailure());
    std::vector<double> x;
    double obj = NAN;
    solve(x, obj);
    EXPECT_EQ(countOf(out.text, kFound), qc.found) << out.text;
    EXPECT_EQ(has(out.text, kOne), qc.found == 1) << out.text;
    // The tables the identification builds from the same solver problem,
    // and what the release puts back.
    BarrierCones *c = barrierConesConstruct(vc);
    int32_t found = -1;
    EXPECT_EQ(identifySOConeCons(vc, c, VR_BAR_CONIC_ENABLE_SOC, &found), 0);
    EXPECT_EQ(found, qc.found);
    if (qc.found == 1) {
        ASSERT_EQ(c->num_soc_cons, 1);
        EXPECT_EQ(c->soc_kinds[0], qc.kind);
        ASSERT_EQ(c->soc_work[0], qc.dim);
        EXPECT_EQ(vc->pre_con_bnd_type[0], 5);
        std::vector<double> m(static_cast<size_t>(qc.dim) * 3, 0.0);
        for (int64_t k = 0; k < c->soc_nnz; ++k) m[c->mu_p2[k] * 3 + c->mu_p1[k]] += c->soc_cone_index[k];
        for (size_t k = 0; k < m.size(); ++k) EXPECT_NEAR(m[k], qc.m[k], 1e-15) << "entry " << k;
        for (int32_t i = 0; i < qc.dim; ++i) EXPECT_EQ(c->soc_consts[i], 0.0);
    }
    barrierConesDestroy(vc, &c);
    if (qc.found == 1) {
        EXPECT_EQ(vc->pre_con_bnd_type[0], 2);
        EXPECT_EQ(vc->pre_con_types[0], 2);
        EXPECT_EQ(vc->pre_var_lobnds[2], 0.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, QuadCones, ::testing::ValuesIn(kQuadCases),
                         [](const ::testing::TestParamInfo<QuadCase> &i) {
                             std::string n = i.param.name;
                             for (char &ch : n)
                                 if (ch == ' ') ch = '_';
                             return n;
                         });

}  // namespace
