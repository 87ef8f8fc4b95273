/*
 * Ranks feasible points by objective, then feasibility errors, then optimality errors, and keeps a
 * bounded number of them in parallel arrays where one slot index addresses all the data of a
 * point. An offered point is first compared with those held, then takes a free slot or competes
 * with the worst one. Slots stay in the order they were filled; sorting happens only while the
 * file is written, through marks kept in the record. The goal and the problem sizes are fixed at
 * construction, and later calls rely on them for the length of the arrays they are given.
 */
#include "solve/msdrv_repository.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "core/alloc.h"
#include "core/output.h"
#include "core/util_compare.h"
#include "vorano.h"

namespace {

// The order common to every comparison: the objective for the goal, then
// the absolute and the relative feasibility error. -1 when a is better, 1
// when b is, 0 when these do not decide.
struct RankedValues {
    double obj, feasAbs, feasRel;
};

int compareCommon(int32_t goal, const RankedValues &a, const RankedValues &b)
{
    // For goal 1 with objectives 5 and 3, both sides of the comparison are false and hence equal,
    // so a is better. For a goal other than 0 or 1 the objective is skipped and the feasibility
    // errors decide.
    if ((goal == 0 || goal == 1) && a.obj != b.obj) return (goal == 0) == (a.obj < b.obj) ? -1 : 1;
    if (a.feasAbs != b.feasAbs) return a.feasAbs < b.feasAbs ? -1 : 1;
    if (a.feasRel != b.feasRel) return a.feasRel < b.feasRel ? -1 : 1;
    return 0;
}

RankedValues stored(const MSREP &r, int k)
{
    return {r.obj[k], r.feasibleErrorAbsolute[k], r.feasibleErrorRelative[k]};
}

int compareStored(const MSREP &r, int a, int b) { return compareCommon(r.objGoal, stored(r, a), stored(r, b)); }

bool agrees(double stored, double offered, double tol)
{
    // The exact test comes first, so a tolerance of 0 works and two equal infinities agree.
    return stored == offered || (tol > 0.0 && equalFloatsLarge(stored, offered, tol) != 0);
}

bool isDuplicate(const MSREP &r, int i, const double *x, const double *lambda, double obj, double tol)
{
    // The objective is compared first because it rules out most different points without walking
    // the vectors.
    if (!agrees(r.obj[i], obj, tol)) return false;
    for (int32_t j = 0; j < r.numVars; ++j)
        if (!agrees(r.points[i][j], x[j], tol)) return false;
    const int32_t nl = r.numVars + r.numCons;
    for (int32_t j = 0; j < nl; ++j)
        if (!agrees(r.multipliers[i][j], lambda[j], tol)) return false;
    return true;
}

// Expects at least one stored point, which holds because it is called only on a full repository of
// nonzero size.
int worstPoint(const MSREP &r)
{
    int w = 0;
    for (int i = 1; i < r.num_points; ++i) {
        const int c = compareStored(r, i, w);
        // On a tie in the common order, one larger optimality error of the two is enough to count
        // as worse.
        if (c > 0 || (c == 0 && (r.optimalityErrorAbsolute[i] > r.optimalityErrorAbsolute[w] ||
                                 r.optimalityErrorRelative[i] > r.optimalityErrorRelative[w])))
            w = i;
    }
    return w;
}

// Makes the vectors of slot k; false when memory ran out (nothing is kept).
bool makeSlot(MSREP &r, int k) noexcept
{
    try {
        r.points[k].assign(static_cast<size_t>(r.numVars), 0.0);
        r.multipliers[k].assign(static_cast<size_t>(r.numVars + r.numCons), 0.0);
        return true;
    } catch (const std::bad_alloc &) {
        // Swapping with an empty vector returns the memory, whereas clear() would keep the
        // capacity.
        std::vector<double>().swap(r.points[k]);
        std::vector<double>().swap(r.multipliers[k]);
        return false;
    }
}

const char *goalText(int32_t goal)
{
    if (goal == 0) return "MINIMIZE";
    if (goal == 1) return "MAXIMIZE";
    return "FEASIBLE";
}

void writeBlock(const MSREP &r, VR_context *vc, std::FILE *f, int k)
{
    std::fprintf(f, "\n// Next feasible point.\n");
    std::fprintf(f, "numVars = %d\n", r.numVars);
    std::fprintf(f, "numCons = %d\n", r.numCons);
    std::fprintf(f, "objGoal = %s\n", goalText(r.objGoal));
    std::fprintf(f, "obj = %24.16e\n", r.obj[k]);
    std::fprintf(f, "voranoStatus = %d\n", r.voranoStatus[k]);
    std::fprintf(f, "localSolveNumber = %d\n", r.localSolveNumber[k]);
    std::fprintf(f, "feasibleErrorAbsolute = %10.2e\n", r.feasibleErrorAbsolute[k]);
    std::fprintf(f, "feasibleErrorRelative = %10.2e\n", r.feasibleErrorRelative[k]);
    std::fprintf(f, "optimalityErrorAbsolute = %10.2e\n", r.optimalityErrorAbsolute[k]);
    std::fprintf(f, "optimalityErrorRelative = %10.2e\n", r.optimalityErrorRelative[k]);
    // Names are used only if the instance has at least as many variables as the repository; a
    // single missing name still falls back to x[j].
    const bool named = vc->var_names != nullptr && vc->num_vars >= r.numVars;
    for (int32_t j = 0; j < r.numVars; ++j) {
        const char *name = named ? vc->var_names[j] : nullptr;
        if (name != nullptr)
            std::fprintf(f, "%15s = %24.16e\n", name, r.points[k][j]);
        else
            std::fprintf(f, "x[%d] = %24.16e\n", j, r.points[k][j]);
    }
    const int32_t nl = r.numVars + r.numCons;
    for (int32_t j = 0; j < nl; ++j) std::fprintf(f, "lambda[%d] = %24.16e\n", j, r.multipliers[k][j]);
}

}  // namespace

MSREP *MSREPconstruct(VR_context *vc, int32_t max_points, int32_t write_file, int32_t objGoal, int32_t numVars,
                      int32_t numCons, double save_tol)
{
    if (max_points < 0 || numVars <= 0 || numCons < 0) return nullptr;
    MSREP *r = new (std::nothrow) MSREP;
    if (r == nullptr) vrn_unwind(vc, VR_RC_OUT_OF_MEMORY);
    r->max_points = max_points;
    r->save_tol = save_tol;
    r->write_file = write_file;
    r->objGoal = objGoal;
    r->numVars = numVars;
    r->numCons = numCons;
    // With a size of 0 no arrays exist, so MSREPaddPoint() has to return before it touches any.
    if (max_points == 0) return r;
    try {
        const size_t k = static_cast<size_t>(max_points);
        for (auto *v : {&r->obj, &r->feasibleErrorAbsolute, &r->feasibleErrorRelative, &r->optimalityErrorAbsolute,
                        &r->optimalityErrorRelative})
            v->assign(k, 0.0);
        for (auto *v : {&r->voranoStatus, &r->localSolveNumber, &r->written}) v->assign(k, 0);
        r->points.resize(k);
        r->multipliers.resize(k);
    } catch (const std::bad_alloc &) {
        delete r;
        vrn_unwind(vc, VR_RC_OUT_OF_MEMORY);
    }
    // Slot 0 is made in advance, so storing the first point needs no new vectors. The record is
    // deleted before each unwind, since control does not come back here.
    if (!makeSlot(*r, 0)) {
        delete r;
        vrn_unwind(vc, VR_RC_OUT_OF_MEMORY);
    }
    writeToFile(r, vc);
    return r;
}

void MSREPdestruct(MSREP *rep) { delete rep; }

void MSREPaddPoint(MSREP *rep, VR_context *vc, const double *x, const double *lambda, int32_t status,
                   int32_t solveNumber, double obj, double feasAbs, double feasRel, double optimalityAbs,
                   double optimalityRel)
{
    if (rep == nullptr || rep->max_points == 0) return;
    MSREP &r = *rep;
    // A negative tolerance is treated as 0, meaning exact equality.
    const double tol = std::max(0.0, r.save_tol);
    for (int i = 0; i < r.num_points; ++i)
        if (isDuplicate(r, i, x, lambda, obj, tol)) return;
    // If the slot cannot be made, the capacity shrinks to what is held. With room for 10 and 4
    // stored, a failed fifth slot sets the maximum to 4, and the offer then competes with the
    // worst point below.
    if (r.num_points > 0 && r.num_points < r.max_points && !makeSlot(r, r.num_points)) {
        vrn_printf(vc, "WARNING: cannot allocate more memory for multi-start repository\n");
        r.max_points = r.num_points;
    }
    int slot = r.num_points;
    if (r.num_points == r.max_points) {
        const int w = worstPoint(r);
        // Negative when the offer beats the worst stored point. On a tie a smaller absolute
        // optimality error wins outright; otherwise the offer is taken unless its relative error
        // is larger, so an offer equal in all these values replaces the stored point.
        const int verdict = compareCommon(r.objGoal, {obj, feasAbs, feasRel}, stored(r, w));
        bool replace;
        if (verdict != 0)
            replace = verdict < 0;
        else if (r.optimalityErrorAbsolute[w] > optimalityAbs)
            replace = true;
        else
            replace = !(optimalityRel > r.optimalityErrorRelative[w]);
        if (!replace) return;
        slot = w;
    }
    r.obj[slot] = obj;
    r.feasibleErrorAbsolute[slot] = feasAbs;
    r.feasibleErrorRelative[slot] = feasRel;
    r.optimalityErrorAbsolute[slot] = optimalityAbs;
    r.optimalityErrorRelative[slot] = optimalityRel;
    r.voranoStatus[slot] = status;
    r.localSolveNumber[slot] = solveNumber;
    std::copy(x, x + r.numVars, r.points[slot].begin());
    std::copy(lambda, lambda + r.numVars + r.numCons, r.multipliers[slot].begin());
    // A replacement leaves the count alone, as the repository is already full.
    if (r.num_points < r.max_points) ++r.num_points;
    if (r.write_file == 1) writeToFile(rep, vc);
}

void writeToFile(MSREP *rep, VR_context *vc)
{
    if (rep == nullptr) return;
    MSREP &r = *rep;
    std::FILE *f = openOutputFile(vc, kMsRepositoryFile, 0, 0);
    if (f == nullptr) return;
    char release[15] = {0};
    // The buffer has one byte more than the length passed, which keeps a terminating zero.
    VRN_get_release(14, release);
    std::fprintf(f, "// %s Multi-start Repository for feasible points.\n", release);
    std::fprintf(f, "// Each point contains information about the problem and the point.\n");
    std::fprintf(f, "// Points are sorted by objective value, from best to worst.\n\n");
    // The previous rewrite left its marks set, so they are cleared for the points held.
    std::fill(r.written.begin(), r.written.begin() + r.num_points, 0);
    // Each round picks the best point not yet written and marks it, leaving the stored order
    // untouched. While `left` is positive an unmarked point exists, so the search for the first
    // one ends within the array.
    for (int left = r.num_points; left > 0; --left) {
        int b = 0;
        while (r.written[b]) ++b;
        for (int i = b + 1; i < r.num_points; ++i) {
            if (r.written[i]) continue;
            // On a tie, point i overtakes only with a smaller relative optimality error and an
            // absolute one that is no larger. Otherwise the lower slot is written first.
            const int c = compareStored(r, i, b);
            if (c < 0)
                b = i;
            else if (c == 0 && !(r.optimalityErrorAbsolute[i] > r.optimalityErrorAbsolute[b]) &&
                     r.optimalityErrorRelative[i] < r.optimalityErrorRelative[b])
                b = i;
        }
        writeBlock(r, vc, f, b);
        // Flushed per point, so finished blocks reach the file even if the program ends during a
        // later one.
        std::fflush(f);
        r.written[b] = 1;
    }
    std::fclose(f);
}
