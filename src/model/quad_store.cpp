/*
 * Keeps the quadratic terms of the objective and constraints ready for evaluation and adds their
 * values, gradients and Hessian parts to arrays the callers own. Coefficients, indices and
 * positions are views into the model's entry stores, while the range starts and the has-terms
 * flags belong to this store. Before evaluation, VRQUADprocessJac appends the Jacobian entries,
 * and once the quad_jac views point at them VRQUADinitJacRowPtrs turns them into ranges. Values
 * are summed term by term, whereas gradients, Jacobian entries and Hessian products pass through a
 * scratch vector kept in the model.
 */
#include "model/quad_store.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "model/entry_store.h"
#include "model/linear_store.h"
#include "model/model.h"
#include "model/problem_arrays.h"
#include "core/alloc.h"
#include "core/util_work.h"
#include "linalg/blas_kernels.h"
#include "linalg/sparse_products.h"

namespace {

template <class T>
void copyOwned(VR_context *vc, T **dst, const T *src, int64_t n)
{
    // An absent or empty source leaves the destination pointer as it was, which VRQUADcopy uses to
    // tell whether the Jacobian starts were copied.
    if (src == nullptr || n <= 0) return;
    void *raw = *dst;
    vrn_malloc(vc, &raw, n * static_cast<int64_t>(sizeof(T)));
    *dst = static_cast<T *>(raw);
    std::memcpy(*dst, src, static_cast<size_t>(n) * sizeof(T));
}

// Keeps an absent array's view null instead of turning it into a nonzero offset from null.
template <class T>
T *offsetOrNull(T *base, int64_t offset) { return base == nullptr ? nullptr : base + offset; }

// Number of constraints whose term and Jacobian ranges are all held by the
// store's per-constraint arrays.
int64_t constraintCount(const VRQUAD *s, bool needJacStarts)
{
    // num_cons can run ahead of these arrays when constraints are added after a solve, so the
    // smaller bound keeps the loops inside what is allocated.
    int64_t n = std::min<int64_t>(s->vc->num_cons, s->con_capacity);
    // The starts hold one element more than the constraints they cover: size 4 covers 3
    // constraints, and size 0 gives -1, which the return raises to 0.
    if (needJacStarts) n = std::min<int64_t>(n, s->jac_con_start_size - 1);
    return n < 0 ? 0 : n;
}

// Sets t to 0 at the variables of constraint j's Jacobian entries and adds
// H_j v there.
void constraintProduct(const VRQUAD *s, int64_t j, const double *v, double *t)
{
    // Only the entries of this constraint's variables are cleared, so the cost follows its terms
    // and not num_vars. Elsewhere t may hold leftovers of earlier products, so callers must read
    // it at those variables only. This relies on the Jacobian entries covering every variable of
    // the terms; otherwise the product would add onto stale values.
    VR_context *vc = s->vc;
    const int64_t j0 = s->quad_jac_con_start[j];
    const int64_t j1 = s->quad_jac_con_start[j + 1];
    for (int64_t k = j0; k < j1; ++k) t[s->quad_jac_index_vars[k]] = 0.0;
    const int64_t a = s->quad_con_start[j];
    const int64_t b = s->quad_con_start[j + 1];
    multiplyHvAdd(vc, 0, vc->num_vars, b - a, s->quad_coefs + a, s->quad_index_vars1 + a,
                  s->quad_index_vars2 + a, v, t);
}

// w * coefficient * x_p * x_q with w = 1/2 on the diagonal.
inline double termValue(double h, int32_t p, int32_t q, const double *x)
{
    // For example, 3*x^2 is stored as 6, and at x = 2 this gives 0.5*6*4 = 12; an off-diagonal 3
    // at (2, 5) gives 30 without the half.
    const double value = h * x[p] * x[q];
    return p == q ? 0.5 * value : value;
}

// Grows quad_con_start and quad_con_has_terms to hold n constraints; new
// constraints have no terms.
void ensureConArrays(VRQUAD *s, int64_t n)
{
    if (n <= s->con_capacity) return;
    VR_context *vc = s->vc;
    const int64_t old = s->con_capacity;
    const int64_t last = s->quad_con_start[old];
    // Both conditions matter: with no constraints covered yet, the single start can still be
    // nonzero when objective terms precede the constraint terms, and zeroed starts would then be
    // wrong.
    if (old == 0 && last == 0) {
        // The first constraints of a store without constraint terms: a
        // fresh cleared block holds the starts already, and its pages stay
        // untouched until a constraint gets quadratic terms.
        int64_t *fresh = nullptr;
        // The new block is obtained before the old one is released, so an unwinding allocation
        // leaves the store with its valid array.
        vrn_malloc_nnzint(vc, &fresh, n + 1);
        vrnRelease(s->quad_con_start);
        s->quad_con_start = fresh;
    } else {
        // Repeating the last start gives each new constraint an empty range: {2, 4, 7} grown from
        // 2 to 4 constraints becomes {2, 4, 7, 7, 7}.
        vrReserve(vc, &s->quad_con_start, n + 1);
        for (int64_t k = old + 1; k <= n; ++k) s->quad_con_start[k] = last;
    }
    // Runs after the starts have grown, so con_capacity does not count constraints whose starts
    // are still missing.
    vrEnsureIntArray(vc, &s->quad_con_has_terms, &s->con_capacity, n, 0);
}

}  // namespace

// Used by the quadratic additions to make sure the per-constraint arrays
// cover every constraint before they are written.
void vrQuadEnsureConArrays(VRQUAD *s) { ensureConArrays(s, s->vc->num_cons); }

VRQUAD *VRQUADconstruct(VR_context *vc, VRMOD *model)
{
    if (model == nullptr) return nullptr;
    auto *s = static_cast<VRQUAD *>(vrnCalloc(1, sizeof(VRQUAD)));
    if (s == nullptr) return nullptr;
    // The model receives the record before the owned arrays exist, so after a failure below null
    // is returned while model->quad still refers to the partly filled, zero-initialised record.
    model->quad = s;
    s->vc = vc;
    s->model = model;
    s->quad_obj_range = static_cast<int64_t *>(vrnCalloc(2, sizeof(int64_t)));
    s->quad_con_start = static_cast<int64_t *>(vrnCalloc(1, sizeof(int64_t)));
    s->quad_obj_has_terms = static_cast<int32_t *>(vrnCalloc(1, sizeof(int32_t)));
    if (!s->quad_obj_range || !s->quad_con_start || !s->quad_obj_has_terms) return nullptr;
    return s;
}

void VRQUADdestruct(VRQUAD *s, int)
{
    if (s == nullptr) return;
    // Only owned arrays are released; the term and Jacobian views point into the model's entry
    // stores and must not be freed through this record.
    vrnRelease(s->quad_obj_range);
    vrnRelease(s->quad_con_start);
    vrnRelease(s->quad_jac_con_start);
    vrnRelease(s->quad_obj_has_terms);
    vrnRelease(s->quad_con_has_terms);
    vrnRelease(s);
}

void VRQUADcopy(VR_context *vc, VRMOD *dstModel, const VRQUAD *src, VRQUAD *dst)
{
    if (src == nullptr || dst == nullptr) return;
    dst->quad_nnz = src->quad_nnz;
    dst->quad_obj_nnz = src->quad_obj_nnz;
    dst->quad_con_nnz = src->quad_con_nnz;
    dst->quad_obj_range[0] = src->quad_obj_range[0];
    dst->quad_obj_range[1] = src->quad_obj_range[1];
    dst->quad_jac_nnz = src->quad_jac_nnz;
    *dst->quad_obj_has_terms = *src->quad_obj_has_terms;

    // The views are taken from the destination model's own stores, never from src, so those stores
    // must be in place before this runs.
    dst->quad_coefs = dstModel->hess_entry_coefs;
    dst->quad_index_cons = dstModel->hess_entry_cons;
    dst->quad_index_vars1 = dstModel->hess_entry_vars1;
    dst->quad_index_vars2 = dstModel->hess_entry_vars2;
    dst->quad_hess_pos = dstModel->hess_entry_pos;
    // Linear terms fill the front of the Jacobian entry store, so their count is the offset of the
    // first quadratic entry; this is why the linear store has to be copied first.
    const int64_t linCount = dstModel->lin != nullptr ? dstModel->lin->lin_con_nnz : 0;
    dst->quad_jac_index_cons = offsetOrNull(dstModel->jac_entry_cons, linCount);
    dst->quad_jac_index_vars = offsetOrNull(dstModel->jac_entry_vars, linCount);
    dst->quad_jac_pos = offsetOrNull(dstModel->jac_entry_pos, linCount);

    // The lengths follow the capacity of src and not num_cons, so the copy covers exactly what
    // con_capacity then promises.
    copyOwned(vc, &dst->quad_con_start, src->quad_con_start, src->con_capacity + 1);
    copyOwned(vc, &dst->quad_con_has_terms, src->quad_con_has_terms, src->con_capacity);
    dst->con_capacity = src->con_capacity;
    copyOwned(vc, &dst->quad_jac_con_start, src->quad_jac_con_start, src->jac_con_start_size);
    // A size of 0 makes constraintCount return 0 wherever Jacobian ranges are needed, so the
    // absent array is not read.
    dst->jac_con_start_size = dst->quad_jac_con_start != nullptr ? src->jac_con_start_size : 0;
}

void VRQUADupdate(VRQUAD *s, int, int count, int, int)
{
    if (s == nullptr || count < 1) return;
    // num_cons is still the old count here, so the addition is made explicitly, in 64 bits.
    ensureConArrays(s, static_cast<int64_t>(s->vc->num_cons) + count);
}

void VRQUADupdateRem(VRQUAD *s, int index)
{
    if (s == nullptr || s->quad_con_has_terms == nullptr) return;
    const int64_t n = std::min<int64_t>(s->vc->num_cons, s->con_capacity);
    // The last constraint has no flags behind it to shift. With n = 4, index 1 moves flags 2 and 3
    // down to 1 and 2, while index 3 returns.
    if (index < 0 || index >= n - 1) return;
    std::memmove(s->quad_con_has_terms + index, s->quad_con_has_terms + index + 1,
                 static_cast<size_t>(n - 1 - index) * sizeof(int32_t));
}

void VRQUADprocessJac(VRQUAD *s)
{
    if (s->quad_con_nnz == 0) return;
    VR_context *vc = s->vc;
    VRMOD *m = s->model;
    const int64_t ncons = std::min<int64_t>(vc->num_cons, s->con_capacity);

    // lastCon[v]: the last constraint in which variable v was met.
    VrnWork<int32_t> lastCon(vc, vc->num_vars);
    // -1 matches no constraint, so each variable counts as new at its first occurrence. Storing
    // the constraint number avoids clearing the markers between constraints.
    for (int32_t v = 0; v < vc->num_vars; ++v) lastCon[v] = -1;
    int64_t total = 0;
    for (int64_t j = 0; j < ncons; ++j) {
        for (int64_t k = s->quad_con_start[j]; k < s->quad_con_start[j + 1]; ++k) {
            // A diagonal term names its variable twice and the second visit is skipped: terms
            // (0,0) and (0,2) of one constraint yield two entries, for variables 0 and 2.
            for (int32_t v : {s->quad_index_vars1[k], s->quad_index_vars2[k]}) {
                if (lastCon[v] == j) continue;
                lastCon[v] = static_cast<int32_t>(j);
                ++total;
            }
        }
    }

    // The first pass only counted, so the store grows once to its final size before the entries
    // are written behind those already there.
    const int64_t base = m->jac_entry_nnz;
    vrGrowJacEntryStore(vc, m, base + total);
    // The markers must be reset, or variables last met in the counting pass would look already
    // written; with a single constraint, nothing would be appended.
    for (int32_t v = 0; v < vc->num_vars; ++v) lastCon[v] = -1;
    int64_t at = base;
    for (int64_t j = 0; j < ncons; ++j) {
        for (int64_t k = s->quad_con_start[j]; k < s->quad_con_start[j + 1]; ++k) {
            for (int32_t v : {s->quad_index_vars1[k], s->quad_index_vars2[k]}) {
                if (lastCon[v] == j) continue;
                lastCon[v] = static_cast<int32_t>(j);
                m->jac_entry_cons[at] = static_cast<int32_t>(j);
                m->jac_entry_vars[at] = v;
                // The coefficient is zero because a quadratic term's derivative depends on the
                // point; VRQUADevalGA adds the actual value.
                m->jac_entry_coefs[at] = 0.0;
                m->jac_entry_kinds[at] = VRN_ENTRY_QUADRATIC;
                ++at;
            }
        }
    }
    s->quad_jac_nnz += total;
    m->jac_entry_nnz = at;
}

void VRQUADinitJacRowPtrs(VR_context *vc, VRQUAD *s)
{
    // Without quadratic constraint terms no constraint has a range to look
    // up (constraintCount then holds none), so a model with only a
    // quadratic objective gets no per-constraint array.
    if (s->quad_jac_nnz == 0 && s->quad_jac_con_start == nullptr) {
        s->jac_con_start_size = 0;
        return;
    }
    const int64_t n = vc->num_cons;
    vrReserve(vc, &s->quad_jac_con_start, n + 1);  // no allocation when it holds n + 1 already
    int64_t *start = s->quad_jac_con_start;
    for (int64_t i = 0; i <= n; ++i) start[i] = 0;
    // Counts go one slot to the right so that the running sum yields starts: entries of
    // constraints 0, 0, 2 with n = 3 give {0, 2, 0, 1}, then {0, 2, 2, 3}. The ranges are
    // meaningful only if each constraint's entries stand together in constraint order.
    for (int64_t k = 0; k < s->quad_jac_nnz; ++k) start[s->quad_jac_index_cons[k] + 1] += 1;
    for (int64_t i = 0; i < n; ++i) start[i + 1] += start[i];
    s->jac_con_start_size = n + 1;
}

void VRQUADevalFC(const VRQUAD *s, const double *x, double *obj, double *c)
{
    if (s->quad_nnz == 0) return;
    if (obj != nullptr) {
        double sum = 0.0;
        for (int64_t k = s->quad_obj_range[0]; k < s->quad_obj_range[1]; ++k)
            sum += termValue(s->quad_coefs[k], s->quad_index_vars1[k], s->quad_index_vars2[k], x);
        *obj += sum;
    }
    if (c == nullptr) return;
    // Summing terms needs no Jacobian ranges, so their absence does not limit the constraints
    // covered.
    const int64_t ncons = constraintCount(s, false);
    for (int64_t j = 0; j < ncons; ++j) {
        double sum = 0.0;
        for (int64_t k = s->quad_con_start[j]; k < s->quad_con_start[j + 1]; ++k)
            sum += termValue(s->quad_coefs[k], s->quad_index_vars1[k], s->quad_index_vars2[k], x);
        c[j] += sum;
    }
}

void VRQUADevalGA(const VRQUAD *s, const double *x, double *objGrad, double *jac)
{
    if (s->quad_nnz == 0) return;
    VR_context *vc = s->vc;
    const int n = vc->num_vars;
    VrnCallWork<double> t(vc, &s->model->part_work, &s->model->part_work_len, n);
    if (objGrad != nullptr && s->quad_obj_nnz > 0) {
        const int64_t r0 = s->quad_obj_range[0];
        // The gradient of 1/2 x^T Q x is Qx, so the Hessian product with x itself serves: a stored
        // 3 for (0, 1) at x = (2, 5) gives (15, 6).
        multiplyHv(vc, 0, n, s->quad_obj_range[1] - r0, s->quad_coefs + r0, s->quad_index_vars1 + r0,
                   s->quad_index_vars2 + r0, x, t.data());
        cdaxpy(vc, n, 1.0, t.data(), 1, objGrad, 1);
    }
    if (jac == nullptr) return;
    const int64_t ncons = constraintCount(s, true);
    for (int64_t j = 0; j < ncons; ++j) {
        if (s->quad_con_start[j] == s->quad_con_start[j + 1]) continue;
        constraintProduct(s, j, x, t.data());
        // The value is added and not assigned, because linear or callback entries merged into the
        // same nonzero contribute too.
        for (int64_t k = s->quad_jac_con_start[j]; k < s->quad_jac_con_start[j + 1]; ++k)
            jac[s->quad_jac_pos[k]] += t[s->quad_jac_index_vars[k]];
    }
}

void VRQUADevalH(const VRQUAD *s, int type, const double *, const double *lambda, const double *,
                 const double *v, double *hess, double *hv)
{
    const bool product = type == 7 || type == 9;
    const bool withObjective = type == 3 || type == 7;
    // Any other type leaves both output arrays untouched.
    if (!product && type != 3 && type != 8) return;
    VR_context *vc = s->vc;
    const int n = vc->num_vars;
    const int64_t r0 = s->quad_obj_range[0];
    const int64_t r1 = s->quad_obj_range[1];

    if (!product) {
        // Without positions each term is its own nonzero.
        const int64_t *pos = s->quad_hess_pos;
        // Diagonal coefficients are stored doubled and so are already second derivatives; no
        // factor 0.5 applies here, unlike in termValue.
        if (withObjective)
            for (int64_t k = r0; k < r1; ++k) hess[pos != nullptr ? pos[k] : k] += s->quad_coefs[k];
        const int64_t ncons = constraintCount(s, false);
        for (int64_t j = 0; j < ncons; ++j)
            for (int64_t k = s->quad_con_start[j]; k < s->quad_con_start[j + 1]; ++k)
                hess[pos != nullptr ? pos[k] : k] += lambda[j] * s->quad_coefs[k];
        return;
    }

    VrnCallWork<double> t(vc, &s->model->part_work, &s->model->part_work_len, n);
    if (withObjective && r1 > r0) {
        multiplyHv(vc, 0, n, r1 - r0, s->quad_coefs + r0, s->quad_index_vars1 + r0,
                   s->quad_index_vars2 + r0, v, t.data());
        cdaxpy(vc, n, 1.0, t.data(), 1, hv, 1);
    }
    // Unlike the stored-Hessian branch, the products need the Jacobian ranges to know which
    // entries of t to clear and read.
    const int64_t ncons = constraintCount(s, true);
    for (int64_t j = 0; j < ncons; ++j) {
        if (s->quad_con_start[j] == s->quad_con_start[j + 1]) continue;
        constraintProduct(s, j, v, t.data());
        for (int64_t k = s->quad_jac_con_start[j]; k < s->quad_jac_con_start[j + 1]; ++k) {
            const int32_t u = s->quad_jac_index_vars[k];
            // The multiplier is applied while adding, so t holds the plain product: lambda 2 and a
            // product entry 6 add 12 to hv.
            hv[u] += lambda[j] * t[u];
        }
    }
}
