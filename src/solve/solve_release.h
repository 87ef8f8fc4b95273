// Release of the work a solve leaves in the instance: everything at the
// start of a new solve and when the instance is freed, the interior-point
// work alone between phases and at a restart, the active-set work alone.
//
// Every array and object that exists is released, whatever the options say
// at release time (they may have changed since the solve that made it). A
// part that fails to release is reported with a warning and the release goes
// on with the rest; the failure does not change the solve's status.
// Releasing twice is harmless.
#pragma once

struct VR_context;

// Caller holds the instance lock. Also closes the solve's log and CSV report
// unless a warm start keeps them open.
void vrn_free_tempwork_locked(VR_context *vc);
void vrn_free_tempwork_barrier(VR_context *vc);
void vrn_free_tempwork_active(VR_context *vc);
// The release of the instance (kReleaseOrder): the solve's work, the start
// copy and the best-point store.
void vrnReleaseSolveWork(VR_context *vc);
