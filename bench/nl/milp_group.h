// The MIPLIB group of the mixed-integer benchmark: MPS files read through
// our MPS reader, each solved by our methods (one thread) and by Cbc on the
// same file with the same time limit and one thread; then, on the
// instances our branch and bound (mip_method 1) solves, the same run at
// more threads for the speed-up. Points are judged from the peer's own
// reading of the file, independent of ours.
#pragma once

#include "collection.h"
#include "mip_ours.h"

namespace nlbench {

// The folder is flags.milpDir (plain .mps files with optima.csv: name,
// rows, cols, f_opt); nothing runs without one.
void runMilpGroup(const RunSettings &s, const MipBenchFlags &flags);
// Debian's sample MILPs p0033, p0201, p0548 and lseu (flags.sampleDir)
// with their published optima: our branch and bound with the default cuts,
// without cuts, with mip_gomory 0 and 2, with mip_liftproject 1 (and once
// more with the presolve's bound tightening that it turns off set back on),
// beside Cbc; per file and setting the outcome, seconds and nodes.
void runSampleGroup(const RunSettings &s, const MipBenchFlags &flags);

}  // namespace nlbench
