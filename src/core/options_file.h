// Option files: reading lines of option settings from a stream or a file,
// and writing every visible option with its documentation.
#pragma once

#include <cstdio>

#include "core/context.h"

// Reads every line of `stream` through the option line interpreter.
// mode 0: option file; mode 1: tuner file (the accepted lines fill the tuner
// table; see options_tuner.h). Takes the instance mutex for the whole read.
// Returns 0 when every line was accepted, -1 when any line was refused, -525
// (tuner mode) when the number of tuner combinations would not fit in 64 bits,
// -516 for an invalid instance. In mode 0, *tunerRequested (may be null)
// becomes 1 when a line set tuner_optionsfile and the option tuner is on after
// the last line, else 0. Allocation failure unwinds (-503).
int VRN_load_param_filep(VR_context *vc, FILE *stream, int mode, int *tunerRequested);

// The same, for a caller that already holds the instance mutex.
int vrnReadOptionStreamLocked(VR_context *vc, FILE *stream, int mode, int *tunerRequested);
