/* Problem 71 of Hock and Schittkowski, through evaluation callbacks:
 *
 *   minimize    x0 x3 (x0 + x1 + x2) + x2
 *   subject to  x0 x1 x2 x3 >= 25
 *               x0^2 + x1^2 + x2^2 + x3^2 = 40
 *               1 <= x <= 5,  starting from (1, 5, 5, 1).
 *
 * Published optimum: 17.0140173 at (1, 4.7429996, 3.8211500, 1.3794083). */
#include <float.h>
#include <stdio.h>

#include "vorano.h"

static int evalFC(VR_context *vc, VRCB *cb, const EvalRequest *req, const EvalResult *res, void *user)
{
    const double *x = req->x;
    (void)vc, (void)cb, (void)user;
    *res->obj = x[0] * x[3] * (x[0] + x[1] + x[2]) + x[2];
    res->c[0] = x[0] * x[1] * x[2] * x[3];
    res->c[1] = x[0] * x[0] + x[1] * x[1] + x[2] * x[2] + x[3] * x[3];
    return 0;
}

/* Dense gradient (VR_DENSE) and dense Jacobian row by row (VR_DENSE_ROWMAJOR). */
static int evalGA(VR_context *vc, VRCB *cb, const EvalRequest *req, const EvalResult *res, void *user)
{
    const double *x = req->x;
    double *g = res->objGrad, *J = res->jac;
    int j;
    (void)vc, (void)cb, (void)user;
    g[0] = x[3] * (2 * x[0] + x[1] + x[2]);
    g[1] = g[2] = x[0] * x[3];
    g[2] += 1;
    g[3] = x[0] * (x[0] + x[1] + x[2]);
    J[0] = x[1] * x[2] * x[3], J[1] = x[0] * x[2] * x[3];
    J[2] = x[0] * x[1] * x[3], J[3] = x[0] * x[1] * x[2];
    for (j = 0; j < 4; ++j) J[4 + j] = 2 * x[j];
    return 0;
}

/* sigma * Hessian(f) + lambda0 * Hessian(c0) + lambda1 * Hessian(c1), upper
 * triangle row by row (VR_DENSE_ROWMAJOR): (0,0) (0,1) (0,2) (0,3) (1,1)
 * (1,2) (1,3) (2,2) (2,3) (3,3). */
static int evalH(VR_context *vc, VRCB *cb, const EvalRequest *req, const EvalResult *res, void *user)
{
    const double *x = req->x, s = *req->sigma, l0 = req->lambda[0], l1 = req->lambda[1];
    double *h = res->hess;
    (void)vc, (void)cb, (void)user;
    if (req->type != EVALH && req->type != EVALH_NO_F) return VR_RC_CALLBACK_ERR;
    h[0] = s * 2 * x[3] + 2 * l1;
    h[1] = s * x[3] + l0 * x[2] * x[3];
    h[2] = s * x[3] + l0 * x[1] * x[3];
    h[3] = s * (2 * x[0] + x[1] + x[2]) + l0 * x[1] * x[2];
    h[4] = h[7] = h[9] = 2 * l1;
    h[5] = l0 * x[0] * x[3];
    h[6] = s * x[0] + l0 * x[0] * x[2];
    h[8] = s * x[0] + l0 * x[0] * x[1];
    return 0;
}

int main(void)
{
    const double xLo[4] = {1, 1, 1, 1}, xUp[4] = {5, 5, 5, 5}, x0[4] = {1, 5, 5, 1};
    const double cLo[2] = {25, 40}, cUp[2] = {DBL_MAX, 40}; /* DBL_MAX: no upper bound */
    double x[4], lambda[6], obj = 0;
    int status = 0, rc, i;
    VR_context *vc = NULL;
    VRCB *cb = NULL;

    if (VR_new(&vc) != 0) return 1;
    rc = VR_add_vars(vc, 4, NULL);
    if (rc == 0) rc = VR_set_var_lobnds_all(vc, xLo);
    if (rc == 0) rc = VR_set_var_upbnds_all(vc, xUp);
    if (rc == 0) rc = VR_set_var_primal_init_values_all(vc, x0);
    if (rc == 0) rc = VR_add_cons(vc, 2, NULL);
    if (rc == 0) rc = VR_set_con_lobnds_all(vc, cLo);
    if (rc == 0) rc = VR_set_con_upbnds_all(vc, cUp);
    /* One routine for the objective and both constraints, with its derivatives. */
    if (rc == 0) rc = VR_add_eval_callback_all(vc, evalFC, &cb);
    if (rc == 0) rc = VR_set_cb_grad(vc, cb, VR_DENSE, NULL, VR_DENSE_ROWMAJOR, NULL, NULL, evalGA);
    if (rc == 0) rc = VR_set_cb_hess(vc, cb, VR_DENSE_ROWMAJOR, NULL, NULL, evalH);
    if (rc == 0) rc = VR_solve(vc);
    if (rc == 0) rc = VR_get_solution(vc, &status, &obj, x, lambda);
    if (rc == 0) {
        for (i = 0; i < 4; ++i) printf("x[%d] = %.9f\n", i, x[i]);
        /* Constraint multipliers first, then one bound multiplier per variable:
         * the active row c0 >= 25 and x0 at its lower bound get values <= 0. */
        for (i = 0; i < 2; ++i) printf("constraint multiplier[%d] = %.9f\n", i, lambda[i]);
        for (i = 0; i < 4; ++i) printf("bound multiplier[%d] = %.9f\n", i, lambda[2 + i]);
        printf("objective = %.9f\n", obj);
    } else {
        fprintf(stderr, "hs071: failed with return code %d\n", rc);
    }
    VR_free(&vc);
    return rc == 0 ? 0 : 1;
}
