// Figures of the presolve that the summary of the solve carries.
#include "presolve/presolve_report.h"

#include "core/context.h"
#include "presolve/presolve_record.h"

namespace {

void fillSolverProblem(VR_context *vc, VrnSolveSummary &s)
{
    VrnProblemView &p = s.solver;
    p.num_vars = vc->pre_num_vars;
    p.var_lo = vc->pre_var_lobnds;
    p.var_up = vc->pre_var_upbnds;
    p.num_cons = vc->pre_num_cons;
    p.con_lo = vc->pre_con_lobnds;
    p.con_up = vc->pre_con_upbnds;
    p.con_types = vc->pre_con_types;
    p.num_rsds = vc->rsd_num_lin;
    p.num_compcons = vc->pre_num_compcons;
    p.obj_type = vc->pre_obj_type;
    p.jac_nnz = vc->pre_jac_nnz;
    p.rsd_jac_nnz = vc->pre_rsd_jac_nnz;
    p.hess_nnz = vc->pre_hess_nnz;
    s.var_removed = vc->var_removed;
    s.pre_obj_goal = vc->pre_obj_goal;
    s.pre_num_eq_cons = vc->pre_num_eq_cons;
    s.pre_num_ineq_cons = vc->pre_num_ineq_cons;
    // The exact (and Gauss-Newton) solver Hessian is grouped by its first
    // index, which holds the larger of the two user indices, so its upper
    // triangle reads the pair the other way round; the dense quasi-Newton
    // triangle is stored row by row from the diagonal.
    const bool grouped = vc->hessopt_used == VR_HESSOPT_EXACT || vc->hessopt_used == VRN_HESSOPT_GAUSS_NEWTON;
    s.pre_hess_index_vars1 = grouped ? vc->pre_hess_index_vars2 : vc->pre_hess_index_vars1;
    s.pre_hess_index_vars2 = grouped ? vc->pre_hess_index_vars1 : vc->pre_hess_index_vars2;
    s.pre_hess_values = vc->pre_hess_values;
    s.is_qp = vc->is_qp;
    s.is_qcqp = vc->is_qcqp;
    s.convexity = vc->convexity;
    s.is_mpec = vc->is_mpec;
}

void fillRecord(const Presolve *ps, VrnSolveSummary &s)
{
    s.presolve_counts_present = 1;
    VrnPresolveCounts &c = s.presolve_counts;
    c.passes = ps->pass;
    c.fixed = ps->nFixed;
    c.singletonCons = ps->nSingCon;
    c.forcing = ps->nForcing;
    c.singletonDoubletons = ps->nDoubleton;
    c.singletonVars = ps->nSingVar;
    c.varBoundStrengthenings = ps->nStrengthenVarBnd;
    c.varCoeffStrengthenings = ps->nStrengthenVarCoeff;
    c.redundantCons = ps->nRedundantCon;
    c.impliedComps = ps->nImpliedComp;
    c.simpleSubstitutions = ps->nSimpleSubst;
    s.presolve_error_present = 1;
    s.presolve_error_kind = ps->errorKind;
    s.presolve_error_index = ps->errorIndex;
    s.presolve_error_code = ps->errorCode;
    s.presolve_error_viol = ps->errorViolation;
}

}  // namespace

void presolveFillSummary(VR_context *vc)
{
    VrnSolveSummary &s = vc->summary;
    if (vc->pre_x != nullptr) fillSolverProblem(vc, s);
    const Presolve *ps = vc->presolver;
    if (ps != nullptr) {
        fillRecord(ps, s);
    } else {
        s.presolve_counts_present = 0;
        s.presolve_counts = VrnPresolveCounts{};
        s.presolve_error_present = 0;
        s.presolve_error_kind = 0;
        s.presolve_error_index = -1;
        s.presolve_error_code = 0;
        s.presolve_error_viol = 0.0;
    }
}
