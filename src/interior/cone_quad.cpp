// The quadratic reformulation of L2-norm constraints: its tables, the start
// values of the auxiliary variables, and the barrier problem's rows,
// derivatives and multipliers that the rewrite adds.
#include "interior/cone_quad.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/alloc.h"
#include "core/context.h"
#include "core/output.h"
#include "core/util_misc.h"
#include "core/util_work.h"
#include "interior/barrier.h"
#include "interior/barrier_work.h"
#include "interior/cone_maps.h"
#include "interior/cone_setup.h"
#include "interior/cones.h"

// Marks the solve as finished with the given code and hands the code back, so that a caller can
// fail in one return statement. It releases nothing: callers clear their counts and free their
// records first.
int coneSetupFailed(VR_context *vc, int code)
{
    vc->s.return_code = code;
    vc->s.eval_state = VRN_STATE_DONE;
    vc->api_error = 1;
    return code;
}

// s is the solver index and a the application index of the same constraint. The bound is unscaled
// before the constant is subtracted, because the constant is in unscaled units: upper bound 6,
// scale 2 and constant 1 give 6 / 2 - 1 = 2. The callers multiply by the scale again once their
// tables are filled.
double coneInducedUpper(const VR_context *vc, int32_t s, int32_t a)
{
    double up = vc->pre_con_upbnds[s];
    if (vc->opt.scale != 0 && vc->con_scale_factors != nullptr) up /= vc->con_scale_factors[s];
    if (vc->con_constants != nullptr) up -= vc->con_constants[a];
    return up;
}

// Loop condition of the two free routines: it stops them from writing kinds into arrays that are
// already gone or that no longer reach con.
bool coneKindsHeld(const VR_context *vc, int32_t con)
{
    return vc->pre_con_types != nullptr && vc->pre_con_bnd_type != nullptr && con < vc->pre_num_cons;
}

int coneEmptyError(VR_context *vc, int32_t appCon)
{
    if (vc->con_names != nullptr && vc->con_names[appCon] != nullptr)
        vrn_printf(vc, "\nERROR: Constraint %s contains an L2 norm term with\n", vc->con_names[appCon]);
    else
        vrn_printf(vc, "\nERROR: Constraint c[%d] contains an L2 norm term with\n", appCon);
    vrn_printf(vc, "       a negative induced upper bound.\n");
    return coneSetupFailed(vc, VR_RC_INFEAS_CON_BOUNDS);
}

namespace {

// Zero counts are what switches the reformulation off, since reformulation() then returns null;
// the arrays stay allocated until freeConicAsQuadratic.
void clearCounts(BarrierCones *c)
{
    c->num_conic_as_quad = c->bar_num_conic_aux = 0;
    c->num_conic_quad_terms = 0;
}

int quadFailed(VR_context *vc, BarrierCones *c, int code)
{
    clearCounts(c);
    return coneSetupFailed(vc, code);
}

const BarrierCones *reformulation(const BarrierWork *w)
{
    return w->cones != nullptr && w->cones->num_conic_as_quad > 0 ? w->cones : nullptr;
}

// First x-block index of the auxiliary variables.
int32_t auxBase(const BarrierWork *w) { return w->numX - w->numConicAux; }
// First defining row.
int32_t auxRow0(const BarrierWork *w) { return w->numEq + w->numSlacks; }

}  // namespace

// Counts first, then allocates exactly, fills and finally scales. Every failure is found in the
// counting pass, before a table is allocated or a constraint's kind is changed, so a failed call
// has only its counts to undo.
int setConicAsQuadratic(VR_context *vc, BarrierCones *c)
{
    if (vc->opt.debug == 1 && vc->opt.outlev > 0) vrn_printf(vc, "Reformulating conic constraints as quadratics.\n");
    clearCounts(c);
    const VRMOD *model = vc->model;
    if (model == nullptr || model->num_cones == 0) return 0;
    ConeMaps maps(vc);
    const int32_t m = vc->pre_num_cons;
    VrnWork<int32_t> of(vc, m);
    std::fill(of.data(), of.data() + m, -1);
    // Counting pass.
    int32_t C = 0, A = 0;
    int64_t T = 0;
    for (int32_t k = 0; k < model->num_cones; ++k) {
        const VRCONIC *cone = model->cone_list[k];
        if (!maps.usable(cone)) continue;
        const int32_t sc = maps.con(cone->indexCon);
        // A constraint may hold one norm structure and no finite lower bound: the rewrite
        // expresses only |y_t| <= y_h, which has no counterpart for a bound from below or a second
        // norm.
        if (of[sc] >= 0 || vc->pre_con_lobnds[sc] > -vc->opt.bndrange) return quadFailed(vc, c, VR_RC_BAD_CONSTRAINT);
        of[sc] = C++;
        A += cone->nCoords + 1;
        T += maps.linCount[sc];
        for (int64_t q = 0; q < cone->nnz; ++q) T += maps.var(cone->indexVars[q]) >= 0 ? 1 : 0;
        // Without linear terms the head is a constant, and no norm can stay below a negative one:
        // upper bound 1 with constraint constant 2 induces -1.
        if (maps.linCount[sc] == 0 && coneInducedUpper(vc, sc, cone->indexCon) < 0.0) {
            clearCounts(c);
            return coneEmptyError(vc, cone->indexCon);
        }
    }
    c->num_conic_as_quad = C;
    c->bar_num_conic_aux = A;
    c->num_conic_quad_terms = T;
    vrn_malloc_int(vc, &c->conic_quad_con, C);
    vrn_malloc_int(vc, &c->conic_quad_app_con, C);
    vrn_malloc_int(vc, &c->conic_quad_dims, C);
    vrn_malloc_int(vc, &c->conic_quad_starts, C + 1);
    vrn_malloc_int(vc, &c->conic_quad_of_con, m);
    vrn_malloc_int(vc, &c->conic_quad_index2, T);
    vrn_malloc_int(vc, &c->conic_quad_index1, T);
    vrn_malloc_double(vc, &c->conic_quad_values, T);
    vrn_malloc_double(vc, &c->conic_quad_consts, A);
    vrn_malloc_double(vc, &c->conic_quad_curv, A);
    std::copy(of.data(), of.data() + m, c->conic_quad_of_con);
    // Filling pass: each structure's entries start with room for its
    // constraint's linear terms (the head row), then its tail entries.
    VrnWork<int64_t> headNext(vc, C);
    int64_t e = 0;
    for (int32_t k = 0, j = 0; k < model->num_cones; ++k) {
        const VRCONIC *cone = model->cone_list[k];
        if (!maps.usable(cone)) continue;
        const int32_t sc = maps.con(cone->indexCon), a0 = c->conic_quad_starts[j];
        // The kinds mark the row for the barrier problem as a rewritten one; freeConicAsQuadratic
        // puts back the conic type and the plain upper bound.
        vc->pre_con_types[sc] = VR_CONTYPE_QUADRATIC;
        vc->pre_con_bnd_type[sc] = BAR_KIND_CONIC_QUAD;
        c->conic_quad_con[j] = sc;
        c->conic_quad_app_con[j] = cone->indexCon;
        c->conic_quad_dims[j] = cone->nCoords + 1;
        // Starts are running sums of the dimensions, with the total at the end: dimensions 3 and 4
        // give 0, 3, 7, so structure 1 owns auxiliary entries 3 to 6 and its head is entry 3.
        c->conic_quad_starts[j + 1] = a0 + cone->nCoords + 1;
        c->conic_quad_consts[a0] = coneInducedUpper(vc, sc, cone->indexCon);
        for (int32_t t = 0; t < cone->nCoords; ++t)
            c->conic_quad_consts[a0 + 1 + t] = cone->constants != nullptr ? cone->constants[t] : 0.0;
        // The tail entries are written behind the linCount[sc] slots kept here, so the head
        // entries can be added later without moving anything.
        headNext[j] = e;
        e += maps.linCount[sc];
        for (int64_t q = 0; q < cone->nnz; ++q) {
            const int32_t v = maps.var(cone->indexVars[q]);
            // A variable the presolve removed joins its coordinate's constant.
            if (v < 0) {
                c->conic_quad_consts[a0 + 1 + cone->indexCoords[q]] += cone->coefs[q] * vc->app_x[cone->indexVars[q]];
                continue;
            }
            c->conic_quad_index2[e] = v;
            c->conic_quad_index1[e] = a0 + 1 + cone->indexCoords[q];
            c->conic_quad_values[e++] = cone->coefs[q];
        }
        ++j;
    }
    // Linear terms: head entries with the negated coefficient; a removed
    // variable's term lowers the head constant.
    maps.forEachLinearTerm([&](int32_t appCon, int32_t appVar, double coef) {
        const int32_t j = c->conic_quad_of_con[maps.con(appCon)];
        if (j < 0) return;
        const int32_t a0 = c->conic_quad_starts[j], v = maps.var(appVar);
        if (v < 0) {
            c->conic_quad_consts[a0] -= coef * vc->app_x[appVar];
            return;
        }
        // Linear terms of different constraints may arrive interleaved, so each structure advances
        // its own insertion point.
        const int64_t p = headNext[j]++;
        c->conic_quad_index2[p] = v;
        c->conic_quad_index1[p] = a0;
        c->conic_quad_values[p] = -coef;
    });
    // Scaling waits until all constants have absorbed their removed variables, because those
    // contributions are computed in unscaled units. Head and tail take the same positive factor,
    // which leaves |y_t| <= y_h unchanged.
    if (vc->opt.scale != 0 && vc->con_scale_factors != nullptr) {
        for (int64_t q = 0; q < T; ++q) {
            const int32_t a = c->conic_quad_index1[q];
            // Finds the structure that owns auxiliary entry a: with starts 0, 3, 7 and a = 4 the
            // first start above a is at position 2, so j = 1.
            const int32_t j = static_cast<int32_t>(
                std::upper_bound(c->conic_quad_starts, c->conic_quad_starts + C + 1, a) - c->conic_quad_starts - 1);
            c->conic_quad_values[q] *= vc->con_scale_factors[c->conic_quad_con[j]];
        }
        for (int32_t j = 0; j < C; ++j)
            for (int32_t a = c->conic_quad_starts[j]; a < c->conic_quad_starts[j + 1]; ++a)
                c->conic_quad_consts[a] *= vc->con_scale_factors[c->conic_quad_con[j]];
    }
    return 0;
}

// Gives the auxiliary variables y a start from x, or a random one that does not look at x. Either
// way y is written in full, for all bar_num_conic_aux entries.
void initSocqVars(VR_context *vc, const BarrierCones *c, const double *x, double *y, int random)
{
    const int32_t A = c->bar_num_conic_aux;
    if (random != 0) {
        int32_t j = 0;
        for (int32_t a = 0; a < A; ++a) {
            const double r = genRanNum(&vc->rng_state);
            const bool head = j < c->num_conic_as_quad && a == c->conic_quad_starts[j];
            if (head) ++j;
            // For r in [0, 1] a head lands in [1, 2] and a tail entry within 1e-6 of 0, so the
            // norm of the tail stays below the head unless the cone is enormous. One number is
            // drawn per entry, heads included.
            y[a] = head ? 2.0 - r : (r - 0.5) * 2e-6;
        }
        return;
    }
    std::fill(y, y + A, 0.0);
    for (int64_t q = 0; q < c->num_conic_quad_terms; ++q)
        y[c->conic_quad_index1[q]] += c->conic_quad_values[q] * x[c->conic_quad_index2[q]];
    // One tenth of M_q x + h_q. A common positive factor keeps the point inside the cone if the
    // full vector is inside, but the defining rows start with a residual of nine tenths of that
    // vector.
    for (int32_t a = 0; a < A; ++a) y[a] = 0.1 * (y[a] + c->conic_quad_consts[a]);
}

// The kinds are restored before the counts are cleared, because the loop needs both the count and
// conic_quad_con. A record without rewritten constraints skips the loop and only releases arrays.
int freeConicAsQuadratic(VR_context *vc, BarrierCones *c)
{
    for (int32_t j = 0; j < c->num_conic_as_quad && coneKindsHeld(vc, c->conic_quad_con[j]); ++j) {
        vc->pre_con_types[c->conic_quad_con[j]] = VR_CONTYPE_CONIC;
        vc->pre_con_bnd_type[c->conic_quad_con[j]] = BAR_KIND_UPPER;
    }
    clearCounts(c);
    for (int32_t **p : {&c->conic_quad_con, &c->conic_quad_app_con, &c->conic_quad_dims, &c->conic_quad_starts,
                        &c->conic_quad_of_con, &c->conic_quad_index2, &c->conic_quad_index1})
        vrn_free_int(p);
    for (double **p : {&c->conic_quad_values, &c->conic_quad_consts, &c->conic_quad_curv}) vrn_free_double(p);
    return 0;
}

// ---- the barrier problem ---------------------------------------------------

void conicQuadBoundRows(BarrierWork *w, int32_t *next)
{
    const BarrierCones *c = reformulation(w);
    if (c == nullptr) return;
    for (int32_t j = 0; j < c->num_conic_as_quad; ++j) {
        const int32_t head = auxBase(w) + c->conic_quad_starts[j];
        // The squared row alone also accepts the mirrored cone: y_h = -5 with y_t = 3 satisfies 9
        // - 25 <= 0. The bound on the head excludes that half.
        w->varLo[head] = 0.0;
        const int32_t b = (*next)++;
        w->boundVar[b] = head;
        w->boundIsLower[b] = 1;
        w->boundValue[b] = 0.0;
    }
}

// Gives y_h^2 - |y_t|^2, the distance of the squared row from its limit: y = (3, 1, 2) gives 9 - 1
// - 4 = 4. The floor takes over when the start lies outside the cone or on its boundary. When the
// result is false, *s is not written.
bool conicQuadSlack(const BarrierWork *w, int32_t i, const double *z, double floor, double *s)
{
    const BarrierCones *c = reformulation(w);
    if (c == nullptr || c->conic_quad_of_con[i] < 0) return false;
    const int32_t j = c->conic_quad_of_con[i];
    const double *y = z + auxBase(w) + c->conic_quad_starts[j];
    double v = y[0] * y[0];
    for (int32_t t = 1; t < c->conic_quad_dims[j]; ++t) v -= y[t] * y[t];
    *s = std::fmax(floor, v);
    return true;
}

void conicQuadRows(const BarrierWork *w, const double *z, double *cb, double *boundDiff)
{
    const BarrierCones *c = reformulation(w);
    if (c == nullptr) return;
    const int32_t base = auxBase(w), r0 = auxRow0(w), A = c->bar_num_conic_aux;
    for (int32_t j = 0; j < c->num_conic_as_quad; ++j) {
        const double *y = z + base + c->conic_quad_starts[j];
        // The sign is opposite to that in conicQuadSlack: y = (3, 1, 2) gives -4 here, and a
        // feasible row is at most 0.
        double v = -y[0] * y[0];
        for (int32_t t = 1; t < c->conic_quad_dims[j]; ++t) v += y[t] * y[t];
        cb[w->colMap[c->conic_quad_con[j]]] = v;
    }
    // Uses boundDiff as the accumulator, so the products must be summed and the constants added
    // before cb subtracts y.
    double *a = boundDiff + r0;
    std::fill(a, a + A, 0.0);
    for (int64_t q = 0; q < c->num_conic_quad_terms; ++q)
        a[c->conic_quad_index1[q]] += c->conic_quad_values[q] * z[c->conic_quad_index2[q]];
    for (int32_t t = 0; t < A; ++t) {
        a[t] += c->conic_quad_consts[t];
        cb[r0 + t] = a[t] - z[base + t];
    }
}

int64_t conicQuadJacobianCount(const BarrierWork *w)
{
    const BarrierCones *c = reformulation(w);
    // Each auxiliary variable appears once in its constraint row and once as a -1 in its defining
    // row, hence the factor 2; the remaining entries are the x coefficients. With 7 auxiliary
    // variables and 10 coefficients that makes 24.
    return c == nullptr ? 0 : 2 * static_cast<int64_t>(c->bar_num_conic_aux) + c->num_conic_quad_terms;
}

// The structure call and the value call must walk the entries in the same order, since a value is
// matched to its row and column only by its position e. Any change to one branch or to a loop has
// to hold for both.
int64_t conicQuadJacobian(BarrierWork *w, const double *z, double *jac, int64_t e)
{
    const BarrierCones *c = reformulation(w);
    if (c == nullptr) return e;
    const int32_t base = auxBase(w), r0 = auxRow0(w);
    for (int32_t j = 0; j < c->num_conic_as_quad; ++j) {
        const int32_t row = w->colMap[c->conic_quad_con[j]], y0 = base + c->conic_quad_starts[j];
        for (int32_t t = 0; t < c->conic_quad_dims[j]; ++t, ++e) {
            if (jac != nullptr) {
                // These are the derivatives of y_h^2 - |y_t|^2, so they have the opposite sign to
                // the derivative of the row value that conicQuadRows stores.
                jac[e] = (t == 0 ? 2.0 : -2.0) * z[y0 + t];
                continue;
            }
            w->jacRow[e] = row;
            w->jacCol[e] = y0 + t;
        }
    }
    for (int64_t q = 0; q < c->num_conic_quad_terms; ++q, ++e) {
        if (jac != nullptr) {
            jac[e] = c->conic_quad_values[q];
            continue;
        }
        w->jacRow[e] = r0 + c->conic_quad_index1[q];
        w->jacCol[e] = c->conic_quad_index2[q];
    }
    return e;
}

// Follows the same two-call scheme as conicQuadJacobian: the order of t fixes which slot belongs
// to which row. The entries are constant because y enters its defining row only as -y.
int64_t conicQuadAuxColumns(BarrierWork *w, double *jac, int64_t e)
{
    const BarrierCones *c = reformulation(w);
    if (c == nullptr) return e;
    const int32_t base = auxBase(w), r0 = auxRow0(w);
    for (int32_t t = 0; t < c->bar_num_conic_aux; ++t, ++e) {
        if (jac != nullptr) {
            jac[e] = -1.0;
            continue;
        }
        w->jacRow[e] = r0 + t;
        w->jacCol[e] = base + t;
    }
    return e;
}

namespace {

// f(auxiliary index, curvature) for the multipliers lambda.
template <class F>
void forEachCurvature(const BarrierWork *w, const BarrierCones *c, const double *lambda, F &&f)
{
    // The one place where the curvature is formed, so that the stored diagonal and the product in
    // conicQuadHv agree for equal lambda. Head and tail have opposite signs, so for a nonzero
    // multiplier and a nonempty tail the diagonal is indefinite.
    for (int32_t j = 0; j < c->num_conic_as_quad; ++j) {
        const double l = lambda[w->colMap[c->conic_quad_con[j]]];
        const int32_t a0 = c->conic_quad_starts[j];
        for (int32_t t = 0; t < c->conic_quad_dims[j]; ++t) f(a0 + t, t == 0 ? -2.0 * l : 2.0 * l);
    }
}

}  // namespace

// Must run again after the multipliers change: conicQuadCurvature only returns the array last
// filled here.
void conicQuadSetCurvature(BarrierWork *w, const double *lambda)
{
    BarrierCones *c = w->cones;
    if (reformulation(w) == nullptr) return;
    forEachCurvature(w, c, lambda, [&](int32_t a, double h) { c->conic_quad_curv[a] = h; });
}

const double *conicQuadCurvature(const BarrierWork *w)
{
    const BarrierCones *c = reformulation(w);
    return c == nullptr ? nullptr : c->conic_quad_curv;
}

void conicQuadHv(const BarrierWork *w, const double *lambda, const double *v, double *out)
{
    const BarrierCones *c = reformulation(w);
    if (c == nullptr) return;
    const int32_t base = auxBase(w);
    // Assigns instead of adding, so anything accumulated earlier on the auxiliary range of out is
    // replaced.
    forEachCurvature(w, c, lambda, [&](int32_t a, double h) { out[base + a] = h * v[base + a]; });
}

void conicQuadLambdaToPre(const BarrierWork *w, const double *lambda, double *out)
{
    const BarrierCones *c = reformulation(w);
    if (c == nullptr) return;
    for (int32_t j = 0; j < c->num_conic_as_quad; ++j)
        out[c->conic_quad_con[j]] = lambda[auxRow0(w) + c->conic_quad_starts[j]];
}

const double *conicQuadFoldGradient(VR_context *vc, const BarrierWork *w, const double *lambda, const double *objGrad)
{
    BarrierCones *c = w->cones;
    if (reformulation(w) == nullptr) return objGrad;
    // Shares foldWork with coneFoldGradient. The setup leaves either cones or rewritten
    // constraints active, not both, so the two folds do not compete for it.
    double *g = barrierScratch(vc, c->foldWork, w->n);
    std::copy(objGrad, objGrad + w->n, g);
    const double *nu = lambda + auxRow0(w);
    for (int64_t q = 0; q < c->num_conic_quad_terms; ++q)
        g[c->conic_quad_index2[q]] -= c->conic_quad_values[q] * nu[c->conic_quad_index1[q]];
    return g;
}

double conicQuadAuxStationarity(VR_context *vc, const BarrierWork *w, const double *lambda)
{
    BarrierCones *c = w->cones;
    if (reformulation(w) == nullptr) return 0.0;
    const int32_t base = auxBase(w), A = c->bar_num_conic_aux;
    double *r = barrierScratch(vc, c->auxWork, A);
    for (int64_t e = 0; e < w->nnz; ++e) {
        const int32_t col = w->jacCol[e];
        // Columns from base up to numX are the auxiliary variables. With no objective gradient
        // there, the residual is just -J^T lambda, taken from the Jacobian values the work
        // currently holds; these have to belong to the point being judged.
        if (col >= base && col < w->numX) r[col - base] -= w->jacValues[e] * lambda[w->jacRow[e]];
    }
    double worst = 0.0;
    for (int32_t a = 0; a < A; ++a) worst = std::max(worst, std::fabs(r[a]));
    return worst;
}
