// What the run keeps of every node solve of the serial methods.
#include <cstdio>

#include "core/timers.h"
#include "mip/mip_build.h"
#include "mip/mip_node.h"
#include "mip/mip_run.h"

// The totals are updated before the debug file is looked at, so a run without one still counts the
// iterations, the evaluation time and the last objective.
void MINLPBupdateVoranoInfo(int code, MinlpType *run, const MinlpNodeType *node, int iterations, double obj,
                            double seconds)
{
    VR_context *vc = run->vc;
    run->lp_iters += iterations;
    if (vc->timers != nullptr) vc->timers->wall_sum[VRN_WT_EVAL_ALL] += static_cast<float>(seconds);
    vc->mip_lastnode_obj = obj;
    std::FILE *f = run->debug_file;
    if (f == nullptr) return;
    std::fprintf(f, "Vorano finished with status %d\n", code);
    std::fprintf(f, "  Final objective = %24.16e\n", obj);
    if (node != nullptr) NODEprintVoranoResults(node, f);
    std::fputs("\n", f);
    // Flushed after each solve, so the report is handed to the system before the next solve
    // starts.
    std::fflush(f);
}

// iterations may be null and receives this solve's count alone, while run->lp_iters keeps the sum.
// obj must not be null, because it is read back here.
int MINLPBsolveNode(MinlpType *run, MinlpNodeType *node, double *x, double *lambda, double *obj, double *c,
                    int *iterations, double *absFeas, double *relFeas, double *absOpt, double *relOpt)
{
    int iters = 0;
    double seconds = 0.0;
    const int rc =
        NODEsolveRelaxation(node, x, lambda, obj, c, nullptr, &iters, absFeas, relFeas, absOpt, relOpt, &seconds);
    MINLPBupdateVoranoInfo(rc, run, node, iters, *obj, seconds);
    if (iterations != nullptr) *iterations = iters;
    return rc;
}
