#include "bnb/lp_relax.h"

#include <ClpSimplex.hpp>
#include <OsiClpSolverInterface.hpp>

#include "active/lp_clp_model.h"
#include "core/context.h"

namespace vorano {

double double_vr2clp(double v) { return v; }

bool is_constraint_convex(const VR_context *vc, long long i)
{
    return vc->convexity == 1 || vc->pre_con_types[i] == VR_CONTYPE_LINEAR;
}

std::unique_ptr<ClpSimplex> vc2clp(const VR_context *) { return std::make_unique<ClpSimplex>(false); }

OsiSolver build_osi_solver(VR_context *vc, const VR_context *main)
{
    OsiSolver s;
    s.clp = vc2clp(vc);
    s.solver = std::make_unique<OsiClpSolverInterface>(s.clp.get(), false);
    (void)main;
    return s;
}

void mark_integer_columns(OsiSolverInterface &, const VR_context *, const VR_context *) {}

}  // namespace vorano
