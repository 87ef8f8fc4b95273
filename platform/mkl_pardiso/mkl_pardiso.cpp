/*
 * Maps the phases of a PARDISO-style call onto a sequential MUMPS instance. The record that
 * carries state between calls sits in the first slot of the caller's handle: analysis creates or
 * renews it, factorisation and solve require it, and release deletes it. Row-wise index arrays
 * become triplets for the analysis, while the values go to MUMPS in their original order, so they
 * must match the analysed pattern entry by entry. The iparm array is read again for the controls
 * at each analysis and factorisation, and it also receives the statistics. MUMPS statuses leave as
 * PARDISO error codes.
 */
#include "mkl_pardiso/mkl_pardiso.h"

#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include "mumps_seq/mumps_sym.h"

namespace {

// iparm entries, one-based as documented.
constexpr int kFactorEntries = 18, kOrdering = 2, kOverwrite = 6, kScaling = 11, kPerturbed = 14, kOps = 19,
              kIters = 20, kPositive = 22, kNegative = 23, kZeroPivots = 30, kOoc = 60;
constexpr long long kRealSymIndefinite = -2;

// Allows the documented one-based numbers to be used as they are: ip(iparm, 18) is iparm[17].
long long &ip(long long *iparm, int k) { return iparm[k - 1]; }

// What survives between two calls. controls holds the settings of the latest analysis or
// factorisation, so a solve still knows whether the factors are out-of-core; n is the order that
// later phases must repeat.
struct Handle {
    MumpsSym *mumps = nullptr;
    MumpsSymControls controls;
    int64_t n = 0;
};

// Tells shortages of memory from other failures. The answer decides both the error code and
// whether factor() tries again out-of-core.
bool memoryStatus(int s)
{
    return s == kMumpsNoMemory || s == kMumpsWorkspaceShort || s == kMumpsMemoryCapShort || s == -8 || s == -14 ||
           s == -15 || s == -17 || s == -20;
}

// The specific statuses are tested first. Whatever is left becomes an ordering failure during
// analysis and an internal error in the later phases.
long long errorOf(int s, bool analysis, bool ooc)
{
    if (s == 0) return 0;
    if (s == kMumpsNotReady) return PARDISO_ERR_INPUT;
    if (memoryStatus(s)) return ooc ? PARDISO_ERR_OOC_MEMORY : PARDISO_ERR_MEMORY;
    if (s == kMumpsSingular) return PARDISO_ERR_ZERO_PIVOT;
    if (s <= -90 && s >= -99) return PARDISO_ERR_OOC_RW;
    return analysis ? PARDISO_ERR_REORDER : PARDISO_ERR_INTERNAL;
}

// The one-based triplets of the upper triangle in ia / ja; false when the
// layout is not the documented one (non-decreasing columns (duplicates are summed) on or right of the
// diagonal, row starts from 1 and non-decreasing).
bool triplets(int64_t n, const long long *ia, const long long *ja, std::vector<int32_t> &irn, std::vector<int32_t> &jcn)
{
    if (ia[0] != 1) return false;
    // The last row start is one past the final entry: for n = 2 and ia = {1, 3, 4} there are 3
    // entries, two in the first row and one in the second.
    const int64_t nnz = ia[n] - 1;
    if (nnz < 0) return false;
    irn.resize(size_t(nnz));
    jcn.resize(size_t(nnz));
    for (int64_t i = 0; i < n; ++i) {
        if (ia[i + 1] < ia[i]) return false;
        long long last = 0;
        for (long long k = ia[i] - 1; k < ia[i + 1] - 1; ++k) {
            const long long c = ja[k];
            if (c < last || c < i + 1 || c > n) return false;
            last = c;
            irn[size_t(k)] = int32_t(i + 1);
            jcn[size_t(k)] = int32_t(c);
        }
    }
    return true;
}

void setControls(Handle *h, const long long *iparm)
{
    MumpsSymControls &c = h->controls;
    // Only 0 selects minimum degree; any other value takes nested dissection.
    c.ordering = iparm[kOrdering - 1] == 0 ? kMumpsOrderAmd : mumpsSymNestedDissection();
    c.scaling = iparm[kScaling - 1] != 0;
    // Pivots are not perturbed to 10^-iparm(10) as the library does: MUMPS
    // detects null pivots at its own tolerance, and those are reported as
    // the perturbed ones.
    c.nullPivotTol = 0.0;
    // Only 2 goes out-of-core from the start. With 1 the first attempt stays in memory, and
    // factor() switches over if that fails for lack of it.
    c.outOfCore = iparm[kOoc - 1] == 2;
    // A pivot perturbation takes the place of threshold pivoting: PARDISO
    // pivots within supernodes only, which the weakest threshold mimics.
    c.pivotTol = 0.01;
}

long long analyse(Handle *h, int64_t n, const long long *ia, const long long *ja, long long *iparm)
{
    std::vector<int32_t> irn, jcn;
    try {
        if (!triplets(n, ia, ja, irn, jcn)) return PARDISO_ERR_INPUT;
    } catch (const std::bad_alloc &) {
        return PARDISO_ERR_MEMORY;
    }
    setControls(h, iparm);
    h->n = n;
    MumpsSymInfo info;
    const int s =
        mumpsSymAnalyse(h->mumps, int32_t(n), int64_t(irn.size()), irn.data(), jcn.data(), h->controls, &info);
    // The entry is both request and answer: -1 is replaced by the count in millions, rounded up,
    // so 2500000 operations give 3. A caller that wants the count again must set -1 again.
    if (s == 0 && ip(iparm, kOps) == -1) ip(iparm, kOps) = (long long)std::ceil(info.flops / 1e6);
    return errorOf(s, true, h->controls.outOfCore);
}

long long factor(Handle *h, const double *a, long long *iparm)
{
    setControls(h, iparm);
    MumpsSymInfo info;
    int s = mumpsSymFactor(h->mumps, a, h->controls, &info);
    // Out-of-core when memory runs short, if allowed.
    if (memoryStatus(s) && iparm[kOoc - 1] == 1) {
        // The flag stays set after the retry, so a second shortage is reported as the out-of-core
        // memory error, as is one in a later solve.
        h->controls.outOfCore = true;
        s = mumpsSymFactor(h->mumps, a, h->controls, &info);
    }
    // On failure the output entries of iparm keep their earlier values.
    if (s != 0) return errorOf(s, false, h->controls.outOfCore);
    ip(iparm, kFactorEntries) = info.factorEntries;
    ip(iparm, kPerturbed) = info.nullPivots;
    ip(iparm, kZeroPivots) = 0;  // reported for positive definite types only
    ip(iparm, kNegative) = info.negativePivots;
    // Eigenvalue signs follow from the pivots, and null pivots count on neither side: n = 10 with
    // 3 negative and 1 null pivot gives 6 positive.
    ip(iparm, kPositive) = h->n - info.negativePivots - info.nullPivots;
    return 0;
}

long long solve(Handle *h, double *b, double *x, long long *iparm)
{
    // MUMPS overwrites the right-hand side with the solution. Unless iparm(6) is 1, b is therefore
    // copied to x first and stays unchanged; with 1, x is not used at all.
    double *target = b;
    if (ip(iparm, kOverwrite) != 1) {
        for (int64_t i = 0; i < h->n; ++i) x[i] = b[i];
        target = x;
    }
    MumpsSymInfo info;
    ip(iparm, kIters) = 0;
    return errorOf(mumpsSymSolve(h->mumps, target, &info), false, h->controls.outOfCore);
}

}  // namespace

void pardiso_64(_MKL_DSS_HANDLE_t pt, const long long *, const long long *, const long long *mtype,
                const long long *phase, const long long *n, const void *a, const long long *ia, const long long *ja,
                long long *, const long long *nrhs, long long *iparm, const long long *, void *b, void *x,
                long long *error)
{
    void **slots = static_cast<void **>(pt);
    Handle *h = static_cast<Handle *>(slots[0]);
    *error = 0;
    // Release comes before the argument checks, so it needs neither a valid matrix type nor a
    // valid size, and repeating it does nothing.
    if (*phase == -1) {
        if (h != nullptr) {
            mumpsSymDestroy(&h->mumps);
            delete h;
            slots[0] = nullptr;
        }
        return;
    }
    // MUMPS takes the order as a 32-bit integer, hence the upper limit on n. A null nrhs counts as
    // one right-hand side.
    if (*mtype != kRealSymIndefinite || *n < 0 || *n > INT32_MAX || (nrhs != nullptr && *nrhs != 1)) {
        *error = PARDISO_ERR_INPUT;
        return;
    }
    if (*phase == 11) {
        // A new analysis starts from a fresh instance: nothing of a failed
        // earlier one is reused.
        if (h != nullptr) {
            // This also nulls h->mumps, so if the creation below fails, later phases stop at the
            // handle check.
            mumpsSymDestroy(&h->mumps);
        } else {
            h = new (std::nothrow) Handle();
            if (h == nullptr) {
                *error = PARDISO_ERR_MEMORY;
                return;
            }
            // Stored before the analysis runs, so that phase -1 can free the record even when the
            // analysis fails.
            slots[0] = h;
        }
        const int s = mumpsSymCreate(&h->mumps);
        if (s != 0) {
            *error = errorOf(s, true, false);
            return;
        }
        *error = analyse(h, *n, ia, ja, iparm);
        return;
    }
    if (h == nullptr || h->mumps == nullptr || *n != h->n) {
        *error = PARDISO_ERR_INPUT;
        return;
    }
    if (*phase == 22) {
        *error = factor(h, static_cast<const double *>(a), iparm);
    } else if (*phase == 33) {
        *error = solve(h, static_cast<double *>(b), static_cast<double *>(x), iparm);
    } else if (*phase == 23) {
        *error = factor(h, static_cast<const double *>(a), iparm);
        if (*error == 0) *error = solve(h, static_cast<double *>(b), static_cast<double *>(x), iparm);
    } else {
        *error = PARDISO_ERR_INPUT;
    }
}
