// Reads an AMPL .nl file into the benchmark's problem form (the one of the
// solve tests: bounds, start, sparse Jacobian and upper-triangle Hessian
// patterns, value and derivative callbacks), through the AMPL solver
// library. Two views of one file: `solve`, handed to the solvers, with
// second derivatives; `check`, for the benchmark's own verdict, from the
// plain first-derivative reader only.
//
// The second-derivative reader of the installed library version returns
// wrong first derivatives on some files. Its gradients and Jacobian are
// compared with those of the first-derivative reader at the start point and
// at a nearby point; when they disagree the Hessian-product reader is tried
// the same way, and the Hessian is then assembled from its products (one a
// nonlinear variable, on the pattern of all pairs of nonlinear variables
// that share a function). Those products are checked at the start against
// central differences of the first-derivative reader's gradient of the
// Lagrangian, and the differences serve where they disagree. A file on
// which no second-derivative reader agrees is refused.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "../../tests/common/nlp_problems.h"

namespace nlbench {

struct NlModel {
    std::string name;
    bool maximize = false;
    // "sparse" (exact Hessian of the Lagrangian), "products" (assembled
    // from Hessian-vector products after the sparse reader disagreed),
    // "differences" (of the first-derivative reader's gradients, after the
    // products disagreed too).
    std::string hessianFrom;
    int discrete = 0;  // variables declared integer (relaxed in `solve` and `check`)
    // The integer markers of the file, one a variable: 0 continuous, 1
    // integer, 2 binary (the codes of VR_set_var_types_all). The continuous
    // benchmark ignores them; the mixed-integer one hands them on.
    std::vector<int> varTypes;
    // The file orders nonlinear variables and rows first: the first
    // `nonlinearVars` variables and `nonlinearCons` rows, the rest linear.
    int nonlinearVars = 0, nonlinearCons = 0;
    vrtest::NlpProblem solve;
    vrtest::NlpProblem check;
    struct Readers;
    std::shared_ptr<Readers> readers;  // keeps the library's instances alive
};

// Null with a reason in `error` when the file cannot be read or no
// second-derivative reader agrees with the first-derivative one.
std::unique_ptr<NlModel> readNl(const std::string &path, std::string &error);

}  // namespace nlbench
