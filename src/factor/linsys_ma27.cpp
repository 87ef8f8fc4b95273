// The MA27 form as a back end of the linear-system interface. Its state
// holds the controls, the analysis's IKEEP and IW1, the solve's work vector
// and the factor storage (IW and A), which the factorisation grows in place
// when a front does not fit; all of it is released with the system.
#include <algorithm>

#include "core/alloc.h"
#include "core/context.h"
#include "core/util_work.h"
#include "factor/linsys_backend.h"
#include "factor/ma27.h"

namespace {

struct Ma27State : VrnLinsysState {
    hslint icntl[VRN_MA27_ICNTL_LEN] = {};
    double cntl[VRN_MA27_CNTL_LEN] = {};
    hslint info[VRN_MA27_INFO_LEN] = {};
    Ma27Workspace factor;     // IW and A
    hslint *ikeep = nullptr;  // 3n + 1
    hslint *iw1 = nullptr;    // 2n + 1
    double *work = nullptr;   // MAXFRT, for the solve
    int64_t lwork = 0;
    hslint nsteps = 0;
    hslint maxfrt = 0;
    // The entries' rows of a matrix given without them: the factorisation
    // reads them too, so they are made at the analysis and kept.
    int32_t *rows = nullptr;
    int64_t rowsLen = 0;
    VrnLinsysRawCodes rawCodes;
};

// The entries' rows: the matrix's own, or those made at the analysis.
int32_t *rowsOf(Ma27State *st, const VrnLinsysMatrix &m) { return m.rows != nullptr ? m.rows : st->rows; }

Ma27State *of(VrnLinsysState *s) { return static_cast<Ma27State *>(s); }
const Ma27State *of(const VrnLinsysState *s) { return static_cast<const Ma27State *>(s); }

VrnLinsysState *create(VR_context *, const VrnLinsysSettings &settings)
{
    Ma27State *st = vrnLinsysNewRecord<Ma27State>();
    if (st == nullptr) return nullptr;
    vrn_ma27id_(st->icntl, st->cntl);
    st->icntl[0] = 0;
    st->icntl[1] = 0;
    // A zero threshold still keeps the smallest one that guards stability.
    st->cntl[0] = std::max(settings.pivotTol, 0x1p-52);
    st->rawCodes = settings.rawCodes;
    return st;
}

int structure(VR_context *vc, VrnLinsysState *state, const VrnLinsysMatrix &m)
{
    Ma27State *st = of(state);
    int64_t lint = 0, lreal = 0;
    linsys_space::startLengths(m.n, m.nnz, lint, lreal);
    if (st->factor.liw < lint) {
        vrn_malloc_hslint(vc, &st->factor.iw, lint);
        st->factor.liw = lint;
    }
    if (st->factor.la < lreal) {
        vrn_malloc_double(vc, &st->factor.a, lreal);
        st->factor.la = lreal;
    }
    vrn_malloc_hslint(vc, &st->ikeep, 3 * int64_t(m.n) + 1);
    vrn_malloc_hslint(vc, &st->iw1, 2 * int64_t(m.n) + 1);
    return VRN_LS_OK;
}

int analyse(VR_context *vc, VrnLinsysState *state, const VrnLinsysMatrix &m)
{
    Ma27State *st = of(state);
    const hslint n = m.n, nz = m.nnz, iflag = 0;
    if (m.rows == nullptr) linsys_space::rowsFromStarts(m, vrnKeptWork(vc, &st->rows, &st->rowsLen, m.nnz));
    double ops = 0;
    vrn_ma27ad_(&n, &nz, rowsOf(st, m), m.cols, st->factor.iw, &st->factor.liw, st->ikeep, st->iw1, &st->nsteps, &iflag,
                st->icntl, st->cntl, st->info, &ops, vc);
    vrnLinsysReportStatus(st->rawCodes, VR_LINSOLVER_MA27, VRN_LS_PHASE_ANALYSE, st->info[0]);
    if (st->info[0] < 0) return VRN_LS_ANALYSIS_FAILED;
    const int64_t needInt = st->info[5], needReal = st->info[4];
    if (st->factor.liw < needInt) {
        const int64_t len = linsys_space::grown(vc, needInt, st->factor.liw);
        vrn_malloc_hslint(vc, &st->factor.iw, len);
        st->factor.liw = len;
    }
    if (st->factor.la < needReal) {
        const int64_t len = linsys_space::grown(vc, needReal, st->factor.la);
        vrn_malloc_double(vc, &st->factor.a, len);
        st->factor.la = len;
    }
    // The solve's workspace holds the largest front, which delayed pivots
    // can widen from one factorisation to the next but never beyond n:
    // sized once here, refactorisations allocate nothing.
    if (st->lwork < std::max<int64_t>(m.n, 1)) {
        st->lwork = std::max<int64_t>(m.n, 1);
        vrn_malloc_double(vc, &st->work, st->lwork);
    }
    return VRN_LS_OK;
}

int factor(VR_context *vc, VrnLinsysState *state, const VrnLinsysMatrix &m, int32_t, VrnLinsysFactorInfo &fi)
{
    Ma27State *st = of(state);
    Ma27Workspace &ws = st->factor;
    if (ws.la < m.n + m.nnz) {
        vrn_malloc_double(vc, &ws.a, m.n + m.nnz);
        ws.la = m.n + m.nnz;
    }
    std::copy(m.values, m.values + m.nnz, ws.a);
    const hslint n = m.n, nz = m.nnz;
    vrn_ma27bd_(&n, &nz, rowsOf(st, m), m.cols, ws.a, &ws.la, ws.iw, &ws.liw, st->ikeep, &st->nsteps, &st->maxfrt, st->iw1,
                st->icntl, st->cntl, st->info, vc, &ws);
    fi.status = st->info[0];
    fi.singular = fi.status == VRN_MA27_WARN_RANK;
    fi.pivotFailure = fi.status == VRN_MA27_ERR_ZERO_PIVOT;
    fi.valid = fi.status >= 0;
    fi.negEigs = st->info[14];
    if (fi.valid && st->lwork < std::max<int64_t>(st->maxfrt, 1)) {
        st->lwork = std::max<int64_t>(st->maxfrt, 1);
        vrn_malloc_double(vc, &st->work, st->lwork);
    }
    return VRN_LS_OK;
}

int solve(VR_context *vc, VrnLinsysState *state, const VrnLinsysMatrix &m, double *rhs)
{
    Ma27State *st = of(state);
    const hslint n = m.n;
    hslint info[VRN_MA27_INFO_LEN] = {};
    vrn_ma27cd_(&n, st->factor.a, &st->factor.la, st->factor.iw, &st->factor.liw, st->work, &st->maxfrt, rhs, st->iw1,
                &st->nsteps, st->icntl, info, vc);
    return VRN_LS_OK;
}

// Concurrent solves: each brings the front vector (MAXFRT) and the block
// work (NSTEPS) the solve writes; the factor and the controls are only read.
void sharedSolveWork(const VrnLinsysState *state, int64_t *reals, int64_t *ints)
{
    const Ma27State *st = of(state);
    *reals = std::max<int64_t>(st->maxfrt, 1);
    *ints = std::max<int64_t>(st->nsteps, 1);
}

int solveShared(VR_context *vc, const VrnLinsysState *state, const VrnLinsysMatrix &m, double *rhs, double *reals,
                int64_t *ints)
{
    const Ma27State *st = of(state);
    const hslint n = m.n;
    hslint info[VRN_MA27_INFO_LEN] = {};
    // The solve's own copy of the controls with its printing off.
    hslint icntl[VRN_MA27_ICNTL_LEN];
    std::copy(st->icntl, st->icntl + VRN_MA27_ICNTL_LEN, icntl);
    icntl[0] = icntl[1] = icntl[2] = 0;
    vrn_ma27cd_(&n, st->factor.a, &st->factor.la, st->factor.iw, &st->factor.liw, reals, &st->maxfrt, rhs, ints,
                &st->nsteps, icntl, info, vc);
    return VRN_LS_OK;
}

void destroy(VR_context *, VrnLinsysState *state)
{
    Ma27State *st = of(state);
    if (st == nullptr) return;
    vrnMa27ReleaseWorkspace(&st->factor);
    vrn_free_hslint(&st->ikeep);
    vrn_free_hslint(&st->iw1);
    vrn_free_double(&st->work);
    vrn_free_int(&st->rows);
    vrnLinsysFreeRecord(st);
}

double pivotThreshold(const VrnLinsysState *state) { return of(state)->cntl[0]; }
void setPivotThreshold(VrnLinsysState *state, double value) { of(state)->cntl[0] = value; }

}  // namespace

const VrnLinsysBackEnd vrnLinsysMa27 = {
    .code = VR_LINSOLVER_MA27,
    .name = "ma27",
    .create = create,
    .structure = structure,
    .analyse = analyse,
    .factor = factor,
    .solve = solve,
    .destroy = destroy,
    .pivotThreshold = pivotThreshold,
    .setPivotThreshold = setPivotThreshold,
    .sharedSolveWork = sharedSolveWork,
    .solveShared = solveShared,
};
