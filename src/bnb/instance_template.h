// The read-only template of the user's instance for the tasks of one
// branch-and-bound run.
//
// Workers must not read the user's instance while the clock thread writes
// it (the progress callback stores every new incumbent and the solve
// statistics there), and results must not depend on when they read it. So
// the machine copies the instance once, before run, into a sub-instance of
// it, and tasks copy their subproblems from that copy and evaluate points
// on it; nothing writes the template's problem while the machine runs.
// Evaluations on it only count (in the wrappers' critical section).
#pragma once

#include <memory>

struct VR_context;

namespace vorano {

// Frees a sub-instance with VR_free; a release that fails is reported on
// standard error ("Failed in VR_free") and never throws.
struct VcDeleter {
    void operator()(VR_context *vc) const noexcept;
};

using InstanceTemplate = std::unique_ptr<VR_context, VcDeleter>;

// A sub-instance (kind 1, branch-and-bound subproblem) holding a copy of
// vc's problem with its variable types and mixed-integer state, its
// non-default options, its start points, and the scale of its feasibility
// error (and whether it is fixed), so that a point is judged on the
// template as on vc, and the start of the run's wall and CPU clocks (for
// the time left to a subproblem). Throws
// std::bad_alloc when memory runs out and std::runtime_error for any other
// failure of the copy.
InstanceTemplate make_instance_template(VR_context *vc);

}  // namespace vorano
