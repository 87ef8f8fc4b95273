/* The public header compiles as C99 on its own, and a short life cycle runs
 * from C: new, variables and a constraint, update, read back, free. */
#include "vorano.h"

int vorano_header_compiles_as_c(void);
int vorano_header_compiles_as_c(void)
{
    VR_context *vc = 0;
    return (int)sizeof vc + VR_PARAM_OUTLEV;
}

/* Builds   c0: x0 + 2 x1 <= 4,  x >= (1, -2)   and reads it back after
 * VR_update. Returns 0, or the number of the first step that went wrong. */
int vorano_c_life_cycle(void);
int vorano_c_life_cycle(void)
{
    VR_context *vc = 0;
    int step = 0, n = 0, m = 0, type = -9;
    int cons[2] = {0, 0}, vars[2] = {0, 1}, jacCons[2], jacVars[2];
    double coefs[2] = {1.0, 2.0}, lo[2] = {1.0, -2.0}, got[2] = {0.0, 0.0}, jac[2], up = 0.0;
    int64_t nnz = 0;

    if (VR_new(&vc) != VR_RC_OPTIMAL || vc == 0) return 1;
    if (VR_set_int_param_by_name(vc, "outlev", 0) != 0) step = 2;
    else if (VR_add_vars(vc, 2, 0) != 0) step = 3;
    else if (VR_set_var_lobnds(vc, 2, vars, lo) != 0) step = 4;
    else if (VR_add_cons(vc, 1, 0) != 0) step = 5;
    else if (VR_set_con_upbnd(vc, 0, 4.0) != 0) step = 6;
    else if (VR_add_con_linear_struct(vc, 2, cons, vars, coefs) != 0) step = 7;
    else if (VR_update(vc) != 0) step = 8;
    else if (VR_get_number_vars(vc, &n) != 0 || n != 2) step = 9;
    else if (VR_get_number_cons(vc, &m) != 0 || m != 1) step = 10;
    else if (VR_get_var_lobnds_all(vc, got) != 0 || got[0] != 1.0 || got[1] != -2.0) step = 11;
    else if (VR_get_con_upbnds_all(vc, &up) != 0 || up != 4.0) step = 12;
    else if (VR_get_con_types_all(vc, &type) != 0 || type != VR_CONTYPE_LINEAR) step = 13;
    else if (VR_get_jacobian_nnz(vc, &nnz) != 0 || nnz != 2) step = 14;
    else if (VR_get_jacobian_values(vc, jacCons, jacVars, jac) != 0) step = 15;
    else if (jacCons[0] != 0 || jacVars[0] != 0 || jac[0] != 1.0 || jacCons[1] != 0 || jacVars[1] != 1 ||
             jac[1] != 2.0)
        step = 16;
    if (VR_free(&vc) != 0 || vc != 0) return step != 0 ? step : 17;
    return step;
}
