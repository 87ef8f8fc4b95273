// Known solutions of a problem, read from files for debugging the branch
// and bound: the machine data keeps one as its reference, and node
// processing checks every cut it makes against it.
//
// Two formats: a MIPLIB solution file (lines "name value"; empty lines and
// lines that begin "=obj= " are skipped) and the plain format (three header
// words, then the values in variable order; values missing at the end are
// 0). The solution is built from the point on the user's instance with the
// tag "DBG".
//
// Failures are ReferenceFileError exceptions (return code -505): a file
// that cannot be opened ("Unable to open file \"<path>\"."), and a value
// that is not a number or a MIPLIB line without a value (the text names
// the file and the line). A MIPLIB name that matches no variable is skipped
// with a warning; an instance without variable names takes no value from a
// MIPLIB file (one warning, the point stays zero).
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

struct VR_context;

namespace vorano {

class Solution;

struct ReferenceFileError : std::runtime_error {
    using std::runtime_error::runtime_error;
    // The solve's return code for this failure.
    int return_code() const;
};

std::shared_ptr<Solution> read_miplib_solution(VR_context *vc, const std::string &path);
std::shared_ptr<Solution> read_vorano_solution(VR_context *vc, const std::string &path);
// The reference solution named by the debug options of section "MIP":
// "SolutionPathMiplib" (MIPLIB format) first, then "SolutionPathVorano"
// (plain format), which replaces the first when both are given. Each read
// prints "\nRead MIPLIB solution file...\n" (or "Vorano") before and
// "Objective value: %e.\n" and "Feasibility error: %e.\n" after it.
// Empty when neither is given; nothing is printed then.
std::shared_ptr<Solution> read_reference_solution(VR_context *vc);

}  // namespace vorano
