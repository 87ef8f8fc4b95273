// State 2 of the serial methods: what the tree search needs before its
// tree exists (GUB sets, separation statistics, the root cuts).
#include <cstdio>

#include "core/output.h"
#include "cuts/lincons.h"
#include "cuts/sep_driver.h"
#include "cuts/separation.h"
#include "mip/mip_run.h"
#include "model/gub_table.h"

void MINLPsetupSerial(MinlpType *run, const double *jac)
{
    VR_context *vc = run->vc;
    GUBconstruct(vc);
    vrn_printf(vc, "Vorano detected %d GUB constraints\n", GUBgetNumberGubs(vc->gub_table));
    if (run->debug_file != nullptr) GUBdump(run->debug_file, vc->gub_table, "GUBs in the application");
    CutSepStatsSet *stats = cutSepStatsSetOf(vc);
    for (CutSepStats &r : stats->records) initializeSeparationData(vc, &r);
    MIPLCdestruct(run->lincons);
    run->lincons = nullptr;
    run->lincons = MIPLCconstruct(vc->num_vars, vc->num_cons, vc);
    minlpCallRootCutSeparation(vc->num_vars, vc->num_cons, vc, jac, run->lincons, run->debug, run->debug_file,
                               &run->cuts_active);
}
