// Gomory mixed-integer cuts from the optimal simplex tableau of an LP
// relaxation solved on Clp by the active-set LP driver. The driver keeps
// Clp's factorisation for the call (start/finish option 1) when the
// instance solves an LP, wants the cuts (gmi_cuts_wanted) and reuses its
// parent's set-up (sub_reuse_setup); the cuts go to the instance's
// stored-cut block (eval/gmi_cuts.h).
#pragma once

#include <cstdint>

struct VR_context;
struct GmiColumns;
namespace vrnclp {
struct Clp_Simplex;
}

// The LP as Clp holds it: its columns (the solver variables first, then any
// elastic columns) and its rows, with the column-wise matrix.
struct GmiLpMatrix {
    int32_t cols = 0;
    int32_t rows = 0;
    const int *starts = nullptr;   // [cols + 1]
    const int *lengths = nullptr;  // [cols]
    const int *index = nullptr;    // row of each entry
    const double *values = nullptr;
};

// The cut of one tableau row (t over the LP's columns, then one activity
// column per row) whose identity t.(x, activities) = basic_value holds on
// the LP: the row activities are substituted by their rows, so the cut
// reads cut.x <= *rhs over the LP's columns. 0 when a cut was made, else 1.
int generateCutPre_GGMI(VR_context *vc, const GmiLpMatrix &lp, const double *row, const GmiColumns &columns,
                        double *cut, double basic_value, double *rhs);

// Derives and stores the cuts after a Clp solve with the factorisation
// kept: 0 when candidates were processed (whether or not a cut was
// stored), -1 when there is no candidate or user scaling is in force, 2 when
// the derivation does not apply (not an LP, another LP solver, the last LP
// not optimal, the basis unreadable, or column bounds narrower than the
// variables' bounds).
int simplexPostprocess_GGMI(VR_context *vc);

// The driver's hooks around a Clp solve of the step LP: whether the solve
// keeps the factorisation for the cuts, and the derivation afterwards
// (its result into gmi_cuts_status, the option back to 0).
bool gmiSimplexWanted(const VR_context *vc);
void gmiSimplexAfterSolve(VR_context *vc, vrnclp::Clp_Simplex *model, bool solved);
