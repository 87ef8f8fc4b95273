// The enumeration oracle of enum_oracle.h.
#include "mip/support/enum_oracle.h"

#include <algorithm>
#include <cmath>

#include "../../../bench/peer_ipopt.h"

namespace vrtest {

namespace {

// Feasible within this scaled violation: the subproblems are solved to
// Ipopt's default tolerance, pure integer points are exact.
constexpr double kOracleFeasTol = 1e-7;

// A start inside [lo, up] at fraction t of the way, for infinite sides one
// unit (or the model's start) away from the finite one.
double startAt(double lo, double up, double x0, double t)
{
    const bool loFinite = lo > -kNlpInf, upFinite = up < kNlpInf;
    if (loFinite && upFinite) return lo + t * (up - lo);
    if (loFinite) return std::max(lo, x0) + t;
    if (upFinite) return std::min(up, x0) - t;
    return x0 + t;
}

}  // namespace

#if VORANO_PEER_IPOPT

bool oracleAvailable() { return true; }

namespace {

// The subproblem with the integers fixed at `fixed`, as the peer
// minimises; the best feasible point of several starts into `best`.
void solveSubproblem(const MinlpFixture &f, const std::vector<double> &fixed, OracleResult &out)
{
    NlpProblem q = f.p;
    if (f.maximize) {
        q.f = [g = f.p.f](const double *x) { return -g(x); };
        q.grad = [g = f.p.grad, n = f.p.n](const double *x, double *o) {
            g(x, o);
            for (int j = 0; j < n; ++j) o[j] = -o[j];
        };
        q.hess = [h = f.p.hess](const double *x, double s, const double *l, double *o) { h(x, -s, l, o); };
    }
    for (int j = 0; j < q.n; ++j)
        if (f.isInteger(j))
            q.xLo[static_cast<size_t>(j)] = q.xUp[static_cast<size_t>(j)] = fixed[static_cast<size_t>(j)];
    // -1: the model's own start; the upper end catches the other side of a
    // concave subproblem.
    const double fractions[] = {-1.0, 0.5, 0.9};
    bool any = false;
    for (double t : fractions) {
        std::vector<double> x(static_cast<size_t>(q.n));
        for (int j = 0; j < q.n; ++j) {
            const size_t u = static_cast<size_t>(j);
            x[u] =
                t < 0 ? std::min(std::max(f.p.x0[u], q.xLo[u]), q.xUp[u]) : startAt(q.xLo[u], q.xUp[u], f.p.x0[u], t);
        }
        IpoptProblem ip = peer::create(q);
        if (ip == nullptr) continue;
        std::vector<double> g(static_cast<size_t>(q.m) + 1), mg(g.size()), zl(x.size() + 1), zu(x.size() + 1);
        peer::Data d{&q, 0, 0};
        double obj = NAN;
        const int status = IpoptSolve(ip, x.data(), g.data(), &obj, mg.data(), zl.data(), zu.data(), &d);
        FreeIpoptProblem(ip);
        // On a convex model a point of least violation is global: an
        // infeasible subproblem stays infeasible from every start.
        if (status == Infeasible_Problem_Detected && f.convex) break;
        if (status != Solve_Succeeded && status != Solved_To_Acceptable_Level) continue;
        const MinlpPointCheck c = checkMinlpPoint(f, x);
        if (!(c.violation <= kOracleFeasTol)) continue;
        any = true;
        const bool better = !out.feasible || (f.maximize ? c.objective > out.objective : c.objective < out.objective);
        if (better) {
            out.feasible = true;
            out.objective = c.objective;
            out.x = x;
        }
    }
    out.feasibleAssignments += any ? 1 : 0;
}

}  // namespace

OracleResult enumerateMinlp(const MinlpFixture &f, long maxAssignments)
{
    OracleResult out;
    const NlpProblem &p = f.p;
    std::vector<int> ints;
    std::vector<long> lo, count;
    double total = 1.0;
    bool continuous = false;
    for (int j = 0; j < p.n; ++j) {
        const size_t u = static_cast<size_t>(j);
        if (!f.isInteger(j)) {
            continuous = true;
            continue;
        }
        if (!(p.xLo[u] > -kNlpInf && p.xUp[u] < kNlpInf)) return out;
        const double a = std::ceil(p.xLo[u]), b = std::floor(p.xUp[u]);
        ints.push_back(j);
        lo.push_back(static_cast<long>(a));
        count.push_back(b >= a ? static_cast<long>(b - a) + 1 : 0);
        total *= static_cast<double>(count.back());
    }
    if (total > static_cast<double>(maxAssignments)) return out;
    out.complete = true;
    if (total == 0.0) return out;
    std::vector<long> digit(ints.size(), 0);
    std::vector<double> x = p.x0, rows;
    for (;;) {
        for (size_t k = 0; k < ints.size(); ++k)
            x[static_cast<size_t>(ints[k])] = static_cast<double>(lo[k] + digit[k]);
        ++out.assignments;
        if (continuous) {
            solveSubproblem(f, x, out);
        } else {
            const MinlpPointCheck c = checkMinlpPoint(f, x, rows);
            if (c.violation <= kOracleFeasTol) {
                ++out.feasibleAssignments;
                if (!out.feasible || (f.maximize ? c.objective > out.objective : c.objective < out.objective)) {
                    out.feasible = true;
                    out.objective = c.objective;
                    out.x = x;
                }
            }
        }
        size_t k = 0;
        while (k < digit.size() && ++digit[k] == count[k]) digit[k++] = 0;
        if (k == digit.size()) break;
    }
    return out;
}

#else

bool oracleAvailable() { return false; }

OracleResult enumerateMinlp(const MinlpFixture &, long) { return {}; }

#endif

}  // namespace vrtest
