// What every algorithm of the continuous solve shares with the driver,
// whatever the method: the entry the driver runs and the base of the work it
// leaves in the instance. The driver's table of methods (which entry serves
// which algorithm code) lives with the driver; an algorithm folder needs only
// these two records, so it never includes the driver.
//
// Contract of `run`: works on the solver problem from the current solver
// iterate (pre_x, pre_lambda) and leaves the outcome in the instance:
// return_code and eval_state (5 when finished), the final solver iterate in
// pre_x and its multipliers in pre_lambda. An interior-point method may ask
// for a restart (bar_restart_state nonzero, bar_phase 7 for a new start
// point) and leaves its last step in bar_vec_trial. Fatal conditions unwind
// with the instance's allocators' mechanism (vrn_unwind).
//
// Contract of `restart`: called after every run that did not stop the solve,
// once the outcome is back in the user's space. A method that asked to be
// run again prepares the instance for the next run and returns 1 (the loop
// then runs the same code again); 0 lets the outcome stand. Null for a
// method that never asks.
//
// Per-algorithm work: whatever a method keeps in the instance between its
// run and the release lives in one object, derived from VrnAlgorithmWork and
// held through barrier_work (interior point) or active_work (active set,
// SQP). The solve releases it by destroying it, whatever the options say by
// then; only the active set's own record outlives the release between two
// solves, with its arrays freed and its words kept (active/active_work.h).
#pragma once

struct VR_context;

struct VrnAlgorithmWork {
    // Frees everything the work holds and the block itself. May report a
    // failure by unwinding; the release records it and goes on.
    void (*destroy)(VR_context *vc, VrnAlgorithmWork *work);
    // Releases, at the end of every solve, the instances of outside
    // libraries the work holds (the outside linear solvers); the rest of the
    // work stays, and the instances are made again when needed. Never
    // unwinds; null when the work holds none.
    void (*releaseOutside)(VR_context *vc, VrnAlgorithmWork *work) = nullptr;
};

struct VrnAlgorithmEntry {
    const char *name;
    void (*run)(VR_context *vc);
    int (*restart)(VR_context *vc) = nullptr;
};

// Destroys *slot (null accepted) and leaves it null.
inline void vrnReleaseAlgorithmOutside(VR_context *vc, VrnAlgorithmWork *work)
{
    if (work != nullptr && work->releaseOutside != nullptr) work->releaseOutside(vc, work);
}

inline void vrnDestroyAlgorithmWork(VR_context *vc, VrnAlgorithmWork **slot)
{
    VrnAlgorithmWork *work = *slot;
    *slot = nullptr;  // cleared first: a destroy that unwinds is not run twice
    if (work != nullptr && work->destroy != nullptr) work->destroy(vc, work);
}
