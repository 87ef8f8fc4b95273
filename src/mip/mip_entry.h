// The door of the mixed-integer driver for the floors above: the run record
// and its state machine, the automatic options, the start-point rules, the
// final statistics and the integer-variable strategies. The solve entry
// itself (VRN_mip_solve) sits in the solve floor beside the continuous one,
// since it prepares the instance as the continuous solve does.
#pragma once

#include "mip/intvar_model.h"
#include "mip/mip_node.h"
#include "mip/mip_options.h"
#include "mip/mip_run.h"
#include "mip/mip_start.h"
#include "mip/mip_stats.h"
#include "mip/mip_tree.h"
