// Big-M coefficients: a binary z that switches nonnegative variables y off
// through rows y <= c z, and a row g(y) + M z <= M that z switches on. With
// z = 0 every such y is 0, so the row only needs g(0) there: M becomes g(0)
// in the presolve's copy of the row, which keeps the feasible points and
// tightens the continuous relaxation.
#include <cmath>
#include <vector>

#include "core/context.h"
#include "core/util_compare.h"
#include "eval/eval.h"
#include "presolve/presolve_entries.h"
#include "presolve/presolve_primitives.h"
#include "presolve/presolve_record.h"
#include "presolve/presolve_reductions.h"
#include "presolve/presolve_sparse.h"
#include "model/problem_checks.h"

namespace {

// Finds rows with a big-M term on a binary and shrinks that coefficient together with the row's
// bound. The driver classifies the row bounds, marks variables tied to a binary by two-entry rows,
// picks one binary per candidate row, and then has the last step evaluate the constraints at zero
// and rewrite the rows that qualify. Two mark arrays carry the state between steps. In varMark, 0
// is unmarked, a positive value counts the variables tied to a binary, and -1 - z names the binary
// z a variable is tied to. In conMark, -1 is undecided, -2 rejected, and a value from 0 up is the
// chosen binary.
constexpr int32_t kTypeBinary = 2;
constexpr int32_t kKindFree = -1;
constexpr int32_t kRejected = -2;
constexpr int32_t kLinearEntry = 1;
constexpr double kEqualBoundsTol = 2.220446049250313e-16;  // 2^-52

bool isBinary(const VR_context *vc, int32_t j) { return vc->mip_var_types[j] == kTypeBinary; }
bool isZero(double v) { return equalFloats(v, 0.0, kPresolveEqualTol) != 0; }

// Classifies a row from its current implied bounds, where a magnitude of bndrange or more counts
// as infinite. Removed rows come back as free, which keeps them from matching the upper or lower
// patterns. Near-equal finite bounds make an equality, which the later steps skip.
int32_t boundKind(const VR_context *vc, int32_t i)
{
    if (vc->con_removed[i] != 0) return kKindFree;
    const double range = vc->opt.bndrange, lo = vc->con_implied_bnds[i], up = vc->con_implied_upbnds[i];
    const bool loFinite = std::fabs(lo) < range, upFinite = std::fabs(up) < range;
    if (loFinite && upFinite) return equalFloats(lo, up, kEqualBoundsTol) ? VRN_BND_EQUAL : VRN_BND_RANGE;
    if (loFinite) return VRN_BND_LOWER;
    return upFinite ? VRN_BND_UPPER : kKindFree;
}

// Whether var has a linear entry in row con of the application Jacobian.
bool linearEntry(const VR_context *vc, int32_t con, int32_t var)
{
    // Without the Jacobian structure or its kinds linearity cannot be shown, so the answer is no
    // and the row is left alone.
    if (vc->jac_con_start == nullptr || vc->jac_nz_kinds == nullptr) return false;
    for (int64_t p = vc->jac_con_start[con]; p < vc->jac_con_start[con + 1]; ++p)
        if (vc->jac_index_vars[p] == var && vc->jac_nz_kinds[p] == kLinearEntry) return true;
    return false;
}

}  // namespace

// Ties variables to binaries through two-entry linear rows and returns how many distinct binaries
// gained at least one variable. A return of 0 lets the driver stop early.
int32_t mark_positive_vars_upbounded_by_binary(VR_context *vc, Presolve *ps, int32_t *varMark, int32_t *conMark,
                                               const int32_t *kind, const double *up, const double *lo,
                                               const double *varLo)
{
    const SparseStorage *R = ps->rowJac;
    int32_t binaries = 0;
    for (int32_t i = 0; i < vc->num_cons; ++i) {
        if (vc->con_types[i] != VR_CONTYPE_LINEAR || vc->con_removed[i] != 0 || kind[i] == VRN_BND_EQUAL) continue;
        const int64_t s = R->rowRange[i].start;
        if (R->rowRange[i].end - s != 2) continue;
        const int32_t j1 = R->indices[s], j2 = R->indices[s + 1];
        const double a1 = R->values[s], a2 = R->values[s + 1];
        int32_t z = -1, y = -1;
        double az = 0, ay = 0;
        // Exactly one of the two must be binary; a pair of binaries or of non-binaries is passed
        // over.
        if (isBinary(vc, j1) && !isBinary(vc, j2)) {
            z = j1, y = j2, az = a1, ay = a2;
        } else if (isBinary(vc, j2) && !isBinary(vc, j1)) {
            z = j2, y = j1, az = a2, ay = a1;
        } else {
            continue;
        }
        // a_y y + a_z z <= 0 with a_z < 0 < a_y (or >= 0 mirrored): y <= c z.
        const bool upper = kind[i] == VRN_BND_UPPER && isZero(up[i]) && az < 0.0 && ay > 0.0;
        const bool lower = kind[i] == VRN_BND_LOWER && isZero(lo[i]) && az > 0.0 && ay < 0.0;
        if (!isZero(varLo[y]) || !(upper || lower)) continue;
        // The linking row itself must not be taken for a big-M row later, so it is rejected even
        // when y is already tied to another binary.
        conMark[i] = kRejected;
        // The first binary found for y is kept. With z = 7, varMark[y] becomes -8, and the offset
        // of one keeps binary 0 distinct from unmarked.
        if (varMark[y] == 0 && varMark[z] >= 0) {
            varMark[y] = -1 - z;
            if (varMark[z] == 0) ++binaries;
            varMark[z] += 1;
        }
    }
    return binaries;
}

// Rewrites the rows whose conMark names a binary, and returns how many changed. Bounds,
// coefficients and the records in strengthenVarCoeff are updated together.
int32_t compute_bigM_for_marked_constraints(VR_context *vc, Presolve *ps, const int32_t *varMark,
                                            const int32_t *conMark, const int32_t *kind)
{
    const int32_t n = vc->num_vars, m = vc->num_cons;
    std::vector<double> x0(static_cast<size_t>(n), 0.0), c0(static_cast<size_t>(m), 0.0);
    double obj = 0.0;
    // At the zero point the term in z vanishes, so c0 holds g(0) for the marked rows. If the
    // evaluation fails nothing has been changed yet, and the step gives up.
    if (callbackForFC(vc, 1, x0.data(), nullptr, &obj, c0.data(), nullptr, nullptr, nullptr, nullptr,
                      vc->user_params) != 0)
        return 0;
    SparseStorage *R = ps->rowJac;
    const int64_t capacity = ps->strengthenVarCoeffCapacity;
    int32_t changed = 0;
    for (int32_t i = 0; i < m; ++i) {
        const int32_t z = conMark[i];
        if (z < 0) continue;
        int64_t at = -1;
        bool others = true;
        for (int64_t p = R->rowRange[i].start; p < R->rowRange[i].end; ++p) {
            if (R->indices[p] == z)
                at = p;
            else if (varMark[R->indices[p]] != -1 - z)
                others = false;
        }
        if (at < 0 || !others) continue;
        // Stopping when the record array is full ensures that no row is changed without a record.
        if (ps->nStrengthenVarCoeff >= capacity) break;
        const double M = R->values[at], g0 = c0[i];
        // With g(y) + 10z <= 10 and g(0) = 4, the row becomes g(y) + 4z <= 4. At z = 1 both forms
        // demand g(y) <= 0, and at z = 0 the value 4 still fits. The tolerance skips rows with no
        // real gain.
        if (kind[i] == VRN_BND_UPPER && g0 <= M - vc->opt.presolve_tol) {
            vc->con_implied_upbnds[i] = g0;
        } else if (kind[i] == VRN_BND_LOWER && g0 >= M + vc->opt.presolve_tol) {
            vc->con_implied_bnds[i] = g0;
        } else {
            continue;
        }
        // The coefficient must take the same value as the bound set above, or the row would change
        // its meaning at z = 1. The record keeps the position and the reduction, which is 6 in the
        // example.
        R->values[at] = g0;
        ps->strengthenVarCoeff[ps->nStrengthenVarCoeff++] = PSVstrengthenVarCoeff{at, M - g0, 0.0, 0.0, i, z};
        ++changed;
    }
    return changed;
}

void presolveStructuredBigMCoefficients(VR_context *vc, Presolve *ps)
{
    const int32_t n = vc->num_vars, m = vc->num_cons;
    if (vc->mip_var_types == nullptr || n == 0 || ps->strengthenVarCoeff == nullptr) return;
    bool anyBinary = false;
    for (int32_t j = 0; j < n && !anyBinary; ++j) anyBinary = isBinary(vc, j);
    if (!anyBinary) return;
    // The -1 start value marks a row as undecided; rows rejected while marking variables are
    // skipped in the search below.
    std::vector<int32_t> varMark(static_cast<size_t>(n), 0), conMark(static_cast<size_t>(m), -1),
        kind(static_cast<size_t>(m));
    for (int32_t i = 0; i < m; ++i) kind[i] = boundKind(vc, i);
    if (mark_positive_vars_upbounded_by_binary(vc, ps, varMark.data(), conMark.data(), kind.data(),
                                               vc->con_implied_upbnds, vc->con_implied_bnds, vc->app_xLoBnds) == 0)
        return;
    const SparseStorage *R = ps->rowJac;
    int32_t rows = 0;
    for (int32_t l = 0; l < m; ++l) {
        // The test below compares a coefficient directly with the row bound, so rows with a
        // noticeable constant are left out.
        const double constant = vc->con_constants != nullptr ? vc->con_constants[l] : 0.0;
        if (conMark[l] != -1 || vc->con_removed[l] != 0 || kind[l] == VRN_BND_EQUAL ||
            !(std::fabs(constant) < kPresolveEqualTol))
            continue;
        int32_t binary = -1;
        bool rejected = false;
        for (int64_t p = R->rowRange[l].start; p < R->rowRange[l].end && !rejected; ++p) {
            const int32_t j = R->indices[p];
            const double a = R->values[p];
            // Variables that are not gating binaries are passed over here; whether they are tied
            // to the chosen binary is checked just before the rewrite.
            if (varMark[j] <= 0) continue;
            // A second gating binary rejects the row, since the rewrite handles a single switch.
            if (binary >= 0) {
                rejected = true;
                break;
            }
            // The coefficient must equal the finite bound and have the matching sign: +10 with an
            // upper bound of 10, or -10 with a lower bound of -10.
            const bool isM =
                (kind[l] == VRN_BND_UPPER && a > 0.0 && equalFloats(vc->con_implied_upbnds[l], a, kPresolveEqualTol)) ||
                (kind[l] == VRN_BND_LOWER && a < 0.0 && equalFloats(vc->con_implied_bnds[l], a, kPresolveEqualTol));
            if (isM && linearEntry(vc, l, j))
                binary = j;
            else
                rejected = true;
        }
        if (rejected || binary < 0) {
            conMark[l] = kRejected;
            continue;
        }
        conMark[l] = binary;
        ++rows;
    }
    if (rows == 0) return;
    compute_bigM_for_marked_constraints(vc, ps, varMark.data(), conMark.data(), kind.data());
}
