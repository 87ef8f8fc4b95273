/* A first contact with the library: create an instance, show what it can
 * tell about itself, and release it. */
#include <stdio.h>

#include "vorano.h"

int main(void)
{
    char release[64];
    VR_context *vc = VRN_new();
    if (vc == NULL) {
        fprintf(stderr, "could not create a solver instance\n");
        return 1;
    }
    VRN_get_release((int)sizeof release, release);
    printf("%s: solver instance created.\n", release);
    if (VRN_reset_params_to_defaults(vc) != 0) {
        fprintf(stderr, "could not reset the options\n");
        return 1;
    }
    printf("Options reset to their defaults.\n");
    if (VRN_free(&vc) != 0 || vc != NULL) {
        fprintf(stderr, "could not release the instance\n");
        return 1;
    }
    printf("Instance released.\n");
    return 0;
}
