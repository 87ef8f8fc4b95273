// The node tree of the serial mixed-integer methods: it owns every node
// record of a run, hands out recycled records, keeps the list of open
// (active) nodes and selects the next one under mip_selectrule. It also
// keeps the root's subproblem instance for warm-started nodes.
//
// Records live in blocks of 10000, constructed 100 at a time and never freed
// before the tree: a finished node becomes unused and the last block's
// unused records are handed out again, so a long search does not allocate
// per node. A memory reference number r names the root (-1) or slot
// r mod 10000 of block r / 10000.
#pragma once

#include <cstdint>
#include <cstdio>

#include "mip/mip_node.h"

inline constexpr int32_t kMinlpNodeBlockSize = 10000;
inline constexpr int32_t kMinlpNodeBatch = 100;
inline constexpr int32_t kMinlpMaxNodeBlocks = 100000;
inline constexpr int32_t kMinlpActiveListGrowth = 1000;
// The guided select rule of the diving heuristic, beside the documented
// VR_MIP_SEL_* values.
inline constexpr int32_t kMinlpSelectGuided = 4;

struct MinlpTreeType {
    VR_context *vc;
    // the stored instance of warm starts
    VR_context *stored_vc;
    EvalWrapperType *stored_wrapper;
    double *stored_X, *stored_Y, *stored_C, *stored_G, *stored_J, *stored_H, *stored_HV;
    double *stored_clbk_x, *stored_clbk_y;
    int32_t have_stored;
    int32_t warm_start;  // nodes share the stored instance: destroying one must not free it
    int32_t select_rule;
    int32_t debug;
    std::FILE *debug_file;
    int32_t outsub;  // mip_outsub, copied into every node
    int32_t sense;   // 0 minimise, 1 maximise
    int32_t linear;  // copied into every node
    MinlpNodeType *root;
    MinlpNodeType ***blocks;  // [kMinlpMaxNodeBlocks] once the first block exists
    int32_t num_blocks;
    int32_t last_block_built;  // records constructed in the last block; -1 before the first
    int32_t num_active;
    int32_t *active_refs;  // memory reference numbers
    int32_t *active_prev;  // entry k holds k - 1
    int32_t active_next;   // next free slot
    int32_t active_alloc;  // slots allocated
};

// A tree with its root (constructed and allocated for use without parent).
// The record is kept in run->tree by the caller; it unwinds with -503.
MinlpTreeType *TREEconstruct(VR_context *vc, int32_t selectRule, int32_t debug, std::FILE *debugFile, int32_t sense,
                             int32_t outsub, int32_t warmStart, int32_t linear, int32_t cutsActive);
// Destroys the root, every record of every block (their instances only
// without warm starts), the blocks, the active list and the record. Null is
// allowed.
void TREEdestruct(MinlpTreeType *tree, int32_t cutsActive);
MinlpNodeType *TREEgetRootNode(const MinlpTreeType *tree);
// A record allocated for use under parent: the first unused one of the last
// block, else one of up to 100 new records. Past 100000 blocks prints
// "ERROR: Too many nodes created, maximum number is 1000000000." and unwinds
// with -503, as does running out of memory; the tree stays whole.
MinlpNodeType *TREEgetNewNode(MinlpTreeType *tree, MinlpNodeType *parent, int32_t cutsActive);
// The record of memory reference number r (-1 the root), or null.
MinlpNodeType *TREEgetNodeFromMemRef(const MinlpTreeType *tree, int32_t r);

// Stores the node's instance, wrapper and arrays as the tree's stored instance.
void TREEstoreNodeVC(MinlpNodeType *node, MinlpTreeType *tree);
VR_context *TREEgetNodeVC(const MinlpTreeType *tree);
EvalWrapperType *TREEgetNodeEW(const MinlpTreeType *tree);
double *TREEgetNodeX(const MinlpTreeType *tree);
double *TREEgetNodeY(const MinlpTreeType *tree);
double *TREEgetNodeC(const MinlpTreeType *tree);
double *TREEgetNodeG(const MinlpTreeType *tree);
double *TREEgetNodeJ(const MinlpTreeType *tree);
double *TREEgetNodeH(const MinlpTreeType *tree);
double *TREEgetNodeHV(const MinlpTreeType *tree);
double *TREEgetNodeAppClbkX(const MinlpTreeType *tree);
double *TREEgetNodeAppClbkY(const MinlpTreeType *tree);

// Appends the node to the active list (grows by 1000 entries; unwinds with -503).
void TREEaddToActiveList(MinlpNodeType *node, MinlpTreeType *tree);
// The next node to solve under the select rule, removed from the active
// list, or null. cutoff: the incumbent objective.
MinlpNodeType *TREEselectNode(MinlpNodeType *current, MinlpTreeType *tree, double cutoff);
int32_t TREEgetNumberActiveNodes(const MinlpTreeType *tree);
// The bound a node is selected by: its own, weakened to its parent's.
double TREEgetSelectionBound(const MinlpTreeType *tree, const MinlpNodeType *node);
// Whether that bound beats the cutoff in the direction of the sense.
int TREEpassesCutoff(const MinlpTreeType *tree, const MinlpNodeType *node, double cutoff);
// Records constructed so far in all blocks (not counting the root).
int64_t TREEgetNumberConstructed(const MinlpTreeType *tree);

// Debug dump ("--- BEGIN DUMP of MINLP tree ..."); nothing for a null file.
void TREEdump(std::FILE *file, const MinlpTreeType *tree, const char *title);
