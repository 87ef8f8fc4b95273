/*
 * Builds and applies a preconditioner for a system with a symmetric block H, weighted slack
 * variables and linear rows. Rows with a slack are eliminated into C = H + J_I^T Sigma J_I, which
 * gets an incomplete Cholesky factor L. The remaining rows are projected out through a small dense
 * matrix M. cgPrecondMake fixes the structure once, cgPrecondForm refills the numbers for new
 * values in that same structure, and cgPrecondApply then solves with them. The stages share one
 * CgPrecond, and an apply needs a successful form first.
 */
#include "interior/cg_precond.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>

#include "core/alloc.h"
#include "core/context.h"
#include "linalg/dense_factor.h"
#include "linalg/qr_object.h"
#include "linalg/sparse_ata.h"
#include "linalg/sparse_ichol.h"

namespace {

// Rank tolerance of the dense QR of M.
constexpr double kRankTol = 1e-14;
// A position of C: >= 0 off-diagonal entry, < 0 diagonal entry -1 - pos.
constexpr int64_t kNoPosition = INT64_MIN;

}  // namespace

// Owns every array it points to. Sizes and index lists are set while the structure is built; a
// later form rewrites values only, so the entry order of the Jacobian and the Hessian must stay as
// it was then.
struct CgPrecond {
    int32_t n = 0, dim = 0, rows = 0;
    int32_t numEq = 0, numIneq = 0;
    // Rows.
    int32_t *eqRow = nullptr;       // [numEq] barrier row of each dense row
    int32_t *ineqRow = nullptr;     // [numIneq] barrier row of each slack row
    // The index counts from the start of the full vector, so it is at least n; subtract n to index
    // slackWeight.
    int32_t *slackOf = nullptr;     // [numIneq] z index of its slack
    int64_t *slackEntry = nullptr;  // [numIneq] Jacobian entry of the slack's coefficient
    // x part of the slack rows, compressed rows.
    int64_t jiNnz = 0;
    int64_t *jiStart = nullptr;  // [numIneq + 1]
    int64_t *jiCols = nullptr;   // [jiNnz]
    int64_t *jiEntry = nullptr;  // [jiNnz] Jacobian entry
    double *jiValues = nullptr;  // [jiNnz] sqrt(Sigma_i) a
    // x part of the dense rows.
    int64_t eqNnz = 0;
    int32_t *eqK = nullptr, *eqCol = nullptr;  // [eqNnz] dense row and column
    int64_t *eqEntry = nullptr;                // [eqNnz] Jacobian entry
    // J_I^T Sigma J_I.
    int64_t ataNnz = 0;
    int32_t *ataRows = nullptr, *ataCols = nullptr;
    double *ataValues = nullptr;
    int64_t *ataPos = nullptr;  // [ataNnz] position in C
    // C: diagonal and strictly lower triangle by columns, one-based.
    int64_t offNnz = 0;
    int64_t *colPtr = nullptr;  // [n + 1]
    int32_t *rowInd = nullptr;  // [offNnz]
    double *off = nullptr;      // [offNnz]
    double *diag = nullptr;     // [n]
    int64_t hessNnz = 0;
    int64_t *hessPos = nullptr;  // [hessNnz] position in C
    // Incomplete factor.
    int32_t mem = 0;
    int64_t *lColPtr = nullptr;
    int32_t *lRowInd = nullptr;
    double *l = nullptr, *lDiag = nullptr;
    int32_t *iwa = nullptr;
    double *wa1 = nullptr, *wa2 = nullptr;
    double shift = 0.0;
    // Dense projection.
    double *Y = nullptr;  // [numEq * n] rows L^-1 a_k
    double *M = nullptr, *Q = nullptr, *tau = nullptr, *work = nullptr;
    double *chol = nullptr;  // [numEq * numEq] Cholesky factor of M (dense Cholesky form)
    int32_t cholInfo = -1;   // its status, -1 before any
    int32_t lwork = 0;
    int32_t *jpvt = nullptr, *perm = nullptr;
    int32_t rank = 0;
    // Work of a solve.
    double *y = nullptr, *zc = nullptr;  // [n]
    double *e = nullptr, *ve = nullptr;  // [numEq]
    // Work of the structure (released at its end).
    int64_t *keys = nullptr;
    int64_t *rowSlack = nullptr;
    // formed without ready means that a form was tried and failed, so a caller can tell this from
    // one not tried since the data changed.
    int32_t formed = 0, ready = 0;
};

namespace {

// A cleared array of count entries (at least one); a count whose size does
// not fit reaches the allocator as a negative size, which fails.
template <class T>
void take(VR_context *vc, T **p, int64_t count)
{
    // At least one element is requested, so the fills that run over max(count, 1) elements stay
    // inside the array even for an empty block.
    const int64_t c = std::max<int64_t>(count, 1);
    const bool fits = static_cast<uint64_t>(c) <= static_cast<uint64_t>(INT64_MAX) / sizeof(T);
    void *raw = *p;
    vrn_malloc(vc, &raw, fits ? c * static_cast<int64_t>(sizeof(T)) : -1);
    *p = static_cast<T *>(raw);
}

// The position of C for the pair (a, b) of x-block indices.
int64_t positionOf(const CgPrecond *p, int32_t a, int32_t b)
{
    // Works only while keys is sorted and alive, that is, during cgPrecondMake. With n = 5 the
    // pair (3, 1) gives key 1 * 5 + 3 = 8, the same as (1, 3), and the binary search returns its
    // rank among the keys. The diagonal pair (2, 2) gives -3 without a search.
    if (a < 0 || b < 0 || a >= p->n || b >= p->n) return kNoPosition;
    if (a == b) return -1 - static_cast<int64_t>(a);
    const int64_t key = static_cast<int64_t>(std::min(a, b)) * p->n + std::max(a, b);
    const int64_t *hit = std::lower_bound(p->keys, p->keys + p->offNnz, key);
    return hit != p->keys + p->offNnz && *hit == key ? hit - p->keys : kNoPosition;
}

void addAt(CgPrecond *p, int64_t pos, double value)
{
    // This test has to come first: kNoPosition is negative too and would otherwise be taken for a
    // diagonal entry far outside diag.
    if (pos == kNoPosition) return;
    if (pos < 0)
        p->diag[-1 - pos] += value;
    else
        p->off[pos] += value;
}

// Rows: which carry a slack, the slack's entry. false when the layout does
// not fit.
bool classifyRows(VR_context *vc, CgPrecond *p, const CgPrecondView &view)
{
    // rowSlack changes meaning on the way: first the Jacobian entry of the row's slack or -1, and
    // after the last loop the row's number within its own group, which splitEntries relies on.
    take(vc, &p->rowSlack, p->rows);
    std::fill(p->rowSlack, p->rowSlack + std::max(p->rows, 1), -1);
    int32_t *owner = nullptr;
    take(vc, &owner, p->dim - p->n);
    std::fill(owner, owner + std::max(p->dim - p->n, 1), -1);
    bool fits = true;
    for (int64_t q = 0; q < view.nnz && fits; ++q) {
        const int32_t row = view.jacRow[q], col = view.jacCol[q];
        if (row < 0 || row >= p->rows || col < 0 || col >= p->dim) fits = false;
        else if (col >= p->n) {
            // A second slack in a row, or a slack seen in a second row, breaks the elimination,
            // which solves each slack row for exactly one slack of its own. A repeated entry for
            // the same slack is refused for the same reason.
            if (p->rowSlack[row] >= 0 || owner[col - p->n] >= 0) fits = false;
            p->rowSlack[row] = q;
            owner[col - p->n] = row;
        }
    }
    // A slack that no row mentions could not be eliminated, so the layout is refused.
    for (int32_t k = 0; k < p->dim - p->n && fits; ++k) fits = owner[k] >= 0;
    vrn_free_int(&owner);
    if (!fits) return false;
    for (int32_t r = 0; r < p->rows; ++r) (p->rowSlack[r] >= 0 ? p->numIneq : p->numEq) += 1;
    take(vc, &p->eqRow, p->numEq);
    take(vc, &p->ineqRow, p->numIneq);
    take(vc, &p->slackOf, p->numIneq);
    take(vc, &p->slackEntry, p->numIneq);
    int32_t ke = 0, ki = 0;
    for (int32_t r = 0; r < p->rows; ++r) {
        if (p->rowSlack[r] < 0) {
            p->eqRow[ke] = r;
            // Dense row 0 is stored as -1 and dense row 2 as -3, so the sign alone separates the
            // groups and -1 - k restores the number.
            p->rowSlack[r] = -1 - ke++;  // now: -1 - dense row
        } else {
            p->ineqRow[ki] = r;
            // The entry index must be read out here, before rowSlack[r] is overwritten with the
            // slack row number.
            p->slackEntry[ki] = p->rowSlack[r];
            p->slackOf[ki] = view.jacCol[p->rowSlack[r]];
            p->rowSlack[r] = ki++;  // now: slack row
        }
    }
    return true;
}

// The x entries of the rows: compressed rows of the slack rows, a list of
// the dense rows' entries.
void splitEntries(VR_context *vc, CgPrecond *p, const CgPrecondView &view)
{
    // Two passes over the Jacobian: the first counts, the second places. Counting relies on take
    // returning zeroed memory.
    take(vc, &p->jiStart, p->numIneq + 1);
    for (int64_t q = 0; q < view.nnz; ++q) {
        if (view.jacCol[q] >= p->n) continue;
        const int64_t k = p->rowSlack[view.jacRow[q]];
        if (k >= 0)
            ++p->jiStart[k + 1];
        else
            ++p->eqNnz;
    }
    // Counts sit one slot to the right, so a running sum turns them into starts: rows with 2, 0
    // and 3 entries give 0, 2, 2, 5.
    for (int32_t i = 0; i < p->numIneq; ++i) p->jiStart[i + 1] += p->jiStart[i];
    p->jiNnz = p->jiStart[p->numIneq];
    take(vc, &p->jiCols, p->jiNnz);
    take(vc, &p->jiEntry, p->jiNnz);
    take(vc, &p->jiValues, p->jiNnz);
    take(vc, &p->eqK, p->eqNnz);
    take(vc, &p->eqCol, p->eqNnz);
    take(vc, &p->eqEntry, p->eqNnz);
    int64_t *fill = nullptr;
    take(vc, &fill, p->numIneq);
    int64_t e = 0;
    for (int64_t q = 0; q < view.nnz; ++q) {
        if (view.jacCol[q] >= p->n) continue;
        const int64_t k = p->rowSlack[view.jacRow[q]];
        if (k >= 0) {
            // fill[k] counts what row k has received so far, so entries keep their Jacobian order
            // within a row.
            const int64_t at = p->jiStart[k] + fill[k]++;
            p->jiCols[at] = view.jacCol[q];
            p->jiEntry[at] = q;
        } else {
            p->eqK[e] = static_cast<int32_t>(-1 - k);
            p->eqCol[e] = view.jacCol[q];
            p->eqEntry[e++] = q;
        }
    }
    vrn_free_long(&fill);
}

// Pattern of C = H + J_I^T J_I: sorted unique keys j * n + i (j < i) of the
// strictly lower part, the positions of every H and J_I^T J_I entry.
bool patternOfC(VR_context *vc, CgPrecond *p, const CgPrecondView &view)
{
    // Runs on the pattern alone, since jiValues is still zero here. The row and column lists
    // obtained now are kept, and their order is what ataPos refers to in every later form.
    if (getNnzATA_CSR(vc, p->numIneq, p->n, p->jiNnz, p->jiStart, nullptr, p->jiCols, &p->ataNnz) != 0) return false;
    take(vc, &p->ataRows, p->ataNnz);
    take(vc, &p->ataCols, p->ataNnz);
    take(vc, &p->ataValues, p->ataNnz);
    take(vc, &p->ataPos, p->ataNnz);
    if (p->ataNnz > 0 && multiplyATA_CSR(vc, 0, p->numIneq, p->n, p->jiNnz, p->jiValues, p->jiStart, nullptr,
                                         p->jiCols, nullptr, p->ataNnz, p->ataRows, p->ataCols, p->ataValues) != 0)
        return false;
    p->hessNnz = view.hessNnz;
    take(vc, &p->hessPos, p->hessNnz);
    take(vc, &p->keys, p->ataNnz + p->hessNnz);
    int64_t k = 0;
    auto key = [&](int32_t a, int32_t b) {
        // Diagonal pairs are left out because diag has a slot for every column, and pairs outside
        // the x block are dropped here just as positionOf rejects them.
        if (a != b && a >= 0 && b >= 0 && a < p->n && b < p->n)
            p->keys[k++] = static_cast<int64_t>(std::min(a, b)) * p->n + std::max(a, b);
    };
    for (int64_t q = 0; q < p->ataNnz; ++q) key(p->ataRows[q], p->ataCols[q]);
    for (int64_t q = 0; q < p->hessNnz; ++q) key(view.hessRow[q], view.hessCol[q]);
    std::sort(p->keys, p->keys + k);
    p->offNnz = std::unique(p->keys, p->keys + k) - p->keys;
    take(vc, &p->colPtr, p->n + 1);
    take(vc, &p->rowInd, p->offNnz);
    take(vc, &p->off, p->offNnz);
    take(vc, &p->diag, p->n);
    // Keys sorted by j * n + i run column by column with rising rows. With n = 3, keys 1 and 5 are
    // (row 1, column 0) and (row 2, column 1), so rowInd becomes 2, 3 and colPtr 1, 2, 3, 3.
    for (int64_t q = 0; q < p->offNnz; ++q) {
        ++p->colPtr[p->keys[q] / p->n + 1];
        p->rowInd[q] = static_cast<int32_t>(p->keys[q] % p->n) + 1;
    }
    p->colPtr[0] = 1;
    for (int32_t j = 0; j < p->n; ++j) p->colPtr[j + 1] += p->colPtr[j];
    for (int64_t q = 0; q < p->ataNnz; ++q) p->ataPos[q] = positionOf(p, p->ataRows[q], p->ataCols[q]);
    for (int64_t q = 0; q < p->hessNnz; ++q) p->hessPos[q] = positionOf(p, view.hessRow[q], view.hessCol[q]);
    return true;
}

void allocateFactor(VR_context *vc, CgPrecond *p)
{
    // L may hold mem extra entries per column, on average, beyond the pattern of C. The caller has
    // already checked that this count and lwork fit in 32 bits.
    const int64_t n = p->n, room = p->offNnz + n * p->mem;
    take(vc, &p->lColPtr, n + 1);
    take(vc, &p->lRowInd, room);
    take(vc, &p->l, room);
    take(vc, &p->lDiag, n);
    take(vc, &p->iwa, 3 * n);
    take(vc, &p->wa1, n);
    take(vc, &p->wa2, n);
    take(vc, &p->y, n);
    take(vc, &p->zc, n);
    if (p->numEq == 0) return;
    const int64_t m = p->numEq;
    p->lwork = static_cast<int32_t>(34 * m + 32);
    take(vc, &p->Y, m * n);
    take(vc, &p->M, m * m);
    take(vc, &p->Q, m * m);
    take(vc, &p->tau, m);
    take(vc, &p->work, p->lwork);
    take(vc, &p->jpvt, m);
    take(vc, &p->perm, m);
    take(vc, &p->e, m);
    take(vc, &p->ve, m);
}

// Solves in place with the incomplete factor: task 1 with L, task 2 with its transpose. Applying 1
// and then 2 gives the inverse of L L^T.
void solveL(CgPrecond *p, double *r, int task)
{
    int n = p->n;
    dstrsol_(&n, p->l, p->lDiag, p->lColPtr, p->lRowInd, r, &task);
}

// Y, M and the QR of M. false when the QR failed.
bool formDense(VR_context *vc, CgPrecond *p, const CgPrecondView &view)
{
    const int64_t n = p->n;
    const int32_t m = p->numEq;
    std::fill(p->Y, p->Y + m * n, 0.0);
    // Row k starts as the dense row a_k itself; adding instead of assigning sums repeated entries.
    // The solve below then turns it into L^-1 a_k.
    for (int64_t q = 0; q < p->eqNnz; ++q) p->Y[p->eqK[q] * n + p->eqCol[q]] += view.jacValues[p->eqEntry[q]];
    for (int32_t k = 0; k < m; ++k) solveL(p, p->Y + k * n, 1);
    for (int32_t a = 0; a < m; ++a)
        for (int32_t b = a; b < m; ++b) {
            double s = 0.0;
            for (int64_t j = 0; j < n; ++j) s += p->Y[a * n + j] * p->Y[b * n + j];
            // Each product fills both triangles, because the QR works on the full square matrix.
            p->M[a + static_cast<int64_t>(b) * m] = s;
            p->M[b + static_cast<int64_t>(a) * m] = s;
        }
    std::fill(p->jpvt, p->jpvt + m, 0);
    // A deficient rank is not a failure: linearly dependent rows lower rank, and the solve then
    // uses the minimum-norm multiplier.
    const int rc =
        QRfactor(vc, m, m, p->M, p->Q, m, kRankTol, p->jpvt, p->perm, p->tau, &p->rank, p->work, p->lwork);
    return rc >= 0;
}

}  // namespace

bool cgPrecondMake(VR_context *vc, const CgPrecondView &view, int32_t mem, CgPrecond **out)
{
    void *raw = nullptr;
    vrn_malloc(vc, &raw, static_cast<int64_t>(sizeof(CgPrecond)));
    CgPrecond *p = new (raw) CgPrecond{};
    *out = p;
    p->n = view.numX;
    p->dim = view.dim;
    p->rows = view.rows;
    p->mem = std::max(mem, 0);
    bool ok = p->n > 0 && p->dim >= p->n && classifyRows(vc, p, view);
    if (ok) {
        splitEntries(vc, p, view);
        ok = patternOfC(vc, p, view);
    }
    // The incomplete factor counts its entries in 32 bits.
    ok = ok && p->offNnz + static_cast<int64_t>(p->n) * p->mem < INT_MAX &&
         static_cast<int64_t>(p->numEq) * 34 + 32 < INT_MAX;
    if (ok) allocateFactor(vc, p);
    // Positions are already recorded in ataPos and hessPos, so the lookup keys are no longer
    // needed.
    vrn_free_long(&p->keys);
    if (!ok) cgPrecondFree(out);
    return ok;
}

void cgPrecondFree(CgPrecond **pp)
{
    CgPrecond *p = pp != nullptr ? *pp : nullptr;
    if (p == nullptr) return;
    for (int32_t **a : {&p->eqRow, &p->ineqRow, &p->slackOf, &p->eqK, &p->eqCol, &p->ataRows, &p->ataCols, &p->rowInd,
                        &p->lRowInd, &p->iwa, &p->jpvt, &p->perm})
        vrn_free_int(a);
    for (int64_t **a : {&p->slackEntry, &p->jiStart, &p->jiCols, &p->jiEntry, &p->eqEntry, &p->ataPos, &p->colPtr,
                        &p->hessPos, &p->lColPtr, &p->keys, &p->rowSlack})
        vrn_free_long(a);
    for (double **a : {&p->jiValues, &p->ataValues, &p->off, &p->diag, &p->l, &p->lDiag, &p->wa1, &p->wa2, &p->Y, &p->M,
                       &p->Q, &p->tau, &p->work, &p->y, &p->zc, &p->e, &p->ve, &p->chol})
        vrn_free_double(a);
    // The object was built by placement new in raw memory, so its destructor is called by hand
    // before the memory goes back.
    p->~CgPrecond();
    void *raw = p;
    vrn_free(&raw);
    *pp = nullptr;
}

bool cgPrecondForm(VR_context *vc, CgPrecond *p, const CgPrecondView &view)
{
    // Set before the first step that can fail, while ready is set after the last one.
    p->formed = 1;
    p->ready = 0;
    // Weights of the slack rows, sqrt(w_i) / |c_i| on the row's x entries.
    for (int32_t i = 0; i < p->numIneq; ++i) {
        const double c = view.jacValues[p->slackEntry[i]];
        // Written as a negated comparison so that NaN is refused along with zero; the elimination
        // divides by c.
        if (!(std::fabs(c) > 0.0) || !std::isfinite(c)) return false;
        const double w = view.slackWeight[p->slackOf[i] - p->n];
        // The scale is squared by the product, giving w / c^2: w = 4 and c = -2 give scale 1. A
        // zero, negative or non-finite weight gives 0, and the row then adds nothing to C.
        const double scale = w > 0.0 && std::isfinite(w) ? std::sqrt(w) / std::fabs(c) : 0.0;
        for (int64_t q = p->jiStart[i]; q < p->jiStart[i + 1]; ++q)
            p->jiValues[q] = view.jacValues[p->jiEntry[q]] * scale;
    }
    if (p->ataNnz > 0 && multiplyATA_CSR(vc, 1, p->numIneq, p->n, p->jiNnz, p->jiValues, p->jiStart, nullptr,
                                         p->jiCols, nullptr, p->ataNnz, p->ataRows, p->ataCols, p->ataValues) != 0)
        return false;
    std::fill(p->diag, p->diag + p->n, 0.0);
    std::fill(p->off, p->off + std::max<int64_t>(p->offNnz, 1), 0.0);
    for (int64_t q = 0; q < p->ataNnz; ++q) addAt(p, p->ataPos[q], p->ataValues[q]);
    const int64_t hn = std::min(p->hessNnz, view.hessNnz);
    // Several entries may share one position and are summed. Since (1, 3) and (3, 1) land in the
    // same slot, the Hessian should list each symmetric pair once.
    for (int64_t q = 0; q < hn; ++q) addAt(p, p->hessPos[q], view.hessValues[q]);
    int n = p->n, nnz = static_cast<int>(p->offNnz), mem = p->mem;
    p->shift = 0.0;
    std::fill(p->wa1, p->wa1 + p->n, 0.0);
    std::fill(p->wa2, p->wa2 + p->n, 0.0);
    // Starts from shift 0; dicfs raises the shift when the factorization breaks down, and the
    // value it ends with is what cgPrecondShift reports.
    if (dicfs_(&n, &nnz, p->off, p->diag, p->colPtr, p->rowInd, p->l, p->lDiag, p->lColPtr, p->lRowInd, &mem,
               &p->shift, p->iwa, p->wa1, p->wa2) != 0)
        return false;
    if (p->numEq > 0 && !formDense(vc, p, view)) return false;
    p->ready = 1;
    return true;
}

bool cgPrecondReady(const CgPrecond *p) { return p != nullptr && p->ready != 0; }
bool cgPrecondFormed(const CgPrecond *p) { return p != nullptr && p->formed != 0; }

// Clears the flags but keeps structure and arrays, so cgPrecondForm can run again without a new
// cgPrecondMake.
void cgPrecondStale(CgPrecond *p)
{
    if (p == nullptr) return;
    p->formed = 0;
    p->ready = 0;
}

int32_t cgPrecondOrder(const CgPrecond *p) { return p != nullptr ? p->n : 0; }
int32_t cgPrecondNumDense(const CgPrecond *p) { return p != nullptr ? p->numEq : 0; }
// The rows are numEq by n, stored one after another, and belong to p. They hold L^-1 a_k from the
// last form, not the Jacobian rows, and the pointer is null when there are no dense rows.
const double *cgPrecondDenseRows(const CgPrecond *p) { return p != nullptr ? p->Y : nullptr; }

int32_t cgPrecondDenseRank(const CgPrecond *p) { return p != nullptr ? p->rank : 0; }
double cgPrecondShift(const CgPrecond *p) { return p != nullptr ? p->shift : 0.0; }

// Needs a ready p and the Jacobian values and weights it was formed with. r and g have length dim,
// v has length rows, and r must not overlap g or v, since its slack part is read again after both
// are written. Example with H = 2, row x - z = 0, weight 2, r = (3, 1) and an exact factor: C = 4,
// y = 3 + 1 = 4, so g = (1, 1) and v = (1 - 2) / -1 = 1.
void cgPrecondApply(VR_context *vc, CgPrecond *p, const CgPrecondView &view, const double *r, double *g, double *v)
{
    const int32_t n = p->n, m = p->numEq;
    const double *jac = view.jacValues;
    // y = r_x + B^T r_s.
    std::copy(r, r + n, p->y);
    for (int32_t i = 0; i < p->numIneq; ++i) {
        // Uses the raw Jacobian values, because jiValues carries the square-root weights. The sign
        // comes from z = -(a x) / c on each slack row.
        const double f = -r[p->slackOf[i]] / jac[p->slackEntry[i]];
        for (int64_t q = p->jiStart[i]; q < p->jiStart[i + 1]; ++q) p->y[p->jiCols[q]] += f * jac[p->jiEntry[q]];
    }
    solveL(p, p->y, 1);
    if (m > 0) {
        // zc keeps L^-1 of the right-hand side while y goes on to the full solve, whose product
        // with the dense rows gives e.
        std::copy(p->y, p->y + n, p->zc);
        solveL(p, p->y, 2);
        std::fill(p->e, p->e + m, 0.0);
        for (int64_t q = 0; q < p->eqNnz; ++q) p->e[p->eqK[q]] += jac[p->eqEntry[q]] * p->y[p->eqCol[q]];
        // Two identical dense rows with M all ones and e = (2, 2) have rank 1 and yield ve = (1,
        // 1), the multiplier split evenly.
        QRminNormSolve(vc, m, m, p->rank, p->M, p->Q, m, p->perm, p->tau, p->work, p->lwork, p->e, p->ve);
        for (int32_t k = 0; k < m; ++k) {
            const double *yk = p->Y + static_cast<int64_t>(k) * n;
            // Subtracting the combination of Y rows before the last transposed solve makes the
            // dense rows vanish on g, up to rounding and the rank cut.
            for (int32_t j = 0; j < n; ++j) p->zc[j] -= p->ve[k] * yk[j];
        }
        std::copy(p->zc, p->zc + n, p->y);
    }
    solveL(p, p->y, 2);
    std::copy(p->y, p->y + n, g);
    std::fill(g + n, g + p->dim, 0.0);
    std::fill(v, v + p->rows, 0.0);
    for (int32_t k = 0; k < m; ++k) v[p->eqRow[k]] = p->ve[k];
    for (int32_t i = 0; i < p->numIneq; ++i) {
        const double c = jac[p->slackEntry[i]];
        double s = 0.0;
        for (int64_t q = p->jiStart[i]; q < p->jiStart[i + 1]; ++q) s += jac[p->jiEntry[q]] * g[p->jiCols[q]];
        const int32_t z = p->slackOf[i];
        // This choice makes the slack row vanish on g. The next line takes the multiplier from the
        // slack's own equation w g_z + c v = r_z, so g[z] must be set first.
        g[z] = -s / c;
        v[p->ineqRow[i]] = (r[z] - view.slackWeight[z - n] * g[z]) / c;
    }
}

int cgPrecondDenseCholesky(VR_context *vc, CgPrecond *p)
{
    const int32_t m = p != nullptr ? p->numEq : 0;
    // Without dense rows there is nothing to factor and the result is 0; with dense rows but no
    // ready form the result is m, which is nonzero and so reads as failure.
    if (m < 1 || !p->ready) return m;
    const int64_t n = p->n;
    // The product is rebuilt from Y because M went through the QR. A new form does not refresh
    // chol, so call this again after each one before solving.
    if (p->chol == nullptr) take(vc, &p->chol, static_cast<int64_t>(m) * m);
    // Upper triangle of M = Y Y^T, column-major.
    for (int32_t b = 0; b < m; ++b)
        for (int32_t a = 0; a <= b; ++a) {
            double s = 0.0;
            for (int64_t j = 0; j < n; ++j) s += p->Y[a * n + j] * p->Y[b * n + j];
            p->chol[a + static_cast<int64_t>(b) * m] = s;
        }
    int info = 0;
    cdpotrf(vc, 1, &m, p->chol, &m, &info);
    p->cholInfo = info;
    return info;
}

int cgPrecondDenseCholeskySolve(VR_context *vc, CgPrecond *p, double *v)
{
    // A failed factorization hands back its own positive status; a null p, no dense rows or no
    // factorization yet gives -1. Otherwise v, with one value per dense row, is overwritten by the
    // solution.
    if (p == nullptr || p->numEq < 1 || p->cholInfo != 0) return p != nullptr && p->cholInfo > 0 ? p->cholInfo : -1;
    const int m = p->numEq, one = 1;
    int info = 0;
    cdpotrs(vc, 1, &m, &one, p->chol, &m, v, &m, &info);
    return info;
}
