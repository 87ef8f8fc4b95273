/*
 * Exercises VR_add_con_L2norm, which adds ||A x + b|| to a constraint, with A given as (row,
 * variable, coefficient) triplets. Every test starts from a fixture problem of three variables and
 * three constraints, calls the function, and checks return codes, captured messages and the fields
 * of vc. Where numeric results matter, constraints are evaluated at a chosen point and compared
 * with a hand-worked or densely computed norm. Message checks compare the whole captured text, so
 * leftovers from an earlier call have to be cleared first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "model/cone_store.h"
#include "structure_fixture.h"

using namespace structtest;

namespace {

class Cone : public StructureTest {
protected:
    // The base fixture is set up before anything is added. The tests rely on the sizes chosen
    // here: indices 0 to 2 are valid, and the refusal messages quote 3 as the bound.
    void SetUp() override
    {
        StructureTest::SetUp();
        addVars(3);
        addCons(3);
    }
    // Returns one value per constraint at x, which needs an entry for each of the three variables.
    // The result is sized from vc->num_cons, so it follows the problem rather than a fixed count.
    std::vector<double> eval(const std::vector<double> &x)
    {
        std::vector<double> c(static_cast<size_t>(vc->num_cons), 0.0);
        VRCONICevalFC(vc, x.data(), nullptr, c.data());
        return c;
    }
};

// Together these triplets put 1.0 at (0, 0) and (1, 1), so the mapped vector is just (x0, x1).
const int kRows[] = {0, 1};
const int kVars[] = {0, 1};
const double kOnes[] = {1.0, 1.0};

}  // namespace

TEST_F(Cone, IdentityMapGivesTheEuclideanNorm)
{
    const double b[] = {0.0, 0.0};
    ASSERT_EQ(VR_add_con_L2norm(vc, 1, 2, 2, kRows, kVars, kOnes, b), 0);
    EXPECT_EQ(vc->con_types[1], 3);
    ASSERT_EQ(vc->model->num_cones, 1);
    // sqrt(3*3 + 4*4) = 5 lands on constraint 1 only; the 9.0 belongs to variable 2, which the map
    // does not touch.
    EXPECT_EQ(eval({3.0, 4.0, 9.0}), (std::vector<double>{0.0, 5.0, 0.0}));
}

// With no matrix entries the norm is the fixed number ||b||, here sqrt(9 + 16) = 5, so it goes
// into con_constants and no cone is created.
TEST_F(Cone, EmptyMatrixAddsTheNormOfTheConstants)
{
    const double b[] = {3.0, 4.0};
    EXPECT_EQ(VR_add_con_L2norm(vc, 2, 2, 0, nullptr, nullptr, nullptr, b), 0);
    EXPECT_EQ(out.text, "WARNING: The matrix passed to VR_add_con_L2norm() is empty.  Adding constant structure.\n");
    EXPECT_EQ(vc->con_constants[2], 5.0);
    EXPECT_EQ(vc->model->num_cones, 0);
    // Nothing to add without constants or coordinates.
    out.text.clear();
    EXPECT_EQ(VR_add_con_L2norm(vc, 2, 2, 0, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(VR_add_con_L2norm(vc, 2, 0, 0, nullptr, nullptr, nullptr, b), 0);
    EXPECT_EQ(out.text, "");
    EXPECT_EQ(vc->con_constants[2], 5.0);
    // Huge finite constants do not overflow into an undefined constant.
    const double big[] = {3e200, 4e200};
    // Squaring 3e200 directly would give 9e400, beyond the double range of about 1.8e308, although
    // the true norm 5e200 fits.
    EXPECT_EQ(VR_add_con_L2norm(vc, 0, 2, 0, nullptr, nullptr, nullptr, big), 0);
    EXPECT_DOUBLE_EQ(vc->con_constants[0], 5e200);
}

TEST_F(Cone, OnlyConstantOrLinearConstraintsTakeANorm)
{
    ASSERT_EQ(VR_add_con_quadratic_term(vc, 0, 0, 0, 1.0), 0);
    const char *lines =
        "ERROR: Currently L2 norm structure may only be added to constraints\n"
        "       with linear or constant structure.\n";
    EXPECT_EQ(VR_add_con_L2norm(vc, 0, 2, 2, kRows, kVars, kOnes, nullptr), -507);
    EXPECT_EQ(out.text, lines);
    // The last check compares the full text with a single copy of the message, so the first
    // refusal's output must be gone by then.
    resetError();
    // Linear terms are fine, and the norm makes the constraint conic, so a
    // second norm on it is refused.
    ASSERT_EQ(VR_add_con_linear_term(vc, 1, 2, 1.0), 0);
    EXPECT_EQ(VR_add_con_L2norm(vc, 1, 2, 2, kRows, kVars, kOnes, nullptr), 0);
    EXPECT_EQ(VR_add_con_L2norm(vc, 1, 2, 2, kRows, kVars, kOnes, nullptr), -507);
    EXPECT_EQ(out.text, lines);
}

// Each row of the table spoils one argument and pairs it with the exact code and text expected.
// The last row combines an empty matrix with an undefined constant, so the warning is printed
// before the error.
TEST_F(Cone, ArgumentRefusals)
{
    const double nan = NAN;
    const int badRows[] = {0, 2};
    const int badVars[] = {0, 3};
    const double badCoefs[] = {1.0, nan};
    const double badB[] = {0.0, nan};
    struct Case {
        int con, nCoords;
        int64_t nnz;
        const int *rows, *vars;
        const double *coefs, *b;
        int code;
        const char *message;
    };
    const Case cases[] = {
        {0, 2, -1, kRows, kVars, kOnes, nullptr, -526,
         "ERROR: The number of nonzero elements passed to VR_add_con_L2norm() must be non-negative.\n"},
        {0, 0, 2, kRows, kVars, kOnes, nullptr, -526,
         "ERROR: The number of coordinates nCoords passed to VR_add_con_L2norm() must be positive.\n"},
        {3, 2, 2, kRows, kVars, kOnes, nullptr, -510,
         "ERROR: Constraint index 3 passed to VR_add_con_L2norm() outside of range.\n"
         "       The index should be less than 3 and non-negative.\n"},
        {0, 2, 2, nullptr, kVars, kOnes, nullptr, -517,
         "ERROR: Parameter indexCoords passed to VR_add_con_L2norm() is NULL.\n"},
        {0, 2, 2, badRows, kVars, kOnes, nullptr, -510,
         "ERROR: L2 norm matrix row/coordinate index 2 in indexCoords[1] outside of range.\n"
         "       The index should be less than 2 and non-negative.\n"},
        {0, 2, 2, kRows, badVars, kOnes, nullptr, -528,
         "ERROR: L2 norm matrix column/variable index 3 in indexVars[1] outside of range.\n"
         "       The index should be less than 3 and non-negative.\n"},
        {0, 2, 2, kRows, kVars, badCoefs, nullptr, -507,
         "ERROR: L2 norm matrix coefficient 1 corresponding to\n"
         "       coordinate index=1, variable index=1, is undefined.\n"},
        {0, 2, 2, kRows, kVars, kOnes, badB, -507, "ERROR: L2 norm value constants[1] is undefined.\n"},
        {0, 2, 0, nullptr, nullptr, nullptr, badB, -507,
         "WARNING: The matrix passed to VR_add_con_L2norm() is empty.  Adding constant structure.\n"
         "ERROR: L2 norm value constants[1] is undefined.\n"},
    };
    for (const Case &t : cases) {
        // Each case needs a fresh start, since both the message text and api_error are compared
        // afterwards.
        resetError();
        EXPECT_EQ(VR_add_con_L2norm(vc, t.con, t.nCoords, t.nnz, t.rows, t.vars, t.coefs, t.b), t.code);
        EXPECT_EQ(out.text, t.message);
        EXPECT_EQ(vc->api_error, 1);
        // Constraint 0 must keep its initial type after every refusal; a partly applied call would
        // change it and affect the cases that follow.
        EXPECT_EQ(vc->con_types[0], -1);
    }
    // Records left unfilled by refused calls are never evaluated.
    EXPECT_EQ(eval({1.0, 1.0, 1.0}), (std::vector<double>{0.0, 0.0, 0.0}));
}

TEST_F(Cone, RefusedAfterASolve)
{
    // The arguments passed below are valid, so the refusal can only come from the problem having
    // been prepared.
    prepare(vc, app);
    out.text.clear();  // the preparation's own warnings
    EXPECT_EQ(VR_add_con_L2norm(vc, 0, 2, 2, kRows, kVars, kOnes, nullptr), -515);
    EXPECT_EQ(out.text,
              "ERROR: VR_add_con_L2norm() cannot be called to modify the existing problem\n"
              "       after a solve.\n");
}

// Random affine maps with repeated (row, variable) entries against a dense
// computation of ||A x + b||.
TEST_F(Cone, RandomMapsAgreeWithDenseNorms)
{
    // A fixed seed makes each run draw the same coefficients and points.
    std::mt19937 gen(77);
    std::uniform_real_distribution<double> val(-2.0, 2.0);
    std::vector<std::vector<std::vector<double>>> A(3);
    std::vector<std::vector<double>> B(3);
    for (int con = 0; con < 3; ++con) {
        const int rows = con + 2;
        A[static_cast<size_t>(con)].assign(static_cast<size_t>(rows), std::vector<double>(3, 0.0));
        B[static_cast<size_t>(con)].resize(static_cast<size_t>(rows));
        std::vector<int> r, v;
        std::vector<double> a;
        for (int k = 0; k < 3 * rows; ++k) {
            r.push_back(k % rows);
            // Since 7 leaves remainder 1 modulo 3, the variable is (k + con) % 3. With 2 or 4 rows
            // this reaches every matrix position once; with 3 rows (con = 1) it hits only (0, 1),
            // (1, 2) and (2, 0), three times each, which is where the repeated entries come from.
            v.push_back((k * 7 + con) % 3);
            a.push_back(val(gen));
            // Accumulating instead of assigning sets the expected meaning of duplicates: their
            // coefficients are summed.
            A[static_cast<size_t>(con)][static_cast<size_t>(r.back())][static_cast<size_t>(v.back())] += a.back();
        }
        for (double &b : B[static_cast<size_t>(con)]) b = val(gen);
        ASSERT_EQ(VR_add_con_L2norm(vc, con, rows, static_cast<int64_t>(r.size()), r.data(), v.data(), a.data(),
                                    B[static_cast<size_t>(con)].data()),
                  0);
    }
    for (int trial = 0; trial < 5; ++trial) {
        std::vector<double> x(3);
        for (double &xi : x) xi = val(gen);
        const auto c = eval(x);
        for (int con = 0; con < 3; ++con) {
            double sum = 0.0;
            for (size_t i = 0; i < B[static_cast<size_t>(con)].size(); ++i) {
                // w becomes entry i of A x + b: it starts at the constant and gains each dense
                // coefficient times its variable.
                double w = B[static_cast<size_t>(con)][i];
                for (size_t j = 0; j < 3; ++j) w += A[static_cast<size_t>(con)][i][j] * x[j];
                sum += w * w;
            }
            // A small tolerance is needed because the two computations may add terms in a
            // different order and round differently.
            EXPECT_NEAR(c[static_cast<size_t>(con)], std::sqrt(sum), 1e-12);
        }
    }
}
