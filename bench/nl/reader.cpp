// The .nl reader of the benchmark on the AMPL solver library (see reader.h).
#include "nl/reader.h"

#include <algorithm>
#include <csetjmp>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <set>
#include <utility>
#include <vector>

#if VORANO_PEER_AMPL
#include <asl_pfgh.h>
// The library's header renames these for its own programs; the benchmark
// keeps the standard ones.
#undef exit
#undef getenv
#undef strtod
#endif

namespace nlbench {

#if VORANO_PEER_AMPL

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// One reader's instance of the file.
class Instance {
public:
    Instance() = default;
    Instance(const Instance &) = delete;
    Instance &operator=(const Instance &) = delete;
    ~Instance()
    {
        if (asl != nullptr) ASL_free(&asl);
    }

    // kind: ASL_read_fg, ASL_read_fgh or ASL_read_pfgh. False when the file
    // is refused.
    bool open(const std::string &path, int kind)
    {
        asl = ASL_alloc(kind);
        if (asl == nullptr) return false;
        std::vector<char> stub(path.begin(), path.end());
        stub.push_back('\0');
        asl->i.return_nofile_ = 1;
        FILE *nl = jac0dim(stub.data(), static_cast<fint>(path.size()));
        if (nl == nullptr) return false;
        want_xpi0 = 1;
        int rc = 0;
        if (kind == ASL_read_fg)
            rc = fg_read(nl, ASL_return_read_err);
        else if (kind == ASL_read_fgh)
            rc = fgh_read(nl, ASL_return_read_err);
        else
            rc = pfgh_read(nl, ASL_return_read_err | ASL_findgroups);
        if (rc != 0) return false;
        n = n_var;
        m = n_con;
        nobj = n_obj;
        for (int i = 0; i < m; ++i)
            for (cgrad *cg = Cgrad[i]; cg != nullptr; cg = cg->next) {
                jacRow.push_back(i);
                jacCol.push_back(cg->varno);
                jacPos.push_back(cg->goff);
            }
        return true;
    }

    double f(const double *x)
    {
        if (nobj == 0) return 0.0;
        fint ne = 0;
        double v = kNaN;
        if (!guarded([&] { v = objval(0, const_cast<double *>(x), &ne); })) return kNaN;
        return ne != 0 ? kNaN : v;
    }
    void c(const double *x, double *out)
    {
        if (m == 0) return;
        fint ne = 0;
        if (!guarded([&] { conval(const_cast<double *>(x), out, &ne); })) ne = 1;
        if (ne != 0) std::fill(out, out + m, kNaN);
    }
    void grad(const double *x, double *g)
    {
        if (nobj == 0) {
            std::fill(g, g + n, 0.0);
            return;
        }
        fint ne = 0;
        if (!guarded([&] { objgrd(0, const_cast<double *>(x), g, &ne); })) ne = 1;
        if (ne != 0) std::fill(g, g + n, kNaN);
    }
    // Jacobian in the order of jacRow/jacCol (the constraint-wise walk).
    void jac(const double *x, double *J)
    {
        if (m == 0) return;
        std::vector<double> byOffset(jacPos.size());
        fint ne = 0;
        if (!guarded([&] { jacval(const_cast<double *>(x), byOffset.data(), &ne); })) ne = 1;
        for (size_t k = 0; k < jacPos.size(); ++k)
            J[k] = ne != 0 ? kNaN : byOffset[static_cast<size_t>(jacPos[k])];
    }
    // The Hessian routines work at the point of the latest evaluations.
    void evaluateAt(const double *x)
    {
        std::vector<double> cv(static_cast<size_t>(m)), g(static_cast<size_t>(n)), J(jacPos.size());
        f(x);
        c(x, cv.data());
        grad(x, g.data());
        jac(x, J.data());
    }
    void sparseSetup()
    {
        sphsetup(-1, nobj > 0 ? 1 : 0, m > 0 ? 1 : 0, 1);
        const SputInfo *s = sputinfo;
        for (int j = 0; j < n; ++j)
            for (fint k = s->hcolstarts[j]; k < s->hcolstarts[j + 1]; ++k) {
                hessRow.push_back(static_cast<int>(s->hrownos[k]));
                hessCol.push_back(j);
            }
    }
    void sparseHessian(const double *x, double sigma, const double *lambda, double *h)
    {
        evaluateAt(x);
        std::vector<double> ow(static_cast<size_t>(std::max(nobj, 1)), 0.0);
        ow[0] = sigma;
        double *w = nobj > 0 ? ow.data() : nullptr, *l = m > 0 ? const_cast<double *>(lambda) : nullptr;
        if (!guarded([&] { sphes(h, -1, w, l); })) std::fill(h, h + hessRow.size(), kNaN);
    }
    void product(double *hv, const double *v, double sigma, const double *lambda)
    {
        std::vector<double> ow(static_cast<size_t>(std::max(nobj, 1)), 0.0);
        ow[0] = sigma;
        double *w = nobj > 0 ? ow.data() : nullptr, *l = m > 0 ? const_cast<double *>(lambda) : nullptr;
        if (!guarded([&] { hvcomp(hv, const_cast<double *>(v), -1, w, l); })) std::fill(hv, hv + n, kNaN);
    }

    // The Hessian routines take no error flag, and the derivative routines
    // of the second-derivative readers do not heed theirs: an evaluation
    // error (a logarithm of a negative number, a square root's derivative
    // at zero) jumps to the library's error targets (the derivative checks
    // to the second one), or ends the process when none is set, or jumps
    // into a returned frame when a target was left behind. Every call runs
    // with targets of its own here;
    // false when it jumped. Nothing with a destructor lives between the
    // jump and its target.
    template <class Call>
    bool guarded(const Call &call)
    {
        Jmp_buf target;
        Jmp_buf *const saved = asl->i.err_jmp_, *const saved1 = asl->i.err_jmp1_;
        asl->i.err_jmp_ = &target;
        asl->i.err_jmp1_ = &target;  // where the derivative checks jump
        if (setjmp(target.jb) != 0) {
            asl->i.err_jmp_ = saved;
            asl->i.err_jmp1_ = saved1;
            // The jump left the library's record of the latest point half
            // updated: the next call starts afresh.
            asl->i.x0kind_ |= ASL_first_x;
            asl->i.x_known = 0;
            return false;
        }
        call();
        asl->i.err_jmp_ = saved;
        asl->i.err_jmp1_ = saved1;
        return true;
    }

    ASL *asl = nullptr;
    int n = 0, m = 0, nobj = 0;
    std::vector<int> jacRow, jacCol, jacPos;
    std::vector<int> hessRow, hessCol;
};

bool close(double a, double b)
{
    if (std::isnan(a) && std::isnan(b)) return true;
    return std::fabs(a - b) <= 1e-9 * std::max({1.0, std::fabs(a), std::fabs(b)});
}

// Gradient and Jacobian of `a` agree with those of the reference at x.
bool sameFirstDerivatives(Instance &a, Instance &ref, const std::vector<double> &x)
{
    if (a.jacRow != ref.jacRow || a.jacCol != ref.jacCol) return false;
    std::vector<double> ga(static_cast<size_t>(a.n)), gr(ga.size());
    std::vector<double> Ja(a.jacRow.size()), Jr(Ja.size());
    a.f(x.data());
    ref.f(x.data());
    a.grad(x.data(), ga.data());
    ref.grad(x.data(), gr.data());
    std::vector<double> ca(static_cast<size_t>(a.m)), cr(ca.size());
    a.c(x.data(), ca.data());
    ref.c(x.data(), cr.data());
    a.jac(x.data(), Ja.data());
    ref.jac(x.data(), Jr.data());
    for (size_t k = 0; k < ga.size(); ++k)
        if (!close(ga[k], gr[k])) return false;
    for (size_t k = 0; k < Ja.size(); ++k)
        if (!close(Ja[k], Jr[k])) return false;
    return true;
}

}  // namespace

struct NlModel::Readers {
    Instance plain;                   // first derivatives: the reference and the check view
    std::unique_ptr<Instance> second;  // the reader that serves the solvers
    std::vector<int> productCols;  // products mode: the nonlinear variables
};

namespace {

constexpr double kInf = vrtest::kNlpInf;

double finiteBound(double b) { return b <= -kInf ? -kInf : (b >= kInf ? kInf : b); }

// The file's variable order: nonlinear in both objective and constraints
// (nlvb), then nonlinear in the smaller of the two groups only, then in the
// larger only (the first max(nlvc, nlvo) are nonlinear), each block ending
// in its integer ones (nlvbi, nlvci, nlvoi); then the linear continuous
// ones, the linear binary ones (nbv) and the linear integer ones (niv).
std::vector<int> integerMarkers(ASL *asl)
{
    std::vector<int> types(static_cast<size_t>(n_var), 0);
    auto mark = [&](int end, int count, int type) {
        for (int j = std::max(0, end - count); j < end && j < n_var; ++j) types[static_cast<size_t>(j)] = type;
    };
    mark(nlvb, nlvbi, 1);
    if (nlvc <= nlvo) {
        mark(nlvc, nlvci, 1);
        mark(nlvo, nlvoi, 1);
    } else {
        mark(nlvo, nlvoi, 1);
        mark(nlvc, nlvci, 1);
    }
    mark(n_var - niv, nbv, 2);
    mark(n_var, niv, 1);
    return types;
}

// The callbacks of one instance as the problem form's.
void bindFirstOrder(vrtest::NlpProblem &p, Instance *in)
{
    p.f = [in](const double *x) { return in->f(x); };
    p.c = [in](const double *x, double *c) { in->c(x, c); };
    p.grad = [in](const double *x, double *g) { in->grad(x, g); };
    p.jac = [in](const double *x, double *J) { in->jac(x, J); };
}

// A start point and one near it inside the bounds, for the agreement test.
std::vector<std::vector<double>> probePoints(const vrtest::NlpProblem &p)
{
    std::vector<double> near = p.x0;
    unsigned s = 12345u;
    for (size_t j = 0; j < near.size(); ++j) {
        s = s * 1103515245u + 12345u;
        const double u = static_cast<double>((s >> 8) % 2001u) / 1000.0 - 1.0;
        double v = near[j] + 1e-2 * (1.0 + std::fabs(near[j])) * u;
        v = std::min(std::max(v, p.xLo[j]), p.xUp[j]);
        near[j] = v;
    }
    return {p.x0, near};
}

}  // namespace

std::unique_ptr<NlModel> readNl(const std::string &path, std::string &error)
{
    auto model = std::make_unique<NlModel>();
    auto readers = std::make_shared<NlModel::Readers>();
    Instance &plain = readers->plain;
    if (!plain.open(path, ASL_read_fg)) {
        error = "not readable";
        return nullptr;
    }
    {
        ASL *asl = plain.asl;
        std::string name = path.substr(path.find_last_of('/') + 1);
        if (name.size() > 3 && name.compare(name.size() - 3, 3, ".nl") == 0) name.resize(name.size() - 3);
        model->name = name;
        model->maximize = n_obj > 0 && objtype[0] != 0;
        model->discrete = nbv + niv + nlvbi + nlvci + nlvoi;
        model->varTypes = integerMarkers(asl);
        model->nonlinearVars = std::max(nlvc, nlvo);
        model->nonlinearCons = nlc;
        vrtest::NlpProblem &p = model->check;
        p.name = name;
        p.n = n_var;
        p.m = n_con;
        p.fStar = NAN;
        for (int j = 0; j < n_var; ++j) {
            p.xLo.push_back(finiteBound(Uvx != nullptr ? LUv[j] : LUv[2 * j]));
            p.xUp.push_back(finiteBound(Uvx != nullptr ? Uvx[j] : LUv[2 * j + 1]));
            p.x0.push_back(X0 != nullptr ? X0[j] : 0.0);
        }
        for (int i = 0; i < n_con; ++i) {
            p.cLo.push_back(finiteBound(Urhsx != nullptr ? LUrhs[i] : LUrhs[2 * i]));
            p.cUp.push_back(finiteBound(Urhsx != nullptr ? Urhsx[i] : LUrhs[2 * i + 1]));
        }
        p.jacRow = plain.jacRow;
        p.jacCol = plain.jacCol;
        bindFirstOrder(p, &plain);
        p.hess = [](const double *, double, const double *, double *) {};
    }
    const std::vector<std::vector<double>> probes = probePoints(model->check);
    auto agrees = [&](Instance &in) {
        return std::all_of(probes.begin(), probes.end(),
                           [&](const std::vector<double> &x) { return sameFirstDerivatives(in, plain, x); });
    };

    vrtest::NlpProblem &s = model->solve;
    s = model->check;
    readers->second = std::make_unique<Instance>();
    Instance &second = *readers->second;
    if (second.open(path, ASL_read_pfgh) && agrees(second)) {
        model->hessianFrom = "sparse";
        second.sparseSetup();
        s.hessRow = second.hessRow;
        s.hessCol = second.hessCol;
        Instance *in = &second;
        bindFirstOrder(s, in);
        s.hess = [in](const double *x, double sigma, const double *lambda, double *h) {
            in->sparseHessian(x, sigma, lambda, h);
        };
    } else {
        readers->second = std::make_unique<Instance>();
        Instance &second = *readers->second;
        if (!second.open(path, ASL_read_fgh) || !agrees(second)) {
            error = "no second-derivative reader agrees with the first-derivative one";
            return nullptr;
        }
        // Pattern: every pair of nonlinear variables that meet in one
        // function (objective or constraint), upper triangle.
        ASL *asl = plain.asl;
        const int nlv = std::max(nlvc, nlvo);
        std::set<std::pair<int, int>> pairs;
        auto clique = [&](const std::vector<int> &vars) {
            for (int a : vars)
                for (int b : vars)
                    if (a <= b) pairs.emplace(a, b);
        };
        if (n_obj > 0) {
            std::vector<int> vars;
            for (ograd *og = Ograd[0]; og != nullptr; og = og->next)
                if (og->varno < nlvo) vars.push_back(og->varno);
            clique(vars);
        }
        for (int i = 0; i < n_con; ++i) {
            std::vector<int> vars;
            for (cgrad *cg = Cgrad[i]; cg != nullptr; cg = cg->next)
                if (cg->varno < nlvc) vars.push_back(cg->varno);
            clique(vars);
        }
        for (const auto &[r, c] : pairs) {
            s.hessRow.push_back(r);
            s.hessCol.push_back(c);
        }
        for (int j = 0; j < nlv; ++j) readers->productCols.push_back(j);
        const std::vector<int> *cols = &readers->productCols;
        const int n = s.n, m = s.m;
        const std::vector<int> rows = s.hessRow, colsOf = s.hessCol;
        // Column j of the Hessian of the Lagrangian, from `column`, picked
        // onto the pattern.
        using Column = std::function<void(const double *, double, const double *, int, double *)>;
        auto onPattern = [cols, n, rows, colsOf](const Column &column) {
            return [=](const double *x, double sigma, const double *lambda, double *h) {
                std::vector<std::vector<double>> byCol(static_cast<size_t>(n));
                for (int j : *cols) {
                    byCol[static_cast<size_t>(j)].assign(static_cast<size_t>(n), 0.0);
                    column(x, sigma, lambda, j, byCol[static_cast<size_t>(j)].data());
                }
                for (size_t k = 0; k < rows.size(); ++k)
                    h[k] = byCol[static_cast<size_t>(colsOf[k])][static_cast<size_t>(rows[k])];
            };
        };
        Instance *in = &second;
        const Column product = [in, n](const double *x, double sigma, const double *lambda, int j, double *out) {
            in->evaluateAt(x);
            std::vector<double> e(static_cast<size_t>(n), 0.0);
            e[static_cast<size_t>(j)] = 1.0;
            in->product(out, e.data(), sigma, lambda);
        };
        // Central differences of the plain reader's gradient of the
        // Lagrangian: for files whose product reader is wrong too.
        Instance *ref = &plain;
        const Column difference = [ref, n, m](const double *x, double sigma, const double *lambda, int j,
                                              double *out) {
            auto gradL = [&](const std::vector<double> &at, std::vector<double> &gl) {
                std::vector<double> J(ref->jacRow.size());
                gl.assign(static_cast<size_t>(n), 0.0);
                ref->f(at.data());
                ref->grad(at.data(), gl.data());
                for (double &v : gl) v *= sigma;
                if (m == 0) return;
                std::vector<double> cv(static_cast<size_t>(m));
                ref->c(at.data(), cv.data());
                ref->jac(at.data(), J.data());
                for (size_t k = 0; k < J.size(); ++k)
                    gl[static_cast<size_t>(ref->jacCol[k])] += lambda[ref->jacRow[k]] * J[k];
            };
            const size_t u = static_cast<size_t>(j);
            const double step = 1e-6 * std::max(1.0, std::fabs(x[j]));
            std::vector<double> xp(x, x + n), xm(x, x + n), gp, gm;
            xp[u] += step;
            xm[u] -= step;
            gradL(xp, gp);
            gradL(xm, gm);
            for (int i = 0; i < n; ++i)
                out[i] = (gp[static_cast<size_t>(i)] - gm[static_cast<size_t>(i)]) / (2 * step);
        };
        auto byProducts = onPattern(product);
        auto byDifferences = onPattern(difference);
        // The products must match the differences at the start (multipliers
        // one); otherwise the differences serve.
        std::vector<double> ones(static_cast<size_t>(m), 1.0), hp(rows.size()), hd(rows.size());
        byProducts(s.x0.data(), 1.0, ones.data(), hp.data());
        byDifferences(s.x0.data(), 1.0, ones.data(), hd.data());
        bool productsAgree = true;
        for (size_t k = 0; k < rows.size(); ++k)
            if (std::isfinite(hd[k]) && std::fabs(hp[k] - hd[k]) > 1e-4 * std::max(1.0, std::fabs(hd[k])))
                productsAgree = false;
        model->hessianFrom = productsAgree ? "products" : "differences";
        bindFirstOrder(s, in);
        if (productsAgree)
            s.hess = byProducts;
        else
            s.hess = byDifferences;
    }
    model->readers = std::move(readers);
    return model;
}

#else

std::unique_ptr<NlModel> readNl(const std::string &, std::string &error)
{
    error = "the AMPL solver library is not installed";
    return nullptr;
}

#endif

}  // namespace nlbench
