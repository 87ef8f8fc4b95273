// The cut families as table rows: what the separation driver
// (cuts/sep_driver.h) runs for each family at the root and at a node. The
// driver holds no family of its own; its rules over the rows are:
//   - Root: the rows with a root derivation run in root_turn order (1 first),
//     each when its option reads "root" (at_root), and print one line
//     "Vorano derived <count> <noun>(s) after examining <count>
//     constraint(s)". The cutting-plane loop is asked for by a row whose
//     derivation added cuts (CutLoopRequest::kWhenDerived), by any row whose
//     option reads "tree" when the problem has linear equalities or integer
//     variables, and by a row of CutLoopRequest::kWhenOn whose option reads
//     "tree" whatever was derived.
//   - Node: the rows run in table order, one stage after the other (the
//     order of CutNodeStage), each when its option reads "tree" (in_tree)
//     and mip_method is one of its node_methods; a row of the stored cuts
//     runs only when the node asked for its cuts and has not had them taken.
//   - Nothing to do at a node: no row after the first stage reads "tree"
//     (whatever the method), leaving aside the stored-cut rows whose cuts
//     the options instance has already taken.
//   - A node is skipped (caller flag 0) when every node_skip row reads
//     "tree" and waits out its skip limit; each such row's skip counter then
//     rises by one.
// Adding a family is adding its row here, its statistics record
// (cuts/sep_stats.h) and its routines; the driver does not change.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>

#include "core/params.h"
#include "cuts/sep_driver.h"

struct SeparationRows;

// What a node routine is given (the arguments of minlpCallCutSeparation);
// rows is null in the stage before the row list is built.
struct CutNodeCall {
    VR_context *options;
    VR_context *node;
    double *x;
    double *multipliers;
    void *extra;
    MinlpCutPoolType *pool;
    SeparationRows *rows;
    int caller_flag;
    const StoredCutReaders *readers;
};

// What a root derivation is given; it adds to *examined and *derived,
// which the driver clears before each row.
struct CutRootCall {
    VR_context *vc;
    const double *jac_values;
    MinlpLinConsType *manager;
    int debug_level;
    FILE *debug_file;
    int *examined;
    int *derived;
};

// When a node routine runs, in this order.
enum class CutNodeStage : uint8_t {
    kOwnRows,        // reads the node's rows itself, before the row list is built
    kRowList,        // on the row list as built
    kProjectedRows,  // on the row list once continuous variables are projected out
    kStoredCuts,     // moves the cuts the node's relaxation solve stored
};

// What a row asks of the cutting-plane loop at the root.
enum class CutLoopRequest : uint8_t {
    kNone,         // nothing beyond the rule of the tree options
    kWhenDerived,  // the loop when its root derivation added cuts
    kWhenOn,       // the loop whenever its option reads "tree"
};

// node_methods: a bit per mip_method value (cutMethodBit), or every method.
inline constexpr uint32_t kCutEveryMethod = ~0u;
constexpr uint32_t cutMethodBit(int32_t method) { return method >= 0 && method < 32 ? 1u << method : 0u; }

struct CutSeparatorRow {
    int32_t family;                  // MINLP_CUT_* (cuts/pool.h)
    int32_t param_id;                // VR_PARAM_* of the option that switches the family
    int32_t VrnParams::*option;      // the option's member
    bool (*at_root)(int32_t value);  // the value derives the family's root cuts
    bool (*in_tree)(int32_t value);  // the value separates the family at nodes
    // Root derivation into the manager, or null.
    void (*root_derive)(const CutRootCall &call);
    const char *root_noun;  // of the root line, singular
    int32_t root_turn;      // place among the root derivations, 1 first; 0 without one
    CutLoopRequest root_loop;
    // Node separation into the pool, or null.
    void (*node_separate)(const CutNodeCall &call);
    CutNodeStage node_stage;
    uint32_t node_methods;
    bool node_skip;  // takes part in skipping a whole node
    // Stored-cut rows: the node's request flag and its taken status (nonzero
    // once the cuts were moved); null members for the other rows.
    int32_t VR_context::*stored_wanted;
    int32_t VR_context::*stored_status;
};

// Every row, in the order nodes run them.
std::span<const CutSeparatorRow> cutSeparatorRows();
// The row of a family code; null when there is none.
const CutSeparatorRow *cutSeparatorRowOf(int32_t family);
// Whether the row's node routine runs under mip_method `method`.
inline bool cutRowRunsUnder(const CutSeparatorRow &row, int32_t method)
{
    return row.node_methods == kCutEveryMethod || (row.node_methods & cutMethodBit(method)) != 0;
}
