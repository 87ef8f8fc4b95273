/* The public header must compile as C99 on its own. */
#include "vorano.h"

int vorano_header_compiles_as_c(void);
int vorano_header_compiles_as_c(void)
{
    VR_context *vc = 0;
    return (int)sizeof vc + VR_PARAM_OUTLEV;
}
