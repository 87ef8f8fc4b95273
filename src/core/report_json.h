// The JSON solve report (option out_jsoninfo): one document per solve that
// describes the problem as the user stated it, the presolved problem, the
// result and the presolve reductions.
//
// The tree lives in the instance (json_root) from the start of VR_solve to
// vrWriteJSON: VR_solve makes it with vrNewJSON and adds the application
// model, the solve drivers add the presolved model after the presolve
// analysis, the mixed-integer search adds its own objects, and vrWriteJSON
// adds the results, writes the file and deletes the tree. The tree belongs to
// one instance and is written by the thread that runs its solve. None of
// these routines throws; an object that cannot be built for lack of memory is
// left out of the tree.
#pragma once

#include <cstdint>

#include "core/solve_summary.h"

struct VR_context;
struct cJSON;

// Deletes any tree left over from an earlier solve that ended before its
// report was written and, when out_jsoninfo is 1, makes a new empty tree.
void vrNewJSON(VR_context *vc) noexcept;

// Deletes the tree, if any, and clears json_root (release of the instance).
void vrFreeJSON(VR_context *vc) noexcept;

// Adds "ApplicationModel" (the user's problem: objective, variable kinds,
// constraint kinds or residuals) to the tree when out_jsoninfo is on and a
// tree exists. Reads the problem-summary counters of printHead.
void printJSONapplicationModelInfo(VR_context *vc) noexcept;

// Adds "PresolvedModel" (objective, variable and constraint counts of the
// presolved problem) to the tree when out_jsoninfo is on and a tree exists.
void printJSONpresolvedModelInfo(VR_context *vc) noexcept;

// For a continuous problem adds "Problem", "Output", "Algorithm" and
// "Presolve"; then prints the tree formatted into out_jsonname (default
// "vorano_solve.json", taken as given: outdir does not apply), replacing any
// earlier file, and deletes the tree. Nothing when the instance holds no
// tree. A file that cannot be written is reported ("Error opening %s." on
// standard error, "*** Could not open '%s' for output." through vrn_printf);
// the tree is deleted all the same.
void vrWriteJSON(VR_context *vc) noexcept;

// Fills *out from the solve's summary and returns 1; returns 0 when the
// presolve reported no counters (then the "Presolve" object carries none).
int presolveReportCounts(const VR_context *vc, VrnPresolveCounts *out);

// Adds the counters to a "Presolve" object as "NbPasses", "NbFixed",
// "NbSingCon", "NbForcing", "NbSingDoubleton", "NbSingVar",
// "NbVarBndStrengthening", "NbVarCoeffStrengthening", "NbRedundantCstr",
// "NbImpliedComp", "NbSimpleSubstitution". Returns 0 when an entry could not
// be added.
int addJSONpresolveCounts(cJSON *presolve, const VrnPresolveCounts &counts);

// The text of the "Output" / "Value" entry: the objective in "%e" form when
// the solve ended with 0, -100 to -103 or -400 to -402; otherwise "+inf" for
// a minimisation and "-inf" for a maximisation (objGoal 1).
void jsonObjectiveValueText(int rc, int objGoal, double obj, char *buf, int len);
