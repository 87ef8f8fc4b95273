// The per-iteration tables of the interior-point debug files
// (interior/barrier_debug.h opens them): written at debug 1 while the
// files are open.
#pragma once

#include <cstdint>

struct VR_context;
struct BarrierWork;

// The head of the five tables (title, column header, iteration-0 row),
// once per fresh run at outlev above 1. cons holds numCons barrier row
// values; the largest magnitude among them is the barrier feasibility.
void printDebugHeadBar(VR_context *vc, BarrierWork *w, int32_t dim, int32_t numCons, int32_t iter, const double *cons,
                       double objective, double feasError, double mu, double delta, double nu, double barrierObjective);
// One row in every table for the iteration just finished (accepted,
// rejected or failed), after its iteration line.
void printDebugIterBar(VR_context *vc, BarrierWork *w);

// The solver objective as the user sees it: unscaled, with the user's sign.
double barrierDebugObjective(const VR_context *vc, double obj);
// The text of an end code of the projected conjugate gradients.
const char *barrierCgEndText(int32_t code);
