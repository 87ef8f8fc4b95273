// The Clp model behind an instance's last LP solve, for the code above the
// active-set method that reads an LP relaxation as the simplex left it (the
// cut generators of the branch and bound read its rows and final basis).
//
// The model is handed out only when it is the very LP the instance's last
// solve ended with: the instance is an LP, its last solve ran the
// active-set method on the internal LP back end (Clp), and that solve's
// Clp simplex returned. A model that a warm copy carried over from another
// instance, or one made afresh since, is not handed out: its columns and
// bounds belong to another problem.
//
// The model's first pre_num_vars columns are the solver variables in order;
// any further columns are elastic columns of penalised rows (zero at every
// point of the problem). Its rows are the active-set rows: the equalities
// first, then one row per one-sided inequality and two per range
// constraint. The instance keeps owning the model; it lives until the
// instance's next solve or release.
#pragma once

struct VR_context;
class ClpSimplex;

// The model as described above, or null.
ClpSimplex *lpClpSolvedModel(VR_context *vc);
