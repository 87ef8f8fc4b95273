// The node rows of the serial mixed-integer methods: the first row after
// the root relaxation, one row per processed node (one variant for the
// serial branch and bound, one for the hybrid Quesada-Grossman method),
// thinned by mip_outinterval, the warning row of a negative gap, and the
// framed copy of every row in the run's debug file. The heading is
// printNodeIterHeading (mip_stats.h).
#pragma once

#include <cstdint>

struct MinlpType;

// The two methods whose rows differ in their marks and in the rows of a
// node without objective.
enum MinlpLogVariant : int32_t { MINLP_LOG_BB = 0, MINLP_LOG_HQG = 1 };

// Row kinds of the hybrid method: the mark each prints.
enum MinlpHqgRowKind : int32_t {
    HQG_ROW_PLAIN = 0,
    HQG_ROW_PRUNED = 1,          // "pr"
    HQG_ROW_FATHOMED = 2,        // " f"
    HQG_ROW_RESOLVE = 3,         // "re": rows added, the node goes back
    HQG_ROW_INFEASIBLE_NLP = 4,  // "ri": the fixed problem was infeasible
    HQG_ROW_LAST = 5,            // the last row of a finished search
};

// Prints the text through the instance's output and, with the run's debug
// file open, a framed copy there.
void MINLPBprintfM(MinlpType *run, const char *text);

// The first row, after the root relaxation: fractional count and objective;
// the active-node count prints as 0. Nothing at mip_outlevel 0.
void printNodeFirstIter(MinlpType *run, int outlevel, int fracCount, double obj);

// One row for the node just processed (see mip_nodelog.cpp for the forms).
// A row is left out when the nodes processed are not a multiple of
// mip_outinterval, unless the node is integer feasible (fracCount 0) or the
// kind is the last row (3 for the branch and bound, 5 for the hybrid
// method). fracCount -1: no count.
void printNodeIter(MinlpType *run, MinlpLogVariant variant, int fracCount, int code, int kind, double obj);

// The row of a rounded point that improves on the incumbent (objective
// obj), marked 'r', with the nodes processed and the active nodes.
void printRoundingRow(MinlpType *run, double obj);

// "  WARNING -- optimality gap is negative" when the incumbent lies beyond
// the best bound by more than mip_opt_gap_abs (see mip_nodelog.cpp).
void printNegativeGapWarning(MinlpType *run);
// Whether that warning applies: with an incumbent and a finite bound,
// minimising: bound - incumbent > gapAbs; maximising: incumbent - bound >
// gapAbs.
bool minlpGapIsNegative(bool maximise, double incumbent, double bound, double gapAbs);
