// The solve: the solver's return code becomes the host's solve and model
// status, the statistics go to the head-and-tail entries, and the primal
// and dual solution is written back with the multipliers' signs flipped.
// Models without objective get their statuses corrected afterwards, and a
// complementarity system gets its equation and variable records rebuilt
// from the pairs.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <new>
#include <vector>

#include "link/errors.h"
#include "link/solve_status.h"
#include "loaders/tcf.h"
#include "loaders/tmd.h"

namespace {

// The host's head-and-tail entries and model types used here.
constexpr int kHeadIterations = 3;
constexpr int kHeadObjective = 5;
constexpr int kHeadZero = 6;
constexpr int kHeadNodes = 11;
constexpr int kHeadRelaxationBound = 15;
constexpr int kTypeSystem = 5;
constexpr int kTypeNoObjective = 8;

// One object serves one solve. It borrows the pointers in the record and owns just its vectors;
// the solver instance is released by the caller after run() has returned.
class Solve {
public:
    explicit Solve(vrlLink *link)
        : link_(link), state_(link->errorState), model_(link->model), env_(link->environment),
          solver_(link->solver)
    {
    }
    int run();

private:
    // Answers true on failure, with the error already raised. Calls chained with || therefore stop
    // at the first failure, and the later ones are not made.
    bool failed(int rc, const char *what)
    {
        if (rc != 0) raiseError(state_, kVrlErrSolver, "%s", what);
        return rc != 0;
    }
    // The same pattern for calls into the model object, raised under the TMD error kind.
    bool tmdFailed(int rc, const char *what)
    {
        if (rc != 0) raiseError(state_, kVrlErrTmd, "Failed calling TMD: %s", what);
        return rc != 0;
    }
    bool statistics();
    bool writeBack(bool fixer);
    bool rebuildSystem();

    vrlLink *link_;
    clinkutilsState *state_;
    void *model_;
    void *env_;
    VR_context *solver_;
    double tolFeas_ = 0.0, tolOpt_ = 0.0;
    // n_ and m_ are the host's counts of variables and equations, nV_ and nC_ the solver's. They
    // are kept apart because the complementarity rewrite can add rows to the solver's model.
    int n_ = 0, m_ = 0, nV_ = 0, nC_ = 0;
    // duals_ holds the solver's layout at first: nC_ constraint entries, then nV_ variable
    // entries. The fixer branch and rebuildSystem() turn it into the host's layout, with the
    // variable part starting at m_.
    std::vector<double> primal_, duals_, levels_;
};

// All four values are fetched before the first entry is set, so a failed query leaves the host's
// entries as they were.
bool Solve::statistics()
{
    int iterations = 0, nodes = 0;
    double bound = 0.0, objective = 0.0;
    if (failed(VR_get_number_iters(solver_, &iterations), "get number of iterations") ||
        failed(VR_get_mip_number_nodes(solver_, &nodes), "get number of nodes") ||
        failed(VR_get_mip_relaxation_bnd(solver_, &bound), "get objective relaxation bound") ||
        failed(VR_get_obj_value(solver_, &objective), "get objective value"))
        return false;
    tmdSetHeadnTail(model_, kHeadObjective, objective);
    tmdSetHeadnTail(model_, kHeadZero, 0.0);
    tmdSetHeadnTail(model_, kHeadIterations, static_cast<double>(iterations));
    if (tmdNDisc(model_) > 0) {
        tmdSetHeadnTail(model_, kHeadNodes, static_cast<double>(nodes));
        // A bound of plus or minus DBL_MAX is taken as no bound, and the entry is then not set.
        if (std::fabs(bound) != DBL_MAX) tmdSetHeadnTail(model_, kHeadRelaxationBound, bound);
    }
    return true;
}

// Needs the model status already set on the model object, since the fixer branch reads it from
// there.
bool Solve::writeBack(bool fixer)
{
    int status = 0;
    double objective = 0.0;
    if (failed(VR_get_solution(solver_, &status, &objective, primal_.data(), duals_.data()), "get solution") ||
        failed(VR_get_con_values_all(solver_, levels_.data()), "get constraint values"))
        return false;
    // One pass covers constraints and variables alike: a solver multiplier of 2.5 reaches the host
    // as -2.5.
    for (int k = 0; k < nV_ + nC_; ++k) duals_[static_cast<std::size_t>(k)] = -duals_[static_cast<std::size_t>(k)];
    // With m_ = 3, nC_ = 5 and nV_ = 4, entries 5 to 8 move down to 3 to 6. The ranges overlap,
    // which std::copy allows here because the destination starts before the source.
    if (fixer) {
        // The fixer takes the host's layout: its m equation marginals, then
        // the variable marginals. Rows the complementarity rewrite added sit
        // between them in the solver's layout and are left out.
        if (nC_ > m_)
            std::copy(duals_.begin() + nC_, duals_.begin() + nC_ + nV_, duals_.begin() + m_);
        // The status is saved before the fixer call and set again after it, so the status chosen
        // from the return code stands whatever the call does to it.
        const int s0 = tmdModelStat(model_);
        if (tmdFailed(tmdSetSolutionFixer(model_, s0, primal_.data(), duals_.data(), nullptr, nullptr, tolFeas_,
                                          tolOpt_),
                      "set solution fixer"))
            return false;
        tmdModelStatSet(model_, s0);
        return true;
    }
    // No rearranging is needed on this path, as variable and equation marginals are passed as
    // separate pointers; the variable part starts at nC_.
    return !tmdFailed(tmdSetSolution(model_, primal_.data(), duals_.data() + nC_, duals_.data(), levels_.data()),
                      "set solution");
}

// Works on the levels read back from the model object, so it runs after the solution has been
// completed. It reuses the vectors sized from the solver's counts and therefore needs nV_ to be at
// least n_ and nC_ at least m_.
bool Solve::rebuildSystem()
{
    if (tmdFailed(tmdGetEquL(model_, levels_.data()), "get constraint levels") ||
        tmdFailed(tmdGetVarL(model_, primal_.data()), "get variable levels"))
        return false;
    std::fill(duals_.begin(), duals_.begin() + n_ + m_, 0.0);
    double *equMarginal = duals_.data();
    double *varMarginal = duals_.data() + m_;
    double worst = 0.0;
    for (int i = 0; i < m_; ++i) {
        const int j = tmdGetEquMatchOne(model_, i);
        // A row without a matched variable gets no new record and adds nothing to the violation.
        if (j < 0) continue;
        const double lo = tmdGetVarLowerOne(model_, j), up = tmdGetVarUpperOne(model_, j);
        const double rhs = tmdGetRhsOne(model_, i);
        const int t = tmdGetEquTypeOne(model_, i);
        const double c = levels_[static_cast<std::size_t>(i)], x = primal_[static_cast<std::size_t>(j)];
        equMarginal[i] = x;
        // With rhs 4 and level 6 the variable's marginal is 2, or -2 for a row of type 2. The
        // equation's marginal is the level of its matched variable.
        varMarginal[j] = t == 2 ? rhs - c : c - rhs;
        const int s = vrlSystemRowCondition(lo, up, rhs, t, c, x, tolFeas_, tolOpt_);
        if (tmdFailed(tmdSetSolutionEquRec(model_, i, c, x, 2, s), "set equation record") ||
            tmdFailed(tmdSetSolutionVarRec(model_, j, x, varMarginal[j], 2, 0), "set variable record"))
            return false;
        // The pair's violation, measured on the row's residual (level less
        // right-hand side, the variable's marginal): the level alone would
        // count any nonzero right-hand side as a violation.
        const double r = varMarginal[j];
        const auto clamp = [](double v) { return std::min(std::max(v, 0.0), 1.0); };
        // The distance to the bound weighs the residual by at most 1. For r = 3 the first product
        // is 0 at x = lo, 1.5 at x = lo + 0.5 and 3 from x = lo + 1 on.
        const double term = std::max(r, 0.0) * clamp(x - lo) + std::max(-r, 0.0) * clamp(up - x) + std::max(x - up, 0.0);
        worst = std::max(worst, term) + std::max(lo - x, 0.0);
    }
    // Replaces the objective value that statistics() stored, so it has to come after it.
    tmdSetHeadnTail(model_, kHeadObjective, worst);
    return true;
}

// Sizes the buffers, solves, sets the statuses, then writes statistics and solution, and corrects
// statuses last. Each early return hands back the kind of the error just raised.
int Solve::run()
{
    tolFeas_ = tcfGetDblStr(link_->options, "feastolabs");
    tolOpt_ = tcfGetDblStr(link_->options, "opttolabs");
    n_ = tmdN(model_);
    m_ = tmdM(model_);
    if (failed(VR_get_number_vars(solver_, &nV_), "get number of variables") ||
        failed(VR_get_number_cons(solver_, &nC_), "get number of equations"))
        return state_->pendingKind;
    // The extra entry in each vector keeps data() a usable pointer when a count is zero.
    primal_.assign(static_cast<std::size_t>(nV_) + 1, 0.0);
    duals_.assign(static_cast<std::size_t>(nV_) + static_cast<std::size_t>(nC_) + 1, 0.0);
    levels_.assign(static_cast<std::size_t>(nC_) + 1, 0.0);

    // A model without variables skips the solver call and is treated like return code 0.
    const int rc = n_ > 0 ? VR_solve(solver_) : 0;
    VrlStatus st{};
    // An unknown code ends the step before a status or a solution reaches the model object.
    if (!vrlStatusOf(rc, &st)) {
        raiseError(state_, kVrlErrData, "Unknown Vorano return code: %d", rc);
        return state_->pendingKind;
    }
    if (st.kind == VrlStatusKind::Optimal) {
        const bool nonlinear = tmdNLN(model_) > 0;
        // Nonlinear with discrete variables gives 8, nonlinear without them 2, and a linear model
        // 1 whether or not it has discrete variables.
        st.modelStat = nonlinear && tmdNDisc(model_) > 0 ? 8 : nonlinear ? 2 : 1;
    } else if (st.kind == VrlStatusKind::Infeasible) {
        st.modelStat = tmdNLN(model_) > 0 ? 5 : 4;
    } else if (st.kind == VrlStatusKind::Exhausted) {
        // A finished tree search: with an incumbent its point is written.
        const int incumbent = VR_get_mip_incumbent_x(solver_, primal_.data());
        // Answer 0 means a point was found: status 8, written without the fixer. A positive answer
        // gives status 10 and a negative one 13, both without a point.
        st = incumbent == 0 ? VrlStatus{VrlStatusKind::Plain, 1, 8, true, false}
             : incumbent > 0 ? VrlStatus{VrlStatusKind::Plain, 1, 10, false, false}
                             : VrlStatus{VrlStatusKind::Plain, 10, 13, false, false};
    }
    // Must precede writeBack(), whose fixer branch reads the model status back in order to
    // preserve it.
    tmdSolveStatSet(model_, st.solveStat);
    tmdModelStatSet(model_, st.modelStat);
    if (rc == VR_RC_UNBOUNDED_OR_INFEAS) {
        printInfo(env_, "Solve finished: status = unbounded if feasible");
        printInfo(env_, "We return this as unbounded, but feasibility should not be assumed");
    } else if (rc == VR_RC_USER_TERMINATION) {
        printInfo(env_, "Solver aborted due to user request");
    }

    // Statistics are stored even when the table says that no point is to be written.
    if (!statistics() || (st.write && !writeBack(st.fixer))) return state_->pendingKind;
    if (tmdFailed(tmdCompleteSolution(model_), "complete solution")) return state_->pendingKind;
    const int type = tmdModelType(model_);
    // Read back from the model object rather than taken from st, so the corrections below start
    // from the status as it stands after completion.
    const int stat = tmdModelStat(model_);
    if (type == kTypeNoObjective && (stat == 1 || stat == 2 || stat == 7 || stat == 8)) tmdModelStatSet(model_, 16);
    if (type == kTypeSystem) {
        if (stat == 2) tmdModelStatSet(model_, 1);
        // The result needs no test here, because a failure stays pending and shows in the kind
        // returned below.
        rebuildSystem();
    }
    return state_->pendingKind;
}

}  // namespace

// Tells whether a row's level c suits the position of its matched variable x: 0 if it does, 2 if
// the residual has a sign that position rules out, 3 if only the row's type rules it out. tolOpt
// decides whether x counts as being at a bound, tolFeas whether c differs from rhs.
int vrlSystemRowCondition(double lo, double up, double rhs, int t, double c, double x, double tolFeas, double tolOpt)
{
    // Strictly between its bounds the variable demands equality: with rhs 5 and tolFeas 1e-6, a
    // level of 5.5 gives 2.
    if (lo + tolOpt <= x && x <= up - tolOpt) return std::fabs(rhs - c) > tolFeas ? 2 : 0;
    // At the lower bound the level may exceed rhs but not fall below it. With rhs 5, level 4 gives
    // 2, and level 7 gives 0 for types 1 and 3 and 3 for other types.
    if (x <= lo + tolOpt) {
        if (c < rhs - tolFeas) return 2;
        if (t == 1 || t == 3) return 0;
        return c > rhs + tolFeas ? 3 : 0;
    }
    // The mirror case at the upper bound: with rhs 5, level 7 gives 2, and level 3 gives 0 for
    // types 2 and 3 and 3 for other types.
    if (c > rhs + tolFeas) return 2;
    if (t == 2 || t == 3) return 0;
    return c < rhs - tolFeas ? 3 : 0;
}

int vrlSolve(vrlLink *link)
{
    // The vectors in Solve can throw when memory runs out. The exception is turned into a pending
    // error here so that it does not travel out through the C export that called this function.
    try {
        Solve solve(link);
        return solve.run();
    } catch (const std::bad_alloc &) {
        raiseError(link->errorState, kVrlErrMemory, "Out of memory!");
        return link->errorState->pendingKind;
    }
}

void vrlPrintTimes(const vrlLink *link)
{
    double total = link->solveTime + link->setupTime;
    // Keeps the percentages below from dividing by zero when both times are zero.
    if (total < 1e-6) total = 1e-6;
    // Setup lies outside solveTime and is not subtracted. With setup 2, solve 8 and evaluations of
    // 4 seconds together, other is 4, which is 40% of the total of 10.
    const double other =
        link->solveTime - link->funcEvalTime - link->gradEvalTime - link->hessEvalTime - link->hessVecTime;
    void *env = link->environment;
    println(env, "solver time total       %10.3f seconds", total);
    println(env, "   input, setup         %10.3f =%5.1f%%", link->setupTime, 100.0 * link->setupTime / total);
    println(env, "   function evaluations %10.3f =%5.1f%%", link->funcEvalTime, 100.0 * link->funcEvalTime / total);
    println(env, "   gradient evaluations %10.3f =%5.1f%%", link->gradEvalTime, 100.0 * link->gradEvalTime / total);
    println(env, "   Hessian evaluations  %10.3f =%5.1f%%", link->hessEvalTime, 100.0 * link->hessEvalTime / total);
    println(env, "   Hessian-vector prods %10.3f =%5.1f%%", link->hessVecTime, 100.0 * link->hessVecTime / total);
    println(env, "   other VORANO library %10.3f =%5.1f%%", other, 100.0 * other / total);
    println(env, "%s", "");
}
