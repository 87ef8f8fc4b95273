// Minimum degree of the MA27 kind for the analysis (ordering 3).
#include "factor/ma57_analysis.h"

void ma57vd_(hslint, hslint, const int32_t *, const int32_t *, hslint *,
             hslint, hslint *, hslint *, hslint *, hslint *, hslint *)
{
}

void ma57hd_(hslint, hslint *, hslint *, hslint, hslint *, hslint *, hslint *,
             hslint *, hslint *, hslint *, hslint, hslint *, double)
{
}
