/*
 * Runs the MA97 call sequence on one MUMPS instance per analysis. Analysis creates an Akeep that
 * owns the instance, factorisation stores the numbers in it and stamps an Fkeep with the current
 * generation, and solve goes ahead only if that stamp still matches. Several Fkeeps may refer to
 * one Akeep, but just the one from its latest successful factorisation can be used.
 */
#include "hsl_ma97/hsl_ma97d.h"

#include <new>

#include "mumps_seq/mumps_sym.h"

namespace {

constexpr int kRealIndefinite = 4;

// The analysis keeps the MUMPS instance; the factor record only marks that
// the instance holds a factor of this analysis (MUMPS keeps both in one
// instance).
struct Akeep {
    MumpsSym *mumps = nullptr;
    int n = 0;
    // Two factorisations into separate records F1 and F2 stamp them 1 and 2 and leave this at 2,
    // so a solve with F1 is refused.
    long generation = 0;  // bumped by every factorisation
};
struct Fkeep {
    Akeep *akeep = nullptr;
    // Never equal to an Akeep's count, which starts at 0 and goes up, so -1 marks a record without
    // a factor.
    long generation = -1;
};

MumpsSymControls controlsOf(const ma97_control_d *c)
{
    MumpsSymControls m;
    // Any ordering value other than MA97_ORDER_AMD, the two automatic ones included, takes the
    // nested dissection choice.
    m.ordering = c->ordering == MA97_ORDER_AMD ? kMumpsOrderAmd : mumpsSymNestedDissection();
    m.pivotTol = c->u;
    m.scaling = c->scaling > 0;
    return m;
}

int flagOf(int status)
{
    if (status == 0) return 0;
    if (status == kMumpsNotReady) return MA97_ERR_SEQUENCE;
    if (status == kMumpsNoMemory || status == kMumpsWorkspaceShort || status == kMumpsMemoryCapShort)
        return MA97_ERR_ALLOCATION;
    if (status == kMumpsSingular) return MA97_WARN_PIVOT_FAILURE;
    return MA97_ERR_INTERNAL;
}

}  // namespace

void ma97_default_control_d(struct ma97_control_d *control) { *control = ma97_control_d{}; }

void ma97_analyse_d(int, int n, const int ptr[], const int row[], double[], void **akeep,
                    const struct ma97_control_d *control, struct ma97_info_d *info, int order[])
{
    *info = ma97_info_d{};
    // *akeep must be null or a live Akeep on entry; it is freed before the arguments are checked.
    ma97_free_akeep_d(akeep);
    if (control->f_arrays != 1 || n < 0) {
        info->flag = MA97_ERR_SEQUENCE;
        return;
    }
    Akeep *a = new (std::nothrow) Akeep();
    int s = a != nullptr ? mumpsSymCreate(&a->mumps) : kMumpsNoMemory;
    MumpsSymInfo mi;
    if (s == 0) s = mumpsSymAnalyseCsc(a->mumps, n, ptr, row, controlsOf(control), &mi);
    if (s != 0) {
        // Nothing half-built is handed back.
        if (a != nullptr) mumpsSymDestroy(&a->mumps);
        delete a;
        info->flag = flagOf(s);
        // A positive flag would suggest a usable analysis, while *akeep is null here.
        if (info->flag > 0) info->flag = MA97_ERR_INTERNAL;
        return;
    }
    a->n = n;
    *akeep = a;
    info->ordering = control->ordering;
    info->num_flops = long(mi.flops);
    info->num_factor = long(mi.factorEntries);
    if (order != nullptr) mumpsSymPivotOrder(a->mumps, order);
}

void ma97_factor_d(int matrix_type, const int[], const int[], const double val[], void **akeep, void **fkeep,
                   const struct ma97_control_d *control, struct ma97_info_d *info, double[])
{
    *info = ma97_info_d{};
    Akeep *a = static_cast<Akeep *>(*akeep);
    if (a == nullptr || matrix_type != kRealIndefinite) {
        info->flag = MA97_ERR_SEQUENCE;
        return;
    }
    Fkeep *f = static_cast<Fkeep *>(*fkeep);
    // An existing record is reused, so repeated factorisations need no free in between.
    if (f == nullptr) {
        f = new (std::nothrow) Fkeep();
        if (f == nullptr) {
            info->flag = MA97_ERR_ALLOCATION;
            return;
        }
        *fkeep = f;
    }
    f->akeep = a;
    // Stays -1 if the factorisation below fails, which makes solve reject this record.
    f->generation = -1;
    MumpsSymInfo mi;
    const int s = mumpsSymFactor(a->mumps, val, controlsOf(control), &mi);
    // Counted on failure too, because the attempt was made on the shared instance and older
    // records must no longer match.
    ++a->generation;
    info->flag = flagOf(s);
    if (s != 0) return;
    f->generation = a->generation;
    info->num_neg = int(mi.negativePivots);
    info->matrix_rank = a->n - int(mi.nullPivots);
    info->num_factor = long(mi.factorEntries);
    // A rank below n is only a warning: the stamp is already set, so solves are accepted.
    if (info->matrix_rank < a->n) info->flag = MA97_WARN_RANK_DEFICIENT;
}

void ma97_solve_d(int job, int nrhs, double *x, int ldx, void **akeep, void **fkeep, const struct ma97_control_d *,
                  struct ma97_info_d *info)
{
    *info = ma97_info_d{};
    Akeep *a = static_cast<Akeep *>(*akeep);
    Fkeep *f = static_cast<Fkeep *>(*fkeep);
    // The pointer test catches a factor paired with another analysis, the generation test one that
    // has been superseded.
    if (job != 0 || a == nullptr || f == nullptr || f->akeep != a || f->generation != a->generation || ldx < a->n) {
        info->flag = MA97_ERR_SEQUENCE;
        return;
    }
    MumpsSymInfo mi;
    for (int r = 0; r < nrhs && info->flag == 0; ++r)
        info->flag = flagOf(mumpsSymSolve(a->mumps, x + long(r) * ldx, &mi));
}

void ma97_free_akeep_d(void **akeep)
{
    Akeep *a = static_cast<Akeep *>(*akeep);
    if (a == nullptr) return;
    mumpsSymDestroy(&a->mumps);
    delete a;
    *akeep = nullptr;
}

void ma97_free_fkeep_d(void **fkeep)
{
    delete static_cast<Fkeep *>(*fkeep);
    *fkeep = nullptr;
}

void ma97_finalise_d(void **akeep, void **fkeep)
{
    // Deleting the Fkeep does not follow its akeep pointer, so the Akeep is freed separately.
    ma97_free_fkeep_d(fkeep);
    ma97_free_akeep_d(akeep);
}
