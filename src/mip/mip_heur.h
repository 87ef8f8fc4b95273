// The search for a first integer-feasible point before the method starts:
// a feasibility pump (mip_heuristic_feaspump) or, when every integer
// variable is binary, an MPEC reformulation (mip_heuristic_mpec). A step
// machine: each HEURnext call performs one iteration and answers whether
// it produced a point. The rounded points of the last 100 iterations are
// kept, and a rounding that repeats one of them is perturbed so that the
// search does not cycle.
#pragma once

#include <cstdint>
#include <cstdio>

struct VR_context;
struct MinlpType;
struct MinlpNodeType;
struct MinlpLinConsType;

// States of HEURnext.
enum MinlpHeurState : int32_t {
    HEUR_START = 0,
    HEUR_ROUND = 1,
    HEUR_CHECK_ROUNDED = 2,
    HEUR_BUILD_SUB = 3,
    HEUR_SOLVE_SUB = 4,
    HEUR_BUILD_FIXED = 5,
    HEUR_SOLVE_FIXED = 6,
    HEUR_FINISHED = 7,
};

inline constexpr int32_t kHeurHistorySlots = 100;

struct MinlpHeurType {
    VR_context *vc;
    int32_t state;        // MinlpHeurState
    double *current_x;    // [num_vars] the relaxed point rounded next
    double **history;     // [num_slots] rounded points, each [num_vars] on first use
    int32_t slot;         // the current history slot, -1 before the first
    int32_t num_slots;    // kHeurHistorySlots
    double *con_values;   // [num_cons]
    double *rsd_values;   // [num_rsds], least squares only
    double rounded_obj;   // objective at the rounded point
    int32_t num_general;  // general integer variables
    int32_t num_binary;
    int32_t num_frac;  // fractional count of the last solve
    int32_t iter;
    int32_t warm_start;   // always 0: the heuristic's instances are never kept
    MinlpNodeType *node;  // the heuristic's own node (id -1)
    int32_t outlevel;     // mip_outlevel
    int32_t debug;
    std::FILE *debug_file;
    // work of the perturbation and of the fixed-integer build
    double *flip_score;   // [num_vars]
    int32_t *flip_order;  // [num_vars]
    int32_t *int_values;  // [num_vars]
};

// A record with its node (made for the goal, mip_outsub and the cuts-active
// flag). warmStart and linear are the run's flags (the heuristic never
// warm-starts). Unwinds with -503, leaving nothing.
MinlpHeurType *HEURconstruct(VR_context *vc, int32_t debug, std::FILE *debugFile, int32_t outlevel, int32_t goal,
                             int32_t outsub, int32_t warmStart, int32_t linear, int32_t numInteger, int32_t numBinary,
                             int32_t cutsActive);
// Destroys the node, the points, the history and the record. Null is allowed.
void HEURdestruct(MinlpHeurType *heur, int32_t cutsActive);
// One iteration. 0: x holds an integer-feasible point (obj, c, lambda its
// values) and the four error outputs its figures; -1 no point this
// iteration; -2 the search failed and must stop. node is the run's root;
// cutRows the root cut rows.
int HEURnext(MinlpHeurType *heur, MinlpType *run, MinlpNodeType *node, MinlpLinConsType *cutRows, double *x,
             double *lambda, int evalStatus, double *obj, double *c, double *objGrad, double *jac, double *hess,
             double *hessVector, void *userParams, double *absFeas, double *relFeas, double *absOpt, double *relOpt);
MinlpNodeType *HEURgetNode(const MinlpHeurType *heur);
int32_t HEURgetIter(const MinlpHeurType *heur);
// Moves exactly one integer variable of the current rounded point by one
// towards its relaxed value, the one whose moved value lies nearest to it,
// searched from *position in that order (lo, up: the run's working bounds);
// *position is left after it for the next flip.
void flipRoundedElements(MinlpHeurType *heur, const double *lo, const double *up, int32_t *position);
