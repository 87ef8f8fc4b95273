// Cone identification and the cone tables of the conic barrier.
#include "interior/cone_setup.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <new>

#include <omp.h>

#include "core/alloc.h"
#include "core/context.h"
#include "core/output.h"
#include "core/util_compare.h"
#include "core/util_work.h"
#include "interior/barrier.h"
#include "interior/cone_algebra.h"
#include "interior/cone_maps.h"
#include "interior/cones.h"
#include "model/cone_store.h"
#include "model/model.h"
#include "model/quad_store.h"
#include "eval/space.h"

namespace {

// SOConeForceKktExpanded's choice; -1 lets the cone sizes decide.
std::atomic<int32_t> forcedKktExpanded{-1};

// How close the square root of a coefficient must be to 1 for the cone to count as unscaled.
constexpr double kShapeTol = 4.440892098500626e-16;  // 2^-51

// The record of one L2-norm structure (kind 3): the tail from the
// structure, the head constant from the constraint's induced upper bound,
// room for the constraint's linear terms. A variable of the structure that
// the presolve removed is folded into its coordinate's constant. -204 when
// the cone is empty.
int registerSOConeCons(VR_context *vc, const VRCONIC *cone, const ConeMaps &maps, SOConeConsRecord *r)
{
    const int32_t sc = maps.con(cone->indexCon);
    *r = SOConeConsRecord{};
    r->kind = SOC_KIND_L2NORM;
    r->con = sc;
    r->dim = cone->nCoords + 1;
    const double rhs = coneInducedUpper(vc, sc, cone->indexCon);
    // Tested before the first allocation, so a rejected record owns no memory and need not be
    // freed.
    if (maps.linCount[sc] == 0 && rhs < 0.0) return coneEmptyError(vc, cone->indexCon);
    r->rhs = rhs;
    vrn_malloc_double(vc, &r->consts, cone->nCoords);
    for (int32_t k = 0; k < cone->nCoords; ++k) r->consts[k] = cone->constants != nullptr ? cone->constants[k] : 0.0;
    int32_t kept = 0;
    // Counts the entries that survive the presolve, so that the three arrays hold exactly what the
    // loop below writes.
    for (int64_t k = 0; k < cone->nnz; ++k) kept += maps.var(cone->indexVars[k]) >= 0 ? 1 : 0;
    vrn_malloc_int(vc, &r->vars, kept);
    vrn_malloc_int(vc, &r->coords, kept);
    vrn_malloc_double(vc, &r->coefs, kept);
    for (int64_t k = 0; k < cone->nnz; ++k) {
        const int32_t v = maps.var(cone->indexVars[k]);
        if (v < 0) {
            r->consts[cone->indexCoords[k]] += cone->coefs[k] * vc->app_x[cone->indexVars[k]];
            continue;
        }
        r->vars[r->nnz] = v;
        r->coords[r->nnz] = cone->indexCoords[k];
        r->coefs[r->nnz++] = cone->coefs[k];
    }
    // Only the room is made here; nlin stays 0 until identifySOConeCons appends the head entries.
    if (maps.linCount[sc] > 0) {
        vrn_malloc_int(vc, &r->lin_vars, maps.linCount[sc]);
        vrn_malloc_double(vc, &r->lin_coefs, maps.linCount[sc]);
    }
    return 0;
}

// Lower bound of application variable j the cone shape may rely on.
double tightLower(const VR_context *vc, int32_t j)
{
    return vc->app_xLoTight != nullptr ? vc->app_xLoTight[j] : vc->app_xLoBnds[j];
}

}  // namespace

void freeSOConeConsRecord(SOConeConsRecord *r)
{
    vrn_free_int(&r->lin_vars);
    vrn_free_int(&r->vars);
    vrn_free_int(&r->coords);
    vrn_free_double(&r->coefs);
    vrn_free_double(&r->consts);
    vrn_free_double(&r->lin_coefs);
}

// Zero counts disable the cones, while the cone arrays stay for freeSOConeConsStuff. The records,
// if given, lose their arrays; count must cover only records that were completed.
void clearSOConeCnts(BarrierCones *c, SOConeConsRecord *records, int32_t count)
{
    c->num_soc_cons = c->soc_num_vars = 0;
    c->soc_nnz = c->soc_p2_nnz = 0;
    for (int32_t k = 0; records != nullptr && k < count; ++k) freeSOConeConsRecord(&records[k]);
}

// Recognises sum of squares <= square, or <= product of two variables, in the constraint's
// quadratic terms. It returns 1 with a record whose arrays the caller then owns, or 0 with *out
// untouched. All rejections come before the first allocation. Linear terms, constants and bounds
// are not looked at, so the caller must have checked them.
int translateQuadToSOConeConsNewAPI(VR_context *vc, int32_t appCon, SOConeConsRecord *out)
{
    const VRQUAD *q = vc->model != nullptr ? vc->model->quad : nullptr;
    if (q == nullptr || q->quad_con_start == nullptr || appCon >= q->con_capacity) return 0;
    const int64_t t0 = q->quad_con_start[appCon], t1 = q->quad_con_start[appCon + 1];
    if (t1 <= t0) return 0;
    const auto kept = [vc](int32_t j) { return vc->var_pre_index == nullptr || vc->var_pre_index[j] >= 0; };
    // First pass: the shape.
    int32_t squares = 0, negatives = 0;
    int64_t negTerm = -1;
    for (int64_t t = t0; t < t1; ++t) {
        const int32_t a = q->quad_index_vars1[t], b = q->quad_index_vars2[t];
        const double v = q->quad_coefs[t];
        // A removed variable with a nonzero value would turn its term into a constant or a linear
        // term, which the cone form cannot hold; at 0 the term vanishes.
        if ((!kept(a) && vc->app_x[a] != 0.0) || (!kept(b) && vc->app_x[b] != 0.0)) return 0;
        if (a == b) {
            if (v > 0.0) {
                ++squares;
            } else if (v < 0.0) {
                // The square of the head does not tell its sign, so the bound must supply it.
                // Without it the constraint would also admit the mirrored cone, and the cone
                // record would cut off feasible points.
                if (tightLower(vc, a) < 0.0) return 0;
                ++negatives;
                negTerm = t;
            }
        } else {
            if (v > 0.0) return 0;
            if (v < 0.0) {
                // For the product form both factors must be nonnegative, as two negative ones
                // would give the same product.
                if (tightLower(vc, a) < 0.0 || tightLower(vc, b) < 0.0) return 0;
                ++negatives;
                negTerm = t;
            }
        }
        // One negative term makes one head. A second would need a second head, which this form
        // does not have.
        if (negatives > 1) return 0;
    }
    if (negatives == 0 || squares == 0) return 0;
    // Second pass: the record.
    const int32_t na = q->quad_index_vars1[negTerm], nb = q->quad_index_vars2[negTerm];
    const bool rotated = na != nb;
    if (!kept(na) || !kept(nb)) return 0;
    const auto map = [vc](int32_t j) { return vc->var_pre_index != nullptr ? vc->var_pre_index[j] : j; };
    SOConeConsRecord r{};
    r.con = vc->con_pre_index != nullptr ? vc->con_pre_index[appCon] : appCon;
    // A plain cone has its head and one coordinate per square. A product needs one more
    // coordinate, for the difference of its two factors: three squares give dimension 4 or 5.
    r.dim = squares + (rotated ? 2 : 1);
    r.nnz = squares + (rotated ? 2 : 0);
    r.nlin = rotated ? 2 : 1;
    vrn_malloc_int(vc, &r.vars, r.nnz);
    vrn_malloc_int(vc, &r.coords, r.nnz);
    vrn_malloc_double(vc, &r.coefs, r.nnz);
    vrn_malloc_int(vc, &r.lin_vars, r.nlin);
    vrn_malloc_double(vc, &r.lin_coefs, r.nlin);
    bool unit = true;
    int32_t entry = 0, coord = 0;
    if (rotated) {
        // (s/2 (u + v))^2 - (s/2 (u - v))^2 = s^2 u v, u the smaller solver index.
        const double s = std::sqrt(std::fabs(q->quad_coefs[negTerm]));
        const int32_t u = std::min(map(na), map(nb)), v = std::max(map(na), map(nb));
        r.lin_vars[0] = u;
        r.lin_vars[1] = v;
        r.lin_coefs[0] = r.lin_coefs[1] = 0.5 * s;
        r.vars[0] = u;
        r.vars[1] = v;
        r.coefs[0] = 0.5 * s;
        r.coefs[1] = -0.5 * s;
        entry = 2;
        // Coordinate 0 is taken by the difference, so the squares start at 1.
        coord = 1;
    } else {
        // A square carries half its stored coefficient, so -2 stands for -x^2 and gives s = 1,
        // whereas a product is taken with its full coefficient.
        const double s = std::sqrt(-0.5 * q->quad_coefs[negTerm]);
        r.lin_vars[0] = map(na);
        r.lin_coefs[0] = s;
        unit = equalFloats(s, 1.0, kShapeTol) != 0;
    }
    for (int64_t t = t0; t < t1; ++t) {
        const int32_t a = q->quad_index_vars1[t];
        // Selects the same terms that the first pass counted as squares; the array sizes depend on
        // that agreement.
        if (a != q->quad_index_vars2[t] || !(q->quad_coefs[t] > 0.0)) continue;
        const double s = std::sqrt(0.5 * q->quad_coefs[t]);
        unit = unit && equalFloats(s, 1.0, kShapeTol) != 0;
        // A removed variable (at 0) keeps its coordinate, which stays 0.
        if (kept(a)) {
            r.vars[entry] = map(a);
            r.coefs[entry] = s;
            r.coords[entry] = coord;
        }
        ++entry;
        ++coord;
    }
    r.kind = rotated ? SOC_KIND_ROTATED : unit ? SOC_KIND_STANDARD : SOC_KIND_SCALED;
    *out = r;
    return 1;
}

// Collects records from the norm structures and then from the quadratic constraints, and reports
// their number even when conicEnable is 0. With cones enabled the records become the cone tables;
// otherwise they are dropped and only the norm structures are rewritten, while the quadratic
// constraints stay as they are.
int identifySOConeCons(VR_context *vc, BarrierCones *c, int32_t conicEnable, int32_t *numFound)
{
    *numFound = 0;
    const VRMOD *model = vc->model;
    if (model == nullptr) {
        clearSOConeCnts(c, nullptr, 0);
        return -1;
    }
    ConeMaps maps(vc);
    const int32_t m = vc->pre_num_cons;
    // Room for every norm structure and every constraint, so count cannot run past the end. The
    // buffer releases only its own bytes: the arrays inside the records must be freed on each way
    // out, by clearSOConeCnts or by setSOConeConsStuff.
    VrnWork<char> buffer(vc, static_cast<int64_t>(sizeof(SOConeConsRecord)) * (model->num_cones + m + 1));
    SOConeConsRecord *records = reinterpret_cast<SOConeConsRecord *>(buffer.data());
    int32_t count = 0;
    const auto stop = [&](int code) {
        clearSOConeCnts(c, records, count);
        return coneSetupFailed(vc, code);
    };
    // L2-norm structures.
    if (model->num_cones > 0) {
        VrnWork<int32_t> perCon(vc, m);
        maps.structuresPerCon(perCon.data());
        VrnWork<int32_t> recordOf(vc, m);
        std::fill(recordOf.data(), recordOf.data() + m, -1);
        for (int32_t k = 0; k < model->num_cones; ++k) {
            const VRCONIC *cone = model->cone_list[k];
            if (!maps.usable(cone)) continue;
            const int32_t sc = maps.con(cone->indexCon);
            if (perCon[sc] != 1 || vc->pre_con_lobnds[sc] > -vc->opt.bndrange) return stop(VR_RC_BAD_CONSTRAINT);
            const int rc = registerSOConeCons(vc, cone, maps, &records[count]);
            if (rc != 0) return stop(rc);
            // The index is taken only after the record succeeded, so stop() frees just the
            // completed ones.
            recordOf[sc] = count++;
        }
        // The constraints' linear terms become head entries; a removed
        // variable's term moves into the head constant.
        maps.forEachLinearTerm([&](int32_t appCon, int32_t appVar, double coef) {
            const int32_t sc = maps.con(appCon);
            // The visit covers linear terms of all constraints, so those that were removed or hold
            // no norm are passed over.
            if (sc < 0 || recordOf[sc] < 0) return;
            SOConeConsRecord &r = records[recordOf[sc]];
            const int32_t v = maps.var(appVar);
            if (v < 0) {
                r.rhs -= coef * vc->app_x[appVar];
                return;
            }
            r.lin_vars[r.nlin] = v;
            r.lin_coefs[r.nlin++] = -coef;
        });
    }
    // Quadratic constraints of cone shape.
    for (int32_t sc = 0; sc < m; ++sc) {
        const int32_t app = maps.appOf[sc];
        if (app < 0 || vc->pre_con_types == nullptr || vc->pre_con_types[sc] != VR_CONTYPE_QUADRATIC ||
            maps.linCount[sc] != 0)
            continue;
        // Only the form q(x) <= 0 is a cone: a finite lower bound, another right-hand side, a
        // constant or a linear term rules the constraint out. Scaling does not disturb the test,
        // since 0 stays 0.
        if (vc->pre_con_lobnds[sc] > -vc->opt.bndrange || vc->pre_con_upbnds[sc] != 0.0) continue;
        if (vc->con_constants != nullptr && vc->con_constants[app] != 0.0) continue;
        if (translateQuadToSOConeConsNewAPI(vc, app, &records[count]) == 1) ++count;
    }
    *numFound = count;
    if (count == 1)
        vrn_printf(vc, "\nVorano identified %d second order cone constraint (after the presolve).\n", 1);
    else if (count > 1)
        vrn_printf(vc, "\nVorano identified %d second order cone constraints (after the presolve).\n", count);
    if (count > 0 && conicEnable != 0) {
        // Takes over the records and frees them, so they must not be cleared again on this path.
        setSOConeConsStuff(vc, c, count, records);
        c->num_conic_as_quad = c->bar_num_conic_aux = 0;
        c->num_conic_quad_terms = 0;
        return 0;
    }
    clearSOConeCnts(c, records, count);
    if (model->num_cones > 0) return setConicAsQuadratic(vc, c);
    return 0;
}

// Turns the records into flat tables and marks their constraints as cones. It changes constraint
// kinds and variable bounds in the context, and freeSOConeConsStuff has to undo this before those
// are used without the cones.
int setSOConeConsStuff(VR_context *vc, BarrierCones *c, int32_t n, SOConeConsRecord *records)
{
    const int32_t nv = vc->pre_num_vars, m = vc->pre_num_cons;
    vrn_malloc_int(vc, &c->soc_lb_dropped, nv);
    for (int32_t k = 0; k < n; ++k) {
        const SOConeConsRecord &r = records[k];
        vc->pre_con_types[r.con] = VR_CONTYPE_CONIC;
        vc->pre_con_bnd_type[r.con] = BAR_KIND_CONE;
        // The cone itself keeps the head of a plain cone nonnegative, and u + v >= |u - v| does so
        // for both factors of a rotated one. Their separate bounds are therefore redundant. The
        // head of a norm constraint is an expression, so nothing follows for its variables.
        const int32_t heads = r.kind == SOC_KIND_ROTATED ? 2 : r.kind == SOC_KIND_L2NORM ? 0 : 1;
        for (int32_t h = 0; h < heads && h < r.nlin; ++h) {
            const int32_t v = r.lin_vars[h];
            // Only a bound of exactly 0 is dropped, because restoring writes back 0. A variable
            // that heads a second cone already has -DBL_MAX and is skipped.
            if (vc->pre_var_lobnds[v] != 0.0) continue;
            vc->pre_var_lobnds[v] = -DBL_MAX;
            c->soc_lb_dropped[v] = 1;
        }
    }
    vrnSpaceBoundInfo(vc);
    c->num_soc_cons = n;
    vrn_malloc_int(vc, &c->soc_con_to_cone, m);
    std::fill(c->soc_con_to_cone, c->soc_con_to_cone + m, -1);
    vrn_malloc_int(vc, &c->soc_cone_con, n);
    vrn_malloc_int(vc, &c->soc_work, n);
    vrn_malloc_int(vc, &c->soc_kinds, n);
    vrn_malloc_int(vc, &c->soc_starts, n + 1);
    c->soc_num_vars = 0;
    c->soc_nnz = 0;
    for (int32_t k = 0; k < n; ++k) {
        const SOConeConsRecord &r = records[k];
        c->soc_con_to_cone[r.con] = k;
        c->soc_cone_con[k] = r.con;
        c->soc_work[k] = r.dim;
        c->soc_kinds[k] = r.kind;
        c->soc_starts[k + 1] = c->soc_starts[k] + r.dim;
        c->soc_num_vars += r.dim;
        c->soc_nnz += r.nnz + r.nlin;
    }
    // Together the three arrays list the entries of the cone map: mu_p1 the solver variable, mu_p2
    // the row within the stacked cone blocks, soc_cone_index the coefficient. Both head and tail
    // entries are stored, hence nnz + nlin per cone.
    vrn_malloc_int(vc, &c->mu_p1, c->soc_nnz);
    vrn_malloc_int(vc, &c->mu_p2, c->soc_nnz);
    vrn_malloc_double(vc, &c->soc_cone_index, c->soc_nnz);
    vrn_malloc_double(vc, &c->soc_consts, c->soc_num_vars);
    const bool scaled = vc->opt.scale != 0 && vc->con_scale_factors != nullptr;
    int64_t e = 0;
    for (int32_t k = 0; k < n; ++k) {
        const SOConeConsRecord &r = records[k];
        const int32_t s = c->soc_starts[k];
        const int64_t e0 = e;
        // Head terms all go to the first row s of the block; coordinate t of the tail is row s + 1
        // + t.
        for (int32_t h = 0; h < r.nlin; ++h, ++e) {
            c->mu_p1[e] = r.lin_vars[h];
            c->mu_p2[e] = s;
            c->soc_cone_index[e] = r.lin_coefs[h];
        }
        for (int32_t t = 0; t < r.nnz; ++t, ++e) {
            c->mu_p1[e] = r.vars[t];
            c->mu_p2[e] = s + 1 + r.coords[t];
            c->soc_cone_index[e] = r.coefs[t];
        }
        c->soc_consts[s] = r.rhs;
        for (int32_t t = 1; t < r.dim; ++t) c->soc_consts[s + t] = r.consts != nullptr ? r.consts[t - 1] : 0.0;
        if (!scaled) continue;
        // A norm row scales linearly; a quadratic row by the square of the
        // cone's scale.
        const double f = vc->con_scale_factors[r.con];
        // Scale 4 on a quadratic row becomes 2 on its cone, since 4 (|y|^2 - t^2) = |2 y|^2 - (2
        // t)^2.
        const double g = r.kind == SOC_KIND_L2NORM ? f : std::sqrt(f);
        for (int64_t q = e0; q < e; ++q) c->soc_cone_index[q] *= g;
        for (int32_t t = 0; t < r.dim; ++t) c->soc_consts[s + t] *= g;
    }
    for (int32_t k = 0; k < n; ++k) freeSOConeConsRecord(&records[k]);
    const int32_t forced = forcedKktExpanded.load(std::memory_order_relaxed);
    c->soc_kkt_expanded = forced >= 0 ? forced : SOConeKktExpanded(n, c->soc_work);
    return 0;
}

void SOConeForceKktExpanded(int32_t expanded) { forcedKktExpanded.store(expanded, std::memory_order_relaxed); }

// Chooses the expanded form of the KKT blocks (1) or the dense one (0) from the cone sizes alone.
// Products are formed in 64 bits because the squares of large dimensions would overflow.
int32_t SOConeKktExpanded(int32_t numCones, const int32_t *dims)
{
    if (numCones == 0) return 0;
    int32_t dmin = dims[0], dmax = dims[0];
    int64_t sumSq = 0, total = 0;
    for (int32_t k = 0; k < numCones; ++k) {
        dmin = std::min(dmin, dims[k]);
        dmax = std::max(dmax, dims[k]);
        sumSq += static_cast<int64_t>(dims[k]) * dims[k];
        total += dims[k];
    }
    // Every cone of dimension 4 or more settles it. With smaller ones present, a single large cone
    // decides while there are few cones: 2 cones with dmax = 10 give 12 / 10 + 3 = 4 < 10, but 100
    // cones give 63.
    if (dmin >= 4) return 1;
    if (dmax >= 4 && (6 * static_cast<int64_t>(numCones)) / dmax + 3 < dmax) return 1;
    // Cones of dimension 3 alone stay dense: each adds 9 on the left and 9 + 4 on the right.
    return sumSq > 3 * total + 4 * static_cast<int64_t>(numCones) ? 1 : 0;
}

// Needs soc_work, soc_num_vars and soc_kkt_expanded, so it runs after setSOConeConsStuff. A cone
// of dimension 3 takes 6 entries dense and 9 expanded; one of dimension 5 takes 15 and 13.
void SOConeP2Nnz(BarrierCones *c)
{
    if (c->soc_kkt_expanded) {
        c->soc_p2_nnz = 3 * static_cast<int64_t>(c->num_soc_cons) + 2 * static_cast<int64_t>(c->soc_num_vars);
        return;
    }
    c->soc_p2_nnz = 0;
    for (int32_t k = 0; k < c->num_soc_cons; ++k)
        c->soc_p2_nnz += static_cast<int64_t>(c->soc_work[k]) * (c->soc_work[k] + 1) / 2;
}

void SOConeThreadChoice(int32_t conicNumThreads, int32_t numCones, int32_t teamSize, bool inParallel, bool nestedOk,
                        int32_t *parallel, int32_t *team)
{
    *parallel = 0;
    *team = 1;
    // An explicit thread count is honoured unless it would need nesting that is not available. The
    // value 0 leaves the choice to the size, and other values stay serial.
    if (conicNumThreads > 1 && (!inParallel || nestedOk)) {
        *parallel = 1;
        *team = conicNumThreads;
    } else if (conicNumThreads == 0 && numCones >= 10000 && teamSize > 1) {
        *parallel = 1;
        *team = teamSize;
    }
}

int initSOConeConsStuff(VR_context *vc, BarrierCones *c, double *coneX, double *coneLambda)
{
    const int32_t n = c->soc_num_vars, N = c->num_soc_cons;
    // The two blocks belong to the caller and must outlive their use here; the record only points
    // into them. Both are overwritten below with the cone identity (1, 0, ..., 0), a point
    // strictly inside the cone.
    c->soc_x = coneX;
    c->soc_lambda = coneLambda;
    for (double **p : {&c->soc_x_sqrt, &c->soc_identity, &c->soc_w, &c->soc_w_sqrt}) vrn_malloc_double(vc, p, n);
    vrn_malloc_double(vc, &c->soc_w_det, N);
    c->tempUsed = 0;
    c->tempLen = coneTempLength(n, N);
    vrn_free_double(&c->tempBlock);
    vrn_malloc_double(vc, &c->tempBlock, c->tempLen);
    std::fill(c->soc_identity, c->soc_identity + n, 0.0);
    for (int32_t k = 0; k < N; ++k) c->soc_identity[c->soc_starts[k]] = 1.0;
    std::copy(c->soc_identity, c->soc_identity + n, coneX);
    std::copy(c->soc_identity, c->soc_identity + n, coneLambda);
    c->soc_i1 = 1;
    c->soc_blas_threads = 1;
    int32_t team = 1;
#pragma omp parallel
    {
        // The team size is measured in a real parallel region, so a nested call that gets one
        // thread reports 1. Only thread 0 writes, which avoids a race on team.
        if (omp_get_thread_num() == 0) team = omp_get_num_threads();
    }
    SOConeThreadChoice(vc->opt.conic_numthreads, N, team, omp_in_parallel() != 0, omp_get_max_active_levels() >= 2,
                       &c->soc_parallel, &c->soc_team_size);
    adjustOptionsSOConeCons(vc);
    return 0;
}

void adjustOptionsSOConeCons(VR_context *vc)
{
    // The settings that suit the conic barrier; they hold for the rest of
    // the solve, restarts without the cones included.
    if (vc->bar_directinterval_work == 10) vc->bar_directinterval_work = 0;
    // The automatic settings alone are replaced here and in the last two lines, while the
    // aggressive switch rule is lowered in any case. The user's options are read, not written.
    if (vc->opt.soc == VR_SOC_MAYBE) vc->s.bar_soc_off = 1;
    if (vc->bar_switchrule_used == VR_BAR_SWITCHRULE_AGGRESSIVE) vc->bar_switchrule_used = VR_BAR_SWITCHRULE_MODERATE;
    if (vc->opt.bar_murule == VR_BAR_MURULE_AUTOMATIC) vc->bar_murule_used = VR_BAR_MURULE_FULLMPC;
    if (vc->opt.bar_maxcorrectors < 0) vc->bar_maxcorrectors_work = 5;
}

// Undoes setSOConeConsStuff. Kinds and bounds are restored first, because that needs the counts
// and the tables that are released afterwards.
int freeSOConeConsStuff(VR_context *vc, BarrierCones *c)
{
    bool bounds = false;
    for (int32_t k = 0; k < c->num_soc_cons && coneKindsHeld(vc, c->soc_cone_con[k]); ++k) {
        const int32_t con = c->soc_cone_con[k];
        vc->pre_con_bnd_type[con] = BAR_KIND_UPPER;
        // Norm constraints were of conic type before the setup as well, so only the translated
        // quadratic ones change back.
        if (c->soc_kinds[k] != SOC_KIND_L2NORM) vc->pre_con_types[con] = VR_CONTYPE_QUADRATIC;
    }
    for (int32_t j = 0; c->soc_lb_dropped != nullptr && vc->pre_var_lobnds != nullptr && j < vc->pre_num_vars; ++j) {
        if (c->soc_lb_dropped[j] == 0) continue;
        vc->pre_var_lobnds[j] = 0.0;
        bounds = true;
    }
    clearSOConeCnts(c, nullptr, 0);
    if (bounds) vrnSpaceBoundInfo(vc);
    for (int32_t **p : {&c->soc_lb_dropped, &c->soc_con_to_cone, &c->soc_cone_con, &c->soc_work, &c->soc_kinds,
                        &c->soc_starts, &c->mu_p1, &c->mu_p2})
        vrn_free_int(p);
    for (double **p : {&c->soc_w_det, &c->soc_cone_index, &c->soc_consts, &c->soc_w, &c->soc_identity, &c->soc_x_sqrt,
                       &c->soc_w_sqrt, &c->tempBlock})
        vrn_free_double(p);
    c->tempLen = c->tempUsed = 0;
    // Borrowed pointers: they are forgotten, not freed.
    c->soc_x = c->soc_lambda = nullptr;
    return 0;
}

BarrierCones *barrierConesConstruct(VR_context *vc)
{
    void *raw = nullptr;
    vrn_malloc(vc, &raw, static_cast<int64_t>(sizeof(BarrierCones)));
    // The record is constructed in memory from vrn_malloc, so barrierConesDestroy has to call the
    // destructor itself and release the block with vrn_free instead of delete.
    return new (raw) BarrierCones{};
}

void barrierConesDestroy(VR_context *vc, BarrierCones **cones)
{
    if (cones == nullptr || *cones == nullptr) return;
    BarrierCones *c = *cones;
    *cones = nullptr;
    freeConicAsQuadratic(vc, c);
    freeSOConeConsStuff(vc, c);
    barrierScratchFree(c->foldWork);
    barrierScratchFree(c->auxWork);
    c->~BarrierCones();
    void *raw = c;
    vrn_free(&raw);
}

// Rebuilds the cone record for a barrier run and copies its sizes into the work. Those sizes place
// the cone and auxiliary blocks in z and lambda, so the work's layout must follow this call.
int barrierConesSetup(VR_context *vc, BarrierWork *w, bool fresh)
{
    // Destroying the old record first also gives the context back its quadratic types and zero
    // bounds. The identification below reads both, and would miss cones that an earlier setup had
    // marked.
    barrierConesDestroy(vc, &w->cones);
    w->cones = barrierConesConstruct(vc);
    BarrierCones *c = w->cones;
    vc->summary.num_soc_cons_found = 0;
    int rc = 0;
    if (fresh && vc->algorithm_used == VR_ALG_BAR_DIRECT && vc->hessopt_used == VR_HESSOPT_EXACT) {
        int32_t found = 0;
        rc = identifySOConeCons(vc, c, vc->bar_conic_enable_used, &found);
        vc->summary.num_soc_cons_found = found;
        // Other nonzero results, such as the -1 for an absent model, just mean that there are no
        // cones.
        if (rc == VR_RC_BAD_CONSTRAINT || rc == VR_RC_INFEAS_CON_BOUNDS) return rc;
        rc = 0;
        if (found > 0) {
            // A linear (1) or constant (-1) objective over linear and conic rows.
            bool conic = vc->pre_obj_type == 1 || vc->pre_obj_type == -1;
            // With cones disabled, the constraints found are still of quadratic type, so this test
            // fails and the problem is not called a SOCP.
            for (int32_t i = 0; conic && i < vc->pre_num_cons; ++i)
                conic = vc->pre_con_types[i] == VR_CONTYPE_LINEAR || vc->pre_con_types[i] == VR_CONTYPE_CONIC;
            vc->convexity_b = conic ? 1 : 0;
            if (conic) {
                vc->convexity = 1;
                if (!vc->is_resolve) vrn_printf(vc, "The problem is identified as a SOCP.\n");
            }
        }
    } else {
        // Quadratic constraints need no treatment without the conic barrier, but norm structures
        // do, so they are still rewritten.
        clearSOConeCnts(c, nullptr, 0);
        if (vc->model != nullptr && vc->model->num_cones > 0) rc = setConicAsQuadratic(vc, c);
        if (rc != 0) return rc;
    }
    w->numCones = c->num_soc_cons;
    w->numConeVars = c->soc_num_vars;
    w->numConicQuad = c->num_conic_as_quad;
    w->numConicAux = c->bar_num_conic_aux;
    if (w->numCones > 0) SOConeP2Nnz(c);
    return 0;
}
