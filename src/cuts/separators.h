// Entry points of the clique (family 5) and mixed-integer rounding (family
// 6) cuts. No separator of either family exists: they keep the bookkeeping
// that the separation driver and the final statistics read, and derive no
// cut.
#pragma once

#include <cstdio>

struct VR_context;
struct MinlpCutPoolType;
struct MinlpLinConsType;
struct SeparationRows;

// Clique root: counts the candidate rows (linear, integer and binary
// variables only, the first 10000) into *examined, *cuts := 0; returns -1
// without constraints or once a time limit is reached, else 0. Node: skip
// rule, then one separation call counted when the row list has a row,
// then skip limit 32 when mip_skipfactor is -1. Returns 0.
int CUTSaddClique(VR_context *vc, const double *jacobian_values, int debug, FILE *debug_file, MinlpLinConsType *lc,
                  int *examined, int *cuts);
int VR_cuts_callback_clique(VR_context *vc, VR_context *node, const double *x, const double *multipliers,
                            void *extra, MinlpCutPoolType *pool, SeparationRows *rows, int caller);
// Mixed-integer rounding node entry: as the clique node entry.
int VR_cuts_callback_mir(VR_context *vc, VR_context *node, const double *x, const double *multipliers, void *extra,
                         MinlpCutPoolType *pool, SeparationRows *rows, int caller);
