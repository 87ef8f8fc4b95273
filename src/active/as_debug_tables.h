// The per-iteration tables of the active-set debug files (active/as_debug.h
// opens them): a head once per solve and one row group per iteration in
// the summary, step, LP, EQP and active-set files. They format what the
// iteration keeps in the instance and store nothing.
#pragma once

#include <cstdint>

struct VR_context;
struct AsDebugFiles;

// Title and column header of the five tables, and the first row of the
// summary and step tables at iteration iter (objective is the solver
// problem's, feasError the start point's feasibility error, nu the
// penalty). Nothing without files.
void printDebugHeadAS(VR_context *vc, AsDebugFiles *files, int32_t iter, double objective, double feasError, double nu);
// One row in every table for the pass just finished (accepted or rejected
// by iter.stepAccepted); the column headers come again every 20 passes at
// outlev above 2. Nothing without files.
void printDebugIterAS(VR_context *vc, AsDebugFiles *files);

// The step-kind text of the step table (five characters).
const char *asDebugStepKind(int32_t sqpPass, int32_t kind);
// The text of an end code of the projected conjugate gradients (four
// characters).
const char *asDebugCgEndText(int32_t code);
