// Semidefiniteness by the inertia of the indefinite factorisation, against
// hand-worked matrices and eigenvalues by Jacobi rotations; convexity of QPs and QCQPs.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "core/alloc.h"
#include "model/model.h"
#include "solve/convexity.h"
#include "solve/solve_fixture.h"
#include "vorano.h"

namespace {

// Eigenvalues of a small dense symmetric matrix by cyclic Jacobi rotations,
// an oracle independent of any factorisation.
std::vector<double> jacobiEigenvalues(int n, std::vector<double> a)
{
    for (int sweep = 0; sweep < 100; ++sweep) {
        double off = 0;
        for (int p = 0; p < n; ++p)
            for (int q = p + 1; q < n; ++q) off += a[p * n + q] * a[p * n + q];
        if (off < 1e-30) break;
        for (int p = 0; p < n; ++p)
            for (int q = p + 1; q < n; ++q) {
                if (a[p * n + q] == 0) continue;
                const double theta = (a[q * n + q] - a[p * n + p]) / (2 * a[p * n + q]);
                const double t = (theta >= 0 ? 1 : -1) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
                const double c = 1 / std::sqrt(t * t + 1), s = t * c;
                for (int k = 0; k < n; ++k) {  // columns p and q
                    const double akp = a[k * n + p], akq = a[k * n + q];
                    a[k * n + p] = c * akp - s * akq;
                    a[k * n + q] = s * akp + c * akq;
                }
                for (int k = 0; k < n; ++k) {  // rows p and q
                    const double apk = a[p * n + k], aqk = a[q * n + k];
                    a[p * n + k] = c * apk - s * aqk;
                    a[q * n + k] = s * apk + c * aqk;
                }
            }
    }
    std::vector<double> w(n);
    for (int i = 0; i < n; ++i) w[i] = a[i * n + i];
    return w;
}

// The upper triangle of a dense symmetric matrix as triplets.
struct Triplets {
    std::vector<int32_t> rows, cols;
    std::vector<double> vals;
    Triplets(int n, const std::vector<double> &dense)
    {
        for (int i = 0; i < n; ++i)
            for (int j = i; j < n; ++j)
                if (dense[i * n + j] != 0) rows.push_back(i), cols.push_back(j), vals.push_back(dense[i * n + j]);
    }
    Triplets(std::vector<int32_t> r, std::vector<int32_t> c, std::vector<double> v)
        : rows(std::move(r)), cols(std::move(c)), vals(std::move(v))
    {
    }
};

class Semidefinite : public SolveTest {
protected:
    int test(int negate, int n, const Triplets &t)
    {
        std::vector<int32_t> used(n), shift(n);
        return isPosSemiDef(vc, negate, n, static_cast<int64_t>(t.vals.size()), t.vals.data(), nullptr,
                            t.rows.data(), t.cols.data(), used.data(), shift.data());
    }
};

TEST_F(Semidefinite, HandWorkedMatrices)
{
    struct Case {
        const char *what;
        int negate, n;
        Triplets t;
        int expected;
    };
    const Case cases[] = {
        {"diagonal (2, 0, 5)", 0, 3, Triplets({0, 2}, {0, 2}, {2, 5}), 1},
        {"diagonal (2, -1)", 0, 2, Triplets({0, 1}, {0, 1}, {2, -1}), 0},
        {"negated diagonal (-2, -3)", 1, 2, Triplets({0, 1}, {0, 1}, {-2, -3}), 1},
        {"[[1,2],[2,1]] indefinite", 0, 2, Triplets(2, {1, 2, 2, 1}), 0},
        {"[[1,1],[1,1]] singular semidefinite", 0, 2, Triplets(2, {1, 1, 1, 1}), 1},
        {"-[[-1,-1],[-1,-1]]", 1, 2, Triplets(2, {-1, -1, -1, -1}), 1},
        {"[[1,1],[1,1]] negated", 1, 2, Triplets(2, {1, 1, 1, 1}), 0},
        {"tridiagonal positive definite", 0, 3, Triplets(3, {4, 1, 0, 1, 3, 1, 0, 1, 2}), 1},
        {"[[0,1],[1,0]]", 0, 2, Triplets(2, {0, 1, 1, 0}), 0},
        {"empty", 0, 3, Triplets({}, {}, {}), 1},
        {"unused variables around [[1,2],[2,1]]", 0, 5, Triplets({1, 1, 3}, {1, 3, 3}, {1, 2, 1}), 0},
        {"unused variables around [[1,1],[1,1]]", 0, 5, Triplets({1, 1, 3}, {1, 3, 3}, {1, 1, 1}), 1},
    };
    for (int qp = 0; qp <= 1; ++qp) {
        vc->is_qp = qp;  // a QP keeps the unused variables
        for (const Case &c : cases) EXPECT_EQ(test(c.negate, c.n, c.t), c.expected) << c.what << " qp " << qp;
    }
}

// Random symmetric matrices with their eigenvalues computed apart: the answer
// is whether the smallest is positive (matrices with an eigenvalue within
// 1e-3 of 0 are skipped).
TEST_F(Semidefinite, AgreesWithEigenvalues)
{
    std::mt19937 rng(12345);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    int tested = 0, definite = 0;
    for (int trial = 0; trial < 200 && tested < 60; ++trial) {
        const int n = 2 + trial % 5;
        std::vector<double> a(n * n);
        for (int i = 0; i < n; ++i)
            for (int j = i; j < n; ++j) a[i * n + j] = a[j * n + i] = (u(rng) < -0.3 && i != j) ? 0.0 : u(rng);
        // Push about half of them towards definiteness.
        if (trial % 2 == 0)
            for (int i = 0; i < n; ++i) a[i * n + i] += 2.0;
        const std::vector<double> w = jacobiEigenvalues(n, a);
        const double smallest = *std::min_element(w.begin(), w.end());
        if (std::any_of(w.begin(), w.end(), [](double l) { return std::fabs(l) < 1e-3; })) continue;
        ++tested;
        definite += smallest > 0;
        const Triplets t(n, a);
        EXPECT_EQ(test(0, n, t), smallest > 0 ? 1 : 0) << "trial " << trial;
        std::vector<double> neg(a);
        for (double &v : neg) v = -v;
        EXPECT_EQ(test(1, n, Triplets(n, neg)), smallest > 0 ? 1 : 0) << "trial " << trial;
    }
    EXPECT_GE(tested, 40);
    EXPECT_GT(definite, 5);
    EXPECT_LT(definite, tested - 5);
}

// Every allocation of the inertia count failing in turn: the count unwinds
// with -503 (it never passes off a failure as a count) and leaves the
// instance's factorisation words as they were; once nothing fails it counts
// the one negative eigenvalue of [[1, 2], [2, 1]] (eigenvalues 3 and -1).
TEST_F(Semidefinite, AllocationFailuresUnwindAndLeaveTheFactorWords)
{
    std::vector<int32_t> rows = {1, 1, 2}, cols = {1, 2, 2};
    const std::vector<double> vals = {1.0, 2.0, 1.0};
    bool counted = false;
    for (int64_t k = 1; k <= 40 && !counted; ++k) {
        SCOPED_TRACE(k);
        vc->s.ma57_reuse_scaling = 7;
        vc->s.ls_matrix_dim = 9;
        vrnTestFailAllocAfter(k);
        try {
            EXPECT_EQ(vrnNegativeEigenvalueCount(vc, 2, 3, rows.data(), cols.data(), vals.data()), 1);
            counted = true;
        } catch (const VrnUnwind &u) {
            EXPECT_EQ(u.code, VR_RC_OUT_OF_MEMORY);
        }
        vrnTestFailAllocAfter(0);
        EXPECT_EQ(vc->s.ma57_reuse_scaling, 7);
        EXPECT_EQ(vc->s.ls_matrix_dim, 9);
    }
    EXPECT_TRUE(counted);
}

// A problem built through the public interface, with its Hessian structure
// prepared as a solve does.
class ConvexProblem : public vrtest::InstanceFixture {
protected:
    void vars(int n) { ASSERT_EQ(VR_add_vars(vc, n, nullptr), 0); }
    void objective(std::vector<int> i, std::vector<int> j, std::vector<double> a, int goal)
    {
        ASSERT_EQ(VR_add_obj_quadratic_struct(vc, a.size(), i.data(), j.data(), a.data()), 0);
        ASSERT_EQ(VR_set_obj_goal(vc, goal), 0);
    }
    void constraint(std::vector<int> i, std::vector<int> j, std::vector<double> a, double lo, double up)
    {
        int index = 0;
        ASSERT_EQ(VR_add_cons(vc, 1, &index), 0);
        ASSERT_EQ(VR_add_con_quadratic_struct_one(vc, a.size(), index, i.data(), j.data(), a.data()), 0);
        if (lo > -kInf) {
            ASSERT_EQ(VR_set_con_lobnd(vc, index, lo), 0);
        }
        if (up < kInf) {
            ASSERT_EQ(VR_set_con_upbnd(vc, index, up), 0);
        }
    }
    int check(int *decided)
    {
        EXPECT_EQ(VR_update(vc), 0);
        EXPECT_EQ(vc->hessopt_used, 1);
        flags.assign(std::max(vc->num_cons, 1), 7);
        vc->con_convex_flags = flags.data();
        const int r = convexCheck(vc, 0, decided);
        return r;
    }
    void release() { vc->con_convex_flags = nullptr; }
    std::vector<int32_t> flags;
};

TEST_F(ConvexProblem, ObjectiveSignFollowsTheGoal)
{
    struct Case {
        int goal, expected, decided;
    };
    // -x0^2 - x0 x1 - x1^2: concave.
    const Case cases[] = {{1, 1, 1}, {0, 0, 0}};
    for (const Case &c : cases) {
        TearDown();
        SetUp();
        vars(2);
        objective({0, 0, 1}, {0, 1, 1}, {-1, -1, -1}, c.goal);
        vc->is_qcqp = 1;  // through the store's forms
        int decided = -1;
        EXPECT_EQ(check(&decided), c.expected) << c.goal;
        EXPECT_EQ(decided, c.decided);
        EXPECT_EQ(vc->pre_i1, c.expected);
        release();
        // The same through the Hessian of a QP.
        vc->is_qcqp = 0;
        vc->is_qp = 1;
        EXPECT_EQ(check(&decided), c.expected) << c.goal;
        release();
    }
}

TEST_F(ConvexProblem, QuadraticConstraints)
{
    struct Case {
        const char *what;
        double lo, up;
        int expected, decided, flag;
    };
    // x0^2 + x1^2 as the body.
    const Case cases[] = {
        {"convex body below an upper bound", -kInf, 1.0, 1, 1, 1},
        {"convex body above a lower bound", 1.0, kInf, 0, 0, 0},
        {"both bounds", -1.0, 1.0, 0, 1, -1},
        {"no bound: not tested", -kInf, kInf, 1, 1, -1},
    };
    for (const Case &c : cases) {
        TearDown();
        SetUp();
        vars(2);
        const int v[] = {0, 1};
        const double ones[] = {1, 1};
        ASSERT_EQ(VR_add_obj_linear_struct(vc, 2, v, ones), 0);
        constraint({0, 1}, {0, 1}, {1, 1}, c.lo, c.up);
        vc->is_qcqp = 1;
        int decided = -1;
        EXPECT_EQ(check(&decided), c.expected) << c.what;
        EXPECT_EQ(decided, c.decided) << c.what;
        EXPECT_EQ(flags[0], c.flag) << c.what;
        release();
    }
    // A concave body above a lower bound is convex.
    TearDown();
    SetUp();
    vars(2);
    constraint({0, 1}, {0, 1}, {-1, -1}, 1.0, kInf);
    vc->is_qcqp = 1;
    int decided = -1;
    EXPECT_EQ(check(&decided), 1);
    release();
}

TEST_F(ConvexProblem, UndecidedProblems)
{
    vars(2);
    int decided = -1;
    // Neither a QP nor a QCQP.
    EXPECT_EQ(check(&decided), 0);
    EXPECT_EQ(decided, 0);
    release();
    // An indefinite QP objective x0 x1.
    TearDown();
    SetUp();
    vars(2);
    objective({0}, {1}, {1}, 0);
    vc->is_qp = 1;
    EXPECT_EQ(check(&decided), 0);
    EXPECT_EQ(decided, 1);
    release();
}

}  // namespace
