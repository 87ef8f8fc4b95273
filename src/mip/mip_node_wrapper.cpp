// The release of a node's evaluation wrapper. It sits beside the wrapper's
// layout: the cells a wrapper owns are the builder's to know.
#include "core/alloc.h"
#include "eval/eval.h"
#include "mip/mip_node.h"

void NODEfreeEvalWrapper(MinlpNodeType *node)
{
    if (node == nullptr || node->wrapper == nullptr) return;
    void *raw = node->wrapper;
    vrn_free(&raw);
    node->wrapper = nullptr;
}
