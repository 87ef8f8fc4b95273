// Release of the presolve's instance state.
#include "presolve/presolve_instance.h"

#include "core/alloc.h"
#include "core/context.h"
#include "presolve/presolve_record.h"

void presolveReleaseInstance(VR_context *vc)
{
    if (vc == nullptr) return;
    PresolveDestruct(vc, vc->presolver);
    vc->presolver = nullptr;
    vrn_free_int(&vc->var_removed);
    vrn_free_int(&vc->con_removed);
    vrn_free_double(&vc->app_xLoTight);
    vrn_free_double(&vc->app_xUpTight);
}
