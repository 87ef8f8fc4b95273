// Checks and classifications run when a problem is handed to the solver:
// the final consistency check of bounds and integer variables, the bound
// kind (BndType) of every variable and constraint with the counts derived
// from it, the range and repetition checks of sparse index lists, and the
// feasibility tolerance of an item.
//
// The checks only report (messages through vrn_printf); the caller turns a
// nonzero result into return_code, eval_state and, when it wants it, the
// sticky error.
#pragma once

#include <cstdint>

#include "core/context.h"

// Bound kinds of variables and constraints (var_struct_types,
// con_struct_types). A bound whose magnitude reaches the option bndrange
// counts as absent; the bound values themselves are never changed.
enum VrnBndType : int32_t {
    VRN_BND_FREE = 0,
    VRN_BND_LOWER = 1,   // finite lower bound only
    VRN_BND_UPPER = 2,   // finite upper bound only
    VRN_BND_RANGE = 3,   // both finite and different
    VRN_BND_EQUAL = 4,   // both finite and equal within the relative tolerance 2^-51
};

// The bound kind of one item with bounds lo, up under the limit bndrange.
int32_t vrnBndType(double lo, double up, double bndrange);

// Final check of the problem's bounds, and the integer rounding:
//  1. the first variable (index order) whose lower bound exceeds its upper
//     bound is reported and -205 returned;
//  2. likewise the first such constraint, -204;
//  3. with hasIntegers nonzero, each integer or binary variable gets its
//     non-integral bounds in [-1e9, 1e9] rounded inwards (lower up, upper
//     down) with a warning each; a variable whose rounded bounds cross (for
//     example [0.2, 0.8] becoming [1, 0]) has no integer point and is
//     reported as an infeasible variable bound (-205);
//  4. a binary variable with a bound other than 0 or 1 becomes integer
//     (with a warning), an integer variable with bounds exactly 0 and 1
//     becomes binary.
// Returns 0, -204 or -205. Writes app_xLoBnds, app_xUpBnds and var_types of
// integer variables only. Does not set return_code.
int checkProblemDefinition(VR_context *vc, int hasIntegers);

// Fills varBndType[n] and conBndType[m] (either may be null when its count
// is 0) with the bound kind of each variable and constraint.
void setConstraintBndType(VR_context *vc, int32_t n, int32_t m, const double *varLo, const double *varUp,
                          const double *conLo, const double *conUp, int32_t *conBndType, int32_t *varBndType);

// *numRange: constraints of kind range among the m of conBndType;
// *rangeNnz: Jacobian nonzeros (constraint indices jacIndexCons[nnzJ]) that
// belong to them; 0 when there is no range constraint or no nonzero.
// jacIndexVars is not read.
void getRangeConsInfo(VR_context *vc, int32_t m, const int32_t *conBndType, int64_t nnzJ,
                      const int32_t *jacIndexVars, const int32_t *jacIndexCons, int32_t *numRange,
                      int64_t *rangeNnz);

// Number of the m entries of conTypes equal to 1 (linear); 0 for m <= 0.
int getNumLinearCons(VR_context *vc, int32_t m, const int32_t *conTypes);

// 0, or -511 after reporting the first nonzero i whose variable index lies
// outside [0, n) or, failing that, whose constraint index lies outside
// [0, m).
int checkSparseJacobianRange(VR_context *vc, int32_t n, int32_t m, int64_t nnz, const int32_t *jacIndexCons,
                             const int32_t *jacIndexVars);

// 0, or -512 after reporting the first nonzero whose row or column lies
// outside [0, n) or that lies in the lower triangle (column < row).
int checkSparseHessianRange(VR_context *vc, int32_t n, int64_t nnz, const int32_t *hessIndexRows,
                            const int32_t *hessIndexCols);

// 0 when no (row, column) pair occurs twice among the nnz pairs, else -1
// with the first repetition in *badRow, *badCol (both -1 otherwise): the
// lowest row that has one, and within it the column whose second
// occurrence comes first in input order. work: caller-provided, at least
// nnz ints, contents undefined on return. Pairs outside numRows x numCols
// are skipped (range checks come first). Allocation failure unwinds (-503).
int checkForDuplicateEntries(VR_context *vc, int32_t numCols, int32_t numRows, int64_t nnz, const int32_t *rowIdx,
                             const int32_t *colIdx, int32_t *work, int32_t *badRow, int32_t *badCol);

// Feasibility tolerance of variable j (constraint i): its own tolerance when
// per-item tolerances were given and the entry is positive, else the
// smaller of feas_error_scale * feastol and feastol_abs.
double getVarFeasTol(const VR_context *vc, int32_t j);
double getConFeasTol(const VR_context *vc, int32_t i);

// Resolves the honour-bounds setting of one solve into honorbnds_used: the
// option (a value outside -1 .. 2 counts as 0), raised by the per-variable
// values under the ranking 1 (always) > 2 (initial point) > 0 (no) > -1
// (auto). Without per-variable values every entry of var_honorbnds is set to
// the option. May allocate (unwinds with -503); call inside a public call.
void setHonorBnds(VR_context *vc);
