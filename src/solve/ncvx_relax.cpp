#include "solve/ncvx_relax.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "core/context.h"
#include "core/instance.h"
#include "model/linear_store.h"
#include "model/model.h"
#include "model/quad_store.h"
#include "mkl/mkl_lapack.h"
#include "solve/convexity.h"
#include "vorano.h"

namespace {

std::atomic<double> lastRelaxationValue{std::numeric_limits<double>::quiet_NaN()};

// What one working value of ncvx_qcqp_init asks for.
struct Formulation {
    int value;
    bool keepConvex;  // convex diagonal terms stay quadratic
    bool hybrid;      // terms with an unbounded variable take a penalty row
    bool penaltyAll;  // every lifted term takes a penalty row
    bool tests;       // convexity tests of the objective and the rows
    bool spectral;    // non-convex forms split by their eigenvalues
};

Formulation formulationOf(const VR_context *vc)
{
    const int f = vc->auto_setting_a == VR_NCVX_QCQP_INIT_AUTO ? VR_NCVX_QCQP_INIT_HYBRID : vc->auto_setting_a;
    const bool convexTests = vc->opt.convex != VR_CONVEX_NO;
    switch (f) {
    case VR_NCVX_QCQP_INIT_LINEAR: return {f, false, false, false, false, false};
    case VR_NCVX_QCQP_INIT_HYBRID: return {f, true, true, false, convexTests, false};
    case VR_NCVX_QCQP_INIT_PENALTY: return {f, true, false, true, convexTests, false};
    case VR_NCVX_QCQP_INIT_CVXQUAD: return {f, true, false, false, convexTests, true};
    default: return {0, false, false, false, false, false};
    }
}

// One quadratic term of the store: owner -1 the objective, else its row.
struct Term {
    int32_t owner, i, j;
    double q;  // Hessian form: twice the coefficient of x_i^2 on the diagonal
    bool quadratic() const { return i >= 0 && j >= 0; }
    bool diagonal() const { return i == j; }
    // The coefficient of the term in the user's form.
    double userCoef() const { return diagonal() ? 0.5 * q : q; }
};

enum Lift : int8_t { kNotLifted = 0, kMcCormick = 1, kPenaltyRow = 2 };

class Relaxation {
public:
    Relaxation(VR_context *vc, VR_context *sub, Formulation f)
        : vc_(vc),
          sub_(sub),
          f_(f),
          q_(vc->model->quad),
          lin_(vc->model->lin),
          n_(vc->num_vars),
          m_(vc->num_cons),
          B_(vc->opt.bndrange)
    {
    }

    void build();

private:
    bool finite(double b) const { return b > -B_ && b < B_; }
    bool lo(int32_t v) const { return finite(vc_->app_xLoBnds[v]); }
    bool up(int32_t v) const { return finite(vc_->app_xUpBnds[v]); }
    double L(int32_t v) const { return vc_->app_xLoBnds[v]; }
    double U(int32_t v) const { return vc_->app_xUpBnds[v]; }
    bool conLo(int32_t c) const { return finite(vc_->con_lobnds[c]); }
    bool conUp(int32_t c) const { return finite(vc_->con_upbnds[c]); }
    bool minimising() const { return vc_->obj_goal == VR_OBJGOAL_MINIMIZE; }
    bool ownerConvex(int32_t owner) const { return owner < 0 ? objConvex_ : conConvex_[owner] != 0; }
    bool ownerSpectral(int32_t owner) const { return spectral_[static_cast<size_t>(owner + 1)] != 0; }
    // A row's terms in the store (none when no row has any).
    int64_t conBegin(int32_t c) const { return q_->quad_con_start != nullptr ? q_->quad_con_start[c] : 0; }
    int64_t conEnd(int32_t c) const { return q_->quad_con_start != nullptr ? q_->quad_con_start[c + 1] : 0; }
    bool allBounded(const Term &t) const { return lo(t.i) && up(t.i) && lo(t.j) && up(t.j); }

    void collectTerms();
    void scaleNumbers();
    void convexityTests();
    bool unboundedObjectiveTerm(const Term &t) const;
    bool psdTerm(const Term &t) const;
    void mark();
    int32_t newVar(double lower, double upper);
    int32_t newCon(double lower, double upper);
    void addLinear(int32_t owner, int32_t var, double coef);
    void addQuadratic(int32_t owner, int32_t a, int32_t b, double coef);
    void mcCormick(const Term &t, int32_t w);
    void penaltyRow(const Term &t, int32_t w);
    void linearParts();
    bool spectralForm(int32_t owner, int64_t k0, int64_t k1, double t);
    void negativeEigenvalues(int32_t owner, const std::vector<int32_t> &space, const std::vector<double> &A,
                             const std::vector<double> &W, double t);
    void spectralRelaxation();

    VR_context *vc_, *sub_;
    Formulation f_;
    const VRQUAD *q_;
    const VRLIN *lin_;
    int32_t n_, m_;
    double B_;
    std::vector<Term> terms_;
    std::vector<int8_t> lift_, psd_;
    std::vector<int32_t> conConvex_;
    std::vector<int8_t> spectral_;  // per owner + 1: relaxed by its eigenvalues
    bool objConvex_ = false;
    double scale_ = 1.0;
    double R2_ = 0.0;  // bound of (v^T x)^2 for a unit v, or bndrange
    int32_t nextVar_ = 0, nextCon_ = 0;
};

void Relaxation::collectTerms()
{
    for (int64_t k = q_->quad_obj_range[0]; k < q_->quad_obj_range[1]; ++k)
        terms_.push_back({-1, q_->quad_index_vars1[k], q_->quad_index_vars2[k], q_->quad_coefs[k]});
    for (int32_t c = 0; c < m_; ++c)
        for (int64_t k = conBegin(c); k < conEnd(c); ++k)
            terms_.push_back({c, q_->quad_index_vars1[k], q_->quad_index_vars2[k], q_->quad_coefs[k]});
    lift_.assign(terms_.size(), kNotLifted);
    psd_.assign(terms_.size(), 0);
}

// The penalty weight: the objective's largest coefficient (1 without any).
void Relaxation::scaleNumbers()
{
    double s = 0.0;
    for (const Term &t : terms_)
        if (t.owner < 0) s = std::max(s, std::fabs(t.q));
    for (int64_t k = 0; k < lin_->lin_obj_nnz; ++k) s = std::max(s, std::fabs(lin_->lin_obj_coefs[k]));
    scale_ = s > 0.0 ? s : 1.0;
    R2_ = 0.0;
    for (int32_t v = 0; v < n_; ++v) {
        if (!lo(v) || !up(v)) {
            R2_ = B_;
            break;
        }
        const double b = std::max(std::fabs(L(v)), std::fabs(U(v)));
        R2_ += b * b;
    }
}

// The objective is convex by the problem's own check or by a test of its
// form; each row whose flag is not known yet is tested (an equality or a
// range is never convex).
void Relaxation::convexityTests()
{
    conConvex_.assign(static_cast<size_t>(std::max(m_, 1)), 0);
    if (!f_.tests) return;
    const int64_t o0 = q_->quad_obj_range[0], o1 = q_->quad_obj_range[1];
    if (vc_->pre_i1 == 1)
        objConvex_ = true;
    else if (vc_->pre_i1 == -1 && vc_->obj_type == 2 && o1 > o0)
        objConvex_ = vrnQuadTermsPosSemiDef(vc_, q_, minimising() ? 0 : 1, o0, o1) == 1;
    if (!vc_->is_qcqp) return;
    int32_t *flags = vc_->con_convex_flags;
    for (int32_t c = 0; c < m_; ++c) {
        int32_t flag = flags != nullptr ? flags[c] : -1;
        if (flag == -1) {
            flag = 0;
            const int64_t k0 = conBegin(c), k1 = conEnd(c);
            const bool oneSided = conLo(c) != conUp(c);
            if (vc_->con_types[c] == 2 && oneSided && k1 > k0)
                flag = vrnQuadTermsPosSemiDef(vc_, q_, conLo(c) ? 1 : 0, k0, k1);
            if (flags != nullptr) flags[c] = flag;
        }
        conConvex_[c] = flag;
    }
}

// A term whose McCormick envelope gives no bound in the direction that
// improves the objective.
bool Relaxation::unboundedObjectiveTerm(const Term &t) const
{
    if (!t.quadratic() || t.q == 0.0) return false;
    const double d = minimising() ? t.q : -t.q;
    if (d > 0) return !((lo(t.i) && lo(t.j)) || (up(t.i) && up(t.j)));
    return !((lo(t.i) && up(t.j)) || (up(t.i) && lo(t.j)));
}

// A convex diagonal term that stays quadratic. Rows with two finite sides
// keep none: x_i^2 bounded below is not convex.
bool Relaxation::psdTerm(const Term &t) const
{
    if (!f_.keepConvex || !t.quadratic() || !t.diagonal() || ownerConvex(t.owner) || ownerSpectral(t.owner))
        return false;
    if (t.owner < 0) return minimising() ? t.q > 0 : t.q < 0;
    const int32_t c = t.owner;
    if (conLo(c) == conUp(c)) return false;
    return conUp(c) ? t.q > 0 : t.q < 0;
}

void Relaxation::mark()
{
    const bool unboundedTest = f_.value == VR_NCVX_QCQP_INIT_LINEAR || f_.value == VR_NCVX_QCQP_INIT_CVXQUAD;
    for (size_t k = 0; k < terms_.size(); ++k) {
        const Term &t = terms_[k];
        psd_[k] = psdTerm(t) ? 1 : 0;
        if (!t.quadratic() || psd_[k] || ownerConvex(t.owner) || ownerSpectral(t.owner)) continue;
        if (t.owner < 0 && unboundedTest && unboundedObjectiveTerm(t)) continue;
        lift_[k] = kMcCormick;
        if (f_.penaltyAll || (f_.hybrid && !allBounded(t))) lift_[k] = kPenaltyRow;
    }
}

int32_t Relaxation::newVar(double lower, double upper)
{
    const int32_t v = nextVar_++;
    VR_add_vars(sub_, 1, nullptr);
    VR_set_var_lobnd(sub_, v, lower);
    VR_set_var_upbnd(sub_, v, upper);
    return v;
}

int32_t Relaxation::newCon(double lower, double upper)
{
    const int32_t c = nextCon_++;
    VR_add_cons(sub_, 1, nullptr);
    if (lower > -B_) VR_set_con_lobnd(sub_, c, lower);
    if (upper < B_) VR_set_con_upbnd(sub_, c, upper);
    return c;
}

void Relaxation::addLinear(int32_t owner, int32_t var, double coef)
{
    if (owner < 0)
        VR_add_obj_linear_term(sub_, var, coef);
    else
        VR_add_con_linear_term(sub_, owner, var, coef);
}

void Relaxation::addQuadratic(int32_t owner, int32_t a, int32_t b, double coef)
{
    if (owner < 0)
        VR_add_obj_quadratic_term(sub_, a, b, coef);
    else
        VR_add_con_quadratic_term(sub_, owner, a, b, coef);
}

// The four McCormick inequalities of w = x_i x_j, each where its two
// bounds are finite (a pair of zero bounds gives a bound of w instead).
void Relaxation::mcCormick(const Term &t, int32_t w)
{
    const int32_t i = t.i, j = t.j;
    auto row = [&](bool below, double bi, double bj, double rhs) {
        // below: w - bj x_i - bi x_j >= rhs; else <= rhs.
        const int32_t c = below ? newCon(rhs, B_) : newCon(-B_, rhs);
        VR_add_con_linear_term(sub_, c, w, 1.0);
        VR_add_con_linear_term(sub_, c, i, -bj);
        VR_add_con_linear_term(sub_, c, j, -bi);
    };
    auto side = [&](bool haveI, bool haveJ, double bi, double bj, bool below) {
        if (!haveI || !haveJ) return;
        if (std::fabs(bi) + std::fabs(bj) > 0)
            row(below, bi, bj, -bi * bj);
        else if (below)
            VR_set_var_lobnd(sub_, w, 0.0);
        else
            VR_set_var_upbnd(sub_, w, 0.0);
    };
    side(lo(i), lo(j), L(i), L(j), true);
    side(up(i), up(j), U(i), U(j), true);
    side(lo(i), up(j), L(i), U(j), false);
    side(up(i), lo(j), U(i), L(j), false);
}

// a x_i x_j - a w >= 0, and a weighted penalty a rho (x_i x_j - w) in the
// objective.
void Relaxation::penaltyRow(const Term &t, int32_t w)
{
    const double rho = minimising() ? scale_ : -scale_;
    double a = 1.0;
    if (t.owner < 0)
        a = (minimising() && t.q < 0) || (!minimising() && t.q > 0) ? -1.0 : 1.0;
    else
        a = (conUp(t.owner) && t.q < 0) || (conLo(t.owner) && t.q > 0) ? -1.0 : 1.0;
    const int32_t c = newCon(0.0, B_);
    VR_add_con_quadratic_term(sub_, c, t.i, t.j, a);
    VR_add_con_linear_term(sub_, c, w, -a);
    VR_add_obj_quadratic_term(sub_, t.i, t.j, a * rho);
    VR_add_obj_linear_term(sub_, w, -a * rho);
}

// The linear parts: the objective's terms that are bounded in the
// improving direction, every row term, the constants.
void Relaxation::linearParts()
{
    for (int64_t k = 0; k < lin_->lin_obj_nnz; ++k) {
        const int32_t v = lin_->lin_obj_index_vars[k];
        const double c = lin_->lin_obj_coefs[k];
        const bool improvesDown = minimising() ? c > 0 : c < 0;
        if (c != 0.0 && (improvesDown ? lo(v) : up(v))) VR_add_obj_linear_term(sub_, v, c);
    }
    for (int64_t k = 0; k < lin_->lin_con_nnz; ++k)
        VR_add_con_linear_term(sub_, lin_->lin_con_index_cons[k], lin_->lin_con_index_vars[k], lin_->lin_con_coefs[k]);
    // A store term with one variable is linear.
    for (const Term &t : terms_)
        if (!t.quadratic() && (t.i >= 0 || t.j >= 0)) addLinear(t.owner, t.i >= 0 ? t.i : t.j, t.q);
    if (vc_->con_constants != nullptr)
        for (int32_t c = 0; c < m_; ++c)
            if (vc_->con_constants[c] != 0.0) VR_add_con_constant(sub_, c, vc_->con_constants[c]);
    if (vc_->model->obj_constant != nullptr && *vc_->model->obj_constant != 0.0)
        VR_add_obj_constant(sub_, *vc_->model->obj_constant);
}

// The form t x^T Q x of one owner's terms k0..k1-1 over the variables it
// uses: its positive part stays quadratic (sign t undone), each negative
// eigenvalue goes to a cone. False (nothing added) when it cannot be split.
bool Relaxation::spectralForm(int32_t owner, int64_t k0, int64_t k1, double t)
{
    if (vc_->blasoption_used != VR_BLASOPTION_INTEL) return false;
    std::vector<int32_t> pos(static_cast<size_t>(n_), -1), space;
    for (int64_t k = k0; k < k1; ++k) {
        const int32_t a = q_->quad_index_vars1[k], b = q_->quad_index_vars2[k];
        if (a < 0 || b < 0) continue;
        for (int32_t v : {a, b})
            if (pos[v] < 0) pos[v] = 0, space.push_back(v);
    }
    if (space.empty()) return false;
    std::sort(space.begin(), space.end());
    for (size_t r = 0; r < space.size(); ++r) pos[space[r]] = static_cast<int32_t>(r);
    const int32_t e = static_cast<int32_t>(space.size());
    std::vector<double> A(static_cast<size_t>(e) * e, 0.0), W(static_cast<size_t>(e)), work(3 * static_cast<size_t>(e));
    for (int64_t k = k0; k < k1; ++k) {
        const int32_t a = q_->quad_index_vars1[k], b = q_->quad_index_vars2[k];
        if (a < 0 || b < 0) continue;
        const int32_t r = std::min(pos[a], pos[b]), c = std::max(pos[a], pos[b]);
        A[static_cast<size_t>(c) * e + r] += t * 0.5 * q_->quad_coefs[k];
    }
    vrnmkl::MKL_INT info = 0;
    if (!vrnmkl::dsyev('V', 'U', e, A.data(), e, W.data(), work.data(), 3 * e, &info) || info != 0) return false;
    // P = sum of lambda v v^T over the positive eigenvalues, in the owner's sign.
    bool positive = false;
    std::vector<double> P(static_cast<size_t>(e) * e, 0.0);
    for (int32_t l = 0; l < e; ++l) {
        if (W[l] <= 0) continue;
        positive = true;
        const double *v = A.data() + static_cast<size_t>(l) * e;
        for (int32_t a = 0; a < e; ++a)
            for (int32_t b = 0; b < e; ++b) P[static_cast<size_t>(a) * e + b] += W[l] * v[a] * v[b];
    }
    if (positive)
        for (int32_t a = 0; a < e; ++a)
            for (int32_t b = 0; b < e; ++b)
                if (P[static_cast<size_t>(a) * e + b] != 0.0)
                    addQuadratic(owner, space[a], space[b], t * P[static_cast<size_t>(a) * e + b]);
    negativeEigenvalues(owner, space, A, W, t);
    return true;
}

// Each negative eigenvalue lambda (eigenvector v) of the owner's form: a
// variable s >= (v^T x)^2, stated by the cone ||(1 - s, 2 v^T x)|| <= 1 + s,
// enters the owner as t lambda s.
void Relaxation::negativeEigenvalues(int32_t owner, const std::vector<int32_t> &space, const std::vector<double> &A,
                                     const std::vector<double> &W, double t)
{
    const int32_t e = static_cast<int32_t>(space.size());
    for (int32_t l = 0; l < e && W[l] < 0; ++l) {
        const int32_t sVar = newVar(0.0, R2_ < B_ ? R2_ : B_);
        addLinear(owner, sVar, t * W[l]);
        if (R2_ >= B_) VR_add_obj_linear_term(sub_, sVar, minimising() ? scale_ : -scale_);
        const int32_t c = newCon(-B_, 1.0);
        std::vector<int> coords{0}, vars{sVar};
        std::vector<double> coefs{-1.0};
        const double *v = A.data() + static_cast<size_t>(l) * e;
        for (int32_t a = 0; a < e; ++a) {
            coords.push_back(1);
            vars.push_back(space[a]);
            coefs.push_back(2.0 * v[a]);
        }
        const double constants[2] = {1.0, 0.0};
        VR_add_con_L2norm(sub_, c, 2, static_cast<int64_t>(coords.size()), coords.data(), vars.data(), coefs.data(),
                          constants);
        VR_add_con_linear_term(sub_, c, sVar, -1.0);
    }
}

// The objective and the one-sided quadratic rows that are not convex go to
// their eigenvalues when the dense kernels allow it (at most 5000 terms).
void Relaxation::spectralRelaxation()
{
    spectral_.assign(static_cast<size_t>(m_) + 1, 0);
    if (!f_.spectral) return;
    constexpr int64_t kMaxTerms = 5000;
    const int64_t o0 = q_->quad_obj_range[0], o1 = q_->quad_obj_range[1];
    if (!objConvex_ && vc_->obj_type == 2 && o1 > o0 && o1 - o0 <= kMaxTerms)
        spectral_[0] = spectralForm(-1, o0, o1, minimising() ? 1.0 : -1.0) ? 1 : 0;
    if (!vc_->is_qcqp) return;
    for (int32_t c = 0; c < m_; ++c) {
        const int64_t k0 = conBegin(c), k1 = conEnd(c);
        if (conConvex_[c] != 0 || vc_->con_types[c] != 2 || conLo(c) == conUp(c) || k1 <= k0 || k1 - k0 > kMaxTerms)
            continue;
        spectral_[static_cast<size_t>(c) + 1] = spectralForm(c, k0, k1, conLo(c) ? -1.0 : 1.0) ? 1 : 0;
    }
}

void Relaxation::build()
{
    VR_add_vars(sub_, n_, nullptr);
    if (m_ > 0) VR_add_cons(sub_, m_, nullptr);
    for (int32_t v = 0; v < n_; ++v) {
        VR_set_var_lobnd(sub_, v, vc_->app_xLoBnds[v]);
        VR_set_var_upbnd(sub_, v, vc_->app_xUpBnds[v]);
    }
    for (int32_t c = 0; c < m_; ++c) {
        VR_set_con_lobnd(sub_, c, vc_->con_lobnds[c]);
        VR_set_con_upbnd(sub_, c, vc_->con_upbnds[c]);
    }
    nextVar_ = n_;
    nextCon_ = m_;
    collectTerms();
    scaleNumbers();
    convexityTests();
    spectralRelaxation();
    mark();
    linearParts();
    // The lifted terms, objective first, then the rows in order.
    for (size_t k = 0; k < terms_.size(); ++k) {
        if (lift_[k] == kNotLifted) continue;
        const Term &t = terms_[k];
        double wLo = -B_, wUp = B_;
        if (t.diagonal()) {
            wLo = lo(t.i) && L(t.i) > 0 ? L(t.i) * L(t.i) : 0.0;
            if (lo(t.i) && up(t.i)) wUp = std::max(L(t.i) * L(t.i), U(t.i) * U(t.i));
        }
        const int32_t w = newVar(wLo, wUp);
        addLinear(t.owner, w, t.userCoef());
        if (lift_[k] == kPenaltyRow)
            penaltyRow(t, w);
        else if (!t.diagonal())
            mcCormick(t, w);
    }
    // Convex diagonal terms, and convex owners whole, stay quadratic.
    for (size_t k = 0; k < terms_.size(); ++k) {
        const Term &t = terms_[k];
        if (t.quadratic() && (psd_[k] || ownerConvex(t.owner))) addQuadratic(t.owner, t.i, t.j, t.userCoef());
    }
    VR_set_obj_goal(sub_, vc_->obj_goal);
}

// The problems the relaxation describes: quadratic structure only.
bool quadraticOnly(const VR_context *vc)
{
    const VRMOD *m = vc->model;
    return m != nullptr && m->quad != nullptr && m->lin != nullptr && m->num_cb_records == 0 && m->num_cones == 0 &&
           vc->num_vars > 0 && !vc->is_lsq;
}

}  // namespace

double vrnTestLastRelaxationValue() { return lastRelaxationValue; }

int cvxRelaxPuts(const char *text, void *link)
{
    const auto *r = static_cast<const RelaxLink *>(link);
    if (r == nullptr || r->outmode == 0 || r->stream == nullptr || r->vc == nullptr || r->vc->opt.outlev == 0) return 0;
    auto *f = static_cast<std::FILE *>(r->stream);
    std::fputs(text, f);
    std::fflush(f);
    return 0;
}

int ncvxqp_solveRelaxation(VR_context *vc, double *x)
{
    const Formulation f = formulationOf(vc);
    if (f.value == 0 || !quadraticOnly(vc)) return 0;
    RelaxLink link{vc, nullptr, vc->opt.outmode};
    VR_context *sub = vrnNewSubproblem(vc, cvxRelaxPuts, &link, &link, VRN_SUB_CVX_RELAX);
    if (sub == nullptr) return 0;
    int result = 0;
    try {
        VR_set_double_param_by_name(sub, "opttol", 100.0 * vc->opt.opttol);
        VR_set_double_param_by_name(sub, "feastol", 100.0 * vc->opt.feastol);
        VR_set_double_param_by_name(sub, "maxtime_real", vc->opt.maxtime_real);
        VR_set_int_param_by_name(sub, "maxit", 1000);
        sub->ms_process_callback_user = vc->ms_process_callback_user;
        sub->ms_process_user_data_user = vc->ms_process_user_data_user;
        Relaxation(vc, sub, f).build();
        if (VR_solve(sub) == 0) {
            std::vector<double> xs(static_cast<size_t>(sub->num_vars));
            if (VR_get_var_primal_values_all(sub, xs.data()) == 0) {
                std::copy(xs.begin(), xs.begin() + vc->num_vars, x);
                result = 1;
                double value = 0.0;
                if (VR_get_obj_value(sub, &value) == 0) lastRelaxationValue = value;
            }
        }
    } catch (...) {
        // An allocation failure of the parent's own work unwinds as
        // everywhere else; the child goes first.
        VR_free(&sub);
        throw;
    }
    VR_free(&sub);
    return result;
}
