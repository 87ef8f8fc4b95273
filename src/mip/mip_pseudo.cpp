/*
 * Learns how much the objective changes per unit of bound change when a variable is branched down
 * or up, and turns this into a branching score. PseudoCostsInit gives start values from the
 * gradient, and PseudoCostsUpdate and PseudoCostsUpdateSB then add observations through observe.
 * After each observation recomputeAverage refreshes the common mean and, unless it is negative,
 * gives it to the integer sides still without observations, so gradient start values last only
 * until then. PseudoCostsGetScore reads the values, whichever source they came from.
 */
#include "mip/mip_pseudo.h"

#include <algorithm>
#include <cmath>

#include "core/alloc.h"
#include "core/context.h"
#include "mip/mip_node.h"

namespace {

bool isIntegerType(int32_t t) { return t == 1 || t == 2; }

// The first observation replaces the start value instead of blending with it, because sum and
// count begin at 0. Units 2 and then 4 give sum 6, count 2 and value 3.
void observe(double *sum, int32_t *count, double *value, double unit)
{
    *sum += unit;
    *count += 1;
    *value = *sum / *count;
}

// The mean over every side that has observations; with a non-negative mean
// it stands in for the sides of integer variables still without any, so
// that an unexplored variable competes at the typical value rather than at
// its start value.
void recomputeAverage(MinlpPseudoCostsType *pc)
{
    const VR_context *vc = pc->vc;
    const int32_t n = vc->num_vars;
    double sum = 0.0;
    int64_t terms = 0;
    for (int32_t j = 0; j < n; ++j) {
        // Each observed side enters once with its own mean, however many observations it has: a
        // side at 2 seen ten times and one at 5 seen once average to 3.5.
        if (pc->down_count[j] > 0) {
            sum += pc->down_value[j];
            ++terms;
        }
        if (pc->up_count[j] > 0) {
            sum += pc->up_value[j];
            ++terms;
        }
    }
    if (terms == 0) {
        pc->average = -1.0;
        return;
    }
    pc->average = sum / static_cast<double>(terms);
    // Strong-branching units may be negative; a negative mean is stored but not spread, so
    // unobserved sides keep their present values.
    if (pc->average < 0.0) return;
    for (int32_t j = 0; j < n; ++j) {
        if (!isIntegerType(vc->var_types[j])) continue;
        // The count stays 0, so a filled-in value never feeds back into the mean and is refreshed
        // at the next observation.
        if (pc->down_count[j] == 0) pc->down_value[j] = pc->average;
        if (pc->up_count[j] == 0) pc->up_value[j] = pc->average;
    }
}

}  // namespace

MinlpPseudoCostsType *PseudoCostsConstruct(VR_context *vc)
{
    void *raw = nullptr;
    vrn_malloc(vc, &raw, static_cast<int64_t>(sizeof(MinlpPseudoCostsType)));
    auto *pc = static_cast<MinlpPseudoCostsType *>(raw);
    pc->vc = vc;
    pc->average = -1.0;
    const int32_t n = vc->num_vars;
    // When an allocation unwinds, the record and the arrays made so far are released before the
    // exception goes on. This relies on the record being zero-filled, so that arrays not yet
    // allocated are null pointers.
    try {
        vrn_malloc_double(vc, &pc->down_value, n);
        vrn_malloc_double(vc, &pc->up_value, n);
        vrn_malloc_double(vc, &pc->down_sum, n);
        vrn_malloc_double(vc, &pc->up_sum, n);
        vrn_malloc_int(vc, &pc->down_count, n);
        vrn_malloc_int(vc, &pc->up_count, n);
    } catch (const VrnUnwind &) {
        PseudoCostsDestruct(pc);
        throw;
    }
    return pc;
}

void PseudoCostsDestruct(MinlpPseudoCostsType *pc)
{
    if (pc == nullptr) return;
    vrn_free_double(&pc->down_value);
    vrn_free_double(&pc->up_value);
    vrn_free_double(&pc->down_sum);
    vrn_free_double(&pc->up_sum);
    vrn_free_int(&pc->down_count);
    vrn_free_int(&pc->up_count);
    // The arrays go first because their pointers live in the record. The caller's own pointer is
    // not cleared and must not be used again.
    void *raw = pc;
    vrn_free(&raw);
}

void PseudoCostsInit(const double *g, MinlpPseudoCostsType *pc)
{
    const VR_context *vc = pc->vc;
    for (int32_t j = 0; j < vc->num_vars; ++j) {
        // g needs num_vars entries. Sums and counts are left alone, so this belongs before the
        // first observation.
        const double v = isIntegerType(vc->var_types[j]) ? std::fabs(g[j]) : -1.0;
        pc->down_value[j] = v;
        pc->up_value[j] = v;
    }
    pc->initialised = 1;
}

void PseudoCostsUpdate(VR_context *vc, const MinlpNodeType *node, MinlpPseudoCostsType *pc)
{
    const int32_t j = NODEgetBranchDec1V(node);
    const int32_t side = NODEgetBranchDir1V(node);
    const MinlpNodeType *parent = NODEgetParent(node);
    // The root and nodes without a one-variable decision teach nothing, and the distance needs the
    // parent's relaxation point.
    if (j < 0 || parent == nullptr || !parent->have_relax_sol || parent->relax_x == nullptr) return;
    if (j >= parent->relax_n) return;
    const double delta = std::fabs(NODEgetRelaxationObj(node) - NODEgetRelaxationObj(parent));
    const double x = parent->relax_x[j];
    const double inf = vc->opt.bndrange;
    // With parent value 2.6 and new upper bound 2 the distance is 0.6, so an objective change of
    // 1.2 gives unit 2. A zero or negative distance, or an infinite bound, is refused before the
    // division.
    if (side == MINLP_SIDE_DOWN) {
        const double u = NODEgetBranchUpBnd1V(node);
        if (!(x - u > 0.0) || !(u < inf)) return;
        observe(&pc->down_sum[j], &pc->down_count[j], &pc->down_value[j], delta / (x - u));
    } else if (side == MINLP_SIDE_UP) {
        const double l = NODEgetBranchLoBnd1V(node);
        if (!(l - x > 0.0) || !(l > -inf)) return;
        observe(&pc->up_sum[j], &pc->up_count[j], &pc->up_value[j], delta / (l - x));
    } else {
        return;
    }
    recomputeAverage(pc);
}

double PseudoCostsUpdateSB(VR_context * /*vc*/, int32_t j, int32_t side, MinlpPseudoCostsType *pc, double unit)
{
    if (side == MINLP_SIDE_DOWN)
        observe(&pc->down_sum[j], &pc->down_count[j], &pc->down_value[j], unit);
    else if (side == MINLP_SIDE_UP)
        observe(&pc->up_sum[j], &pc->up_count[j], &pc->up_value[j], unit);
    recomputeAverage(pc);
    return pc->average;
}

int32_t PseudoCostsGetCount(const MinlpPseudoCostsType *pc, int32_t j, int32_t side)
{
    return side == MINLP_SIDE_DOWN ? pc->down_count[j] : pc->up_count[j];
}

double PseudoCostsGetValue(const MinlpPseudoCostsType *pc, int32_t j, int32_t side)
{
    return side == MINLP_SIDE_DOWN ? pc->down_value[j] : pc->up_value[j];
}

// Weights the cheaper side double: a variable whose both sides move the
// objective is preferred to one where only one side does.
double PseudoCostsGetScore(const MinlpPseudoCostsType *pc, int32_t j, double upDist, double downDist)
{
    // With D 2 and U 2 the score is 6, with D 0 and U 4 only 4, although both sums are 4.
    const double d = downDist * pc->down_value[j];
    const double u = upDist * pc->up_value[j];
    return 2.0 * std::min(d, u) + std::max(d, u);
}

void PseudoCostsDump(std::FILE *file, const MinlpPseudoCostsType *pc, const char *title)
{
    if (file == nullptr || pc == nullptr) return;
    std::fputs("--- BEGIN DUMP of MINLP pseudo-costs -----------------\n", file);
    if (title != nullptr && title[0] != '\0') std::fprintf(file, "%s\n", title);
    // Seventeen significant digits are enough to recover the exact double from the dump.
    for (int32_t j = 0; j < pc->vc->num_vars; ++j)
        std::fprintf(file, "var=%6d  Down value = %24.16e (%4d), Up value = %24.16e (%4d).\n", j, pc->down_value[j],
                     pc->down_count[j], pc->up_value[j], pc->up_count[j]);
    std::fflush(file);
}
