// The end of a branch-and-bound solve: the JSON summary "NLPBB" and the
// final report printed after the EXIT line (final statistics, cut and
// heuristic statistics, the vectors at outlev 5 and 6 and the closing rule).
//
// Everything here reads the figures of the final time-stamp record, gathered
// into BnbFinalFigures after the run, and the instance's published counts;
// it runs single-threaded after the machine has stopped.
#pragma once

#include <cstdint>

struct VR_context;
struct cJSON;

namespace vorano {

struct CutInfo;
struct HeuristicInfo;

struct BnbFinalFigures {
    int code = 0;
    long long restarts = 0;
    long long root_cut_rounds = 0;
    long long root_cut_samples = 0;
    long long tree_cut_samples = 0;
    long long max_depth = 0;
    double node_time = 0.0;
    long long strong_branching_evaluations = 0;
    double strong_branching_time = 0.0;
    long long lazy_constraints = 0;
    double lazy_constraint_time = 0.0;
    // LPs solved by the active-set method (the instance keeps no count of
    // them; its mip_num_solves counts the other subproblems).
    long long lp_subproblems = 0;
    const CutInfo *cut_info = nullptr;              // [kNumberOfCutTypes], by CutType
    const HeuristicInfo *heuristic_info = nullptr;  // [kNumberOfHeuristics], by HeuristicKind
};

// Fills the object "NLPBB" of the instance's JSON tree (made when missing):
// "Status", "NumberOfNodes", "HighestNodeDepth", "NumberOfRestarts" and
// "Cuts" with one object per cut family whose option is nonzero. Nothing
// when out_jsoninfo is off or there is no tree.
void write_bnb_json_summary(VR_context *vc, const BnbFinalFigures &figures);

// The statistics lines of one cut family (label padded to 35): at outlev > 3
// the root and tree figures, the "in" and "active" sums averaged over their
// sample counts (0 when there is no sample); else generated / added in the
// tree.
void display_cut_statistics(VR_context *vc, int cut_type, const BnbFinalFigures &figures);

// From "Final Statistics for MIP" to the closing rule.
void print_bnb_final_report(VR_context *vc, const BnbFinalFigures &figures);

}  // namespace vorano
