/*
 * Finds the linear constraints which say that at most one, or exactly one, of a group of binary
 * variables is 1, and serves them as a table. A first pass over the Jacobian nonzeros gives each
 * constraint a sign mark and a member count, a second over the constraints turns those with
 * fitting bounds into sets, and a last one files the members set by set before the sets are ranked
 * by size. The table hangs on the instance, whose release frees it. Readers walk it with cursors
 * that live in the caller's integers, so the table itself is not changed by reading.
 */
#include "model/gub_table.h"

#include <cmath>

#include "core/alloc.h"
#include "core/context.h"
#include "core/util_work.h"

namespace {

// Sign marks of a constraint during detection (0: none yet).
constexpr int32_t kMarkPlus = 1;
constexpr int32_t kMarkMinus = -1;
// Differs from both signs and from their negatives, so a constraint once ruled out can match
// neither sign branch of setKind.
constexpr int32_t kMarkOut = -5;

constexpr int32_t kInitialSets = 10;
constexpr int32_t kSetGrowth = 50;

bool validSet(const MinlpGubType *t, int32_t g) { return t != nullptr && g >= 0 && g < t->num_gubs; }

// The values of the Jacobian's nonzeros: a least-squares problem keeps its
// rows' coefficients in the residual Jacobian.
const double *jacobianValues(const VR_context *vc)
{
    if (vc->is_lsq && vc->num_rsds >= 1) return vc->rsd_jac_values;
    return vc->jac_values;
}

// Nonzeros whose value is known: a residual Jacobian shorter than the
// constraint Jacobian leaves the rest without a value.
int64_t valuedNonzeros(const VR_context *vc)
{
    if (vc->is_lsq && vc->num_rsds >= 1) return vc->rsd_jac_nnz < vc->jac_nnz ? vc->rsd_jac_nnz : vc->jac_nnz;
    return vc->jac_nnz;
}

void growSets(VR_context *vc, MinlpGubType *t)
{
    // Room goes 0, 10, 60, 110. The capacity is raised only after all three arrays have grown, so
    // an unwind in between never leaves it larger than one of them.
    const int32_t room = t->capacity == 0 ? kInitialSets : t->capacity + kSetGrowth;
    vrn_malloc_int(vc, &t->is_inequality, room);
    vrn_malloc_int(vc, &t->con_index, room);
    vrn_malloc_int(vc, &t->num_members, room);
    t->capacity = room;
}

// Kind of set the shifted bounds [lo, up] of a constraint with the given
// sign mark make: 0 equality, 1 inequality, -1 none. hasLo / hasUp: the
// bound is present.
int32_t setKind(int32_t mark, bool hasLo, double lo, bool hasUp, double up)
{
    // Variables with coefficient 1 and bounds [1, 1] make an equality set; an upper bound of 1
    // with no lower bound, or with 0, makes an inequality set, as a sum of binaries is never below
    // 0. The minus case is the mirror image: -x - y >= -1 says x + y <= 1. The comparisons are
    // exact, so an upper bound of 2 makes no set.
    if (mark == kMarkPlus) {
        if (hasLo && hasUp && lo == 1.0 && up == 1.0) return 0;
        if (hasUp && up == 1.0 && (!hasLo || lo == 0.0)) return 1;
    } else if (mark == kMarkMinus) {
        if (hasLo && hasUp && lo == -1.0 && up == -1.0) return 0;
        if (hasLo && lo == -1.0 && (!hasUp || up == 0.0)) return 1;
    }
    return -1;
}

}  // namespace

MinlpGubType *GUBconstruct(VR_context *vc)
{
    // Clears the instance's pointer before the new allocation, so an unwind there leaves null and
    // not a freed table.
    GUBrelease(vc);
    void *raw = nullptr;
    vrn_malloc(vc, &raw, static_cast<int64_t>(sizeof(MinlpGubType)));
    auto *t = static_cast<MinlpGubType *>(raw);
    vc->gub_table = t;
    const int32_t m = vc->num_cons;
    const int64_t nnz = vc->jac_nnz;
    const double *vals = jacobianValues(vc);
    const int64_t valued = vals != nullptr ? valuedNonzeros(vc) : 0;
    // With no constraints or no nonzeros both detection loops are skipped, but the table is still
    // made, with 0 sets and a one-entry member_start.
    const bool any = m > 0 && nnz > 0;
    // Per constraint: its sign mark and member count.
    VrnWork<int32_t> markWork(vc, any ? m : 0), countWork(vc, any ? m : 0);
    int32_t *mark = markWork.data(), *count = countWork.data();
    for (int64_t k = 0; k < nnz && any; ++k) {
        const int32_t i = vc->jac_index_cons[k];
        if (i < 0 || i >= m || vc->con_types == nullptr || vc->con_types[i] != 1) continue;
        const int32_t j = vc->jac_index_vars[k];
        // A nonzero without a known value counts as 0.0, which fails the test for 1 or -1 and so
        // rules its constraint out.
        const double a = k < valued ? vals[k] : 0.0;
        if (vc->var_types == nullptr || vc->var_types[j] != 2 || (a != 1.0 && a != -1.0)) {
            mark[i] = kMarkOut;
            continue;
        }
        if (mark[i] == kMarkOut) continue;
        const int32_t sign = a > 0.0 ? kMarkPlus : kMarkMinus;
        // Mixed signs end a constraint's chance: in x + y - z the mark is 1 when z brings sign -1,
        // and 1 equals -(-1).
        if (mark[i] == -sign) {
            mark[i] = kMarkOut;
            continue;
        }
        mark[i] = sign;
        ++count[i];
    }
    const double range = vc->opt.bndrange;
    for (int32_t i = 0; i < m && any; ++i) {
        // A ruled-out constraint may still have a count of 2 or more from its earlier nonzeros;
        // setKind rejects it by its mark.
        if (count[i] < 2) continue;
        const double constant = vc->con_constants != nullptr ? vc->con_constants[i] : 0.0;
        double lo = vc->con_lobnds[i], up = vc->con_upbnds[i];
        // Presence is judged on the bounds as given, before the constant is taken off. For x + y +
        // 3 <= 4 the upper bound becomes 4 - 3 = 1, an inequality set.
        const bool hasLo = std::fabs(lo) < range, hasUp = std::fabs(up) < range;
        if (hasLo) lo -= constant;
        if (hasUp) up -= constant;
        const int32_t kind = setKind(mark[i], hasLo, lo, hasUp, up);
        if (kind < 0) continue;
        if (t->num_gubs == t->capacity) growSets(vc, t);
        t->is_inequality[t->num_gubs] = kind;
        t->con_index[t->num_gubs] = i;
        t->num_members[t->num_gubs] = count[i];
        ++t->num_gubs;
    }
    const int32_t G = t->num_gubs;
    vrn_malloc_int(vc, &t->member_start, static_cast<int64_t>(G) + 1);
    // Sets of 2, 5 and 3 members give starts 0, 2, 7, 10; the last one is the length of members.
    for (int32_t g = 0; g < G; ++g) t->member_start[g + 1] = t->member_start[g] + t->num_members[g];
    if (G > 0) {
        vrn_malloc_int(vc, &t->order, G);
        vrn_malloc_int(vc, &t->members, t->member_start[G]);
        // count[] becomes each set's next free position.
        for (int32_t g = 0; g < G; ++g) count[t->con_index[g]] = t->member_start[g];
        // No type or value test is needed here: a constraint that became a set had each of its
        // nonzeros counted, so its members fill its range exactly.
        for (int64_t k = 0; k < nnz; ++k) {
            const int32_t i = vc->jac_index_cons[k];
            for (int32_t g = 0; g < G; ++g) {
                if (t->con_index[g] != i) continue;
                t->members[count[i]++] = vc->jac_index_vars[k];
                break;
            }
        }
        for (int32_t g = 0; g < G; ++g) t->order[g] = g;
        // Exchange sort on the set indices alone; the per-set arrays stay in detection order.
        // Sizes 2, 5, 3 turn order 0, 1, 2 into 1, 2, 0.
        for (int32_t k = 0; k < G; ++k) {
            for (int32_t l = k + 1; l < G; ++l) {
                if (t->num_members[t->order[k]] < t->num_members[t->order[l]]) {
                    const int32_t s = t->order[k];
                    t->order[k] = t->order[l];
                    t->order[l] = s;
                }
            }
        }
    }
    return t;
}

void GUBdestruct(MinlpGubType *table)
{
    if (table == nullptr) return;
    vrn_free_int(&table->is_inequality);
    vrn_free_int(&table->con_index);
    vrn_free_int(&table->num_members);
    vrn_free_int(&table->order);
    vrn_free_int(&table->member_start);
    vrn_free_int(&table->members);
    // vrn_free gets the address of this local copy, so the caller's own pointer keeps its old
    // value.
    void *raw = table;
    vrn_free(&raw);
}

void GUBrelease(VR_context *vc)
{
    if (vc == nullptr) return;
    GUBdestruct(vc->gub_table);
    vc->gub_table = nullptr;
}

int32_t GUBgetNumberGubs(const MinlpGubType *table) { return table != nullptr ? table->num_gubs : 0; }

int GUBisEquality(const MinlpGubType *table, int32_t g)
{
    return validSet(table, g) && table->is_inequality[g] == 0 ? 1 : 0;
}

int32_t GUBgetConNumber(const MinlpGubType *table, int32_t g) { return validSet(table, g) ? table->con_index[g] : -1; }

int32_t GUBgetGubNumber(const MinlpGubType *table, int32_t con)
{
    // A constraint makes one set at most, so the first match is the only one.
    for (int32_t g = 0; table != nullptr && g < table->num_gubs; ++g)
        if (table->con_index[g] == con) return g;
    return -1;
}

int32_t GUBgetNumberVars(const MinlpGubType *table, int32_t g)
{
    return validSet(table, g) ? table->num_members[g] : 0;
}

int32_t GUBiterNextGub(const MinlpGubType *table, int32_t *it)
{
    const int32_t G = GUBgetNumberGubs(table);
    // The cursor stops at G, so further calls keep returning -1.
    if (*it < G) ++*it;
    return *it < G ? table->order[*it] : -1;
}

int32_t GUBiterNextVar(const MinlpGubType *table, int32_t g, int32_t *it)
{
    if (!validSet(table, g)) return -1;
    const int32_t end = table->member_start[g + 1];
    // The cursor is an index into the whole members array, not into the set: for a set stored at 3
    // and 4 it runs -1, 3, 4, 5 and stays at 5. It must go back to -1 before another set is
    // walked.
    if (*it < 0)
        *it = table->member_start[g];
    else if (*it < end)
        ++*it;
    return *it < end ? table->members[*it] : -1;
}

int32_t GUBiterNextGubWithVar(const MinlpGubType *table, int32_t j, int32_t *it)
{
    const int32_t G = GUBgetNumberGubs(table);
    // Starting behind the cursor lets repeated calls visit each set that holds j once, larger sets
    // first.
    for (int32_t pos = *it + 1; pos < G; ++pos) {
        const int32_t g = table->order[pos];
        for (int32_t p = table->member_start[g]; p < table->member_start[g + 1]; ++p) {
            if (table->members[p] != j) continue;
            *it = pos;
            return g;
        }
    }
    *it = G;
    return -1;
}

void GUBdump(std::FILE *file, const MinlpGubType *table, const char *title)
{
    if (file == nullptr) return;
    std::fputs("--- BEGIN DUMP of MINLP GUB -------------------------\n", file);
    if (title != nullptr && title[0] != '\0') std::fprintf(file, "%s\n", title);
    const int32_t G = GUBgetNumberGubs(table);
    std::fprintf(file, "  Number of GUB constraints = %d\n", G);
    // Runs on across the sets, so the number printed with a member is its index in members.
    int32_t running = 0;
    for (int32_t g = 0; g < G; ++g) {
        const char *kind = table->is_inequality[g] == 0   ? "EQ"
                           : table->is_inequality[g] == 1 ? "INEQ"
                                                          : "unknown type!";
        std::fprintf(file, "  [%2d] (ordered as [%2d]) is constraint %d, %s\n", g, table->order[g], table->con_index[g],
                     kind);
        std::fprintf(file, "    num vars = %d, stored internally from %d thru %d\n", table->num_members[g],
                     table->member_start[g], table->member_start[g + 1] - 1);
        for (int32_t p = table->member_start[g]; p < table->member_start[g + 1]; ++p)
            std::fprintf(file, "    [%2d] contains var %4d\n", running++, table->members[p]);
    }
    std::fputs("---   END DUMP of MINLP GUB -------------------------\n", file);
    std::fflush(file);
}
