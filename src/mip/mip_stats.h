// The log of the serial mixed-integer methods: the heading of the node (or
// iteration) table, the EXIT text of a mixed-integer code, the block of final
// statistics, the debug timing block and the CSV row.
#pragma once

#include "core/context.h"

// The heading of mip_outlevel (nothing for 0): the iteration table of the
// MISQP method (with a time column beyond level 2), else the node table.
void printNodeIterHeading(VR_context *vc, int outlevel);

// "EXIT: ..." lines of a mixed-integer code (every code has a text; an
// unknown one says so with its number).
void printMipExitMessage(VR_context *vc, int code);

// The end of a mixed-integer solve: "\n", the EXIT text, the hints when
// out_hints is 1, the statistics block (for the MISQP method the errors,
// iterations and function evaluations, otherwise the gap, nodes and
// subproblems and the cut counts), the times, the vectors at outlev 5 and 6,
// the closing rule; then the timing block into the run's debug file
// (mip_debug 1) and the CSV row (out_csvinfo). c holds num_cons values.
void printFinalStats(VR_context *vc, int code, const double *x, const double *lambda, const double *c, double obj);
