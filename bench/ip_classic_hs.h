// Hock-Schittkowski problems for the interior-point benchmark: infeasible
// starts, degenerate and non-convex ones, each written once as a generic
// function of its variables. First and second derivatives come from a
// small forward-mode number (value, gradient and Hessian over the at most
// ten variables of these problems, tests/common/generic_problem.h), so the
// transcription of a problem is its formula alone. Patterns are dense.
// Published optima are those of the collection's solution table; where
// none is taken, fStar is NaN and the benchmark compares with the peer.
#pragma once

#include <array>
#include <cmath>
#include <vector>

#include "../tests/common/generic_problem.h"
#include "../tests/common/nlp_problems.h"

namespace hsbench {

using vrtest::kNlpInf;
using vrtest::NlpProblem;

using vrtest::Ad2;
using vrtest::pw;
using vrtest::sq;

// Deduces the types of the two lambdas, so each problem reaches genericProblem as plain code. The
// vectors are taken by value and moved on. n must equal the number of starting values, and m the
// number of entries that c writes.
template <class F, class C>
NlpProblem make(const char *name, int n, int m, std::vector<double> x0, std::vector<double> xLo,
                std::vector<double> xUp, std::vector<double> cLo, std::vector<double> cUp, double fStar, F f, C c)
{
    return vrtest::genericProblem(name, n, m, std::move(x0), std::move(xLo), std::move(xUp), std::move(cLo),
                                  std::move(cUp), fStar, f, c);
}

// Marks an absent bound. A row with cLo 0 and cUp kInf reads c(x) >= 0, which is how the
// inequalities below are written.
const double kInf = kNlpInf;

// The Rosenbrock objective that several of the problems share.
inline auto rosen = [](const auto *x) { return 100.0 * sq(x[1] - x[0] * x[0]) + sq(1.0 - x[0]); };
// Constraint function for the problems with m = 0. It writes nothing, so the bound vectors of the
// rows stay empty.
inline auto none = [](const auto *, auto *) {};

// Builds the whole list anew on each call. Equalities are rows whose lower and upper bounds
// coincide, and an empty vector stands for bounds that a problem does not have. The lambdas take
// auto pointers so that one formula serves plain doubles and the derivative number alike. Indices
// start at zero.
inline std::vector<NlpProblem> problems()
{
    // Enters the right-hand sides of HS077 and HS079, whose bounds have to be equal on both sides
    // to the last bit.
    const double r2 = std::sqrt(2.0);
    std::vector<NlpProblem> v;
    // The start gives 100 (1 - 4)^2 + 3^2 = 909. The minimum 0 lies at (1, 1), where the bound
    // -1.5 is not active.
    v.push_back(make("HS001", 2, 0, {-2, 1}, {-kInf, -1.5}, {}, {}, {}, 0.0, rosen, none));
    // Same objective, but x[1] >= 1.5 cuts off (1, 1), and the start with x[1] = 1 violates that
    // bound.
    v.push_back(make("HS002", 2, 0, {-2, 1}, {-kInf, 1.5}, {}, {}, {}, 0.0504261878936, rosen, none));
    // The objective grows in both variables on the feasible set, so both lower bounds are active:
    // at (1, 0) it is 8 / 3.
    v.push_back(make(
        "HS004", 2, 0, {1.125, 0.125}, {1, 0}, {}, {}, {}, 2.66666666667,
        [](const auto *x) { return pw(x[0] + 1.0, 3) / 3.0 + x[1]; }, none));
    // Infeasible start: c = -300 - 200 - 100 + 1 = -599. At the optimum (0, 1) the row is active
    // and the objective is -1.
    v.push_back(make(
        "HS010", 2, 1, {-10, 10}, {}, {}, {0}, {kInf}, -1.0, [](const auto *x) { return x[0] - x[1]; },
        [](const auto *x, auto *c) { c[0] = -3.0 * x[0] * x[0] + 2.0 * x[0] * x[1] - x[1] * x[1] + 1.0; }));
    v.push_back(make(
        "HS011", 2, 1, {4.9, 0.1}, {}, {}, {0}, {kInf}, -8.49846422315,
        [](const auto *x) { return sq(x[0] - 5.0) + x[1] * x[1] - 25.0; },
        [](const auto *x, auto *c) { c[0] = -x[0] * x[0] + x[1]; }));
    // The feasible set ends in a cusp at (1, 0). There the row has gradient (0, -1) and the bound
    // on x[1] has (0, 1), so no multipliers can balance the objective gradient (-2, 0). Methods
    // that rely on the optimality conditions converge poorly here.
    v.push_back(make(
        "HS013", 2, 1, {-2, -2}, {0, 0}, {}, {0}, {kInf}, NAN,
        [](const auto *x) { return sq(x[0] - 2.0) + x[1] * x[1]; },
        [](const auto *x, auto *c) { c[0] = pw(1.0 - x[0], 3) - x[1]; }));
    // The start has x[0] = -2 outside [-0.5, 0.5] and also violates the first row: -2 + 1 = -1.
    v.push_back(make("HS016", 2, 2, {-2, 1}, {-0.5, -kInf}, {0.5, 1}, {0, 0}, {kInf, kInf}, NAN, rosen,
                     [](const auto *x, auto *c) {
                         c[0] = x[0] + x[1] * x[1];
                         c[1] = x[0] * x[0] + x[1];
                     }));
    // The product row is active at the optimum (sqrt(250), sqrt(2.5)), which gives 2.5 + 2.5 = 5.
    // At the start both rows are negative, -21 and -17.
    v.push_back(make(
        "HS018", 2, 2, {2, 2}, {2, 0}, {50, 50}, {0, 0}, {kInf, kInf}, 5.0,
        [](const auto *x) { return 0.01 * x[0] * x[0] + x[1] * x[1]; },
        [](const auto *x, auto *c) {
            c[0] = x[0] * x[1] - 25.0;
            c[1] = x[0] * x[0] + x[1] * x[1] - 25.0;
        }));
    // Feasible points lie outside a circle of radius 10 about (5, 5) and inside one of radius 9.1
    // about (6, 5), since 82.81 = 9.1^2. With x[0] >= 13 only thin slivers remain, and the start
    // violates the second row.
    v.push_back(make(
        "HS019", 2, 2, {20.1, 5.84}, {13, 0}, {100, 100}, {0, 0}, {kInf, kInf}, -6961.81387558,
        [](const auto *x) { return pw(x[0] - 10.0, 3) + pw(x[1] - 20.0, 3); },
        [](const auto *x, auto *c) {
            c[0] = sq(x[0] - 5.0) + sq(x[1] - 5.0) - 100.0;
            c[1] = -sq(x[1] - 5.0) - sq(x[0] - 6.0) + 82.81;
        }));
    // The two rows of HS016 plus a third that keeps x outside the unit circle. Here x[1] has no
    // upper bound.
    v.push_back(make("HS020", 2, 3, {-2, 1}, {-0.5, -kInf}, {0.5, kInf}, {0, 0, 0}, {kInf, kInf, kInf}, NAN, rosen,
                     [](const auto *x, auto *c) {
                         c[0] = x[0] + x[1] * x[1];
                         c[1] = x[0] * x[0] + x[1];
                         c[2] = x[0] * x[0] + x[1] * x[1] - 1.0;
                     }));
    // Both rows are -2 at the start and both are active at the optimum (1, 1), where the objective
    // is 1.
    v.push_back(make(
        "HS022", 2, 2, {2, 2}, {}, {}, {0, 0}, {kInf, kInf}, 1.0,
        [](const auto *x) { return sq(x[0] - 2.0) + sq(x[1] - 1.0); },
        [](const auto *x, auto *c) {
            c[0] = -x[0] - x[1] + 2.0;
            c[1] = -x[0] * x[0] + x[1];
        }));
    // The last two rows are active at the optimum (1, 1), with value 2. The start violates only
    // the last one: 1 - 3 = -2.
    v.push_back(make(
        "HS023", 2, 5, {3, 1}, {-50, -50}, {50, 50}, {0, 0, 0, 0, 0}, {kInf, kInf, kInf, kInf, kInf}, 2.0,
        [](const auto *x) { return x[0] * x[0] + x[1] * x[1]; },
        [](const auto *x, auto *c) {
            c[0] = x[0] + x[1] - 1.0;
            c[1] = x[0] * x[0] + x[1] * x[1] - 1.0;
            c[2] = 9.0 * x[0] * x[0] + x[1] * x[1] - 9.0;
            c[3] = x[0] * x[0] - x[1];
            c[4] = x[1] * x[1] - x[0];
        }));
    // The value is -16 sqrt(2), reached at (4, 2 sqrt(2), 2), where each square term uses 16 of
    // the 48. Flipping the signs of two variables leaves objective and row unchanged, so there are
    // several equal minima.
    v.push_back(make(
        "HS029", 3, 1, {1, 1, 1}, {}, {}, {0}, {kInf}, -22.627416998, [](const auto *x) { return -x[0] * x[1] * x[2]; },
        [](const auto *x, auto *c) { c[0] = -x[0] * x[0] - 2.0 * x[1] * x[1] - 4.0 * x[2] * x[2] + 48.0; }));
    v.push_back(make(
        "HS038", 4, 0, {-3, -1, -3, -1}, {-10, -10, -10, -10}, {10, 10, 10, 10}, {}, {}, 0.0,
        [](const auto *x) {
            // The cross term cannot make the sum negative: 19.8 a b >= -9.9 (a^2 + b^2), which the
            // factor 10.1 outweighs. Hence 0 at all ones is the global minimum.
            return 100.0 * sq(x[1] - x[0] * x[0]) + sq(1.0 - x[0]) + 90.0 * sq(x[3] - x[2] * x[2]) + sq(1.0 - x[2]) +
                   10.1 * (sq(x[1] - 1.0) + sq(x[3] - 1.0)) + 19.8 * (x[1] - 1.0) * (x[3] - 1.0);
        },
        none));
    // The squares of x[2] and x[3] act as slacks, so the rows say x[0]^3 <= x[1] <= x[0]^2. That
    // forces x[0] <= 1 and gives the optimum -1.
    v.push_back(make(
        "HS039", 4, 2, {2, 2, 2, 2}, {}, {}, {0, 0}, {0, 0}, -1.0, [](const auto *x) { return -x[0]; },
        [](const auto *x, auto *c) {
            c[0] = x[1] - pw(x[0], 3) - x[2] * x[2];
            c[1] = x[0] * x[0] - x[1] - x[3] * x[3];
        }));
    v.push_back(make(
        "HS040", 4, 3, {0.8, 0.8, 0.8, 0.8}, {}, {}, {0, 0, 0}, {0, 0, 0}, -0.25,
        [](const auto *x) { return -x[0] * x[1] * x[2] * x[3]; },
        [](const auto *x, auto *c) {
            c[0] = pw(x[0], 3) + x[1] * x[1] - 1.0;
            c[1] = x[0] * x[0] * x[3] - x[2];
            c[2] = x[3] * x[3] - x[1];
        }));
    // The start already satisfies the three linear equalities, for example 2.5 + 3 * 0.5 = 4. All
    // ones gives the optimum 0.
    v.push_back(make(
        "HS051", 5, 3, {2.5, 0.5, 2, -1, 0.5}, {}, {}, {4, 0, 0}, {4, 0, 0}, 0.0,
        [](const auto *x) { return sq(x[0] - x[1]) + sq(x[1] + x[2] - 2.0) + sq(x[3] - 1.0) + sq(x[4] - 1.0); },
        [](const auto *x, auto *c) {
            c[0] = x[0] + 3.0 * x[1];
            c[1] = x[2] + x[3] - 2.0 * x[4];
            c[2] = x[1] - x[4];
        }));
    // The start breaks both the bounds, with -5 and 5 against 4.5, and the row: 48 - 50 = -2.
    v.push_back(make(
        "HS065", 3, 1, {-5, 5, 0}, {-4.5, -4.5, -5}, {4.5, 4.5, 5}, {0}, {kInf}, 0.953528856757,
        [](const auto *x) { return sq(x[0] - x[1]) + sq(x[0] + x[1] - 10.0) / 9.0 + sq(x[2] - 5.0); },
        [](const auto *x, auto *c) { c[0] = 48.0 - x[0] * x[0] - x[1] * x[1] - x[2] * x[2]; }));
    v.push_back(make(
        "HS077", 5, 2, {2, 2, 2, 2, 2}, {}, {}, {2 * r2, 8 + r2}, {2 * r2, 8 + r2}, 0.241505128786,
        [](const auto *x) {
            return sq(x[0] - 1.0) + sq(x[0] - x[1]) + sq(x[2] - 1.0) + pw(x[3] - 1.0, 4) + pw(x[4] - 1.0, 6);
        },
        [](const auto *x, auto *c) {
            using std::sin;
            // The using declaration covers plain doubles. For the derivative number the
            // unqualified call finds its own sin through its namespace, so writing std::sin here
            // would break that case.
            c[0] = x[0] * x[0] * x[3] + sin(x[3] - x[4]);
            c[1] = x[1] + pw(x[2], 4) * x[3] * x[3];
        }));
    v.push_back(make(
        "HS079", 5, 3, {2, 2, 2, 2, 2}, {}, {}, {2 + 3 * r2, -2 + 2 * r2, 2}, {2 + 3 * r2, -2 + 2 * r2, 2},
        0.0787768208538,
        [](const auto *x) {
            return sq(x[0] - 1.0) + sq(x[0] - x[1]) + sq(x[1] - x[2]) + pw(x[2] - x[3], 4) + pw(x[3] - x[4], 4);
        },
        [](const auto *x, auto *c) {
            c[0] = x[0] + x[1] * x[1] + pw(x[2], 3);
            c[1] = x[1] - x[2] * x[2] + x[3];
            c[2] = x[0] * x[4];
        }));
    // The vectors of equal entries use parentheses, because braces would make a vector of two
    // elements. At the start of all ones the objective is 0 and several rows are negative.
    v.push_back(make(
        "HS108", 9, 13, std::vector<double>(9, 1.0), {-kInf, -kInf, -kInf, -kInf, -kInf, -kInf, -kInf, -kInf, 0}, {},
        std::vector<double>(13, 0.0), std::vector<double>(13, kInf), -0.866025403784,
        [](const auto *x) {
            return -0.5 * (x[0] * x[3] - x[1] * x[2] + x[2] * x[8] - x[4] * x[8] + x[4] * x[7] - x[5] * x[6]);
        },
        [](const auto *x, auto *c) {
            c[0] = 1.0 - x[2] * x[2] - x[3] * x[3];
            c[1] = 1.0 - x[8] * x[8];
            c[2] = 1.0 - x[4] * x[4] - x[5] * x[5];
            c[3] = 1.0 - x[0] * x[0] - sq(x[1] - x[8]);
            c[4] = 1.0 - sq(x[0] - x[4]) - sq(x[1] - x[5]);
            c[5] = 1.0 - sq(x[0] - x[6]) - sq(x[1] - x[7]);
            c[6] = 1.0 - sq(x[2] - x[4]) - sq(x[3] - x[5]);
            c[7] = 1.0 - sq(x[2] - x[6]) - sq(x[3] - x[7]);
            c[8] = 1.0 - x[6] * x[6] - sq(x[7] - x[8]);
            // These last four rows are the products of the objective, which equals -0.5 (c[9] +
            // c[10] + c[11] + c[12]). A change to a term there has to be made here too.
            c[9] = x[0] * x[3] - x[1] * x[2];
            c[10] = x[2] * x[8];
            c[11] = -x[4] * x[8];
            c[12] = x[4] * x[7] - x[5] * x[6];
        }));
    // The start is strictly feasible, unlike most above: the smallest row value is c[6] = 4, and
    // the objective begins at 753.
    v.push_back(make(
        "HS113", 10, 8, {2, 3, 5, 5, 1, 2, 7, 3, 6, 10}, {}, {}, std::vector<double>(8, 0.0),
        std::vector<double>(8, kInf), 24.3062090641,
        [](const auto *x) {
            return x[0] * x[0] + x[1] * x[1] + x[0] * x[1] - 14.0 * x[0] - 16.0 * x[1] + sq(x[2] - 10.0) +
                   4.0 * sq(x[3] - 5.0) + sq(x[4] - 3.0) + 2.0 * sq(x[5] - 1.0) + 5.0 * x[6] * x[6] +
                   7.0 * sq(x[7] - 11.0) + 2.0 * sq(x[8] - 10.0) + sq(x[9] - 7.0) + 45.0;
        },
        [](const auto *x, auto *c) {
            c[0] = 105.0 - 4.0 * x[0] - 5.0 * x[1] + 3.0 * x[6] - 9.0 * x[7];
            c[1] = -10.0 * x[0] + 8.0 * x[1] + 17.0 * x[6] - 2.0 * x[7];
            c[2] = 8.0 * x[0] - 2.0 * x[1] - 5.0 * x[8] + 2.0 * x[9] + 12.0;
            c[3] = -3.0 * sq(x[0] - 2.0) - 4.0 * sq(x[1] - 3.0) - 2.0 * x[2] * x[2] + 7.0 * x[3] + 120.0;
            c[4] = -5.0 * x[0] * x[0] - 8.0 * x[1] - sq(x[2] - 6.0) + 2.0 * x[3] + 40.0;
            c[5] = -0.5 * sq(x[0] - 8.0) - 2.0 * sq(x[1] - 4.0) - 3.0 * x[4] * x[4] + x[5] + 30.0;
            c[6] = -x[0] * x[0] - 2.0 * sq(x[1] - 2.0) + 2.0 * x[0] * x[1] - 14.0 * x[4] + 6.0 * x[5];
            c[7] = 3.0 * x[0] - 6.0 * x[1] - 12.0 * sq(x[8] - 8.0) + 7.0 * x[9];
        }));
    return v;
}

}  // namespace hsbench
