// The LP relaxation of a node for the cut generators: a solved node
// relaxation behind an Osi solver interface.
//
// When the relaxation is itself an LP that the simplex of the active-set
// method solved, the interface wraps that very Clp model with its final
// basis (active/lp_clp_model.h). Otherwise it wraps a linear outer model
// built at the relaxation's point x* (vc2clp): every linear constraint, or
// every constraint when the problem is convex, replaced by its first-order
// Taylor model at x*, and the objective by an epigraph column when it is
// linear or the problem is convex. No LP is solved on that model here.
//
// Rules of the model:
//   - LP column k is solver variable k (k < pre_num_vars): the user
//     variables the presolve kept, in increasing user index. The outer model
//     may have one more column, the epigraph column t at pre_num_vars; the
//     wrapped LP may have elastic columns after the variables. Cuts over
//     columns at or beyond variable_columns are no cuts of the problem.
//   - Infinite bounds are exactly -DBL_MAX and +DBL_MAX, the LP solver's
//     infinity too (double_vr2clp); any finite bound, however large, is a
//     bound and is shifted like any other.
//   - The row of constraint c reads
//       lb_c - c(x*) + J_c.x* <= J_c.x <= ub_c - c(x*) + J_c.x*,
//     rows in the order their constraints first occur in the solver
//     Jacobian (grouped by constraint); a constraint without kept nonzeros
//     gives no row. The epigraph row, last, reads g.x - t <= g.x* - f(x*)
//     with every gradient entry, zeros included.
//   - A row holding a value that is not finite (a NaN bound, an entry that
//     is not finite or of magnitude 1e25 or more) is left out: Clp stops
//     the process on such entries, and a missing row only relaxes the
//     model. Without its row there is no epigraph column. A bound that the
//     shift took to infinity is no bound on that side. A point value that
//     is not finite stands in the column solution as the column's point
//     nearest 0.
//   - Integer columns: the user variables the presolve kept whose type in
//     the main instance (the one the search was started on) is integer or
//     binary, at their LP column.
//
// Failures: allocation failures and Clp's exceptions leave as exceptions
// (std::bad_alloc, CoinError); the node task's handler takes them.
// Concurrency: runs on the node task's worker over the task's own
// relaxation instance; reads the main instance's variable types, which no
// task writes during the search.
#pragma once

#include <memory>

#include <OsiSolverInterface.hpp>

class ClpSimplex;
struct VR_context;

namespace vorano {

// The solver's value of a bound as the LP solver takes it: the same value
// (the solver's infinity, DBL_MAX, is Clp's).
double double_vr2clp(double v);

// Whether solver constraint i of vc may be linearised: the problem is
// convex, or the constraint is linear.
bool is_constraint_convex(const VR_context *vc, long long i);

// The outer model of vc's relaxation at its point pre_x (rules above),
// minimising t (all-zero objective without the epigraph column).
std::unique_ptr<ClpSimplex> vc2clp(const VR_context *vc);

// The interface over the relaxation's LP. Members are destroyed in reverse
// order: the interface, which refers to the model, before the model.
struct OsiSolver {
    // The outer model of vc2clp; empty when the relaxation's own LP is
    // wrapped (the instance owns that one).
    std::unique_ptr<ClpSimplex> clp;
    // An OsiClpSolverInterface over the model; it never owns the model.
    std::unique_ptr<OsiSolverInterface> solver;
    // True when `solver` wraps the LP the relaxation was solved with, with
    // its final basis (the tableau-based generators need that); false for
    // the outer model.
    bool uses_relaxation_lp = false;
    // The LP columns that are problem variables: 0 .. variable_columns - 1.
    int variable_columns = 0;
};

// The interface of vc's relaxation (rules above), its columns marked
// integer from main's variable types, and for the outer model the column
// solution x* followed by f(x*) on t. vc must outlive the result when it
// wraps vc's own LP; the integer marks then go into that model (the
// instance is not solved again once its relaxation has been read).
OsiSolver build_osi_solver(VR_context *vc, const VR_context *main);

// Marks the integer columns of `solver` over vc's LP columns from main's
// variable types, skipping the user variables the presolve removed;
// nothing when the interface has no column.
void mark_integer_columns(OsiSolverInterface &solver, const VR_context *vc, const VR_context *main);

}  // namespace vorano
