/* A first contact with the library.
 *
 *   minimize    x0^2 + x0*x1 + x1^2 - 3 x0
 *   subject to  x0 + 2 x1 >= 1
 *               0 <= x0 <= 10,  0 <= x1 <= 10
 *
 * The example defines the problem, prepares it with VR_update and reads the
 * internal arrays back (the linear part of the objective gradient, the
 * Jacobian, the Hessian structure), writes it as an MPS file, solves it and
 * prints the solution with its multipliers. The optimum is x = (1.5, 0) with
 * objective -2.25: the row is inactive there and x1 rests on its lower
 * bound. */
#include <float.h>
#include <math.h>
#include <stdio.h>

#include "vorano.h"

#define CHECK(call)                                                    \
    do {                                                               \
        int rc_ = (call);                                              \
        if (rc_ != 0) {                                                \
            fprintf(stderr, "%s failed with %d\n", #call, rc_);        \
            VR_free(&vc);                                              \
            return 1;                                                  \
        }                                                              \
    } while (0)

/* A value below the printed precision prints as 0, not as -0.000000. */
static double shown(double v) { return fabs(v) < 5e-7 ? 0.0 : v; }

int main(void)
{
    VR_context *vc = NULL;
    char release[64];
    double xLo[2] = {0.0, 0.0}, xUp[2] = {10.0, 10.0};
    double cLo[1] = {1.0}, cUp[1] = {DBL_MAX}; /* no upper bound */
    int conIdx[2] = {0, 0}, conVars[2] = {0, 1};
    double conCoefs[2] = {1.0, 2.0};
    int objVars[1] = {0};
    double objCoefs[1] = {-3.0};
    int q1[3] = {0, 0, 1}, q2[3] = {0, 1, 1};
    double qc[3] = {1.0, 1.0, 1.0};
    double grad[2];
    int64_t jnnz = 0, hnnz = 0, k;
    int ji[2], jv[2], h1[3], h2[3];
    double jval[2], hval[3]; /* Hessian values are filled by the solve */
    double obj = 0.0, x[2], lambda[3]; /* lambda: the row, then x0, x1 */
    int rc, status = 0;

    VRN_get_release((int)sizeof release, release);
    printf("%s\n", release);
    if (VR_new(&vc) != 0) {
        fprintf(stderr, "could not create a solver instance\n");
        return 1;
    }
    CHECK(VR_set_int_param(vc, VR_PARAM_OUTLEV, VR_OUTLEV_NONE));

    CHECK(VR_add_vars(vc, 2, NULL));
    CHECK(VR_set_var_lobnds_all(vc, xLo));
    CHECK(VR_set_var_upbnds_all(vc, xUp));
    CHECK(VR_add_cons(vc, 1, NULL));
    CHECK(VR_set_con_lobnds_all(vc, cLo));
    CHECK(VR_set_con_upbnds_all(vc, cUp));
    CHECK(VR_add_con_linear_struct(vc, 2, conIdx, conVars, conCoefs));
    CHECK(VR_add_obj_linear_struct(vc, 1, objVars, objCoefs));
    CHECK(VR_add_obj_quadratic_struct(vc, 3, q1, q2, qc));

    CHECK(VR_update(vc));

    CHECK(VR_get_objgrad_values_all(vc, grad));
    printf("objective gradient (linear part): %g %g\n", grad[0], grad[1]);
    CHECK(VR_get_jacobian_nnz(vc, &jnnz));
    CHECK(VR_get_jacobian_values(vc, ji, jv, jval));
    for (k = 0; k < jnnz; ++k) printf("jacobian  c%d x%d  %g\n", ji[k], jv[k], jval[k]);
    CHECK(VR_get_hessian_nnz(vc, &hnnz));
    CHECK(VR_get_hessian_values(vc, h1, h2, hval));
    for (k = 0; k < hnnz; ++k) printf("hessian   x%d x%d\n", h1[k], h2[k]);

    CHECK(VR_write_mps_file(vc, "example.mps"));
    printf("problem written to example.mps\n");

    rc = VR_solve(vc);
    printf("VR_solve returned %d\n", rc);
    if (rc != 0) {
        VR_free(&vc);
        return 1;
    }
    CHECK(VR_get_solution(vc, &status, &obj, x, lambda));
    printf("objective %.6f at x = (%.6f, %.6f)\n", shown(obj), shown(x[0]), shown(x[1]));
    printf("multipliers: row %.6f, bounds of x0 %.6f, x1 %.6f\n", shown(lambda[0]), shown(lambda[1]),
           shown(lambda[2]));
    VR_free(&vc);
    return 0;
}
