// What the presolve hands to the solve's summary (core/solve_summary.h),
// which the solve header, the reports and the getters read.
#pragma once

struct VR_context;

// Writes the presolved problem, the removal flags, the class flags, the
// reduction counters and the error report of the last analysis into
// vc->summary. The arrays are borrowed: they stay valid until the next
// analysis or the release of the presolve.
void presolveFillSummary(VR_context *vc);
