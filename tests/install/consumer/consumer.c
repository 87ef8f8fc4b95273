/* A program outside the source tree: it sees only the installed header and
 * library. Exit status 0 when every call succeeds. */
#include <stdio.h>

#include <vorano.h>

/* Takes one context through its whole life: create it, add two variables with bounds, update, read
   the count back and free it. CHECK evaluates its call once and, on a nonzero code, prints the
   call's text, frees the context and returns 1, so it works only where a local vc is in scope. */
#define CHECK(call)                                                    \
    do {                                                               \
        int rc_ = (call);                                              \
        if (rc_ != 0) {                                                \
            fprintf(stderr, "%s returned %d\n", #call, rc_);           \
            VR_free(&vc);                                              \
            return 1;                                                  \
        }                                                              \
    } while (0)

int main(void)
{
    VR_context *vc = NULL;
    double lo[2] = {0.0, -1.0}, up[2] = {1.0, 1.0};
    int nV = 0;

    if (VR_new(&vc) != 0 || vc == NULL) {
        fprintf(stderr, "VR_new failed\n");
        return 1;
    }
    CHECK(VR_set_int_param(vc, VR_PARAM_OUTLEV, VR_OUTLEV_NONE));
    CHECK(VR_add_vars(vc, 2, NULL));
    /* The arrays lo and up hold one entry for each of the two variables added above. */
    CHECK(VR_set_var_lobnds_all(vc, lo));
    CHECK(VR_set_var_upbnds_all(vc, up));
    CHECK(VR_update(vc));
    CHECK(VR_get_number_vars(vc, &nV));
    if (nV != 2) {
        fprintf(stderr, "VR_get_number_vars gave %d, expected 2\n", nV);
        VR_free(&vc);
        return 1;
    }
    /* Called without CHECK, whose failure path would free the context a second time. The pointer
       must also come back null. */
    if (VR_free(&vc) != 0 || vc != NULL) {
        fprintf(stderr, "VR_free failed\n");
        return 1;
    }
    printf("consumer: the installed library works\n");
    return 0;
}
