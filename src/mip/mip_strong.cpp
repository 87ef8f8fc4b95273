// The strong-branching iterator (mip_strong.h). A probe learns the
// objective change per unit of bound change on its side; a side that turns
// out infeasible proves the other side's bound for the node itself.
#include "mip/mip_strong.h"

#include <cmath>

#include "core/alloc.h"
#include "core/context.h"
#include "core/sort.h"
#include "mip/mip_build.h"
#include "mip/mip_node.h"
#include "mip/mip_pseudo.h"
#include "mip/mip_run.h"

namespace {

// The score of a candidate that is not probed, and of a probe that failed
// or whose side was infeasible (below every score a probe can reach).
constexpr double kNoCandidate = -1.0;
constexpr double kProbeFailed = -4.0;
// A value this close to an integer is not branched on, whatever
// mip_integer_tol says.
constexpr double kIntegral = 1e-4;

bool isIntegerType(int32_t t) { return t == 1 || t == 2; }

bool integral(double v) { return std::fabs(v - std::round(v)) <= kIntegral; }

double upDistance(double v) { return std::ceil(v) - v; }
double downDistance(double v) { return v - std::floor(v); }

bool observedBothSides(const MinlpPseudoCostsType *pc, int32_t j)
{
    return PseudoCostsGetCount(pc, j, MINLP_SIDE_DOWN) > 0 && PseudoCostsGetCount(pc, j, MINLP_SIDE_UP) > 0;
}

int finish(MinlpStrongBranchType *sb)
{
    sb->step = SB_DONE;
    return -1;
}

// The probe's bounds into sb->probe_lo / probe_up: the run's working
// bounds, the candidate's side moved past x_j, the node's path bounds.
// False when they cross.
bool probeBounds(MinlpStrongBranchType *sb, MinlpType *run, const MinlpNodeType *node, int32_t j, int32_t side)
{
    const int32_t n = sb->vc->num_vars;
    const double *lo = MINLPBgetVarLoBnds(run), *up = MINLPBgetVarUpBnds(run);
    for (int32_t i = 0; i < n; ++i) {
        sb->probe_lo[i] = lo[i];
        sb->probe_up[i] = up[i];
    }
    const double v = sb->saved_x[j];
    if (side == MINLP_SIDE_DOWN)
        sb->probe_up[j] = std::fmin(sb->probe_up[j], std::floor(v));
    else
        sb->probe_lo[j] = std::fmax(sb->probe_lo[j], std::ceil(v));
    sb->probe_lo[j] = std::fmax(sb->probe_lo[j], NODEgetVarLoBnd(node, lo, j));
    sb->probe_up[j] = std::fmin(sb->probe_up[j], NODEgetVarUpBnd(node, up, j));
    return sb->probe_up[j] >= sb->probe_lo[j];
}

// What the finished probe of candidate (j, side) teaches; its score.
// A side proved infeasible gives the node the other side's bound.
// A probe's code that proves its side empty. A solve that stopped at an
// infeasible point without reaching a stationary point of the violation
// (small steps, no progress, no multistart point) or at a limit proves
// nothing: the side may hold points.
bool provesInfeasible(int rc)
{
    return rc == VR_RC_INFEASIBLE || rc == VR_RC_INFEAS_CON_BOUNDS || rc == VR_RC_INFEAS_VAR_BOUNDS;
}

double learn(MinlpStrongBranchType *sb, MinlpType *run, MinlpPseudoCostsType *pc, MinlpNodeType *node, int rc,
             double probeObj)
{
    VR_context *vc = sb->vc;
    const int32_t j = sb->vars[sb->candidate], side = sb->sides[sb->candidate];
    const double v = sb->saved_x[j];
    if (rc >= -199 && rc <= 0) {
        const double distance = side == MINLP_SIDE_DOWN ? downDistance(v) : upDistance(v);
        if (distance > 0.0) PseudoCostsUpdateSB(vc, j, side, pc, std::fabs(probeObj - sb->node_obj) / distance);
        return PseudoCostsGetScore(pc, j, upDistance(v), downDistance(v));
    }
    if (provesInfeasible(rc)) {
        NODEsetBranchDecSB(node);
        if (side == MINLP_SIDE_DOWN)
            NODEaddVarBound(node, vc, j, MINLP_BOUND_LOWER, std::ceil(v));
        else
            NODEaddVarBound(node, vc, j, MINLP_BOUND_UPPER, std::floor(v));
        sb->branch_infeasible = 1;
        if (NODEgetVarLoBnd(node, MINLPBgetVarLoBnds(run), j) > NODEgetVarUpBnd(node, MINLPBgetVarUpBnds(run), j))
            sb->node_infeasible = 1;
    }
    return kProbeFailed;
}

}  // namespace

MinlpStrongBranchType *SBconstruct(VR_context *vc, int32_t debug, std::FILE *debugFile)
{
    void *raw = nullptr;
    vrn_malloc(vc, &raw, static_cast<int64_t>(sizeof(MinlpStrongBranchType)));
    auto *sb = static_cast<MinlpStrongBranchType *>(raw);
    sb->vc = vc;
    sb->step = SB_DONE;
    sb->debug = debug;
    sb->debug_file = debugFile;
    sb->cursor = -1;
    sb->lookahead = kStrongLookAhead;
    sb->best_score = kNoCandidate;
    sb->candidate = -1;
    const int64_t n = vc->num_vars;
    try {
        vrn_malloc_double(vc, &sb->saved_x, n);
        vrn_malloc_double(vc, &sb->scores, 2 * n);
        vrn_malloc_int(vc, &sb->vars, 2 * n);
        vrn_malloc_int(vc, &sb->sides, 2 * n);
        vrn_malloc_int(vc, &sb->order, 2 * n);
        vrn_malloc_double(vc, &sb->sort_keys, 2 * n);
        vrn_malloc_double(vc, &sb->probe_lo, n);
        vrn_malloc_double(vc, &sb->probe_up, n);
    } catch (const VrnUnwind &) {
        SBdestruct(sb);
        throw;
    }
    return sb;
}

void SBdestruct(MinlpStrongBranchType *sb)
{
    if (sb == nullptr) return;
    vrn_free_double(&sb->saved_x);
    vrn_free_double(&sb->scores);
    vrn_free_int(&sb->vars);
    vrn_free_int(&sb->sides);
    vrn_free_int(&sb->order);
    vrn_free_double(&sb->sort_keys);
    vrn_free_double(&sb->probe_lo);
    vrn_free_double(&sb->probe_up);
    void *raw = sb;
    vrn_free(&raw);
}

int SBstart(MinlpPseudoCostsType *pc, MinlpNodeType *node, MinlpStrongBranchType *sb)
{
    const VR_context *vc = sb->vc;
    const int32_t n = vc->num_vars;
    sb->branch_infeasible = 0;
    sb->node_infeasible = 0;
    sb->node_obj = NODEgetRelaxationObj(node);
    sb->have_point = NODEgetRelaxationSol(node, sb->saved_x);
    sb->step = SB_DONE;
    if (!sb->have_point) return 0;
    const bool pseudoCostRule = vc->opt.mip_branchrule == VR_MIP_BRANCH_PSEUDOCOST;
    for (int32_t j = 0; j < n; ++j) {
        const double v = sb->saved_x[j];
        double down = kNoCandidate, up = kNoCandidate;
        if (pc != nullptr && isIntegerType(vc->var_types[j]) && !NODEisVarFullyBranched(node, j) && !integral(v)) {
            const double s = PseudoCostsGetScore(pc, j, upDistance(v), downDistance(v));
            // Pseudo-cost branching probes only the sides it knows nothing of.
            down = !pseudoCostRule || PseudoCostsGetCount(pc, j, MINLP_SIDE_DOWN) == 0 ? s : kNoCandidate;
            up = !pseudoCostRule || PseudoCostsGetCount(pc, j, MINLP_SIDE_UP) == 0 ? s : kNoCandidate;
        }
        sb->scores[2 * j] = down;
        sb->vars[2 * j] = j;
        sb->sides[2 * j] = MINLP_SIDE_DOWN;
        sb->scores[2 * j + 1] = up;
        sb->vars[2 * j + 1] = j;
        sb->sides[2 * j + 1] = MINLP_SIDE_UP;
    }
    // The order comes from sorting a copy: the scores stay by candidate.
    const int32_t count = 2 * n;
    for (int32_t k = 0; k < count; ++k) {
        sb->order[k] = k;
        sb->sort_keys[k] = sb->scores[k];
    }
    quicksort(sb->sort_keys, sb->order, 0, count - 1);
    sb->cursor = count - 1;
    sb->probes = 0;
    sb->no_improve = 0;
    sb->best_score = kNoCandidate;
    sb->maxit = vc->opt.mip_strong_maxit;
    sb->cand_limit = vc->opt.mip_strong_candlim;
    sb->candidate = -1;
    sb->step = SB_CHOOSE;
    return 1;
}

int SBnext(MinlpStrongBranchType *sb, MinlpType *run, MinlpPseudoCostsType *pc, MinlpNodeType *node,
           MinlpLinConsType *cutRows, double *x, double *lambda, double *obj, double *c, int *iterations,
           double *absFeas, double *relFeas, double *absOpt, double *relOpt)
{
    VR_context *vc = sb->vc;
    if (vc->opt.mip_branchrule == VR_MIP_BRANCH_MOSTFRAC || !sb->have_point) return finish(sb);
    for (;;) {
        switch (sb->step) {
        case SB_CHOOSE: {
            if (sb->cursor < 0) return finish(sb);
            const int32_t k = sb->order[sb->cursor];
            if (sb->scores[k] < 0.0 || sb->probes >= 2 * sb->cand_limit || sb->no_improve >= sb->lookahead)
                return finish(sb);
            sb->candidate = k;
            sb->step = SB_BUILD;
            break;
        }
        case SB_BUILD: {
            const int32_t j = sb->vars[sb->candidate];
            if (!probeBounds(sb, run, node, j, sb->sides[sb->candidate])) return finish(sb);
            if (run->warm_starts) NODEsetWarmStarted(node, 1);
            if (MINLPBcheckBeforeNewVorano(run, "BB strong branching MINLP(y_k)") < 0) return finish(sb);
            if (NODEinitSBranch(vc, cutRows, sb->probe_lo, sb->probe_up, node) < 0) return finish(sb);
            sb->step = SB_SOLVE;
            break;
        }
        case SB_SOLVE: {
            const int rc = MINLPBsolveNode(run, node, x, lambda, obj, c, iterations, absFeas, relFeas, absOpt, relOpt);
            const double score = learn(sb, run, pc, node, rc, *obj);
            if (sb->node_infeasible) return finish(sb);
            sb->step = SB_CHOOSE;
            if (observedBothSides(pc, sb->vars[sb->candidate])) {
                if (score > sb->best_score) {
                    sb->best_score = score;
                    sb->no_improve = 0;
                } else {
                    ++sb->no_improve;
                }
            }
            ++sb->probes;
            --sb->cursor;
            return sb->cursor >= 0 ? 0 : finish(sb);
        }
        default: return -1;
        }
    }
}

void SBrestorePoint(const MinlpStrongBranchType *sb, double *x)
{
    if (!sb->have_point) return;
    for (int32_t j = 0; j < sb->vc->num_vars; ++j) x[j] = sb->saved_x[j];
}

int SBbranchInfeasible(const MinlpStrongBranchType *sb) { return sb != nullptr ? sb->branch_infeasible : 0; }
int SBnodeInfeasible(const MinlpStrongBranchType *sb) { return sb != nullptr ? sb->node_infeasible : 0; }
