// The return codes of the parallel branch and bound (bnb/bnb_exit.h).
#include "bnb/bnb_exit.h"

#include <algorithm>

#include "core/context.h"
#include "core/output.h"
#include "core/return_codes.h"
#include "core/timers.h"

namespace vorano {

namespace {

// The lower bound is applied first, so a processor count of 0 or less still gives one thread: 0
// gives 1, 6 gives 6, 64 gives 8.
long long automaticThreads(int processors) { return std::min<long long>(std::max(processors, 1), 8); }

const char *byConvexity(int convexity, const char *convex, const char *undetermined, const char *nonconvex)
{
    // Values other than 1 and -1 take the undetermined wording, so an unexpected convexity never
    // claims a proof.
    if (convexity == 1) return convex;
    return convexity == -1 ? nonconvex : undetermined;
}

}  // namespace

double bnb_total_real_time(const VR_context *vc)
{
    return vc->timers != nullptr ? static_cast<double>(getElapsedTime(vc->timers, VRN_WT_MIP)) : 0.0;
}

double bnb_total_cpu_time(const VR_context *vc)
{
    return vc->timers != nullptr ? static_cast<double>(getElapsedTimeCPU(vc->timers, kBnbCpuTotalSlot)) : 0.0;
}

BnbThreadCounts choose_bnb_threads(const VR_context *vc, int processors)
{
    const VrnParams &o = vc->opt;
    BnbThreadCounts counts;
    // An explicit mip_numthreads wins even with multistart on; node_multistart_threads then keeps
    // its default of 1.
    if (o.mip_numthreads >= 1) {
        counts.tasks_per_time_stamp = counts.threads = o.mip_numthreads;
    } else if (o.ms_enable == VR_MULTISTART_YES) {
        // Only one level runs in parallel: the tree stays on one thread and the node multistart
        // takes the rest. With ms_numthreads 0 and numthreads 4 the result is 1 tree thread and 4
        // multistart threads, and the banner reports 4.
        counts.tasks_per_time_stamp = counts.threads = 1;
        if (o.ms_numthreads >= 1)
            counts.node_multistart_threads = o.ms_numthreads;
        else if (o.numthreads >= 1)
            counts.node_multistart_threads = o.numthreads;
        else
            counts.node_multistart_threads = automaticThreads(processors);
    } else {
        counts.tasks_per_time_stamp = counts.threads = o.numthreads >= 1 ? o.numthreads : automaticThreads(processors);
    }
    return counts;
}

long long bnb_banner_threads(const BnbThreadCounts &counts)
{
    return std::max(counts.threads, counts.node_multistart_threads);
}

int decide_bnb_return_code(const VR_context *vc, const BnbOutcome &outcome)
{
    const VrnParams &o = vc->opt;
    // The order of these tests is the priority of the codes: failures and user stops return before
    // any limit or incumbent is looked at.
    if (outcome.run_result == 1) return VR_RC_INTERNAL_ERROR;
    if (outcome.interrupted || outcome.termination_status == VR_RC_USER_TERMINATION) return VR_RC_USER_TERMINATION;
    if (outcome.out_of_memory) return VR_RC_OUT_OF_MEMORY;
    if (outcome.termination_status == VR_RC_CALLBACK_ERR) return VR_RC_CALLBACK_ERR;
    // The limit counts as reached on equality: with mip_maxnodes 100, the 100th processed node
    // sets it.
    const bool nodeLimit = o.mip_maxnodes > 0 && outcome.processed_nodes >= o.mip_maxnodes;
    // Either clock is enough. Unlike the node limit, a time limit of 0 has no special meaning here
    // and counts as reached at once.
    const bool timeLimit = outcome.cpu_seconds >= o.mip_maxtime_cpu || outcome.real_seconds >= o.mip_maxtime_real;
    if (outcome.have_incumbent) {
        // This precedes the limits, so a run that stops on a feasible point reports that even when
        // a limit was hit too.
        if (o.mip_terminate == VR_MIP_TERMINATE_FEASIBLE) return VR_RC_MIP_TERM_FEAS;
        if (nodeLimit) return VR_RC_MIP_NODE_LIMIT_FEAS;
        if (timeLimit) return VR_RC_TIME_LIMIT_FEAS;
        return 0;
    }
    if (nodeLimit) return VR_RC_MIP_NODE_LIMIT_INFEAS;
    if (timeLimit) return VR_RC_TIME_LIMIT_INFEAS;
    // Without an incumbent, infeasibility is reported only after both limits are ruled out, since
    // a search that was cut short proves nothing.
    return VR_RC_INFEASIBLE;
}

void print_bnb_exit(VR_context *vc, int code, int convexity)
{
    if (code == 0) {
        vrn_printf(vc, "%s",
                   byConvexity(convexity, "EXIT: Optimal solution found.\n",
                               "EXIT: Optimal solution found (assuming convexity).\n",
                               "EXIT: Satisfactory solution found.\n"));
        return;
    }
    if (code == VR_RC_INFEASIBLE) {
        vrn_printf(vc, "%s",
                   byConvexity(convexity, "EXIT: Problem appears to be infeasible.\n",
                               "EXIT: Problem appears to be infeasible (assuming convexity).\n",
                               "EXIT: No integer feasible point found.\n"));
        return;
    }
    if (code == VR_RC_INTERNAL_ERROR) {
        vrn_printf(vc, "EXIT: Internal Error.  Please notify %s.\n", vrnSupportContact());
        return;
    }
    // A null result means the code has no fixed line, and control falls through to the generic
    // text below.
    if (const char *line = vrnMipFixedExitLine(code)) {
        vrn_printf(vc, "%s", line);
        return;
    }
    vrn_printf(vc, "EXIT: Termination code %d.\n", code);
    vrn_printf(vc, "      Vorano could not solve the problem.\n");
}

}  // namespace vorano
