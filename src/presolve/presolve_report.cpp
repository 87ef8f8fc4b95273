// Figures of the presolve record read by the getters and reports.
#include "presolve/presolve_report.h"

#include "core/context.h"
#include "presolve/presolve_record.h"

int presolveErrorReport(const VR_context *vc, int *component, int *index, int *error, double *viol)
{
    const Presolve *ps = vc != nullptr ? vc->presolver : nullptr;
    *component = ps != nullptr ? ps->errorKind : PSV_ERROR_NONE;
    *index = ps != nullptr ? ps->errorIndex : -1;
    *error = ps != nullptr ? ps->errorCode : 0;
    *viol = ps != nullptr ? ps->errorViolation : 0.0;
    return *error < 0 ? 1 : 0;
}
