// The release of a node's evaluation wrapper. It sits beside the wrapper's
// layout: the cells a wrapper owns are the builder's to know
// (mip_build.cpp); what the cells point to is not the wrapper's.
#include "core/alloc.h"
#include "eval/eval.h"
#include "mip/mip_node.h"

void NODEfreeEvalWrapper(MinlpNodeType *node)
{
    if (node == nullptr || node->wrapper == nullptr) return;
    EvalWrapperType *w = node->wrapper;
    vrnRelease(w->node_cell);
    vrnRelease(w->oa_rows_cell);
    vrnRelease(w->cut_rows_cell);
    vrnRelease(w);
    node->wrapper = nullptr;
}
