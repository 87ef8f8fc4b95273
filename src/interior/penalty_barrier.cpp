// Penalty-barrier variables: choice of the penalised constraints, their
// start values, the update of the penalty parameter and objective weight.
#include "interior/penalty_barrier.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "core/alloc.h"
#include "core/context.h"
#include "interior/barrier.h"
#include "interior/barrier_work.h"
#include "interior/restart.h"
#include "interior/stoptest.h"

namespace {

// Relaxes chosen constraints through extra positive variables placed in the x block from index n,
// and steers the two weights penParam and objWeight that trade violation against the objective.
// penaltyBarSetup must run first: it stores the list of penalised constraints, and the position in
// that list fixes each penalty variable's index. The start values, the row terms and the Jacobian
// walk the same list in the same order, two variables for an equality and one otherwise, so a
// change to one walk must be made in all. penaltyBarUpdatePi then adapts the weights from a short
// history of violations.
constexpr double kEps = 2.220446049250313e-16;
constexpr double kTinyValue = 5e-16;

// Tolerance of a start violation against bound b.
double startTol(double b) { return 1e-6 * std::max(1.0, b); }

// Equalities are measured against up alone and a range row against its lower side alone. The
// tolerance grows with the bound: at up = 100 it is 1e-4, so c = 100.00005 does not count as
// violated.
bool penalised(int32_t rule, int32_t kind, double c, double lo, double up)
{
    const bool all = rule == VR_BAR_PENCONS_ALL, violated = rule == BAR_PENCONS_VIOLATED;
    switch (kind) {
    case BAR_KIND_EQUAL:
        return all || rule == VR_BAR_PENCONS_EQUALITIES || (violated && std::fabs(c - up) > startTol(up));
    case BAR_KIND_LOWER:
    case BAR_KIND_RANGE: return all || (violated && lo > c + startTol(lo));
    case BAR_KIND_UPPER:
    case BAR_KIND_CONIC_QUAD: return all || (violated && c > up + startTol(up));
    default: return false;
    }
}

BarrierPenalty *makePenalty(VR_context *vc, BarrierWork *w)
{
    // Created on first use and kept, so the history and saved values survive repeated setups. It
    // is built in raw memory, which is why penaltyBarRelease calls the destructor by hand.
    if (w->penalty != nullptr) return w->penalty;
    void *raw = nullptr;
    vrn_malloc(vc, &raw, static_cast<int64_t>(sizeof(BarrierPenalty)));
    w->penalty = new (raw) BarrierPenalty{};
    return w->penalty;
}

// Whether the instance is a subproblem whose algorithm the calling task
// left to the automatic choice.
bool freeSubproblem(const VR_context *vc) { return vc->is_subproblem == 1 && vc->sub_alg_forced == 0; }

double penaltyCap(const VR_context *vc, const BarrierWork *w)
{
    // For a subproblem without switching the cap follows mu: mu = 1e-3 allows at least 1e7, and
    // nothing goes beyond 1e20.
    if (vc->is_subproblem && !w->switchEnabled) return std::min(1e20, std::max(w->penMaxSub, 1e10 * w->mu));
    return w->penMax;
}

// pi back to its cap, w scaled to keep their ratio (while w is above its floor).
void rescale(double cap, double &pi, double &wt)
{
    // Acts only when pi is more than ten times its cap. With cap = 1e6, pi = 1e8 and a weight of
    // 1, pi becomes 1e6 and the weight 0.01.
    if (!(pi > 10.0 * cap)) return;
    const double ratio = pi / wt;
    pi = cap;
    if (wt > kEps) wt = std::max(kEps, cap / ratio);
}

}  // namespace

void penaltyBarSetup(VR_context *vc, BarrierWork *w)
{
    // Cleared before any exit, so a run without penalties sees no penalty rows from an earlier
    // setup.
    w->numPenRows = 0;
    w->penActive = 0;
    if (w->penalty != nullptr) w->penalty->numCons = w->penalty->numEq = w->penalty->numIneq = 0;
    const int32_t rule = vc->bar_penaltycons_used;
    const bool interior = vc->algorithm_used == VR_ALG_BAR_DIRECT || vc->algorithm_used == VR_ALG_BAR_CG;
    if (!interior || !(rule == VR_BAR_PENCONS_ALL || rule == VR_BAR_PENCONS_EQUALITIES || rule == BAR_PENCONS_VIOLATED))
        return;
    BarrierPenalty *p = makePenalty(vc, w);
    // The list is sized for the present constraint count, so each setup replaces it.
    vrn_free_int(&p->cons);
    vrn_malloc_int(vc, &p->cons, std::max(vc->pre_num_cons, 1));
    for (int32_t i = 0; i < vc->pre_num_cons; ++i) {
        const int32_t kind = vc->pre_con_bnd_type[i];
        // Without constraint values the violation test uses c = 0.
        const double c = vc->pre_con_values != nullptr ? vc->pre_con_values[i] : 0.0;
        if (!penalised(rule, kind, c, vc->pre_con_lobnds[i], vc->pre_con_upbnds[i])) continue;
        p->cons[p->numCons++] = i;
        if (kind == BAR_KIND_EQUAL)
            ++p->numEq;
        else
            ++p->numIneq;
    }
    // An equality may be missed in both directions and takes two variables; two equalities and
    // three inequalities give 7 rows.
    w->numPenRows = 2 * p->numEq + p->numIneq;
    w->penActive = w->numPenRows > 0 ? 1 : 0;
}

void penaltyBarInitParams(VR_context *vc, BarrierWork *w)
{
    double pi = w->switchEnabled ? 1.0 : 10.0, wt = 1.0;
    const bool fresh = vc->bar_phase == BAR_PHASE_FRESH;
    // Each restoration phase weighs its pairs from 1 again.
    if (vc->bar_phase == BAR_PHASE_TO_RESTORATION) vc->s.bar_relax_pair_weight = 1.0;
    // A given initial weight is used as it stands and leaves pi and wt at their start values.
    if (vc->opt.bar_initpi_mpec > 0.0 && fresh) {
        vc->bar_obj_weight = vc->opt.bar_initpi_mpec;
    } else {
        if (fresh) vc->bar_obj_weight = 10.0;
        const bool pairs = vc->is_mpec && vc->pre_num_compcons > 0;
        if (pairs || w->penActive) {
            double g = 0.0;
            for (int32_t j = 0; j < vc->pre_num_vars && vc->pre_objgrad != nullptr; ++j)
                g = std::fmax(g, std::fabs(vc->pre_objgrad[j]));
            // pi scales with the largest objective derivative: g = 40 gives 200, within the limits
            // of the start value and 1e10.
            double P = std::min(std::max(pi, 5.0 * g), 1e10);
            // On entry to restoration the objective is nearly switched off: pi goes to its
            // maximum, or to 1000 when another objective is used while the relaxation is active.
            if (w->switchEnabled && vc->bar_phase == BAR_PHASE_TO_RESTORATION) {
                P = w->penMax;
                if (vc->bar_relax_active) {
                    wt = kEps;
                    if (vc->opt.bar_switchobj != VR_BAR_SWITCHOBJ_NONE) P = 1000.0;
                } else {
                    wt = 1e-8;
                }
            }
            // Keeps the ratio of the two weights when pi must be cut: P = 1e8 with penMax = 1e6
            // gives pi = 1e6 and wt = 0.01. With complementarity pairs P is taken uncut.
            if (!pairs && P > w->penMax) {
                pi = w->penMax;
                wt = std::max(kEps, w->penMax / P);
            } else {
                pi = P;
            }
            // Raises the weight where P is larger but never lowers it.
            vc->bar_obj_weight = std::max(vc->bar_obj_weight, P);
        }
    }
    w->penParam = pi;
    w->objWeight = wt;
}

namespace {

bool upperSide(int32_t kind) { return kind == BAR_KIND_UPPER || kind == BAR_KIND_CONIC_QUAD; }

// Calls visit(i, kind, lo, up, k) for each penalised constraint i in order,
// k the index of its (first) penalty variable in the x block.
template <class Visit>
void forEachPenalised(const VR_context *vc, const BarrierWork *w, Visit visit)
{
    const BarrierPenalty *p = w->penalty;
    if (w->numPenRows == 0 || p == nullptr) return;
    // The index depends on every earlier constraint in the list, so visits cannot be skipped or
    // reordered.
    int32_t k = w->n;
    for (int32_t q = 0; q < p->numCons; ++q) {
        const int32_t i = p->cons[q];
        const int32_t kind = vc->pre_con_bnd_type[i];
        visit(i, kind, vc->pre_con_lobnds[i], vc->pre_con_upbnds[i], k);
        k += kind == BAR_KIND_EQUAL ? 2 : 1;
    }
}

}  // namespace

void penaltyBarInitVars(VR_context *vc, BarrierWork *w, int mode, const double *c, double floor, double *z)
{
    // Mode 0 never reads c. Otherwise the variables absorb the violation on top of floor: for an
    // equality with c = 5, up = 3 and floor = 0.1 they become 2.1 and 0.1, and their difference is
    // the excess of 2.
    forEachPenalised(vc, w, [&](int32_t i, int32_t kind, double lo, double up, int32_t k) {
        if (kind == BAR_KIND_EQUAL) {
            z[k] = mode == 0 ? 0.1 : floor + std::max(0.0, c[i] - up);
            z[k + 1] = mode == 0 ? 0.1 : floor + std::max(0.0, up - c[i]);
        } else {
            z[k] = mode == 0 ? 0.1 : floor + std::max(0.0, upperSide(kind) ? c[i] - up : lo - c[i]);
        }
    });
}

void penaltyBarResetVars(VR_context *vc, BarrierWork *w, int reset, const double *c, double t, double *z)
{
    forEachPenalised(vc, w, [&](int32_t i, int32_t kind, double lo, double up, int32_t k) {
        if (kind == BAR_KIND_EQUAL) {
            // Both values stay positive and differ by d, so the row holds exactly: d = 3 and t = 4
            // give h = 2.5 and the values 6 and 3.
            const double d = c[i] - up, h = std::sqrt(d * d + t * t) / 2.0;
            z[k] = std::max(kTinyValue, (t + d) / 2.0 + h);
            z[k + 1] = std::max(kTinyValue, h + (t - d) / 2.0);
            return;
        }
        // d is the distance inside the bound, negative when violated; slack and penalty are chosen
        // so that s - pen = d.
        const double d = upperSide(kind) ? up - c[i] : c[i] - lo;
        // The slack block follows the x block and skips the equality rows, hence the shift by
        // numEq.
        double &s = z[w->numX + w->colMap[i] - w->numEq];
        double pen;
        if (reset != 0) {
            // With d = -3 and t = 2 the root is 5, so pen = 4 + 2 = 6 and s = 3. The added t keeps
            // both away from 0.
            pen = (-d + std::sqrt(d * d + 4.0 * t * t)) / 2.0 + t;
            s = d + pen;
        } else {
            // Keep the slack the switch saved where it covers the row.
            const double v = s;
            // The saved slack stays when it exceeds d by at least 1e-8: v = 0.5 and d = -1 give
            // pen = 1.5. In the two other cases the slack is moved just far enough to leave pen
            // about 1e-8.
            if (v >= d + 1e-8) {
                pen = v - d;
            } else if (v >= d) {
                s = v + 1e-8;
                pen = s - d;
            } else {
                s = d + 1e-8;
                pen = 1e-8;
            }
        }
        // Both must stay positive for the barrier; where this floor applies, s - pen = d holds
        // only approximately.
        s = std::max(kTinyValue, s);
        z[k] = std::max(kTinyValue, pen);
    });
}

double penaltyErrorOneNorm(const BarrierWork *w, const double *z, int positiveOnly)
{
    double sum = 0.0;
    // The penalty variables occupy n up to numXPen, so other x entries do not enter the sum.
    for (int32_t j = w->n; j < w->numXPen; ++j) sum += positiveOnly ? std::max(0.0, z[j]) : z[j];
    return sum;
}

double penaltyErrorInfNorm(const BarrierWork *w, const double *z)
{
    double m = 0.0;
    for (int32_t j = w->n; j < w->numXPen; ++j) m = std::max(m, z[j]);
    return m;
}

void penaltyBarUpdatePi(VR_context *vc, BarrierWork *w, const double *z)
{
    // Setup may have made no object when nothing is penalised, yet the history and the saved
    // values below need one.
    BarrierPenalty *p = makePenalty(vc, w);
    double &pi = w->penParam, &wt = w->objWeight;
    const double pMax = penaltyErrorInfNorm(w, z), pSum = penaltyErrorOneNorm(w, z, 1);
    const double tol = vc->feas_error_scale * w->muRule.mutol;
    const bool restoration = vc->bar_phase == BAR_PHASE_RESTORATION;
    // Restoration counts its own iterations, so the tests on k start afresh there.
    const int32_t k = restoration ? w->switching.restorationIters : vc->num_iters;
    const bool feasible = vc->s.obj_term_active != 0;
    int32_t &due = w->stop.penaltyUpdateDue;
    // 1. The cap of pi.
    const double cap = penaltyCap(vc, w);
    // Sums from before the restoration would otherwise be compared with its own.
    if (restoration && w->switching.restorationIters == 0) std::fill(p->history, p->history + kPenaltyHistory, 0.0);
    // 2. Raise pi (R), or give the objective its weight back (F).
    bool R = false, F = false;
    if (vc->num_bar_iters <= 1 && w->feasGet && !feasible) {
        due = 1;
    } else if (feasible) {
        // The objective regains weight only outside restoration, with pi at its cap and well above
        // the weight.
        if (wt < 1.0 && pi >= cap && pi > 1e6 * wt && !restoration) F = true;
        rescale(cap, pi, wt);
    } else if (pMax > tol && (pi < cap || wt > kEps)) {
        // A solved subproblem that still violates the constraints shows that the present weights
        // are too weak.
        if (vc->num_bar_iters > 1 && w->stop.subproblemSolved) {
            R = true;
        } else if (k > 3) {
            // Asks for a drop of a tenth: with recent sums 10, 9 and 8 the limit is 9, so a sum of
            // 9.5 raises pi.
            R = 0.9 * std::max({p->history[0], p->history[1], p->history[2]}) < pSum;
        } else {
            rescale(cap, pi, wt);
        }
    }
    // 4. A penalty sum that stopped shrinking over the whole history.
    double H = 0.0;
    if (k > kPenaltyHistory) {
        H = *std::max_element(p->history, p->history + kPenaltyHistory);
        if (!feasible && !vc->bar_relax_active && 0.999999 * H < pSum) R = true;
    }
    // 5. History, newest first.
    std::copy_backward(p->history, p->history + kPenaltyHistory - 1, p->history + kPenaltyHistory);
    p->history[0] = pSum;
    // 6. The update.
    if (R || F || due) {
        if (pi < cap || due) {
            if (!F && !due) pi *= 10.0;
            if (due) pi = std::max(pi, cap);
        }
        // Tested again after the raise, so reaching the cap also cuts the weight in the same call:
        // cap = 1e6 and pi = 1e5 give pi = 1e6 and a weight ten times smaller.
        if (pi >= cap || due) {
            if (F)
                wt = std::min(1.0, pi / 1e6);
            else if (!due)
                wt *= 0.1;
            else
                wt = std::min(wt, kEps);
        }
        // The flag is used up, so one solved subproblem causes one update.
        w->stop.subproblemSolved = 0;
        if (vc->bar_murule_used == VR_BAR_MURULE_MONOTONE ||
            (w->stop.safeguard.globalPhase && w->stop.safeguard.globalUpdates >= 2))
            w->muRule.muUpdateDue = 0;
    }
    // 7. Saturation: pi at its cap and w at its floor leave only the
    // infeasibility to minimise.
    if (pi < cap || wt > kEps) {
        // Leaving saturation without switching brings back the merit penalty and mu saved on
        // entry.
        if (vc->bar_relax_active == 1 && !w->switchEnabled) {
            vc->merit_penalty = p->savedMeritPenalty;
            w->mu = p->savedMu;
        }
        vc->bar_relax_active = 0;
        p->saturatedCount = 0;
    } else {
        // Saved only on the transition; later saturated calls must not overwrite the values to
        // return to.
        if (vc->bar_relax_active == 0) {
            p->savedMeritPenalty = vc->merit_penalty;
            p->savedMu = w->mu;
        }
        const int32_t feas = vc->bar_feasible_used;
        if (feas != VR_BAR_FEASIBLE_GET && feas != VR_BAR_FEASIBLE_GET_STAY)
            vc->bar_murule_used = VR_BAR_MURULE_MONOTONE;
        vc->bar_relax_active = 1;
        ++p->saturatedCount;
        // Infeasibility is declared only for a subproblem with a free algorithm choice, after more
        // than kPenaltyHistory saturated updates in a row without a falling sum.
        if (freeSubproblem(vc) && !feasible && 0.999999 * H < pSum && p->saturatedCount > kPenaltyHistory) {
            vc->s.return_code = VR_RC_INFEASIBLE;
            w->stepResult = BAR_STEP_ERROR;
        }
    }
    // 8.
    due = 0;
}

void penaltyBarRows(const BarrierWork *w, const double *z, double *cb)
{
    const BarrierPenalty *p = w->penalty;
    if (w->numPenRows == 0 || p == nullptr) return;
    // The kinds are read from the row's side: an equality row is among the
    // first numEq rows, an upper-only row is written against its upper side.
    int32_t k = w->n;
    // Adds the penalty terms to row values already in cb, so it must run once per evaluation of
    // the rows.
    for (int32_t q = 0; q < p->numCons; ++q) {
        const int32_t r = w->colMap[p->cons[q]];
        if (r < w->numEq) {
            cb[r] += z[k + 1] - z[k];
            k += 2;
        } else if (w->rowSide[r] == BAR_SIDE_UPPER) {
            // Subtracted although the Jacobian entry is +1, because the values here are not
            // sign-turned as the Jacobian's upper rows are.
            cb[r] -= z[k++];
        } else {
            cb[r] += z[k++];
        }
    }
}

int64_t penaltyBarJacobian(const BarrierWork *w, int32_t *rows, int32_t *cols, double *jac, int64_t e)
{
    const BarrierPenalty *p = w->penalty;
    if (w->numPenRows == 0 || p == nullptr) return e;
    int32_t k = w->n;
    auto put = [&](int32_t r, double v) {
        // With jac given only values are written, otherwise only the pattern. Both advance e
        // alike, so values and positions match if the list has not changed between the calls.
        if (jac != nullptr) {
            jac[e++] = v;
            ++k;
            return;
        }
        rows[e] = r;
        cols[e++] = k++;
    };
    for (int32_t q = 0; q < p->numCons; ++q) {
        const int32_t r = w->colMap[p->cons[q]];
        if (r < w->numEq) {
            put(r, -1.0);
            put(r, 1.0);
        } else {
            // The row of an upper side is written with the sign turned, so
            // c - p <= upper becomes upper - c + p - s: +1 on either side.
            put(r, 1.0);
        }
    }
    // The next free entry, from which the caller can go on filling.
    return e;
}

void penaltyBarRelease(BarrierWork *w)
{
    if (w->penalty == nullptr) return;
    // The list is owned by the object and must go before it. Setting the pointer to null at the
    // end makes a second release do nothing and lets makePenalty build anew.
    vrn_free_int(&w->penalty->cons);
    w->penalty->~BarrierPenalty();
    void *raw = w->penalty;
    vrn_free(&raw);
    w->penalty = nullptr;
}
