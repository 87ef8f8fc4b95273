// The MA57 form as a back end of the linear-system interface: controls,
// KEEP and IWORK, the factor storage FACT / IFACT and the solve's work
// vector in its own state, and the grow-and-resume loop of the
// factorisation (factor/ma57.h describes the protocol).
//
// Two systems may keep their factors in one block (vrnLinsysShareFactorStorage):
// each keeps its own logical lengths, KEEP, IWORK and controls, and the block
// holds the factor of whichever factorised last. A system whose factor was
// overwritten makes it again before its next solve by repeating its last
// factorisation from the inputs recorded when it ran, which reaches the same
// lengths, controls and pivots as the first time, and keeps a block of its
// own from then on.
#include <algorithm>
#include <cmath>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "core/alloc.h"
#include "core/context.h"
#include "core/util_work.h"
#include "factor/linsys_backend.h"
#include "factor/ma57.h"
#include "factor/stop_poll.h"

namespace {

struct Ma57State;

// The physical factor storage of one or more states: FACT and IFACT with
// their capacities, which only grow while the block is shared. `holder` is
// the state whose last factorisation the block holds (null: none). The
// integer and real work of the factorisations and solves lives here too:
// nothing in it outlives a call, and the states sharing a block never run
// one at once.
struct FactorStore {
    double *fact = nullptr;
    int64_t capFact = 0;
    hslint *ifact = nullptr;
    int64_t capIfact = 0;
    hslint *iwork = nullptr;
    int64_t capIwork = 0;
    double *work = nullptr;
    int64_t capWork = 0;
    const Ma57State *holder = nullptr;
    int32_t users = 1;
};

// KEEP as an analysis left it, with what that analysis reported. The
// factorisations change nothing in it but the restart record HOLD, which each
// state keeps apart while the block is shared. Two states whose matrices have
// one structure and whose analysis controls agree may hold one block (an
// analysis reads nothing else); `users` counts them.
struct AnalysisBlock {
    hslint *keep = nullptr;
    hslint lkeep = 0;
    int32_t users = 1;
    bool done = false;                 // an analysis completed in this block
    uint64_t structure = 0;            // digest of the structure it analysed
    hslint icntl[ma57::kLenIcntl] = {};  // the controls it ran with
    hslint info[ma57::kLenInfo] = {};    // and what it reported
    double rinfo[ma57::kLenRinfo] = {};
};

// What decides a factorisation besides the matrix, KEEP and the instance's
// fixed words: taken as each one starts, so that it can be repeated bit for
// bit, and the outcome it reached, which the repeat must meet.
constexpr int kHoldWords = 40;  // HOLD(1..40) in KEEP: the factorisation's restart record

struct FactorInputs {
    hslint icntl[ma57::kLenIcntl] = {};
    double cntl[ma57::kLenCntl] = {};
    hslint hold[kHoldWords] = {};
    hslint lfact = 0, lifact = 0;
    hslint roomyFact = 0, roomyIfact = 0;
    int32_t retries = 0;
    int32_t negEigLimit = 0;
    int32_t growthDiv = 0;
    uint64_t valuesDigest = 0;
    hslint status = 0, negEigs = 0;
    bool valid = false;  // a factorisation completed since the last analysis
};

std::atomic<int64_t> g_factorisations{0}, g_repeats{0};

struct Ma57State : VrnLinsysState {
    hslint icntl[ma57::kLenIcntl] = {};
    double cntl[ma57::kLenCntl] = {};
    hslint info[ma57::kLenInfo] = {};
    double rinfo[ma57::kLenRinfo] = {};
    AnalysisBlock *analysis = nullptr;  // KEEP, perhaps shared with another state
    hslint lkeep = 0;                   // the length this state's structure needs
    hslint hold[kHoldWords] = {};       // its own restart record while KEEP is shared
    int64_t lwork = 0;  // n + 1: the work the factorisations and solves take from the store
    FactorStore *store = nullptr;  // FACT / IFACT, perhaps shared with another state
    hslint lfact = 0;              // the lengths this state's factorisations use
    hslint lifact = 0;
    // The lengths the compression-free forecasts give (lfact and lifact lie
    // at or below them): a factorisation that runs short below them is
    // moved up to them and resumed as if it had never run short, so that
    // only a shortfall they would have met too counts as a request.
    hslint roomyFact = 0;
    hslint roomyIfact = 0;
    bool startGuess = false;    // the lengths are still the structure's start guess
    int32_t retries = 0;        // real-space requests since structure time
    bool inertiaCheck = false;  // VrnLinsysSettings::inertiaCheck
    bool repeating = false;     // raw codes are not reported again
    bool ownBlock = false;      // left a shared block after a repeat: never shares again
    VrnLinsysRawCodes rawCodes;
    FactorInputs last;  // of the last factorisation: what its repeat needs
};

double *factOf(const Ma57State *st) { return st->store->fact; }
hslint *ifactOf(const Ma57State *st) { return st->store->ifact; }

Ma57State *of(VrnLinsysState *s) { return static_cast<Ma57State *>(s); }
const Ma57State *of(const VrnLinsysState *s) { return static_cast<const Ma57State *>(s); }

hslint *keepOf(const Ma57State *st) { return st->analysis->keep; }

// The state leaves its analysis block; the last user frees it.
void leaveAnalysis(Ma57State *st)
{
    AnalysisBlock *b = st->analysis;
    if (b == nullptr) return;
    st->analysis = nullptr;
    if (--b->users > 0) return;
    vrn_free_hslint(&b->keep);
    vrnLinsysFreeRecord(b);
}

// KEEP of the state's own and of its structure's length, for an analysis to
// write: a shared block is left to its other users, whose analysis stays.
void ownKeep(VR_context *vc, Ma57State *st)
{
    if (st->analysis == nullptr || st->analysis->users > 1) {
        AnalysisBlock *fresh = vrnLinsysNewRecord<AnalysisBlock>();
        if (fresh == nullptr) throwAllocError(vc);
        leaveAnalysis(st);
        st->analysis = fresh;
    }
    AnalysisBlock *b = st->analysis;
    b->done = false;
    if (b->keep == nullptr || b->lkeep != st->lkeep) {
        vrn_malloc_hslint(vc, &b->keep, st->lkeep);
        b->lkeep = st->lkeep;
    }
}

// A running one-word digest of a matrix's words, started from its sizes.
struct MatrixDigest {
    uint64_t h;
    explicit MatrixDigest(const VrnLinsysMatrix &m)
        : h(0xcbf29ce484222325ull ^ (uint64_t(uint32_t(m.n)) << 32) ^ uint64_t(m.nnz))
    {
    }
    void mix(uint64_t word) { h = (h ^ word) * 0x100000001b3ull; }
};

// One word for the structure of a matrix: its sizes, row starts, columns
// and, where it has them, rows.
uint64_t structureDigest(const VrnLinsysMatrix &m)
{
    MatrixDigest d(m);
    if (m.rowStart != nullptr)
        for (int32_t i = 0; i <= m.n; ++i) d.mix(uint64_t(m.rowStart[i]));
    for (int64_t k = 0; k < m.nnz; ++k) d.mix(uint64_t(uint32_t(m.cols[k])));
    if (m.rows != nullptr)
        for (int64_t k = 0; k < m.nnz; ++k) d.mix(uint64_t(uint32_t(m.rows[k])) << 32);
    return d.h;
}

bool sameStructure(const VrnLinsysMatrix &a, const VrnLinsysMatrix &b)
{
    if (a.n != b.n || a.nnz != b.nnz || (a.rowStart == nullptr) != (b.rowStart == nullptr) ||
        (a.rows == nullptr) != (b.rows == nullptr))
        return false;
    if (a.rowStart != nullptr && !std::equal(a.rowStart, a.rowStart + a.n + 1, b.rowStart)) return false;
    if (a.rows != nullptr && !std::equal(a.rows, a.rows + a.nnz, b.rows)) return false;
    return std::equal(a.cols, a.cols + a.nnz, b.cols);
}

// The controls an analysis reads: the ordering, the pivoting mode and the
// scaling (for its space forecast), the node amalgamation and the dense-row
// percentage.
constexpr int kAnalysisControls[] = {ma57::kIcntlOrdering, ma57::kIcntlPivoting, ma57::kIcntlNemin,
                                     ma57::kIcntlDensePercent, ma57::kIcntlScaling};

VrnLinsysState *create(VR_context *, const VrnLinsysSettings &set)
{
    using namespace ma57;
    Ma57State *st = vrnLinsysNewRecord<Ma57State>();
    if (st == nullptr) return nullptr;
    st->store = vrnLinsysNewRecord<FactorStore>();
    if (st->store == nullptr) {
        vrnLinsysFreeRecord(st);
        return nullptr;
    }
    vrn_ma57id_(st->cntl, st->icntl);
    st->icntl[kIcntlErrorStream - 1] = -1;
    st->icntl[kIcntlWarningStream - 1] = -1;
    st->icntl[kIcntlOrdering - 1] = kOrderAmdDense;
    if (set.noPivoting) st->icntl[kIcntlPivoting - 1] = kPivotNoneSignsAllowed;
    st->icntl[kIcntlRestartable - 1] = 1;
    if (set.ma57Refine > 0) st->icntl[kIcntlRefineSteps - 1] = set.ma57Refine;
    if (set.nodeAmalg > 0) st->icntl[kIcntlNemin - 1] = set.nodeAmalg;
    st->icntl[kIcntlScaling - 1] = set.scaling ? 1 : 0;
    st->icntl[kIcntlDropTiny - 1] = 0;
    st->cntl[kCntlThreshold - 1] = set.pivotTol;
    st->inertiaCheck = set.inertiaCheck;
    st->rawCodes = set.rawCodes;
    return st;
}

// A block of at least len entries in the store. keep: its contents stay
// (a factorisation growing in its loop). Otherwise they are
// dead to the caller and a fresh block replaces the old one: resizing would
// copy dead contents and touch every page of the new block. Whatever factor
// another state left in the block is then gone. A failed allocation leaves no
// block and a zero capacity.
void resize(VR_context *vc, double **array, int64_t len) { vrn_malloc_double(vc, array, len); }
void resize(VR_context *vc, hslint **array, int64_t len) { vrn_malloc_hslint(vc, array, len); }
void release(double **array) { vrn_free_double(array); }
void release(hslint **array) { vrn_free_hslint(array); }

template <class T>
void reserve(VR_context *vc, FactorStore *s, T **array, int64_t *cap, int64_t len, bool keep)
{
    if (len <= *cap) return;
    if (!keep) {
        s->holder = nullptr;
        *cap = 0;
        release(array);
    }
    resize(vc, array, len);
    *cap = len;
}
void reserveReal(VR_context *vc, Ma57State *st, int64_t len, bool keep)
{
    reserve(vc, st->store, &st->store->fact, &st->store->capFact, len, keep);
}
void reserveInt(VR_context *vc, Ma57State *st, int64_t len, bool keep)
{
    reserve(vc, st->store, &st->store->ifact, &st->store->capIfact, len, keep);
}

// The state leaves its store; the last user frees it.
void leave(Ma57State *st)
{
    FactorStore *s = st->store;
    if (s == nullptr) return;
    st->store = nullptr;
    if (s->holder == st) s->holder = nullptr;
    if (--s->users > 0) return;
    release(&s->fact);
    release(&s->ifact);
    release(&s->iwork);
    release(&s->work);
    vrnLinsysFreeRecord(s);
}

// The store's work, as long as the state's calls need: IWORK for the
// factorisation's pivot positions and the solve's block positions, and the
// solve's real work. Only grows; its contents are dead between calls.
void fitWork(VR_context *vc, Ma57State *st)
{
    FactorStore *s = st->store;
    vrnKeptWork(vc, &s->iwork, &s->capIwork, st->lwork);
    vrnKeptWork(vc, &s->work, &s->capWork, st->lwork);
}

int structure(VR_context *vc, VrnLinsysState *state, const VrnLinsysMatrix &m)
{
    Ma57State *st = of(state);
    int64_t lint = 0, lreal = 0;
    linsys_space::startLengths(m.n, m.nnz, lint, lreal);
    // KEEP is made by the analysis, which may find one to share instead.
    st->lkeep = 6 * int64_t(m.n) + 2 * m.nnz + 42;
    // Only lengths here: the analysis forecasts better ones, and the first
    // factorisation makes the arrays.
    if (st->roomyFact < lreal) {
        st->lfact = st->roomyFact = lreal;
        st->startGuess = true;
    }
    if (st->roomyIfact < lint) {
        st->lifact = st->roomyIfact = lint;
        st->startGuess = true;
    }
    st->lwork = std::max<int64_t>(st->lwork, int64_t(m.n) + 1);
    fitWork(vc, st);
    st->retries = 0;
    st->last.valid = false;
    return VRN_LS_OK;
}

// The lengths of a factor array after the analysis forecast them. The
// analysis gives two forecasts: the space that holds the factor without a
// compression, and the least space that holds it when the factorisation
// compresses its stacks (the factor itself, with little besides). The roomy
// length follows the first: while the lengths are only the structure's
// start guess it takes the forecast itself (never below the smallest start);
// otherwise the forecast plus the growth fraction when that exceeds it; a
// one-off inertia count raises it to the forecast plus a quarter. The array
// itself takes the roomy length whenever that changes, except at the start
// guess, where it takes the least space plus an eighth of the gap: every
// page of the array is touched by the factorisation and stays resident
// through the solve, and with that margin a matrix without delayed pivots
// compresses a few times and is never moved up. The factor spaces hold
// nothing of this state yet after an analysis (it keeps its results in
// KEEP).
template <class Reserve>
void fitForecast(VR_context *vc, Ma57State *st, hslint *length, hslint *roomy, int64_t forecast, int64_t least,
                 Reserve reserveFresh)
{
    int64_t room = *roomy;
    if (st->inertiaCheck)
        room = std::max<int64_t>(room, forecast + forecast / 4);
    else if (st->startGuess)
        room = std::max(forecast, linsys_space::kStartMinimum);
    else if (room < forecast)
        room = linsys_space::grown(vc, forecast, room);
    int64_t len = room == *roomy ? *length : room;
    if (st->startGuess && !st->inertiaCheck)
        len = std::min(room, std::max(least + std::max<int64_t>(forecast - least, 0) / 8, linsys_space::kStartMinimum));
    *roomy = room;
    if (len == *length) return;
    // A failed allocation leaves no array and a zero length.
    *length = 0;
    reserveFresh(len);
    *length = len;
}

// After an analysis the factorisations read KEEP up to the column indices of
// the expanded matrix only; the rest of it, about 2n words, held the
// orderings' lists. Its pages are handed back to the kernel: they would stay
// resident through every factorisation of the solve. They read as zeros if
// touched again, and a new analysis writes its workspace before reading it.
void releaseKeepTail(const AnalysisBlock *b, hslint n, hslint ne)
{
    const hslint used = ma57::keep_irnprm(n, ne) + b->keep[ma57::keep_expne(n)];
    if (used < b->lkeep) vrnReturnPages(b->keep + used, size_t(b->lkeep - used) * sizeof(hslint));
}

// What follows an analysis, run or taken: its report, and the factor arrays
// sized from its forecasts.
int afterAnalysis(VR_context *vc, Ma57State *st)
{
    using namespace ma57;
    vrnLinsysReportRaw(st->rawCodes, VRN_LS_PHASE_ANALYSE, st->info[0]);
    vrnLinsysReportStatus(st->rawCodes, VR_LINSOLVER_MA57, VRN_LS_PHASE_ANALYSE, st->info[0]);
    if (st->info[0] < 0) return VRN_LS_ANALYSIS_FAILED;
    fitForecast(vc, st, &st->lifact, &st->roomyIfact, st->info[kInfoRecLifact - 1], st->info[kInfoMinLifact - 1],
                [&](int64_t len) { reserveInt(vc, st, len, false); });
    fitForecast(vc, st, &st->lfact, &st->roomyFact, st->info[kInfoRecLfact - 1], st->info[kInfoMinLfact - 1],
                [&](int64_t len) { reserveReal(vc, st, len, false); });
    st->startGuess = false;
    return VRN_LS_OK;
}

int analyse(VR_context *vc, VrnLinsysState *state, const VrnLinsysMatrix &m)
{
    using namespace ma57;
    Ma57State *st = of(state);
    const hslint n = m.n, ne = m.nnz;
    st->last.valid = false;
    ownKeep(vc, st);
    AnalysisBlock *b = st->analysis;
    // The analysis sets HOLD(1) and leaves the rest of the state's record.
    std::copy(st->hold, st->hold + kHoldWords, b->keep + ma57::keep_hold(n, 1));
    {
        // The analysis needs 5n words of scratch, the factorisation and the
        // solves only n: the larger block lives for this call only, so that
        // the factors made next can take its pages.
        VrnWork<hslint> scratch(vc, 5 * int64_t(n) + 1);
        // Only the analysis reads the entries' rows: a matrix without them
        // lends them for this call.
        std::optional<VrnWork<int32_t>> rows;
        int32_t *irn = m.rows;
        if (irn == nullptr) {
            rows.emplace(vc, ne);
            irn = rows->data();
            linsys_space::rowsFromStarts(m, irn);
        }
        vrn_ma57ad_(&n, &ne, irn, m.cols, &b->lkeep, b->keep, scratch.data(), st->icntl, st->info, st->rinfo);
    }
    const hslint *hold = b->keep + ma57::keep_hold(n, 1);
    std::copy(hold, hold + kHoldWords, st->hold);
    if (st->info[0] >= 0) {
        b->done = true;
        b->structure = structureDigest(m);
        std::copy(st->icntl, st->icntl + kLenIcntl, b->icntl);
        std::copy(st->info, st->info + kLenInfo, b->info);
        std::copy(st->rinfo, st->rinfo + kLenRinfo, b->rinfo);
        releaseKeepTail(b, n, ne);
    }
    return afterAnalysis(vc, st);
}

// ls takes the analysis `from` holds when that analysis was of m's structure
// (fromMatrix, entry for entry alike) under the controls ls's own analysis
// would read: it would have reached the same KEEP and the same report.
// VRN_LS_DECLINED, with nothing changed, when it was not.
int adoptAnalysis(VR_context *vc, VrnLinsysState *state, const VrnLinsysState *fromState, const VrnLinsysMatrix &m,
                  const VrnLinsysMatrix &fromMatrix)
{
    using namespace ma57;
    Ma57State *st = of(state);
    const Ma57State *from = of(fromState);
    AnalysisBlock *b = from->analysis;
    if (st == from || b == nullptr || !b->done || b->lkeep != st->lkeep) return VRN_LS_DECLINED;
    for (const int k : kAnalysisControls)
        if (st->icntl[k - 1] != b->icntl[k - 1]) return VRN_LS_DECLINED;
    if (!sameStructure(m, fromMatrix) || structureDigest(fromMatrix) != b->structure) return VRN_LS_DECLINED;
    st->last.valid = false;
    if (st->analysis != b) {
        leaveAnalysis(st);
        st->analysis = b;
        ++b->users;
    }
    st->hold[kHoldState - 1] = 0;
    std::copy(b->info, b->info + kLenInfo, st->info);
    std::copy(b->rinfo, b->rinfo + kLenRinfo, st->rinfo);
    return afterAnalysis(vc, st);
}

// Growth of a factor array while the factorisation asks for space: the
// interior-point rule (grown) or, for an inertia count, a quarter of the
// larger of the present and the asked length, not applied when it is no
// larger (the factorisation is then simply repeated).
int64_t grownFactorLength(VR_context *vc, const Ma57State *st, int64_t base, int64_t old)
{
    if (!st->inertiaCheck) return linsys_space::grown(vc, base, old);
    return std::max(base + base / 4, old);
}

// One real-space request of the grow-and-resume loop: the new length, or the
// old one when this retry changes controls instead. An inertia count never
// changes its controls.
int64_t realRequest(VR_context *vc, Ma57State *st, hslint status)
{
    using namespace ma57;
    if (st->inertiaCheck) {
        const int64_t asked = status == kErrRealSpace ? st->info[kInfoNeedReal - 1] : 0;
        return grownFactorLength(vc, st, std::max<int64_t>(st->lfact, asked), st->lfact);
    }
    const int32_t r = ++st->retries;
    double &threshold = st->cntl[kCntlThreshold - 1];
    if (r == 2) threshold = std::min(threshold, 1e-10);
    if (r == 5) threshold = std::min(threshold, 1e-12);
    if (status == kErrRealSpace) {
        if (r == 11) {
            st->cntl[kCntlStaticPivot - 1] = 0x1p-53;
            return st->lfact;
        }
        const int64_t base = std::max<int64_t>(st->lfact, st->info[kInfoNeedReal - 1]);
        return linsys_space::grown(vc, base, st->lfact);
    }
    if (r == 10) {
        st->icntl[kIcntlRestartable - 1] = 0;
        st->cntl[kCntlStaticPivot - 1] = 0x1p-53;
        return st->lfact;
    }
    return linsys_space::grown(vc, st->lfact, st->lfact);
}

// The instance words the factorisation reads (and the growth rule of its
// loop), set for one call and given back to the caller's values afterwards.
class FactorWords {
public:
    FactorWords(VR_context *vc, int32_t negEigLimit, int32_t growthDiv)
        : vc_(vc), reuse_(vc->s.ma57_reuse_scaling), limit_(vc->s.ls_matrix_dim), growthDiv_(vc->s.ls_growth_div)
    {
        vc_->s.ma57_reuse_scaling = 0;
        vc_->s.ls_matrix_dim = negEigLimit;
        vc_->s.ls_growth_div = growthDiv;
    }
    ~FactorWords()
    {
        vc_->s.ma57_reuse_scaling = reuse_;
        vc_->s.ls_matrix_dim = limit_;
        vc_->s.ls_growth_div = growthDiv_;
    }
    FactorWords(const FactorWords &) = delete;
    FactorWords &operator=(const FactorWords &) = delete;

private:
    VR_context *vc_;
    int32_t reuse_, limit_, growthDiv_;
};

// The values the factorisation reads, reduced to one word: a repeat must
// meet the values the first factorisation had. It runs at every
// factorisation: four interleaved lanes, mixed into one at the end, let the
// multiplications of the lanes overlap where one lane waits on each.
uint64_t digestOf(const VrnLinsysMatrix &m)
{
    MatrixDigest lane[4] = {MatrixDigest(m), MatrixDigest(m), MatrixDigest(m), MatrixDigest(m)};
    auto word = [&](int64_t k) {
        uint64_t bits = 0;
        std::memcpy(&bits, &m.values[k], sizeof bits);
        return bits;
    };
    int64_t k = 0;
    for (; k + 4 <= m.nnz; k += 4)
        for (int l = 0; l < 4; ++l) lane[l].mix(word(k + l));
    for (; k < m.nnz; ++k) lane[0].mix(word(k));
    for (int l = 1; l < 4; ++l) lane[0].mix(lane[l].h);
    return lane[0].h;
}

// The state's restart record, which its factorisations read and write in
// KEEP: put there as each one starts, taken back as it ends, however it ends.
class HoldInKeep {
public:
    HoldInKeep(Ma57State *st, hslint n) : st_(st), hold_(keepOf(st) + ma57::keep_hold(n, 1))
    {
        std::copy(st_->hold, st_->hold + kHoldWords, hold_);
    }
    ~HoldInKeep() { std::copy(hold_, hold_ + kHoldWords, st_->hold); }
    HoldInKeep(const HoldInKeep &) = delete;
    HoldInKeep &operator=(const HoldInKeep &) = delete;

private:
    Ma57State *st_;
    hslint *hold_;
};

// The grow-and-resume loop on the state's own lengths; the store's block
// holds this state's factor from its start.
void factorLoop(VR_context *vc, Ma57State *st, const VrnLinsysMatrix &m)
{
    using namespace ma57;
    const hslint n = m.n, ne = m.nnz;
    fitWork(vc, st);
    reserveReal(vc, st, st->lfact, false);
    reserveInt(vc, st, st->lifact, false);
    st->store->holder = st;
    const HoldInKeep hold(st, n);
    hslint *keep = keepOf(st);
    for (;;) {
        vrn_ma57bd_(&n, &ne, m.values, factOf(st), &st->lfact, ifactOf(st), &st->lifact, &st->analysis->lkeep, keep,
                    st->store->iwork, st->icntl, st->cntl, st->info, st->rinfo, vc);
        const hslint status = st->info[0];
        const bool realShort = status == kErrRealSpace || status == kWarnRealSpaceRestart;
        const bool intShort = status == kErrIntSpace || status == kWarnIntSpaceRestart;
        // Short below the roomy lengths: moved up, the factorisation goes
        // on as it would have there, unreported and uncounted.
        const bool belowRoomy = (realShort && st->lfact < st->roomyFact) || (intShort && st->lifact < st->roomyIfact);
        if (!st->repeating && !belowRoomy) vrnLinsysReportRaw(st->rawCodes, VRN_LS_PHASE_FACTOR, status);
        if (realShort) {
            const hslint old = st->lfact, len = belowRoomy ? st->roomyFact : realRequest(vc, st, status);
            st->roomyFact = std::max(st->roomyFact, len);
            if (len > old) {
                reserveReal(vc, st, len, true);
                st->lfact = len;
                const hslint ic = 0;
                double *fact = factOf(st);
                hslint *ifact = ifactOf(st);
                vrn_ma57ed_(&n, &ic, keep, fact, &old, fact, &len, ifact, &st->lifact, ifact, &st->lifact,
                            st->info);
            }
            continue;
        }
        if (intShort) {
            const hslint old = st->lifact;
            const int64_t base = status == kErrIntSpace ? std::max<int64_t>(old, st->info[kInfoNeedInt - 1]) : old;
            const hslint len = belowRoomy ? st->roomyIfact : grownFactorLength(vc, st, base, old);
            st->roomyIfact = std::max(st->roomyIfact, len);
            if (len > old) {
                reserveInt(vc, st, len, true);
                st->lifact = len;
                const hslint ic = 1;
                double *fact = factOf(st);
                hslint *ifact = ifactOf(st);
                vrn_ma57ed_(&n, &ic, keep, fact, &st->lfact, fact, &st->lfact, ifact, &old, ifact, &len, st->info);
            }
            continue;
        }
        break;
    }
}

int factor(VR_context *vc, VrnLinsysState *state, const VrnLinsysMatrix &m, int32_t negEigLimit,
           VrnLinsysFactorInfo &fi)
{
    using namespace ma57;
    Ma57State *st = of(state);
    g_factorisations.fetch_add(1, std::memory_order_relaxed);
    // What a repeat needs, taken before the loop changes any of it.
    FactorInputs &in = st->last;
    in.valid = false;
    std::copy(st->icntl, st->icntl + kLenIcntl, in.icntl);
    std::copy(st->cntl, st->cntl + kLenCntl, in.cntl);
    std::copy(st->hold, st->hold + kHoldWords, in.hold);
    in.lfact = st->lfact;
    in.lifact = st->lifact;
    in.roomyFact = st->roomyFact;
    in.roomyIfact = st->roomyIfact;
    in.retries = st->retries;
    in.negEigLimit = negEigLimit;
    in.growthDiv = vc->s.ls_growth_div;
    in.valuesDigest = digestOf(m);
    {
        const FactorWords words(vc, negEigLimit, vc->s.ls_growth_div);
        factorLoop(vc, st, m);
    }
    in.status = st->info[0];
    in.negEigs = st->info[kInfoNegEig - 1];
    in.valid = true;
    fi.status = st->info[0];
    fi.singular = fi.status == kWarnRankDeficient;
    fi.pivotFailure = fi.status == kErrSmallPivot;
    fi.signChange = fi.status == kErrSignChange;
    fi.valid = fi.status >= 0;
    fi.negEigs = st->info[kInfoNegEig - 1];
    fi.signChanges = st->info[kInfoSignChanges - 1];
    fi.factorEntries = st->info[kInfoFactorReals - 1];
    return VRN_LS_OK;
}

// The state's controls and retry count as the caller left them, given back
// after a repeat however it ends; nothing the repeat reports reaches the
// caller, and no stop request cuts it (the caller is solving, not
// factorising).
class RepeatScope {
public:
    explicit RepeatScope(Ma57State *st) : st_(st), saved_(g_vrnFactorStop), retries_(st->retries)
    {
        std::copy(st->icntl, st->icntl + ma57::kLenIcntl, icntl_);
        std::copy(st->cntl, st->cntl + ma57::kLenCntl, cntl_);
        g_vrnFactorStop = VrnFactorStopState{};
        st_->repeating = true;
    }
    ~RepeatScope()
    {
        std::copy(icntl_, icntl_ + ma57::kLenIcntl, st_->icntl);
        std::copy(cntl_, cntl_ + ma57::kLenCntl, st_->cntl);
        st_->retries = retries_;
        st_->repeating = false;
        g_vrnFactorStop = saved_;
    }
    RepeatScope(const RepeatScope &) = delete;
    RepeatScope &operator=(const RepeatScope &) = delete;

private:
    Ma57State *st_;
    VrnFactorStopState saved_;
    int32_t retries_;
    hslint icntl_[ma57::kLenIcntl];
    double cntl_[ma57::kLenCntl];
};

// After its first repeat a state takes a block of its own: a solve whose
// two systems keep reading each other's factors (composite steps) pays one
// extra factorisation, not one per step. The block left behind shrinks to
// what its holder uses (its factor lies at the front), or is released when
// no factor lives there.
void leaveShared(VR_context *vc, Ma57State *st)
{
    FactorStore *fresh = vrnLinsysNewRecord<FactorStore>();
    if (fresh == nullptr) throwAllocError(vc);
    FactorStore *old = st->store;
    st->store = fresh;
    st->ownBlock = true;
    if (--old->users != 1) return;
    if (const Ma57State *h = old->holder; h != nullptr) {
        if (h->lfact < old->capFact) {
            vrn_malloc_double(vc, &old->fact, h->lfact);
            old->capFact = h->lfact;
        }
        if (h->lifact < old->capIfact) {
            vrn_malloc_hslint(vc, &old->ifact, h->lifact);
            old->capIfact = h->lifact;
        }
    } else {
        old->capFact = old->capIfact = 0;
        release(&old->fact);
        release(&old->ifact);
    }
}

// The last factorisation again, from the inputs it started with, after
// another state overwrote its factor: the same controls, lengths, retries
// and restart record reach the same pivots bit for bit.
int repeatFactor(VR_context *vc, Ma57State *st, const VrnLinsysMatrix &m)
{
    using namespace ma57;
    const FactorInputs &in = st->last;
    if (!in.valid || digestOf(m) != in.valuesDigest) return VR_RC_LINEAR_SOLVER_ERR;
    g_repeats.fetch_add(1, std::memory_order_relaxed);
    if (st->store->users > 1) leaveShared(vc, st);
    {
        const RepeatScope scope(st);
        std::copy(in.icntl, in.icntl + kLenIcntl, st->icntl);
        std::copy(in.cntl, in.cntl + kLenCntl, st->cntl);
        std::copy(in.hold, in.hold + kHoldWords, st->hold);
        st->lfact = in.lfact;
        st->lifact = in.lifact;
        st->roomyFact = in.roomyFact;
        st->roomyIfact = in.roomyIfact;
        st->retries = in.retries;
        const FactorWords words(vc, in.negEigLimit, in.growthDiv);
        factorLoop(vc, st, m);
    }
    if (st->info[0] != in.status || st->info[kInfoNegEig - 1] != in.negEigs) return VR_RC_LINEAR_SOLVER_ERR;
    return VRN_LS_OK;
}

int solve(VR_context *vc, VrnLinsysState *state, const VrnLinsysMatrix &m, double *rhs)
{
    Ma57State *st = of(state);
    if (st->store->holder != st) {
        const int rc = repeatFactor(vc, st, m);
        if (rc != VRN_LS_OK) return rc;
    }
    fitWork(vc, st);
    const hslint job = 1, n = m.n, nrhs = 1, lw = st->lwork;
    hslint info[ma57::kLenInfo] = {};
    vrn_ma57cd_(&job, &n, factOf(st), &st->lfact, ifactOf(st), &st->lifact, &nrhs, rhs, &n, st->store->work, &lw,
                st->store->iwork, st->icntl, info, vc);
    vrnLinsysReportRaw(st->rawCodes, VRN_LS_PHASE_SOLVE, info[0]);
    vrnLinsysReportStatus(st->rawCodes, VR_LINSOLVER_MA57, VRN_LS_PHASE_SOLVE, info[0]);
    return VRN_LS_OK;
}

// Concurrent solves: each brings the work vector (n) and the integer work
// (n) the solve writes; the factor and the controls are only read.
void sharedSolveWork(const VrnLinsysState *state, int64_t *reals, int64_t *ints)
{
    const Ma57State *st = of(state);
    *reals = std::max<int64_t>(st->lwork, 1);
    *ints = std::max<int64_t>(st->lwork, 1);
}

// A factor another state overwrote is not made again here (that writes the
// state): refused, so the caller solves one at a time or factorises first.
int solveShared(VR_context *vc, const VrnLinsysState *state, const VrnLinsysMatrix &m, double *rhs, double *reals,
                int64_t *ints)
{
    const Ma57State *st = of(state);
    if (st->store->holder != st) return VRN_LS_NO_FACTOR;
    const hslint job = 1, n = m.n, nrhs = 1, lw = st->lwork;
    hslint info[ma57::kLenInfo] = {};
    vrn_ma57cd_(&job, &n, factOf(st), &st->lfact, ifactOf(st), &st->lifact, &nrhs, rhs, &n, reals, &lw, ints, st->icntl,
                info, vc);
    return VRN_LS_OK;
}

void destroy(VR_context *, VrnLinsysState *state)
{
    Ma57State *st = of(state);
    if (st == nullptr) return;
    leaveAnalysis(st);
    leave(st);
    vrnLinsysFreeRecord(st);
}

double pivotThreshold(const VrnLinsysState *state) { return of(state)->cntl[ma57::kCntlThreshold - 1]; }
void setPivotThreshold(VrnLinsysState *state, double value) { of(state)->cntl[ma57::kCntlThreshold - 1] = value; }
void setZeroPivotTol(VrnLinsysState *state, double value) { of(state)->cntl[ma57::kCntlPivotTol - 1] = value; }

bool pivotingOff(const VrnLinsysState *state)
{
    const hslint mode = of(state)->icntl[ma57::kIcntlPivoting - 1];
    return mode == ma57::kPivotNoneOneSign || mode == ma57::kPivotNoneSignsAllowed;
}

bool enablePivoting(VrnLinsysState *state)
{
    Ma57State *st = of(state);
    hslint &mode = st->icntl[ma57::kIcntlPivoting - 1];
    const bool changed = mode != ma57::kPivotThreshold;
    mode = ma57::kPivotThreshold;
    double &threshold = st->cntl[ma57::kCntlThreshold - 1];
    threshold = std::max(threshold, 1e-15);
    return changed;
}

bool scalingOn(const VrnLinsysState *state) { return of(state)->icntl[ma57::kIcntlScaling - 1] != 0; }

bool enableScaling(VrnLinsysState *state)
{
    Ma57State *st = of(state);
    st->icntl[ma57::kIcntlPivoting - 1] = ma57::kPivotThreshold;
    st->icntl[ma57::kIcntlScaling - 1] = 1;
    return true;
}

}  // namespace

namespace {

// The inverse pivots FACT holds block by block: the packed triangle of each
// block's pivot rows with the inverse pivots on its diagonal, the
// off-diagonal words of the 2x2 pivots from FACT(IFACT(1)) on; a negative
// index in IFACT marks the first row of a 2x2 pivot. The pivots eliminated
// at or after the rank of a rank-deficient factor are zero.
int pivotMagnitudes(const VrnLinsysState *state, int32_t n, double *magnitude)
{
    const Ma57State *st = static_cast<const Ma57State *>(state);
    if (st->store == nullptr || st->store->holder != st) return VRN_LS_NO_FACTOR;
    const double *fact = factOf(st);
    const hslint *ifact = ifactOf(st);
    const bool deficient = st->info[0] == ma57::kWarnRankDeficient;
    const hslint rank = deficient ? st->info[ma57::kInfoRank - 1] : n;
    std::fill(magnitude, magnitude + n, 0.0);
    hslint apos = 1, apos2 = ifact[0], at = 4, position = 0;
    auto F = [&](hslint i) { return fact[i - 1]; };
    auto row = [&](hslint k) { return static_cast<int32_t>(std::llabs(ifact[at + k]) - 1); };
    auto diag = [](hslint nrows, hslint i) { return (i - 1) * (nrows + 1) - (i - 1) * i / 2; };
    for (hslint b = 0; b < ifact[2]; ++b) {
        const hslint ncols = ifact[at - 1], nrows = ifact[at];
        for (hslint i = 1; i <= nrows; ++i) {
            const double d = F(apos + diag(nrows, i));
            if (ifact[at + i] > 0 || i == nrows) {
                const int32_t r = row(i);
                if (r >= 0 && r < n) magnitude[r] = position >= rank ? HUGE_VAL : std::fabs(d);
                ++position;
                continue;
            }
            // A 2x2 pivot [d e; e d2] of the inverse: its eigenvalues.
            const double d2 = F(apos + diag(nrows, i + 1)), e = F(apos2);
            const double mean = 0.5 * (d + d2), half = std::hypot(0.5 * (d - d2), e);
            const double big = std::max(std::fabs(mean + half), std::fabs(mean - half));
            const double small = std::min(std::fabs(mean + half), std::fabs(mean - half));
            const int32_t r1 = row(i), r2 = row(i + 1);
            const bool firstBig = std::fabs(d) >= std::fabs(d2);
            if (r1 >= 0 && r1 < n) magnitude[r1] = position >= rank ? HUGE_VAL : (firstBig ? big : small);
            if (r2 >= 0 && r2 < n) magnitude[r2] = position + 1 >= rank ? HUGE_VAL : (firstBig ? small : big);
            position += 2;
            apos2 += 1;
            ++i;
        }
        apos += nrows * (nrows + 1) / 2 + nrows * (ncols - nrows);
        at += ncols + 2;
    }
    return VRN_LS_OK;
}

}  // namespace

const VrnLinsysBackEnd vrnLinsysMa57 = {
    .code = VR_LINSOLVER_MA57,
    .name = "ma57",
    .create = create,
    .structure = structure,
    .analyse = analyse,
    .factor = factor,
    .solve = solve,
    .destroy = destroy,
    .pivotThreshold = pivotThreshold,
    .setPivotThreshold = setPivotThreshold,
    .setZeroPivotTol = setZeroPivotTol,
    .pivotingOff = pivotingOff,
    .enablePivoting = enablePivoting,
    .scalingOn = scalingOn,
    .enableScaling = enableScaling,
    .sharedSolveWork = sharedSolveWork,
    .solveShared = solveShared,
    .adoptAnalysis = adoptAnalysis,
    .pivotMagnitudes = pivotMagnitudes,
};

namespace {

// Both test seams: the spaces cut to at most the given lengths, and the
// roomy lengths with them where `roomyToo`.
void cutMa57Space(VrnLinsys *ls, int64_t lfact, int64_t lifact, bool roomyToo)
{
    Ma57State *st = of(vrnLinsysStateOf(ls, vrnLinsysMa57));
    if (st == nullptr) return;
    if (lfact > 0 && lfact < st->lfact) {
        st->lfact = lfact;
        if (roomyToo) st->roomyFact = lfact;
    }
    if (lifact > 0 && lifact < st->lifact) {
        st->lifact = lifact;
        if (roomyToo) st->roomyIfact = lifact;
    }
}

}  // namespace

void vrnLinsysTestLimitMa57Space(VrnLinsys *ls, int64_t lfact, int64_t lifact)
{
    cutMa57Space(ls, lfact, lifact, true);
}

void vrnLinsysTestCutMa57Space(VrnLinsys *ls, int64_t lfact, int64_t lifact) { cutMa57Space(ls, lfact, lifact, false); }

void vrnLinsysMa57Space(const VrnLinsys *ls, int64_t *lfact, int64_t *lifact)
{
    const Ma57State *st = of(vrnLinsysStateOf(ls, vrnLinsysMa57));
    *lfact = st != nullptr ? st->lfact : 0;
    *lifact = st != nullptr ? st->lifact : 0;
}

void vrnLinsysMa57Counts(int64_t *factorisations, int64_t *repeats)
{
    *factorisations = g_factorisations.load(std::memory_order_relaxed);
    *repeats = g_repeats.load(std::memory_order_relaxed);
}

bool vrnLinsysMa57SharesAnalysis(const VrnLinsys *a, const VrnLinsys *b)
{
    const Ma57State *x = of(vrnLinsysStateOf(a, vrnLinsysMa57)), *y = of(vrnLinsysStateOf(b, vrnLinsysMa57));
    return x != nullptr && y != nullptr && x != y && x->analysis != nullptr && x->analysis == y->analysis;
}

bool vrnLinsysShareFactorStorage(const VrnLinsys *with, VrnLinsys *ls)
{
    const Ma57State *a = of(vrnLinsysStateOf(with, vrnLinsysMa57));
    Ma57State *b = of(vrnLinsysStateOf(ls, vrnLinsysMa57));
    if (a == nullptr || b == nullptr || a == b) return false;
    if (a->store == b->store) return true;
    if (a->ownBlock || b->ownBlock) return false;
    // b's factor, if it has one, goes with its old block; its next solve
    // makes it again in the shared one.
    FactorStore *s = a->store;
    leave(b);
    b->store = s;
    ++s->users;
    return true;
}

int32_t vrnLinsysZeroPivots(const VrnLinsys *ls, int32_t *positions, int32_t capacity)
{
    const Ma57State *st = of(vrnLinsysStateOf(ls, vrnLinsysMa57));
    if (st == nullptr || st->store->holder != st || st->info[0] != ma57::kWarnRankDeficient) return -1;
    const hslint rank = st->info[ma57::kInfoRank - 1];
    const hslint *ifact = ifactOf(st);
    // IFACT(3) blocks; each holds its column count, its row count (the
    // pivots) and its column indices, the pivots first.
    const hslint blocks = ifact[2];
    hslint at = 4, position = 0;
    int32_t count = 0;
    for (hslint b = 0; b < blocks; ++b) {
        const hslint ncols = ifact[at - 1], nrows = ifact[at];
        for (hslint k = 1; k <= nrows; ++k, ++position) {
            if (position < rank) continue;
            if (count < capacity) positions[count] = static_cast<int32_t>(std::llabs(ifact[at + k]) - 1);
            ++count;
        }
        at += ncols + 2;
    }
    return std::min(count, capacity);
}
