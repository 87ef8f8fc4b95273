// Debugging printers of the user's (application) problem and of the
// presolved (solver) problem as LP-like text, and the file writers around
// them. Nothing on a solve path calls them.
#pragma once

#include <cstdint>

struct VR_context;

// The whole problem through vrn_printf: objective, "Subject To" with one line
// per constraint that has Jacobian entries (the application section ends
// with the complementarity pairs), "Bounds", "End". names uses the user's
// names (else "x%d"/"c%d" of the printed problem's indices), values and
// multipliers add the current values, feasibility the violation of linear
// rows at the current point, labels the constraint kind.
void printPreProblem(VR_context *vc, int32_t names, int32_t values, int32_t multipliers, int32_t feasibility,
                     int32_t labels);
void printAppProblem(VR_context *vc, int32_t names, int32_t values, int32_t multipliers, int32_t feasibility,
                     int32_t labels);

// The same text into the file at path (created or truncated). The file
// receives exactly what would have reached standard output: nothing at
// outlev 0, when an output callback takes the messages, or when the
// messages go to the log file only. The process's standard output is never
// touched, so other threads keep printing where they did. 0, or -1 (with
// "Failed to open %s for writing\n" through vrn_printf) when the file cannot
// be opened or written.
int writePreProblem(VR_context *vc, const char *path, int32_t names, int32_t values, int32_t multipliers,
                    int32_t feasibility, int32_t labels);
int writeAppProblem(VR_context *vc, const char *path, int32_t names, int32_t values, int32_t multipliers,
                    int32_t feasibility, int32_t labels);

// The application index of a presolved variable or constraint: the first
// application item mapped to it, num_vars/num_cons when none is; an index
// at or past the application count is returned as it is.
int32_t getVarAppIndexFromPreIndex(VR_context *vc, int32_t pre);
int32_t getConAppIndexFromPreIndex(VR_context *vc, int32_t pre);
