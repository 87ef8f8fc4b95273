#include "mip/intvar_model.h"

#include "core/return_codes.h"

// The rewrite is not built yet: nothing asks for it.
int modelIsModified(VR_context *) { return 0; }
ModelType *MODELconstruct(VR_context *) { return nullptr; }
int MODELinit(VR_context *, ModelType *) { return VR_RC_INTERNAL_ERROR; }
int MODELsolve(ModelType *, double *, double *, double *, void *) { return VR_RC_INTERNAL_ERROR; }
void MODELfree(ModelType *) {}
void MODELdestruct(ModelType *) {}
