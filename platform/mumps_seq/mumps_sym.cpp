/*
 * Wraps the sequential double-precision MUMPS solver for symmetric, possibly indefinite systems.
 * An instance goes through creation, analysis, factorisation and solve, and its phase field turns
 * away calls made out of that order. The instance keeps its own copies of pattern and values
 * because MUMPS holds pointers to them between jobs. Every MUMPS job runs under one process-wide
 * mutex, which also guards the live count and the injected test fault. Functions report 0 or a
 * negative status, with details in an optional info record.
 */
#include "mumps_seq/mumps_sym.h"

#include <dmumps_c.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace {

constexpr int kJobInit = -1, kJobEnd = -2, kJobAnalyse = 1, kJobFactor = 2, kJobSolve = 3;
constexpr int kCommSequential = -987654;  // the sequential library's only communicator
constexpr int kSymGeneral = 2;            // symmetric, possibly indefinite
// The factor's work space grows by this percentage of the forecast per
// retry after kMumpsWorkspaceShort, a few times at most.
constexpr int kRelaxStep = 40;
// Up to five runs in all: the first one and four retries, the last with 160 percentage points more
// than the first.
constexpr int kRelaxRetries = 4;

// How far an instance has come. A new analysis or factorisation first steps this back and raises
// it again only on success, so results of an earlier run cannot be used after a failed one.
enum class Phase { Initialised, Analysed, Factored };

// One mutex for every instance (see the header).
std::mutex &layerMutex()
{
    static std::mutex m;
    return m;
}

// A failure armed for tests: the next count calls that run the given job return status without
// reaching MUMPS.
struct Fault {
    int job = 0;
    int status = 0;
    int count = 0;
};
Fault g_fault;   // guarded by layerMutex
int g_live = 0;  // guarded by layerMutex
// Set while the layer probes its own build: injected faults are meant for
// the callers' calls, not for the probe.
thread_local bool g_probing = false;

// The injected status for `job`, consumed; 0 when none.
int takeFault(int job)
{
    // A fault armed for another job stays in place until its own job comes up. The caller must
    // hold layerMutex.
    if (g_probing || g_fault.status == 0 || g_fault.job != job || g_fault.count <= 0) return 0;
    const int s = g_fault.status;
    if (--g_fault.count == 0) g_fault = Fault{};
    return s;
}

}  // namespace

// id stores raw pointers into the vectors below, so resizing one of them without setting its
// pointer again would leave MUMPS reading freed memory.
struct MumpsSym {
    DMUMPS_STRUC_C id;
    std::vector<MUMPS_INT> irn, jcn, perm;
    std::vector<double> values;  // the values being factorised (MUMPS reads them in place)
    Phase phase = Phase::Initialised;
    bool outOfCore = false;
};

namespace {

// Copies the results of the last job. MUMPS numbers its arrays from 1, so infog[0] is INFOG(1).
// The phase must be updated before this call, because it selects the forecast or the actual entry
// count.
void fill(const MumpsSym *h, MumpsSymInfo *info)
{
    if (info == nullptr) return;
    info->status = h->id.infog[0];
    info->detail = h->id.infog[1];
    info->flops = h->id.rinfog[0];
    info->orderingUsed = h->id.infog[6];
    info->negativePivots = h->id.infog[11];
    info->nullPivots = h->id.infog[27];
    // INFOG(20) forecast / INFOG(29) actual entries; negative means millions.
    const int raw = h->phase == Phase::Factored ? h->id.infog[28] : h->id.infog[19];
    // A raw value of -3 stands for 3000000 entries.
    info->factorEntries = raw >= 0 ? raw : int64_t(-raw) * 1000000;
}

// Clears the whole record, so no figures of an earlier call remain beside the failure status.
void failWith(MumpsSymInfo *info, int status)
{
    if (info == nullptr) return;
    *info = MumpsSymInfo{};
    info->status = status;
}

// Turns off the output streams for errors, diagnostics and global information, and sets the print
// level to 0.
void quiet(DMUMPS_STRUC_C &id)
{
    id.icntl[0] = id.icntl[1] = id.icntl[2] = -1;
    id.icntl[3] = 0;
}

void applyControls(MumpsSym *h, const MumpsSymControls &c)
{
    DMUMPS_STRUC_C &id = h->id;
    quiet(id);
    id.icntl[7] = c.scaling ? 77 : 0;    // ICNTL(8): automatic scaling or none
    id.icntl[23] = 1;                    // ICNTL(24): null-pivot detection
    id.icntl[21] = c.outOfCore ? 1 : 0;  // ICNTL(22): out-of-core factors
    id.cntl[0] = c.pivotTol;             // CNTL(1)
    id.cntl[2] = c.nullPivotTol;         // CNTL(3), relative to the matrix norm
    // The directory is chosen once per instance, the first time it goes out-of-core; later changes
    // of TMPDIR have no effect on it.
    if (c.outOfCore && id.ooc_tmpdir[0] == '\0') {
        const char *dir = std::getenv("TMPDIR");
        // Leaving out the last byte keeps the zero written there at creation, so a path that is
        // too long is cut but still terminated.
        std::strncpy(id.ooc_tmpdir, dir != nullptr && dir[0] != '\0' ? dir : "/tmp", sizeof id.ooc_tmpdir - 1);
    }
}

void run(MumpsSym *h, int job)
{
    h->id.job = job;
    dmumps_c(&h->id);
}

}  // namespace

int mumpsSymCreate(MumpsSym **out)
{
    *out = nullptr;
    const std::lock_guard<std::mutex> lock(layerMutex());
    if (const int s = takeFault(kJobInit)) return s;
    MumpsSym *h = new (std::nothrow) MumpsSym();
    if (h == nullptr) return kMumpsNoMemory;
    // Only the C structure is cleared; its pointers start out null, and the vectors beside it must
    // not be overwritten this way.
    std::memset(&h->id, 0, sizeof h->id);
    h->id.comm_fortran = kCommSequential;
    h->id.par = 1;
    // MUMPS reads the communicator, host role and symmetry in its initialisation job, so they have
    // to be set before it.
    h->id.sym = kSymGeneral;
    run(h, kJobInit);
    if (h->id.infog[0] < 0) {
        // Saved first, because the end job writes its own status into the same field.
        const int s = h->id.infog[0];
        run(h, kJobEnd);
        delete h;
        return s;
    }
    // Initialisation fills the control array with defaults, so silencing has to come after it.
    quiet(h->id);
    ++g_live;
    *out = h;
    return 0;
}

void mumpsSymDestroy(MumpsSym **hp)
{
    if (hp == nullptr || *hp == nullptr) return;
    {
        const std::lock_guard<std::mutex> lock(layerMutex());
        run(*hp, kJobEnd);
        --g_live;
    }
    delete *hp;
    *hp = nullptr;
}

// Copies the one-based triplets, so the caller may free its arrays on return. Their order fixes
// the order in which factorisations expect the values.
int mumpsSymAnalyse(MumpsSym *h, int32_t n, int64_t nnz, const int32_t *irn, const int32_t *jcn,
                    const MumpsSymControls &c, MumpsSymInfo *info)
{
    if (h == nullptr) {
        failWith(info, kMumpsNotReady);
        return kMumpsNotReady;
    }
    const std::lock_guard<std::mutex> lock(layerMutex());
    h->phase = Phase::Initialised;
    if (const int s = takeFault(kJobAnalyse)) {
        failWith(info, s);
        return s;
    }
    try {
        h->irn.assign(irn, irn + nnz);
        h->jcn.assign(jcn, jcn + nnz);
        // The values are not known yet; the zeros give the array the length that mumpsSymFactor
        // later copies into.
        h->values.assign(size_t(nnz), 0.0);
        if (c.ordering == kMumpsOrderGiven) h->perm.assign(c.permIn, c.permIn + n);
    } catch (const std::bad_alloc &) {
        failWith(info, kMumpsNoMemory);
        return kMumpsNoMemory;
    }
    DMUMPS_STRUC_C &id = h->id;
    applyControls(h, c);
    id.n = n;
    id.nnz = nnz;
    id.irn = h->irn.data();
    id.jcn = h->jcn.data();
    id.a = h->values.data();
    id.icntl[6] = c.ordering;  // ICNTL(7)
    id.icntl[27] = 1;          // ICNTL(28): sequential analysis
    id.perm_in = c.ordering == kMumpsOrderGiven ? h->perm.data() : nullptr;
    run(h, kJobAnalyse);
    if (id.infog[0] >= 0) h->phase = Phase::Analysed;
    fill(h, info);
    // Positive statuses are warnings in MUMPS and are returned as 0; the raw value remains in
    // info.
    return std::min(id.infog[0], 0);
}

// May be called again with new values after a single analysis. It reads exactly as many values as
// the analysis had triplets.
int mumpsSymFactor(MumpsSym *h, const double *values, const MumpsSymControls &c, MumpsSymInfo *info)
{
    if (h == nullptr || h->phase == Phase::Initialised) {
        failWith(info, kMumpsNotReady);
        return kMumpsNotReady;
    }
    const std::lock_guard<std::mutex> lock(layerMutex());
    h->phase = Phase::Analysed;
    if (const int s = takeFault(kJobFactor)) {
        failWith(info, s);
        return s;
    }
    std::copy(values, values + h->values.size(), h->values.begin());
    applyControls(h, c);
    DMUMPS_STRUC_C &id = h->id;
    id.a = h->values.data();
    for (int retry = 0;; ++retry) {
        run(h, kJobFactor);
        // Only a shortage of work space is worth another run; success and all other errors leave
        // the loop at once.
        if (id.infog[0] != kMumpsWorkspaceShort || retry == kRelaxRetries) break;
        id.icntl[13] += kRelaxStep;  // ICNTL(14): more room over the forecast
    }
    // A grown work space stays for the next factorisations of the pattern.
    if (id.infog[0] >= 0) h->phase = Phase::Factored;
    fill(h, info);
    return std::min(id.infog[0], 0);
}

// Solves in place: rhs holds the n entries of the right-hand side on entry and the solution on
// return. The factors stay valid for further solves.
int mumpsSymSolve(MumpsSym *h, double *rhs, MumpsSymInfo *info)
{
    if (h == nullptr || h->phase != Phase::Factored) {
        failWith(info, kMumpsNotReady);
        return kMumpsNotReady;
    }
    const std::lock_guard<std::mutex> lock(layerMutex());
    if (const int s = takeFault(kJobSolve)) {
        failWith(info, s);
        return s;
    }
    DMUMPS_STRUC_C &id = h->id;
    id.nrhs = 1;
    id.lrhs = id.n;
    id.rhs = rhs;
    run(h, kJobSolve);
    // Drops the pointer to the caller's memory, which may be gone by the next job.
    id.rhs = nullptr;
    fill(h, info);
    return std::min(id.infog[0], 0);
}

// Available from the analysis on; order must have room for n entries.
int mumpsSymPivotOrder(const MumpsSym *h, int32_t *order)
{
    if (h == nullptr || h->phase == Phase::Initialised || h->id.sym_perm == nullptr) return kMumpsNotReady;
    std::copy(h->id.sym_perm, h->id.sym_perm + h->id.n, order);
    return 0;
}

// Tries the ordering once per process and keeps the answer. The probe takes layerMutex itself, so
// calling this with that mutex held would deadlock.
bool mumpsSymHasMetis()
{
    static const bool has = [] {
        g_probing = true;
        MumpsSym *h = nullptr;
        if (mumpsSymCreate(&h) != 0) {
            g_probing = false;
            return false;
        }
        // A 3 x 3 tridiagonal pattern: enough for an ordering to run.
        const int32_t irn[] = {1, 1, 2, 2, 3}, jcn[] = {1, 2, 2, 3, 3};
        MumpsSymControls c;
        c.ordering = kMumpsOrderMetis;
        MumpsSymInfo info;
        // Success alone is not enough, since MUMPS may replace an ordering it lacks with another
        // one; the ordering really used must match too.
        const bool ok = mumpsSymAnalyse(h, 3, 5, irn, jcn, c, &info) == 0 && info.orderingUsed == kMumpsOrderMetis;
        mumpsSymDestroy(&h);
        g_probing = false;
        return ok;
    }();
    return has;
}

int mumpsSymNestedDissection() { return mumpsSymHasMetis() ? kMumpsOrderMetis : kMumpsOrderScotch; }

int mumpsSymLiveInstances()
{
    const std::lock_guard<std::mutex> lock(layerMutex());
    return g_live;
}

void mumpsSymInjectFault(int job, int status, int count)
{
    const std::lock_guard<std::mutex> lock(layerMutex());
    // Replaces a fault armed earlier; a zero status or a count below 1 disarms it.
    g_fault = status != 0 && count > 0 ? Fault{job, status, count} : Fault{};
}

// Expands one-based compressed columns into triplets and passes them to mumpsSymAnalyse. With ptr
// = {1, 3, 4}, the first two entries of row belong to column 1 and the third to column 2.
int mumpsSymAnalyseCsc(MumpsSym *h, int32_t n, const int32_t *ptr, const int32_t *row, const MumpsSymControls &c,
                       MumpsSymInfo *info)
{
    if (n < 0 || ptr[0] != 1) {
        failWith(info, kMumpsNotReady);
        return kMumpsNotReady;
    }
    std::vector<int32_t> irn, jcn;
    try {
        const int64_t nnz = int64_t(ptr[n]) - 1;
        // A last pointer below 1 gives a negative count, which is raised to 0 here because the
        // cast would turn it into a huge size; the loop then rejects the decreasing pointers.
        irn.reserve(size_t(std::max<int64_t>(nnz, 0)));
        jcn.reserve(irn.capacity());
        for (int32_t j = 0; j < n; ++j) {
            if (ptr[j + 1] < ptr[j]) {
                failWith(info, kMumpsNotReady);
                return kMumpsNotReady;
            }
            for (int32_t k = ptr[j] - 1; k < ptr[j + 1] - 1; ++k) {
                irn.push_back(row[k]);
                jcn.push_back(j + 1);
            }
        }
    } catch (const std::bad_alloc &) {
        failWith(info, kMumpsNoMemory);
        return kMumpsNoMemory;
    }
    return mumpsSymAnalyse(h, n, int64_t(irn.size()), irn.data(), jcn.data(), c, info);
}
