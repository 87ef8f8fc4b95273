// The {0,1/2} separator beside Cgl's zero-half generator on the same
// systems and points: both find the triangle's cut, and on random small
// systems the cuts of both are valid by enumeration and wherever Cgl finds
// a violated cut we find one as deep. (Cgl's generator is slow under the
// sanitizers: the batch is small.)
#include <gtest/gtest.h>

#if VORANO_PEER_CGL

#include <coin/CglZeroHalf.hpp>
#include <coin/CoinPackedMatrix.hpp>
#include <coin/OsiClpSolverInterface.hpp>
#include <coin/OsiCuts.hpp>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "core/alloc.h"
#include "cuts/zerohalf.h"
#include "cuts_fixture.h"

namespace {

struct Term {
    int var, coef;
};
// Sense 'L' reads terms <= rhs and 'G' terms >= rhs; the helpers here take other values as an
// equality.
struct IntRow {
    std::vector<Term> terms;
    char sense;
    int rhs;
};
// The number of variables is read from x.size(), so lb, ub and x must have equal length. x is the
// point to cut off and may be fractional.
struct IntSystem {
    std::vector<int> lb, ub;
    std::vector<double> x;
    std::vector<IntRow> rows;
};
// Both generators' cuts are brought to the form vals * x <= rhs, so one validity check and one
// violation measure serve both.
struct Found {
    std::vector<int> vars;
    std::vector<double> vals;
    double rhs;
};

double dot(const std::vector<int> &vars, const std::vector<double> &vals, const std::vector<double> &x)
{
    double s = 0.0;
    for (size_t t = 0; t < vars.size(); ++t) s += vals[t] * x[static_cast<size_t>(vars[t])];
    return s;
}

// Loads the system into a Clp-backed solver, places the point there as its column solution and
// runs the generator on it; no LP is solved.
std::vector<Found> cglCuts(const IntSystem &s)
{
    const int n = static_cast<int>(s.x.size());
    OsiClpSolverInterface si;
    si.messageHandler()->setLogLevel(0);
    CoinPackedMatrix matrix(false, 0, 0);
    // Fixing the column count first keeps variables that occur in no row, so the matrix matches
    // the n bounds and objective entries passed below.
    matrix.setDimensions(0, n);
    std::vector<double> rowLo, rowUp;
    for (const IntRow &r : s.rows) {
        std::vector<int> ind;
        std::vector<double> val;
        for (const Term &t : r.terms) {
            ind.push_back(t.var);
            val.push_back(t.coef);
        }
        matrix.appendRow(static_cast<int>(ind.size()), ind.data(), val.data());
        // An equality row passes both tests and gets rhs on both sides; an 'L' or 'G' row leaves
        // one side infinite.
        rowLo.push_back(r.sense == 'L' ? -COIN_DBL_MAX : r.rhs);
        rowUp.push_back(r.sense == 'G' ? COIN_DBL_MAX : r.rhs);
    }
    const std::vector<double> colLo(s.lb.begin(), s.lb.end()), colUp(s.ub.begin(), s.ub.end()), obj(n, 0.0);
    si.loadProblem(matrix, colLo.data(), colUp.data(), obj.data(), rowLo.data(), rowUp.data());
    for (int j = 0; j < n; ++j) si.setInteger(j);
    si.setColSolution(s.x.data());
    CglZeroHalf generator;
    // The generator takes its rows from the solver here, so this follows loading and setInteger
    // and comes before generateCuts.
    generator.refreshSolver(&si);
    OsiCuts cuts;
    generator.generateCuts(si, cuts);
    std::vector<Found> found;
    for (int k = 0; k < cuts.sizeRowCuts(); ++k) {
        const OsiRowCut &c = cuts.rowCut(k);
        const CoinPackedVector &row = c.row();
        Found f{std::vector<int>(row.getIndices(), row.getIndices() + row.getNumElements()),
                std::vector<double>(row.getElements(), row.getElements() + row.getNumElements()), c.ub()};
        // An at-least cut reads as its negation.
        if (c.ub() >= COIN_DBL_MAX) {
            // f.rhs still holds the infinite upper bound at this point, so it changes along with
            // the signs: x0 + x1 >= 1 becomes -x0 - x1 <= -1.
            for (double &v : f.vals) v = -v;
            f.rhs = -c.lb();
        }
        found.push_back(f);
    }
    return found;
}

class ZeroHalfCglTest : public vrtest::InstanceFixture {
protected:
    // Flattens the rows into begin, count, index and value arrays for sep_012_cut and copies its
    // cuts out. A result other than 1 gives an empty list, so "no cut" and a rejected point look
    // the same to the caller.
    std::vector<Found> ourCuts(const IntSystem &s)
    {
        std::vector<int> beg, cnt, ind, val, rhs;
        std::vector<char> sense;
        for (const IntRow &r : s.rows) {
            // Taken before the row's terms are appended, so it is the offset of the row's first
            // term.
            beg.push_back(static_cast<int>(ind.size()));
            cnt.push_back(static_cast<int>(r.terms.size()));
            for (const Term &t : r.terms) {
                ind.push_back(t.var);
                val.push_back(t.coef);
            }
            rhs.push_back(r.rhs);
            sense.push_back(r.sense);
        }
        int ncuts = 0, terms = 0;
        int *cbeg = nullptr, *ccnt = nullptr, *cind = nullptr, *cval = nullptr, *crhs = nullptr;
        char *csense = nullptr;
        // The literal 3 is the seed; keeping it fixed makes repeated runs comparable.
        const int rc = sep_012_cut(vc, static_cast<int>(s.rows.size()), static_cast<int>(s.x.size()),
                                   static_cast<int>(ind.size()), beg.data(), cnt.data(), ind.data(), val.data(),
                                   s.lb.data(), s.ub.data(), rhs.data(), sense.data(), s.x.data(), 3, &ncuts, &terms,
                                   &cbeg, &ccnt, &cind, &cval, &crhs, &csense);
        std::vector<Found> found;
        if (rc != 1) return found;
        for (int k = 0; k < ncuts; ++k)
            found.push_back(Found{std::vector<int>(cind + cbeg[k], cind + cbeg[k] + ccnt[k]),
                                  std::vector<double>(cval + cbeg[k], cval + cbeg[k] + ccnt[k]),
                                  static_cast<double>(crhs[k])});
        // The caller owns the six output arrays. They are freed only after the loop above has
        // copied the cuts into vectors.
        for (void *p : {static_cast<void *>(cbeg), static_cast<void *>(ccnt), static_cast<void *>(cind),
                        static_cast<void *>(cval), static_cast<void *>(crhs), static_cast<void *>(csense)})
            vrn_free(&p);
        return found;
    }
};

// Every integer point of the box satisfying the rows satisfies the cut.
void expectValid(const IntSystem &s, const Found &cut, const char *whose)
{
    const int n = static_cast<int>(s.x.size());
    std::vector<double> y(s.lb.begin(), s.lb.end());
    while (true) {
        bool inside = true;
        for (const IntRow &r : s.rows) {
            double a = 0.0;
            for (const Term &t : r.terms) a += t.coef * y[static_cast<size_t>(t.var)];
            // Exact comparison is fine because coefficients and points are small integers held in
            // doubles.
            inside = inside && (r.sense == 'L' ? a <= r.rhs : r.sense == 'G' ? a >= r.rhs : a == r.rhs);
        }
        if (inside) {
            EXPECT_LE(dot(cut.vars, cut.vals, y), cut.rhs + 1e-9) << whose << " cut cuts off a feasible point";
        }
        int j = 0;
        // Counts through the box like an odometer: with upper bounds (1, 2), the point (1, 0)
        // wraps its first entry and becomes (0, 1). When every entry wraps, j reaches n and the
        // walk ends.
        while (j < n && ++y[static_cast<size_t>(j)] > s.ub[static_cast<size_t>(j)]) {
            y[static_cast<size_t>(j)] = s.lb[static_cast<size_t>(j)];
            ++j;
        }
        if (j == n) break;
    }
}

// Starts at 0, so an empty list or cuts that x satisfies give 0, never a negative value.
double bestViolation(const std::vector<Found> &cuts, const std::vector<double> &x)
{
    double best = 0.0;
    for (const Found &c : cuts) best = std::fmax(best, dot(c.vars, c.vals, x) - c.rhs);
    return best;
}

// Adding the three rows gives 2x0 + 2x1 + 2x2 <= 3; halving and rounding down gives x0 + x1 + x2
// <= 1. At the point the left side is 1.5, hence the violation of 0.5.
TEST_F(ZeroHalfCglTest, Triangle)
{
    const IntSystem s{{0, 0, 0}, {1, 1, 1}, {0.5, 0.5, 0.5},
                      {{{{0, 1}, {1, 1}}, 'L', 1}, {{{1, 1}, {2, 1}}, 'L', 1}, {{{0, 1}, {2, 1}}, 'L', 1}}};
    const std::vector<Found> cgl = cglCuts(s), ours = ourCuts(s);
    ASSERT_EQ(cgl.size(), 1u);
    ASSERT_EQ(ours.size(), 1u);
    EXPECT_DOUBLE_EQ(bestViolation(cgl, s.x), 0.5);
    EXPECT_DOUBLE_EQ(bestViolation(ours, s.x), 0.5);
}

TEST_F(ZeroHalfCglTest, RandomSystems)
{
    std::mt19937_64 rng(77);
    int cglFound = 0, bothFound = 0, ourOnly = 0, atLeastAsDeep = 0;
    for (int k = 0; k < 50; ++k) {
        SCOPED_TRACE(k);
        IntSystem s;
        const int n = 3 + static_cast<int>(rng() % 4);
        for (int j = 0; j < n; ++j) {
            s.lb.push_back(0);
            s.ub.push_back(1 + static_cast<int>(rng() % 2));
            // Draws a multiple of a quarter within the bounds: an upper bound of 2 gives 0 to 8
            // quarters.
            s.x.push_back(static_cast<double>(rng() % (4 * s.ub.back() + 1)) / 4.0);
        }
        // The limit is drawn anew on each pass, so 3 to 7 rows are tried. Moving this draw would
        // shift the random sequence and change the later systems.
        for (int i = 0; i < 3 + static_cast<int>(rng() % 5); ++i) {
            IntRow r;
            double ax = 0.0;
            for (int j = 0; j < n; ++j) {
                if (rng() % 2 == 0) continue;
                const int a = static_cast<int>(rng() % 5) - 2;
                r.terms.push_back({j, a == 0 ? 1 : a});
                ax += r.terms.back().coef * s.x[static_cast<size_t>(j)];
            }
            if (r.terms.empty()) continue;
            r.sense = rng() % 3 == 0 ? 'G' : 'L';
            // Rounds away from the activity so that x satisfies the row with slack below 1: an
            // activity of 1.25 gives <= 2 or >= 1. The separator rejects a point that violates a
            // row.
            r.rhs = static_cast<int>(r.sense == 'G' ? std::floor(ax + 1e-9) : std::ceil(ax - 1e-9));
            s.rows.push_back(r);
        }
        const std::vector<Found> cgl = cglCuts(s), ours = ourCuts(s);
        for (const Found &c : cgl) expectValid(s, c, "Cgl's");
        for (const Found &c : ours) expectValid(s, c, "our");
        const double a = bestViolation(cgl, s.x), b = bestViolation(ours, s.x);
        if (a > 0.0011) {
            ++cglFound;
            if (b > 0.0011) ++bothFound;
            if (b >= a - 1e-9) ++atLeastAsDeep;
        } else if (b > 0.0011) {
            ++ourOnly;
        }
    }
    std::printf("Cgl found cuts on %d systems, we on %d of them (as deep on %d) and on %d more\n", cglFound,
                bothFound, atLeastAsDeep, ourOnly);
    // Without this floor the two equalities below would also hold if Cgl found nothing.
    EXPECT_GT(cglFound, 8);
    // Wherever Cgl finds a violated cut, so do we, and one as deep.
    EXPECT_EQ(bothFound, cglFound);
    EXPECT_EQ(atLeastAsDeep, cglFound);
}

}  // namespace

#endif
