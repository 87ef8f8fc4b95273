// Return codes and the end-of-solve report of a continuous solve.
//
// Every code the solver produces has one row in one table: its public
// constant, what it means and how the final report words it. The EXIT
// message, the public constants' documentation and the tests all read that
// table.
#pragma once

#include <cstdint>
#include <span>

#include "core/solve_header.h"

struct VR_context;

// How the final report of a continuous solve words a code.
enum class VrnExitKind : int32_t {
    Fixed,         // the row's lines, as they stand
    Variant,       // lines chosen by the row's function from the solve's state
    Fatal,         // "EXIT: Fatal Error, VRN_RC = %d.  Please check the User Manual."
    Unknown,       // the unknown-code text
    MixedInteger,  // worded by the mixed-integer solve's own report; a
                   // continuous solve that returns it prints the unknown-code text
    Internal,      // the internal-error text
};

// Prints the lines of a Variant row for the finished solve.
using VrnExitPrinter = void (*)(VR_context *vc, const VrnProblemInfo &info, int code);

struct VrnReturnCode {
    int32_t code;
    const char *constant;  // the public constant (vorano.h)
    const char *meaning;
    VrnExitKind exit;
    const char *lines[3];    // Fixed rows: up to three lines, unused ones null
    VrnExitPrinter variant;  // Variant rows
};

// Every code the solver produces, in decreasing order.
std::span<const VrnReturnCode> vrnReturnCodes();
// The row of a code; null for a code without one.
const VrnReturnCode *vrnFindReturnCode(int code);
// The EXIT line of a mixed-integer code whose wording is the same for every
// mixed-integer method (the limits, the errors, unboundedness, the user's
// stop); null for the codes each method words itself.
const char *vrnMipFixedExitLine(int code);
// The support contact printed by the internal-error and unknown-code texts.
const char *vrnSupportContact();

// Prints the EXIT message of a continuous solve for returnCode (step 5 of the
// final report). Codes without a row print the fatal-error line when they
// lie in -521 .. -505, else the unknown-code text.
void printExitMessage(VR_context *vc, const VrnProblemInfo &info, int returnCode);
void printExitMessage(VR_context *vc, int returnCode);

// Ends a solve that cannot be carried out with the internal-error code:
// return_code -600, eval_state 5, the EXIT message. Returns -600.
int vrnEndWithInternalError(VR_context *vc);

// The instance whose CSV report receives the row of vc's solve: the parent
// of a multi-algorithm, multistart or tuner run, the root instance of a
// multistart inside the mixed-integer search, else vc itself.
VR_context *finalReportCsvOwner(VR_context *vc);

// The end-of-solve report of a continuous solve: the CSV row (csvFlag), the
// multistart line, the EXIT message, the hints, the final statistics
// (statsFlag) with the solution vectors at outlev 5 and 6, and a closing
// rule. n and m size the reported point: x[n], c[m], lambda[m + n]
// (constraint multipliers first). The relative errors are the absolute ones
// divided by their scales. A mixed-integer instance stops after the
// multistart line. Reports only; changes nothing.
void printFinal(VR_context *vc, int csvFlag, int returnCode, int n, int m, const double *x, double obj,
                double feasErrAbs, double feasErrScale, double optimalityErrAbs, double optimalityErrScale,
                const double *c, const double *lambda, int statsFlag);
