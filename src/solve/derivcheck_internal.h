// Pieces shared by the derivative-check files (solve/derivcheck_*.cpp).
#pragma once

#include <cstdint>

#include "core/context.h"

namespace vrndc {

// Forward and central steps of the fixed-step forms (second derivatives,
// reverse communication): sqrt(eps) and eps^(1/3), relative above 1.
inline constexpr double kForwardStep = 1.4901161193847656e-8;
inline constexpr double kCentralStep = 6.055527206397526e-6;
// A differenced derivative the pattern lacks counts from this size on.
inline constexpr double kPatternTol = 2.220446049250313e-15;

inline constexpr int kForward = 1;
inline constexpr int kCentral = 2;

// Which tolerances an element exceeds.
enum class Exceeds { None, Relative, Absolute, Both };

// The comparison of one analytic value a with its difference value d.
struct Judgement {
    Exceeds exceeds;
    double diff;  // |d - a|
    double rel;   // diff / max(1, |a|)
};

// report nonzero also judges the absolute tolerance.
Judgement judge(double a, double d, double absTol, double relTol, int report);

// The tolerance line and the three value lines of a reported element.
void printJudgement(VR_context *vc, const Judgement &jd, double a, double d, double absTol, double relTol);

// Nonzero differences that a declared pattern lacks: each counts as a
// disagreement and enters the running maximum; the first one of a column
// is introduced by the pattern's warning (`what` names the derivative and
// the pattern, e.g. "constraint derivative" / "Jacobian").
struct PatternMisses {
    const char *what;
    const char *pattern;
    bool introduced = false;
    // true when d is such a nonzero (the caller prints its line).
    bool found(VR_context *vc, double d, double *maxRel);
};

// Name of variable j or constraint i when names were given, else null.
const char *varName(const VR_context *vc, int j);
const char *conName(const VR_context *vc, int i);

// The warning pair of a check stopped by a failed evaluation; returns the
// failure code: -502 for an evaluation error (eval_error 0), else
// return_code.
int stopOnFailedEval(VR_context *vc);

// The check's point: x0 copied, or a random point inside the bounds drawn
// from state 0.
void checkPoint(VR_context *vc, int n, const double *x0, double *x);

}  // namespace vrndc
