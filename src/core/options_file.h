// Option files: reading lines of option settings from a stream or a file,
// and writing every visible option with its documentation.
#pragma once

#include <cstdio>

#include "core/context.h"

// Reads every line of `stream` through the option line interpreter.
// mode 0: option file; mode 1: tuner file (the accepted lines fill the tuner
// table; see options_tuner.h). Takes the instance mutex for the whole read.
// Returns 0 when every line was accepted, -1 when any line was refused,
// VR_RC_TUNER_COMBINATIONS (tuner mode) when the number of tuner combinations
// would not fit in 64 bits, VR_RC_BAD_VRPTR for an invalid instance. In mode
// 0, *tunerRequested (may be null) becomes 1 when a line set
// tuner_optionsfile and the option tuner is on after the last line, else 0.
// Allocation failure unwinds (VR_RC_OUT_OF_MEMORY).
int VRN_load_param_filep(VR_context *vc, FILE *stream, int mode, int *tunerRequested);

// The same, for a caller that already holds the instance mutex.
int vrnReadOptionStreamLocked(VR_context *vc, FILE *stream, int mode, int *tunerRequested);

// The work of the public option-file calls; the caller has checked the
// instance and lands deep failures.
// Opens the option file `path` and reads it in mode 0 under the mutex: the
// result of VRN_load_param_filep, or VR_RC_OPEN_FILE_ERR (with a message)
// when the file cannot be opened. *tunerRequested as there.
int vrnReadParamFile(VR_context *vc, const char *path, int *tunerRequested);
// Writes every documented option and its value to `path`. 0, or
// VR_RC_OPEN_FILE_ERR with a message.
int vrnWriteParamFile(VR_context *vc, const char *path);
