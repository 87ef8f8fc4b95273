// A seeded table of small random problems of every class the continuous
// solve takes (LP, convex QP, convex and nonconvex QCQP, convex NLP, SOCP,
// MPEC), each solved by every algorithm with the presolve on and off.
// Every problem is feasible by construction (its rows are placed around a
// chosen point), so no run may claim infeasibility or unboundedness, none
// may end in an error, and a claim of optimality must hold when checked
// here: the violation evaluated directly at the returned point within the
// solver's own feasibility tolerance, and the first-order conditions with
// multipliers fitted by least squares (LAPACK, bench/nl/judge.h) rather
// than the solver's. On the convex classes that check proves the optimum.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../../bench/nl/judge.h"
#include "common/nlp_problems.h"
#include "vorano.h"

namespace {

using vrtest::kNlpInf;
using vrtest::NlpProblem;

enum class Kind { LP, ConvexQP, BoundQP, ConvexQCQP, NonconvexQCQP, ConvexNLP, SOCP, MPEC };

const char *kindName(Kind k)
{
    switch (k) {
    case Kind::LP: return "LP";
    case Kind::ConvexQP: return "convex QP";
    case Kind::BoundQP: return "bound-constrained convex QP";
    case Kind::ConvexQCQP: return "convex QCQP";
    case Kind::NonconvexQCQP: return "nonconvex QCQP";
    case Kind::ConvexNLP: return "convex NLP";
    case Kind::SOCP: return "SOCP";
    case Kind::MPEC: return "MPEC";
    }
    return "?";
}

struct Term {
    int i, j;  // coef * x_i * x_j (x_i^2 for i == j)
    double coef;
};

// ||A x + b||_2 added to a row's body; A dense, coords x n.
struct Norm {
    int coords = 0;
    std::vector<double> A, b;
};

struct Row {
    std::vector<double> lin;  // dense, n entries
    std::vector<Term> quad;
    Norm norm;
};

struct Model {
    int n = 0;
    std::vector<double> xLo, xUp, x0;
    std::vector<double> objLin;
    std::vector<Term> objQuad;
    std::vector<double> objExp;  // sum w_j exp(0.3 x_j), through callbacks only
    std::vector<Row> rows;
    std::vector<double> cLo, cUp;
    std::vector<int> cc1, cc2;  // complementary variable pairs
};

double quadValue(const std::vector<Term> &q, const double *x)
{
    double v = 0.0;
    for (const Term &t : q) v += t.coef * x[t.i] * x[t.j];
    return v;
}

void quadGrad(const std::vector<Term> &q, const double *x, double scale, double *g)
{
    for (const Term &t : q) {
        g[t.i] += scale * t.coef * x[t.j];
        g[t.j] += scale * t.coef * x[t.i];
    }
}

// Upper-triangle Hessian entries of a quadratic in a dense pattern.
void quadHess(const std::vector<Term> &q, int n, double scale, double *h)
{
    for (const Term &t : q) {
        const int a = std::min(t.i, t.j), b = std::max(t.i, t.j);
        h[vrtest::upperIndex(n, a, b)] += (a == b ? 2.0 : 1.0) * scale * t.coef;
    }
}

std::vector<double> normArg(const Norm &nm, int n, const double *x)
{
    std::vector<double> r(nm.b);
    for (int k = 0; k < nm.coords; ++k)
        for (int j = 0; j < n; ++j) r[static_cast<size_t>(k)] += nm.A[static_cast<size_t>(k * n + j)] * x[j];
    return r;
}

double rowValue(const Model &md, const Row &r, const double *x)
{
    double v = quadValue(r.quad, x);
    for (int j = 0; j < md.n; ++j) v += r.lin[static_cast<size_t>(j)] * x[j];
    if (r.norm.coords > 0) {
        double s = 0.0;
        for (double a : normArg(r.norm, md.n, x)) s += a * a;
        v += std::sqrt(s);
    }
    return v;
}

void rowGrad(const Model &md, const Row &r, const double *x, double *g)
{
    for (int j = 0; j < md.n; ++j) g[j] = r.lin[static_cast<size_t>(j)];
    quadGrad(r.quad, x, 1.0, g);
    if (r.norm.coords > 0) {
        const std::vector<double> a = normArg(r.norm, md.n, x);
        double s = 0.0;
        for (double v : a) s += v * v;
        s = std::sqrt(s);
        if (s > 0.0)
            for (int k = 0; k < r.norm.coords; ++k)
                for (int j = 0; j < md.n; ++j)
                    g[j] += r.norm.A[static_cast<size_t>(k * md.n + j)] * a[static_cast<size_t>(k)] / s;
    }
}

double objValue(const Model &md, const double *x)
{
    double v = quadValue(md.objQuad, x);
    for (int j = 0; j < md.n; ++j) v += md.objLin[static_cast<size_t>(j)] * x[j];
    for (size_t j = 0; j < md.objExp.size(); ++j) v += md.objExp[j] * std::exp(0.3 * x[j]);
    return v;
}

// The model as a problem of callbacks with dense patterns: the checker's
// view of every model, and the way the convex NLPs reach the solver (the
// row norms have no Hessian here: the models that hold them go in through
// their structure).
NlpProblem asNlp(const std::shared_ptr<const Model> &md)
{
    NlpProblem p;
    p.n = md->n;
    p.m = static_cast<int>(md->rows.size());
    p.xLo = md->xLo;
    p.xUp = md->xUp;
    p.cLo = md->cLo;
    p.cUp = md->cUp;
    p.x0 = md->x0;
    vrtest::denseJacobian(p);
    vrtest::denseHessian(p);
    p.f = [md](const double *x) { return objValue(*md, x); };
    p.c = [md](const double *x, double *c) {
        for (size_t i = 0; i < md->rows.size(); ++i) c[i] = rowValue(*md, md->rows[i], x);
    };
    p.grad = [md](const double *x, double *g) {
        for (int j = 0; j < md->n; ++j) g[j] = md->objLin[static_cast<size_t>(j)];
        quadGrad(md->objQuad, x, 1.0, g);
        for (size_t j = 0; j < md->objExp.size(); ++j) g[j] += 0.3 * md->objExp[j] * std::exp(0.3 * x[j]);
    };
    p.jac = [md](const double *x, double *J) {
        for (size_t i = 0; i < md->rows.size(); ++i) rowGrad(*md, md->rows[i], x, J + i * static_cast<size_t>(md->n));
    };
    p.hess = [md](const double *x, double sigma, const double *lambda, double *h) {
        const int n = md->n;
        quadHess(md->objQuad, n, sigma, h);
        for (size_t j = 0; j < md->objExp.size(); ++j)
            h[vrtest::upperIndex(n, static_cast<int>(j), static_cast<int>(j))] +=
                sigma * 0.09 * md->objExp[j] * std::exp(0.3 * x[j]);
        for (size_t i = 0; i < md->rows.size(); ++i) quadHess(md->rows[i].quad, n, lambda[i], h);
    };
    return p;
}

// ---- the generator --------------------------------------------------------------

class Generator {
public:
    explicit Generator(unsigned seed) : rng_(seed) {}
    double u(double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng_); }
    int pick(int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng_); }

    Model make(Kind kind)
    {
        Model md;
        const bool mpec = kind == Kind::MPEC;
        const int pairs = mpec ? pick(1, 2) : 0;
        md.n = mpec ? 2 * pairs + pick(1, 2) : pick(3, 5);
        const size_t n = static_cast<size_t>(md.n);
        std::vector<double> xf(n);
        for (size_t j = 0; j < n; ++j) {
            md.xLo.push_back(-u(3.0, 6.0));
            md.xUp.push_back(u(3.0, 6.0));
            xf[j] = u(-2.0, 2.0);
            md.x0.push_back(u(-2.5, 2.5));
            md.objLin.push_back(u(-3.0, 3.0));
        }
        // The complementary pairs are the first variables, x_{2k} x_{2k+1}
        // = 0, both nonnegative; the chosen point has one of each pair 0.
        for (int k = 0; k < pairs; ++k) {
            const size_t a = static_cast<size_t>(2 * k), b = a + 1;
            md.cc1.push_back(2 * k);
            md.cc2.push_back(2 * k + 1);
            md.xLo[a] = md.xLo[b] = 0.0;
            xf[a] = pick(0, 1) == 0 ? 0.0 : u(0.2, 2.0);
            xf[b] = xf[a] == 0.0 ? u(0.2, 2.0) : 0.0;
            md.x0[a] = u(0.0, 2.0);
            md.x0[b] = u(0.0, 2.0);
        }
        if (kind != Kind::LP && kind != Kind::SOCP) md.objQuad = convexQuad(md.n, kind == Kind::MPEC ? 0.5 : 0.1);
        if (kind == Kind::NonconvexQCQP) md.objQuad = indefiniteQuad(md.n);
        if (kind == Kind::ConvexNLP)
            for (size_t j = 0; j < n; ++j) md.objExp.push_back(u(0.5, 2.0));
        if (kind == Kind::BoundQP) return md;
        const int linear = pick(1, 3);
        for (int r = 0; r < linear; ++r) addRow(md, xf, linearRow(md.n), pick(0, 3));
        if (kind == Kind::ConvexQCQP || kind == Kind::ConvexNLP)
            for (int r = pick(1, 2); r > 0; --r) {
                Row row = linearRow(md.n);
                row.quad = convexQuad(md.n, 0.2);
                addRow(md, xf, row, 1);  // convex body <= bound
            }
        if (kind == Kind::NonconvexQCQP)
            for (int r = pick(1, 2); r > 0; --r) {
                Row row = linearRow(md.n);
                row.quad = indefiniteQuad(md.n);
                addRow(md, xf, row, pick(0, 3));
            }
        if (kind == Kind::SOCP)
            for (int r = pick(1, 2); r > 0; --r) {
                Row row = linearRow(md.n);
                row.norm.coords = pick(2, 3);
                for (int k = 0; k < row.norm.coords * md.n; ++k) row.norm.A.push_back(u(-1.0, 1.0));
                for (int k = 0; k < row.norm.coords; ++k) row.norm.b.push_back(u(-1.0, 1.0));
                addRow(md, xf, row, 1);  // ||A x + b|| + a x <= bound
            }
        return md;
    }

private:
    Row linearRow(int n)
    {
        Row r;
        for (int j = 0; j < n; ++j) r.lin.push_back(pick(0, 3) == 0 ? 0.0 : u(-2.0, 2.0));
        return r;
    }
    // sum over pairs of (L^T L + shift I) / 2, L random: positive definite.
    std::vector<Term> convexQuad(int n, double shift)
    {
        std::vector<double> L(static_cast<size_t>(n * n));
        for (double &v : L) v = u(-1.0, 1.0);
        std::vector<Term> q;
        for (int i = 0; i < n; ++i)
            for (int j = i; j < n; ++j) {
                double h = i == j ? shift : 0.0;
                for (int k = 0; k < n; ++k) h += L[static_cast<size_t>(k * n + i)] * L[static_cast<size_t>(k * n + j)];
                q.push_back({i, j, i == j ? 0.5 * h : h});
            }
        return q;
    }
    std::vector<Term> indefiniteQuad(int n)
    {
        std::vector<Term> q;
        for (int i = 0; i < n; ++i)
            for (int j = i; j < n; ++j)
                if (pick(0, 1) == 0) q.push_back({i, j, u(-1.0, 1.0)});
        return q;
    }
    // kind: 0 equality, 1 upper side, 2 lower side, 3 range; around the
    // chosen point, which keeps a margin inside every inequality.
    void addRow(Model &md, const std::vector<double> &xf, Row row, int kind)
    {
        const double v = rowValue(md, row, xf.data());
        md.rows.push_back(std::move(row));
        md.cLo.push_back(kind == 0 ? v : kind == 1 ? -kNlpInf : v - u(0.1, 1.0));
        md.cUp.push_back(kind == 0 ? v : kind == 2 ? kNlpInf : v + u(0.1, 1.0));
    }

    std::mt19937 rng_;
};

// ---- loading and checking -----------------------------------------------------------

int loadStructured(VR_context *vc, const Model &md)
{
    const int n = md.n, m = static_cast<int>(md.rows.size());
    int rc = VR_add_vars(vc, n, nullptr);
    if (rc == 0 && m > 0) rc = VR_add_cons(vc, m, nullptr);
    if (rc == 0) rc = VR_set_var_lobnds_all(vc, md.xLo.data());
    if (rc == 0) rc = VR_set_var_upbnds_all(vc, md.xUp.data());
    if (rc == 0 && m > 0) rc = VR_set_con_lobnds_all(vc, md.cLo.data());
    if (rc == 0 && m > 0) rc = VR_set_con_upbnds_all(vc, md.cUp.data());
    if (rc == 0) rc = VR_set_var_primal_init_values_all(vc, md.x0.data());
    std::vector<int> vars(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) vars[static_cast<size_t>(j)] = j;
    if (rc == 0) rc = VR_add_obj_linear_struct(vc, n, vars.data(), md.objLin.data());
    auto addQuad = [&](int con, const std::vector<Term> &q) {
        std::vector<int> a, b;
        std::vector<double> coef;
        for (const Term &t : q) {
            a.push_back(t.i);
            b.push_back(t.j);
            coef.push_back(t.coef);
        }
        if (q.empty()) return 0;
        return con < 0 ? VR_add_obj_quadratic_struct(vc, static_cast<int>(q.size()), a.data(), b.data(), coef.data())
                       : VR_add_con_quadratic_struct_one(vc, static_cast<int64_t>(q.size()), con, a.data(), b.data(),
                                                         coef.data());
    };
    if (rc == 0) rc = addQuad(-1, md.objQuad);
    for (int i = 0; i < m && rc == 0; ++i) {
        const Row &r = md.rows[static_cast<size_t>(i)];
        rc = VR_add_con_linear_struct_one(vc, n, i, vars.data(), r.lin.data());
        if (rc == 0) rc = addQuad(i, r.quad);
        if (rc == 0 && r.norm.coords > 0) {
            std::vector<int> coords, cols;
            for (int k = 0; k < r.norm.coords; ++k)
                for (int j = 0; j < n; ++j) {
                    coords.push_back(k);
                    cols.push_back(j);
                }
            rc = VR_add_con_L2norm(vc, i, r.norm.coords, static_cast<int64_t>(coords.size()), coords.data(),
                                   cols.data(), r.norm.A.data(), r.norm.b.data());
        }
    }
    return rc;
}

double absoluteViolation(const Model &md, const NlpProblem &p, const double *x)
{
    std::vector<double> c(md.rows.size());
    if (p.m > 0) p.c(x, c.data());
    double worst = 0.0;
    for (int j = 0; j < md.n; ++j) {
        const size_t u = static_cast<size_t>(j);
        worst = std::max({worst, md.xLo[u] - x[j], x[j] - md.xUp[u]});
    }
    for (size_t i = 0; i < c.size(); ++i) {
        if (!std::isfinite(c[i])) return INFINITY;
        if (md.cLo[i] > -kNlpInf) worst = std::max(worst, md.cLo[i] - c[i]);
        if (md.cUp[i] < kNlpInf) worst = std::max(worst, c[i] - md.cUp[i]);
    }
    for (size_t k = 0; k < md.cc1.size(); ++k)
        worst = std::max(worst, std::min(std::fabs(x[md.cc1[k]]), std::fabs(x[md.cc2[k]])));
    return worst;
}

// The first-order bound of a claimed optimum. The stop test measures the
// complementarity of a cone pair by its inner product alone, not by the
// tail of its Jordan product, so near the cone's boundary the multiplier
// may lie off the cone's normal by about the square root of what the
// inner product shows: the stationarity a user reads from the constraint
// gradients is then up to about 1e-4 where that of smooth rows is 1e-5.
double stationarityBound(Kind kind) { return kind == Kind::SOCP ? 1e-3 : 1e-5; }

bool infeasibleClaim(int rc)
{
    return (rc <= VR_RC_INFEASIBLE && rc >= VR_RC_INFEAS_VAR_BOUNDS) || rc == VR_RC_UNBOUNDED_OR_INFEAS ||
           rc == VR_RC_UNBOUNDED;
}

int quietPuts(const char *, void *) { return 0; }

struct Outcome {
    int rc = 0;
    double violation = INFINITY, stationarity = INFINITY, tolerance = 0.0;
};

Outcome solveOnce(Kind kind, const Model &md, const NlpProblem &p, int algorithm, int presolve)
{
    Outcome out;
    VR_context *vc = nullptr;
    if (VR_new(&vc) != 0) return out;
    VR_set_puts_callback(vc, quietPuts, nullptr);
    VR_set_int_param_by_name(vc, "outlev", 0);
    VR_set_int_param_by_name(vc, "algorithm", algorithm);
    VR_set_int_param_by_name(vc, "presolve", presolve);
    VR_set_double_param_by_name(vc, "maxtime_real", 20.0);
    vrtest::NlpBinding b;
    b.p = &p;
    int rc = kind == Kind::ConvexNLP ? vrtest::loadNlp(vc, b) : loadStructured(vc, md);
    if (rc == 0 && !md.cc1.empty()) {
        const std::vector<int> types(md.cc1.size(), VR_CCTYPE_VAR);
        rc = VR_set_compcons(vc, static_cast<int>(types.size()), types.data(), md.cc1.data(), md.cc2.data());
    }
    if (rc != 0) {
        out.rc = rc;
        VR_free(&vc);
        return out;
    }
    out.rc = VR_solve(vc);
    std::vector<double> x(static_cast<size_t>(md.n));
    int status = 0;
    double obj = 0.0;
    VR_get_solution(vc, &status, &obj, x.data(), nullptr);
    VR_free(&vc);
    // The solver's own tolerance: min(feastol * scale, feastol_abs), the
    // scale the start point's violation (at least 1), at their defaults.
    out.tolerance = std::min(1e-6 * std::max(1.0, absoluteViolation(md, p, md.x0.data())), 1e-3);
    out.violation = absoluteViolation(md, p, x.data());
    std::vector<double> c(md.rows.size());
    if (p.m > 0) p.c(x.data(), c.data());
    out.stationarity = nlbench::stationarity(p, false, x.data(), c);
    return out;
}

const Kind kKinds[] = {Kind::LP,        Kind::ConvexQP, Kind::BoundQP, Kind::ConvexQCQP, Kind::NonconvexQCQP,
                       Kind::ConvexNLP, Kind::SOCP,     Kind::MPEC};
// Seed 13 holds an SOCP whose start puts a cone block in the opposite cone.
const int kSeeds[] = {1, 2, 3, 4, 5, 6, 7, 8, 13};

TEST(RandomProblemTable, NoCrashNoFalseOptimumNoFalseInfeasibility)
{
    int runs = 0, optimal = 0;
    for (Kind kind : kKinds)
        for (int seed : kSeeds) {
            Generator gen(static_cast<unsigned>(1000 * static_cast<int>(kind) + seed));
            const auto md = std::make_shared<const Model>(gen.make(kind));
            const NlpProblem p = asNlp(md);
            for (int algorithm = VR_ALG_BAR_DIRECT; algorithm <= VR_ALG_ACT_SQP; ++algorithm)
                for (int presolve : {VR_PRESOLVE_NO, VR_PRESOLVE_YES}) {
                    const Outcome o = solveOnce(kind, *md, p, algorithm, presolve);
                    ++runs;
                    if (o.rc == 0) ++optimal;
                    char where[200];
                    std::snprintf(where, sizeof where,
                                  "%s seed %d algorithm %d presolve %d: rc %d, violation %.2g, stationarity %.2g",
                                  kindName(kind), seed, algorithm, presolve, o.rc, o.violation, o.stationarity);
                    // MPECs are not first-order regular: only their
                    // feasibility is judged.
                    const double station = kind == Kind::MPEC ? 0.0 : o.stationarity;
                    EXPECT_FALSE(infeasibleClaim(o.rc)) << where << ": feasible by construction";
                    EXPECT_GT(o.rc, -500) << where << ": an error on a well-posed problem";
                    if (o.rc != 0) continue;
                    EXPECT_LE(o.violation, 1.01 * o.tolerance) << where << ": optimal at an infeasible point";
                    EXPECT_LE(station, stationarityBound(kind)) << where << ": optimal at a point that is not stationary";
                }
        }
    std::printf("%d runs, %d claimed optimal\n", runs, optimal);
    // The table has teeth only while most runs claim an optimum.
    EXPECT_GE(optimal, runs / 2);
}

}  // namespace
