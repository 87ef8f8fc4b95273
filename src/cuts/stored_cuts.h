// Reading the stored-cut block of a node instance (eval/gmi_cuts.h) into a
// cut pool: the one body of the Gomory and lift-and-project readers
// (cuts/sep_driver.h states what they take).
#pragma once

#include <cstdint>

struct VR_context;
struct MinlpCutPoolType;

// The cuts of block half `kind` (VrnCutStoreKind) of node that pass the
// readers' tests enter pool with `family`; the count entered, or
// kStoredCutsNone when there is nothing to read. `status` is the node's
// status word of that kind (set to 1 once read).
int cutsReadStored(VR_context *options, VR_context *node, MinlpCutPoolType *pool, int32_t kind, int32_t family,
                   int32_t *status);
