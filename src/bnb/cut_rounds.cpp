// One cutting-plane round at a node (bnb/cut_rounds.h): the sources of
// candidate cuts, their selection, and the re-queue of the node.
#include "bnb/cut_rounds.h"

#include <CglClique.hpp>
#include <CglFlowCover.hpp>
#include <CglKnapsackCover.hpp>
#include <CglMixedIntegerRounding2.hpp>
#include <CglProbing.hpp>
#include <CglTreeInfo.hpp>
#include <CglTwomir.hpp>
#include <CglZeroHalf.hpp>
#include <OsiCuts.hpp>
#include <OsiRowCut.hpp>
#include <OsiSolverInterface.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>

#include "bnb/callback_update.h"
#include "bnb/cut_pool.h"
#include "bnb/heur_schedule.h"
#include "bnb/machine_data.h"
#include "bnb/node.h"
#include "bnb/node_task.h"
#include "bnb/node_task_data.h"
#include "bnb/solution.h"
#include "core/alloc.h"
#include "core/context.h"
#include "cuts/pool.h"
#include "cuts/sep_driver.h"
#include "vorano.h"

namespace vorano {

// Position matters: make_generator picks the class by a row's place in this array, so a row that
// is moved or inserted needs its case there moved as well. The two rows on mip_mir switch on
// together, but the second also needs the relaxation's own LP.
const OsiCutGenerator kOsiCutGenerators[7] = {
    {"CglClique", &VrnParams::mip_clique, false, CutType::Clique},
    {"CglKnapsackCover", &VrnParams::mip_knapsack, false, CutType::Knapsack},
    {"CglMixedIntegerRounding2", &VrnParams::mip_mir, false, CutType::MixedIntegerRounding},
    {"CglTwomir", &VrnParams::mip_mir, true, CutType::MixedIntegerRounding},
    {"CglZeroHalf", &VrnParams::mip_zerohalf, false, CutType::ZeroHalf},
    {"CglFlowCover", &VrnParams::mip_cut_flowcover, false, CutType::FlowCover},
    {"CglProbing", &VrnParams::mip_cut_probing, false, CutType::Probing},
};

namespace {

constexpr const char *kUserCutCallback = "user-cut";

// Option values of the cut families: 1 at the root, 2 at every node.
constexpr int32_t kAtRoot = 1;
constexpr int32_t kInTree = 2;

// An option of 1 gives true at the root and false below it; a value other than 1 and 2, such as 0,
// keeps the family off everywhere.
bool runs_here(int32_t option, bool root) { return option == kInTree || (option == kAtRoot && root); }

// A fresh generator of the row (the settings a round uses).
std::unique_ptr<CglCutGenerator> make_generator(const OsiCutGenerator &row)
{
    // The case is the row's offset in kOsiCutGenerators, so row must refer to an element of that
    // array: the pointer difference is undefined for a copy. Offset 6, probing, falls to the
    // default.
    switch (&row - kOsiCutGenerators) {
    case 0: {
        // Every row of the model, not only set-packing rows; no reports.
        auto clique = std::make_unique<CglClique>(false, false);
        clique->setStarCliqueReport(false);
        clique->setRowCliqueReport(false);
        return clique;
    }
    case 1: return std::make_unique<CglKnapsackCover>();
    case 2: return std::make_unique<CglMixedIntegerRounding2>();
    case 3: return std::make_unique<CglTwomir>();
    case 4: return std::make_unique<CglZeroHalf>();
    case 5: return std::make_unique<CglFlowCover>();
    default: {
        // Its defaults but its log: the library prints only through its
        // own output routine.
        auto probing = std::make_unique<CglProbing>();
        probing->setLogLevel(0);
        return probing;
    }
    }
}

// The C separators' families that reach the node, by pool family code;
// the others come through the Cgl generators.
struct FamilyMapping {
    int family;
    CutType type;
    bool kept;
};
// Families that are not kept still need their row, because family_mapping throws for a code it
// does not find; without the row, a cut that is now skipped would end the task.
constexpr FamilyMapping kFamilyMap[] = {
    {MINLP_CUT_KNAPSACK, CutType::Knapsack, false},
    {MINLP_CUT_ZEROHALF, CutType::ZeroHalf, false},
    {MINLP_CUT_GOMORY, CutType::Gomory, true},
    {MINLP_CUT_CLIQUE, CutType::Clique, false},
    {MINLP_CUT_MIR, CutType::MixedIntegerRounding, false},
    {MINLP_CUT_LIFTPROJECT, CutType::LiftAndProject, true},
};

const FamilyMapping &family_mapping(int family)
{
    for (const FamilyMapping &m : kFamilyMap)
        if (m.family == family) return m;
    throw std::runtime_error("Unknown cut family: '" + std::to_string(family) + "'");
}

// The C pool of one call, released on every exit.
struct CPool {
    explicit CPool(VR_context *vc) : pool(poolInit(vc, nullptr, 2, 1024)) {}
    // poolFree comes first because it still needs the structure that vrn_free then releases.
    // vrn_free takes the address of a void pointer, hence the local copy. Copying is deleted since
    // two owners would release one pool twice.
    ~CPool()
    {
        if (pool == nullptr) return;
        poolFree(pool);
        void *raw = pool;
        vrn_free(&raw);
    }
    CPool(const CPool &) = delete;
    CPool &operator=(const CPool &) = delete;
    MinlpCutPoolType *pool;
};

// The state of one round: where its cuts go and how they are counted.
class Round {
public:
    // Borrows dd and sub, which must outlive the round. The cast of dd.task is unchecked, so the
    // task has to be a NodeTask.
    Round(NodeTaskDynamicData &dd, VR_context *sub)
        : dd_(dd),
          sub_(sub),
          machine_(dd.task->get_machine_data()),
          pool_(sub),
          root_(static_cast<NodeTask *>(dd.task)->is_root())
    {
    }

    bool root() const { return root_; }
    MachineGlobalData &machine() const { return machine_; }
    CutPool &pool() { return pool_; }

    // A root cut raises both counters, so the tree numbers include the root's.
    void generated(CutType type)
    {
        CutInfo &info = dd_.cut_info[static_cast<size_t>(type)];
        if (root_) info.root_generated += 1;
        info.tree_generated += 1;
    }
    // A generated cut offered to the round's pool (checked first when
    // check), kept at the root as a global cut.
    void offer(const std::shared_ptr<const Cut> &cut, bool check)
    {
        // A failed check throws before the pool or dd changes. The result of add is not looked at,
        // so at the root a cut refused by the pool still joins dd's global cuts.
        if (check) check_cut(machine_.reference_solution.get(), *cut);
        pool_.add(cut);
        if (root_) dd_.global_cuts.push_back(cut);
    }

    // These cuts bypass generated and offer: they enter the pool without being counted as
    // generated and without being appended to dd's global cuts, at the root too.
    void global_cuts(const BnbTimeStampData &tsd)
    {
        for (const std::shared_ptr<const Cut> &cut : tsd.cuts) {
            check_cut(machine_.reference_solution.get(), *cut);
            pool_.add(cut);
        }
    }

    void c_separators()
    {
        CPool c(sub_);
        minlpCallCutSeparation(machine_.get_template(), sub_, root_ ? 1 : 0, c.pool, sub_->app_x, sub_->lambda, nullptr,
                               1);
        const int count = poolGetNumCuts(c.pool);
        const int *starts = poolGetCutPtrs(c.pool);
        const int *vars = poolGetCutVars(c.pool);
        const double *vals = poolGetCutValues(c.pool);
        const int *families = poolGetCutFamilies(c.pool);
        for (int k = 0; k < count; ++k) {
            // Cut k owns the entries from starts[k] up to, but not including, starts[k + 1]: with
            // starts 0, 3, 5, cut 1 has entries 3 and 4. An empty range is skipped because the Cut
            // constructor demands at least one term.
            if (starts[k + 1] <= starts[k]) continue;
            const double lower = poolGetCutLb(c.pool, k);
            const double upper = poolGetCutUb(c.pool, k);
            const std::vector<int> indices(vars + starts[k], vars + starts[k + 1]);
            const std::vector<double> values(vals + starts[k], vals + starts[k + 1]);
            const FamilyMapping &m = family_mapping(families[k]);
            if (!m.kept) continue;
            generated(m.type);
            offer(std::make_shared<const Cut>(m.type, lower, upper, indices, values), false);
        }
    }

    // False when probing proved the LP infeasible. An LP without rows (a
    // non-convex relaxation without linear constraints) gives no row cut,
    // and Debian's CglClique (Cgl 0.60) crashes on one: none runs.
    bool osi_generators(OsiSolverInterface &solver, bool uses_relaxation_lp)
    {
        if (solver.getNumRows() == 0) return true;
        const VrnParams &o = machine_.get_template()->opt;
        // The number of variables the presolve kept, which are the first columns of the LP. With
        // var_removed 0, 1, 0, 0 it is 3, so row cuts over columns 0 to 2 can be stated in user
        // numbering. A null var_removed counts each variable as kept.
        long long columns = 0;
        for (long long j = 0; j < sub_->num_vars; ++j)
            if (sub_->var_removed == nullptr || sub_->var_removed[j] == 0) ++columns;
        for (const OsiCutGenerator &row : kOsiCutGenerators) {
            if (!runs_here(o.*row.option, root_)) continue;
            if (row.needs_relaxation_lp && !uses_relaxation_lp) continue;
            std::unique_ptr<CglCutGenerator> generator = make_generator(row);
            // A fresh collection per generator keeps an earlier generator's cuts from being
            // counted again under this row's type.
            OsiCuts collection;
            generator->generateCuts(solver, collection, CglTreeInfo());
            for (int i = 0; i < collection.sizeRowCuts(); ++i) {
                const OsiRowCut &row_cut = collection.rowCut(i);
                // Tested before a Cut is built: the marker's bounds are crossed, and the Cut
                // constructor throws on those. Cuts from earlier sources have already been counted
                // by then.
                if (row.type == CutType::Probing && is_infeasibility_marker(row_cut)) return false;
                generated(row.type);
                if (!row_cut_within(row_cut, columns)) continue;
                // Checked against the reference only at the root: a cut found deeper may rest on
                // the node's branching bounds and rightly exclude a solution from another branch.
                offer(std::make_shared<const Cut>(sub_, row_cut, row.type), root_);
            }
        }
        return true;
    }

    void user_cuts()
    {
        VR_context *vc = machine_.vc;
        if (vc->mip_usercuts_callback == nullptr) return;
        // Marks where the callback's constraints begin: with 12 before and 15 after, constraints
        // 12, 13 and 14 become cuts. They then stand last in sub, where count_cuts and
        // remove_inactive_cuts look for the list's cuts, so those two belong before this call.
        const int n0 = sub_->num_cons;
        // The callback may add constraints, which may move sub's arrays: it
        // gets copies of the point and the multipliers.
        const std::vector<double> x(sub_->app_x, sub_->app_x + std::max(sub_->num_vars, 0));
        // One entry per constraint, then one per variable: 5 constraints and 3 variables give 8.
        // They stay zero when sub has no multipliers; otherwise sub's array must hold at least
        // that many.
        std::vector<double> lambda(static_cast<size_t>(std::max(n0, 0) + std::max(sub_->num_vars, 0)), 0.0);
        if (sub_->lambda != nullptr) std::copy_n(sub_->lambda, lambda.size(), lambda.begin());
        vc->mip_usercuts_callback(sub_, x.data(), lambda.data(), vc->mip_usercuts_user_data);
        // Has to precede the loop, since the Cut constructor reads a constraint as the last
        // preparation left it.
        update_after_callback(sub_, kUserCutCallback);
        for (int i = n0; i < sub_->num_cons; ++i) {
            generated(CutType::User);
            offer(std::make_shared<const Cut>(sub_, i, CutType::User), true);
        }
    }

    void count_added(const CutList &selected)
    {
        for (const std::shared_ptr<const Cut> &cut : selected) {
            CutInfo &info = dd_.cut_info[static_cast<size_t>(cut->type)];
            if (root_) info.root_added += 1;
            info.tree_added += 1;
        }
    }

private:
    NodeTaskDynamicData &dd_;
    VR_context *sub_;
    MachineGlobalData &machine_;
    CutPool pool_;
    bool root_;
};

// The multiplier of constraint i of sub; 0 without one.
double multiplier(VR_context *sub, long long i)
{
    double value = 0.0;
    const int rc = VR_get_con_dual_value(sub, static_cast<int>(i), &value);
    if (rc != 0)
        throw std::runtime_error("Failed in 'process' (VR_get_con_dual_value); vorano_return_code: '" +
                                 std::to_string(rc) + "'.'");
    return value;
}

// The sign is ignored, so -0.5 is active. Exactly 0.01 is not, and neither is NaN, whose
// comparison is false.
bool active(double lambda) { return std::fabs(lambda) > kLeastActiveMultiplier; }

}  // namespace

bool row_cut_within(const OsiRowCut &row_cut, long long columns)
{
    const CoinPackedVector &row = row_cut.row();
    const int *indices = row.getIndices();
    for (int k = 0; k < row.getNumElements(); ++k)
        if (indices[k] < 0 || indices[k] >= columns) return false;
    return true;
}

bool is_infeasibility_marker(const OsiRowCut &row_cut)
{
    // Osi derives the range as upper minus lower, so these values mean a lower bound of DBL_MAX
    // over an upper bound of 0, which no point satisfies.
    return row_cut.sense() == 'R' && row_cut.rhs() == 0.0 && row_cut.range() == -DBL_MAX;
}

void check_cut(const Solution *reference, const Cut &cut)
{
    if (reference == nullptr) return;
    const double v = cut.compute_absolute_violation(reference->x.data());
    // A violation of 5e-7 returns and 2e-6 throws; the negated test makes NaN return as well. The
    // reference's x must cover the cut's indices, which are in user numbering.
    if (!(v > kReferenceTolerance)) return;
    std::ostringstream text;
    text << cut << "Violation: " << v << std::endl;
    throw std::logic_error(text.str());
}

void remove_inactive_cuts(VR_context *sub, CutList &cuts)
{
    const long long n = static_cast<long long>(cuts.size());
    for (long long i = 0; i < n; ++i) {
        std::shared_ptr<const Cut> &cut = cuts[static_cast<size_t>(i)];
        // With 10 constraints and 3 cuts, cut i is constraint 7 + i. Dropped cuts are only reset
        // here, because erasing inside the loop would shift the later cuts away from their
        // constraints; the erase below closes the gaps.
        if (cut && !active(multiplier(sub, sub->num_cons - n + i))) cut.reset();
    }
    cuts.erase(std::remove(cuts.begin(), cuts.end(), nullptr), cuts.end());
}

// Needs the list as it was applied to sub. After remove_inactive_cuts has shortened it, num_cons -
// n + i would pair cuts with the wrong constraints. A null entry is not counted but still holds
// its place, and the relaxation counts rise even for an empty list.
void count_cuts(NodeTaskDynamicData &dd, VR_context *sub, const CutList &cuts)
{
    const bool root = static_cast<NodeTask *>(dd.task)->is_root();
    if (root) dd.counted_root_relaxations += 1;
    dd.counted_relaxations += 1;
    const long long n = static_cast<long long>(cuts.size());
    for (long long i = 0; i < n; ++i) {
        const std::shared_ptr<const Cut> &cut = cuts[static_cast<size_t>(i)];
        if (!cut) continue;
        CutInfo &info = dd.cut_info[static_cast<size_t>(cut->type)];
        if (root) info.root_in += 1;
        info.tree_in += 1;
        if (!active(multiplier(sub, sub->num_cons - n + i))) continue;
        if (root) info.root_active += 1;
        info.tree_active += 1;
    }
}

CutList select_cuts(CutList candidates, const double *x, int64_t jac_nnz, CutList &cuts)
{
    // The pool admits only cuts with a finite violation, so the keys are
    // never NaN; ties keep the pool's order.
    std::vector<std::pair<double, std::shared_ptr<const Cut>>> keyed;
    keyed.reserve(candidates.size());
    // Moving c in the same call is fine: std::move is only a cast, and the pointer is taken over
    // inside emplace_back, after compute_violation has returned.
    for (std::shared_ptr<const Cut> &c : candidates) keyed.emplace_back(c->compute_violation(x), std::move(c));
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    CutList selected;
    int64_t terms = 0;
    for (const auto &entry : keyed) {
        const std::shared_ptr<const Cut> &c = entry.second;
        // Compares with cuts, which grows below, so a candidate is held against the earlier picks
        // of this round too. The cosine is signed: 0.95 rejects the candidate, while -1, an
        // opposite direction, does not.
        const bool parallel = std::any_of(cuts.begin(), cuts.end(), [&](const std::shared_ptr<const Cut> &e) {
            return c->compute_angle(*e) > kMostParallelCosine;
        });
        if (parallel) continue;
        // Tested before the cut's own terms are added, so the last pick may overshoot. With
        // jac_nnz 10 and candidates of 6, 5 and 4 terms, the first two are taken (11 terms) and
        // the third ends the loop.
        if (terms > jac_nnz) break;
        terms += static_cast<int64_t>(c->values.size());
        cuts.push_back(c);
        selected.push_back(c);
    }
    return selected;
}

bool run_cutting_planes(NodeTaskDynamicData &dd, VR_context *sub, OsiSolverInterface *solver, bool uses_relaxation_lp,
                        CutList &cuts, const Solution *best)
{
    auto *task = static_cast<NodeTask *>(dd.task);
    NodeNLPBB &node = *task->get_node();
    Round round(dd, sub);
    round.global_cuts(*static_cast<const BnbTimeStampData *>(dd.time_stamp_data));
    round.c_separators();
    if (solver != nullptr && !round.osi_generators(*solver, uses_relaxation_lp)) {
        // The worst value for the goal, +infinity when minimizing, marks the node as holding no
        // solution. The return skips the selection, so cuts and the added counts stay as they were
        // and no task is queued.
        const double infinity = std::numeric_limits<double>::infinity();
        store_bound(node, round.machine().get_template()->obj_goal == VR_OBJGOAL_MINIMIZE ? infinity : -infinity);
        return true;
    }
    round.user_cuts();
    // Extends cuts in place; selected holds just the new ones, for the counts and the emptiness
    // test.
    const CutList selected =
        select_cuts(round.pool().get_cuts(), sub->app_x, round.machine().get_template()->jac_nnz, cuts);
    round.count_added(selected);
    // A round at the root counts even when it selected nothing.
    if (round.root()) dd.cut_rounds += 1;
    if (selected.empty()) return false;
    // Stores the whole list, the cuts carried over plus the new ones, and does so before the task
    // is queued so that the list is there when that task runs.
    node.cuts.push_back(cuts);
    dd.counted = false;
    run_heuristics(dd, sub, best, false);
    // The new task works on the same node with the round number raised by one, and is handed the
    // current point.
    task->add_task(std::make_unique<NodeTask>(*task, task->node, task->cutting_plane_round + 1, sub->app_x, 0));
    return true;
}

}  // namespace vorano
