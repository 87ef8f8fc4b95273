/*
 * Runs the MA86 and MC68 call sequence on top of MUMPS instances. An order comes from a temporary
 * instance; analysis then builds a Keep behind the caller's void pointer, factorisation puts the
 * numbers into its instance, and solve uses them. The Keep carries the matrix size and a factored
 * mark from one call to the next, so a call made too early ends in a sequence flag. Finalise frees
 * the Keep and nulls the pointer.
 */
#include "hsl_ma86/hsl_ma86d.h"

#include <new>

#include "mumps_seq/mumps_sym.h"

namespace {

struct Keep {
    MumpsSym *mumps = nullptr;
    int n = 0;
    // True only after a factorisation with status 0; solve refuses to run otherwise.
    bool factored = false;
};

MumpsSymControls controlsOf(const ma86_control_d *c)
{
    MumpsSymControls m;
    m.pivotTol = c->u;
    m.scaling = c->scaling > 0;
    return m;
}

// Failures become negative flags, but a singular matrix becomes a positive one, so a test for flag
// < 0 does not catch it.
int flagOf(int status)
{
    if (status == 0) return 0;
    if (status == kMumpsNotReady) return MA86_ERR_SEQUENCE;
    if (status == kMumpsNoMemory || status == kMumpsWorkspaceShort || status == kMumpsMemoryCapShort)
        return MA86_ERR_ALLOCATION;
    if (status == kMumpsSingular) return MA86_WARN_PIVOT_FAILURE;
    return MA86_ERR_INTERNAL;
}

}  // namespace

void mc68_default_control_i(struct mc68_control *control) { *control = mc68_control{}; }

void mc68_order_i(int ord, int n, const int ptr[], const int row[], int order[], const struct mc68_control *control,
                  struct mc68_info *info)
{
    *info = mc68_info{};
    if (control->f_array_in != 1 || control->f_array_out != 1 || (ord != MC68_ORDER_AMD && ord != MC68_ORDER_METIS)) {
        info->flag = MC68_ERR_ORDERING;
        return;
    }
    MumpsSym *h = nullptr;
    MumpsSymControls c;
    c.ordering = ord == MC68_ORDER_AMD ? kMumpsOrderAmd : mumpsSymNestedDissection();
    MumpsSymInfo mi;
    int s = mumpsSymCreate(&h);
    if (s == 0) s = mumpsSymAnalyseCsc(h, n, ptr, row, c, &mi);
    if (s == 0) s = mumpsSymPivotOrder(h, order);
    // Reached whether or not a step above failed, so the temporary instance does not outlive the
    // call.
    mumpsSymDestroy(&h);
    if (s != 0) info->flag = MC68_ERR_ORDERING;
}

void ma86_default_control_d(struct ma86_control_d *control) { *control = ma86_control_d{}; }

void ma86_analyse_d(int n, const int ptr[], const int row[], int order[], void **keep,
                    const struct ma86_control_d *control, struct ma86_info_d *info)
{
    *info = ma86_info_d{};
    // Frees what an earlier analysis left, so *keep must be null or a live Keep on entry. The old
    // one is gone even if the arguments are then rejected.
    ma86_finalise_d(keep, control);
    if (control->f_arrays != 1 || n < 0) {
        info->flag = MA86_ERR_SEQUENCE;
        return;
    }
    Keep *k = new (std::nothrow) Keep();
    MumpsSymControls c = controlsOf(control);
    c.ordering = kMumpsOrderGiven;
    c.permIn = order;
    MumpsSymInfo mi;
    int s = k != nullptr ? mumpsSymCreate(&k->mumps) : kMumpsNoMemory;
    if (s == 0) s = mumpsSymAnalyseCsc(k->mumps, n, ptr, row, c, &mi);
    if (s != 0) {
        // Nothing half-built is handed back.
        if (k != nullptr) mumpsSymDestroy(&k->mumps);
        delete k;
        info->flag = flagOf(s);
        // A singular status would read as warning 2, but there is no Keep to go on with, so it is
        // turned into an error.
        if (info->flag > 0) info->flag = MA86_ERR_INTERNAL;
        return;
    }
    k->n = n;
    *keep = k;
    info->num_flops = mi.flops;
    info->num_factor = long(mi.factorEntries);
}

void ma86_factor_d(int n, const int[], const int[], const double val[], const int[], void **keep,
                   const struct ma86_control_d *control, struct ma86_info_d *info, const double[])
{
    *info = ma86_info_d{};
    Keep *k = static_cast<Keep *>(*keep);
    if (k == nullptr || k->n != n) {
        info->flag = MA86_ERR_SEQUENCE;
        return;
    }
    // Cleared before the attempt, so a failed refactorisation also blocks solves.
    k->factored = false;
    MumpsSymControls c = controlsOf(control);
    c.ordering = kMumpsOrderGiven;
    MumpsSymInfo mi;
    const int s = mumpsSymFactor(k->mumps, val, c, &mi);
    info->flag = flagOf(s);
    if (s != 0) return;
    k->factored = true;
    info->num_neg = int(mi.negativePivots);
    // With n = 10 and 2 null pivots the rank is 8 and the flag becomes 4, yet factored stays true
    // and solves may follow.
    info->matrix_rank = n - int(mi.nullPivots);
    info->num_factor = long(mi.factorEntries);
    if (info->matrix_rank < n) info->flag = MA86_WARN_RANK_DEFICIENT;
}

void ma86_solve_d(int job, int nrhs, int ldx, double *x, const int[], void **keep, const struct ma86_control_d *,
                  struct ma86_info_d *info, const double[])
{
    *info = ma86_info_d{};
    Keep *k = static_cast<Keep *>(*keep);
    if (job != 0 || k == nullptr || !k->factored || ldx < k->n) {
        info->flag = MA86_ERR_SEQUENCE;
        return;
    }
    MumpsSymInfo mi;
    // Column r starts at x + r * ldx. The loop stops at the first nonzero flag, when earlier
    // columns are already overwritten.
    for (int r = 0; r < nrhs && info->flag == 0; ++r)
        info->flag = flagOf(mumpsSymSolve(k->mumps, x + long(r) * ldx, &mi));
}

void ma86_finalise_d(void **keep, const struct ma86_control_d *)
{
    Keep *k = static_cast<Keep *>(*keep);
    if (k == nullptr) return;
    mumpsSymDestroy(&k->mumps);
    delete k;
    *keep = nullptr;
}
