// The summary-file lines of the barrier systems' linear solvers: what a back
// end's nonzero status of a phase says, one table row per line, in the
// order the lines are written.
#include <cstdint>
#include <iterator>

#include "core/context.h"
#include "factor/linsys.h"
#include "interior/barrier_debug.h"
#include "vorano.h"

namespace {

constexpr uint32_t bit(int32_t code) { return 1u << code; }
constexpr uint32_t kMa27 = bit(VR_LINSOLVER_MA27), kMa57 = bit(VR_LINSOLVER_MA57),
                   kPardiso = bit(VR_LINSOLVER_MKLPARDISO), kMa97 = bit(VR_LINSOLVER_MA97),
                   kMa86 = bit(VR_LINSOLVER_MA86);
// The back ends whose analysis status is judged as failed or as a warning.
constexpr uint32_t kJudged = kMa27 | kMa57 | kMa97 | kMa86;

// When a row's line is written, given a nonzero status.
enum class When { Always, Negative, Positive, ZeroPivots, PerturbedPivots };

struct StatusLine {
    uint32_t backEnds;  // bits of the solver codes
    int32_t phase;      // VrnLinsysPhase
    When when;
    // true: the value as long long; false: the value and the refinement
    // steps as int (a text without the second leaves it unread).
    bool wide;
    const char *kkt;
    const char *aug;
};

const StatusLine kLines[] = {
    {kMa57, VRN_LS_PHASE_ANALYSE, When::Always, true, "MA57AD: KKT INFO[0]=%lld\n", "MA57AD: AUG INFO[0]=%lld\n"},
    {kPardiso, VRN_LS_PHASE_ANALYSE, When::Always, false, "Error detected during PARDISO ordering (WA): %d\n",
     "Error detected during PARDISO ordering: %d\n"},
    {kMa86, VRN_LS_PHASE_ORDER, When::Negative, false, "Failure during ordering with info.flag = %i\n",
     "Failure during ordering with info.flag = %i\n"},
    {kMa97 | kMa86, VRN_LS_PHASE_ANALYSE, When::Negative, false, "Failure during analyse with info.flag = %i\n",
     "Failure during analyse with info.flag = %i\n"},
    {kJudged, VRN_LS_PHASE_ANALYSE, When::Negative, false,
     "*** KKT analyze failed with status %d (barrierKKTfactor))\n",
     "*** AUG analyze failed with status %d (factoraug)\n"},
    {kJudged, VRN_LS_PHASE_ANALYSE, When::Positive, false, "*** KKT analyze warning status %d (barrierKKTfactor)\n",
     "*** AUG analyze warning status %d (factoraug)\n"},
    {kPardiso, VRN_LS_PHASE_FACTOR, When::ZeroPivots, true,
     " WARNING: %lld zero or negative pivots found in WA Pardiso factorization\n",
     " WARNING: %lld zero or negative pivots found in AA Pardiso factorization\n"},
    {kPardiso, VRN_LS_PHASE_FACTOR, When::PerturbedPivots, true,
     " WARNING: %lld perturbed pivots found in WA Pardiso factorization\n",
     " WARNING: %lld perturbed pivots found in AA Pardiso factorization\n"},
    {kPardiso, VRN_LS_PHASE_FACTOR, When::Always, true, "Error detected during PARDISO factorization (WA): %lld\n",
     "Error detected during PARDISO factorization: %lld\n"},
    {kMa97 | kMa86, VRN_LS_PHASE_FACTOR, When::Negative, false, "Failure during factor with info.flag = %i\n",
     "Failure during factor with info.flag = %i\n"},
    {kMa57, VRN_LS_PHASE_SOLVE, When::Always, true, "MA57CD: KKT INFO[0]=%lld\n", "MA57CDb: AUG INFO[0]=%lld\n"},
    {kPardiso, VRN_LS_PHASE_SOLVE, When::Always, false, "Error detected during PARDISO backsolve (WA): %d (%d)\n",
     "Error detected during PARDISO backsolve: %d\n"},
    {kMa97 | kMa86, VRN_LS_PHASE_SOLVE, When::Negative, false, "Failure during solve with info.flag = %i\n",
     "Failure during solve with info.flag = %i\n"},
};

// The value a row prints, or 0 when its line is not due.
int64_t dueValue(const StatusLine &line, const VrnLinsysStatusWords &w)
{
    switch (line.when) {
    case When::Always: return w.status;
    case When::Negative: return w.status < 0 ? w.status : 0;
    case When::Positive: return w.status > 0 ? w.status : 0;
    case When::ZeroPivots: return w.zeroPivots > 0 ? w.zeroPivots : 0;
    case When::PerturbedPivots: return w.perturbedPivots > 0 ? w.perturbedPivots : 0;
    }
    return 0;
}

void writeLines(VR_context *vc, const VrnLinsysStatusWords &w, bool augmented)
{
    if (w.code < 0 || w.code >= 32) return;
    for (const StatusLine &line : kLines) {
        if ((line.backEnds & bit(w.code)) == 0 || line.phase != w.phase) continue;
        const int64_t value = dueValue(line, w);
        if (value == 0) continue;
        const char *text = augmented ? line.aug : line.kkt;
        if (line.wide)
            barrierDebugSummary(vc, text, static_cast<long long>(value));
        else
            barrierDebugSummary(vc, text, static_cast<int>(value), static_cast<int>(w.refinements));
    }
}

}  // namespace

void barrierDebugAugStatus(void *vc, const VrnLinsysStatusWords &w)
{
    writeLines(static_cast<VR_context *>(vc), w, true);
}

void barrierDebugKktStatus(void *vc, const VrnLinsysStatusWords &w)
{
    writeLines(static_cast<VR_context *>(vc), w, false);
}
