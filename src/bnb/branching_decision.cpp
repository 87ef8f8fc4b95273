// The three kinds of branching decision (bnb/branching_decision.h).
#include "bnb/branching_decision.h"

#include <cfenv>
#include <cmath>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/context.h"
#include "vorano.h"

namespace vorano {

namespace {

// Throws when `bound` is farther than tol from its nearest integer (halves
// to even, as every rounding of the search), or is NaN, which no bound can
// be.
void require_integer(double bound, double tol, const char *which, long long i)
{
    // nearbyint follows the calling thread's rounding mode, so the mode is set first; it stays set
    // after the return.
    std::fesetround(FE_TONEAREST);
    // An infinite bound fails as well: infinity minus infinity is NaN, and the negated comparison
    // turns NaN into a throw.
    if (!(std::fabs(bound - std::nearbyint(bound)) <= tol))
        throw std::logic_error(std::string("New ") + which + " bound '" + std::to_string(bound) + "' of variable '" +
                               std::to_string(i) + "' is not an integer.");
}

void require_not_lower(double lb, double current, const char *name, long long i)
{
    // The comparison is exact, with no tolerance: 2.9999999 passes require_integer but is refused
    // against a current bound of 3. An equal bound passes.
    if (lb < current)
        throw std::logic_error("New lower bound '" + std::to_string(lb) + "' of variable '" + std::to_string(i) +
                               "' is strictly lesser than current " + name + " " + std::to_string(current) + ".");
}

void require_not_greater(double ub, double current, const char *name, long long i)
{
    if (ub > current)
        throw std::logic_error("New upper bound '" + std::to_string(ub) + "' of variable '" + std::to_string(i) +
                               "' is strictly greater than current " + name + " " + std::to_string(current) + ".");
}

}  // namespace

BranchingDecisionVariable::BranchingDecisionVariable(long long variable_id, double value, double lower_bound,
                                                     double upper_bound, double priority)
    : variable_id(variable_id), value(value), lower_bound(lower_bound), upper_bound(upper_bound)
{
    // priority belongs to the base class, so it cannot stand in the initializer list, and the
    // parameter of the same name hides it without this->.
    this->priority = priority;
}

// All checks run before the first setter, so a decision refused by a check leaves vc as it was.
// Only a setter's failure can come after a change.
void BranchingDecisionVariable::apply(VR_context *vc)
{
    const long long i = variable_id;
    const double lb = lower_bound, ub = upper_bound;
    // This test has to precede the bound arrays below, which are read at i without further checks.
    if (i < 0 || i >= vc->num_vars)
        throw std::out_of_range("Variable index '" + std::to_string(i) + "' out of range [0" +
                                std::to_string(vc->num_vars) + "].");
    require_integer(lb, vc->opt.mip_integer_tol, "lower", i);
    require_integer(ub, vc->opt.mip_integer_tol, "upper", i);

    const double lo = vc->app_xLoBnds[i], up = vc->app_xUpBnds[i];
    // The tightened bounds come as a pair or not at all.
    const bool tight = vc->app_xLoTight != nullptr && vc->app_xUpTight != nullptr;
    require_not_lower(lb, lo, "xLoBnd", i);
    if (tight) require_not_lower(lb, vc->app_xLoTight[i], "xLoTight", i);
    require_not_greater(ub, up, "xUpBnd", i);
    if (tight) require_not_greater(ub, vc->app_xUpTight[i], "xUpTight", i);

    // After the four checks above, these comparisons can hold only as equalities. With bounds
    // [2,5] and tightened bounds [3,5], the decision [3,5] still counts as a change, because it
    // raises the plain lower bound from 2 to 3.
    const bool changes_nothing =
        lb <= lo && ub >= up && (!tight || (lb <= vc->app_xLoTight[i] && ub >= vc->app_xUpTight[i]));
    if (changes_nothing) {
        std::string tight_part;
        // The fragment closes the bracket of the plain bounds and opens one for the tightened
        // pair; the "]'" that follows in the message closes whichever came last.
        if (tight)
            tight_part =
                "]'. Tight '[" + std::to_string(vc->app_xLoTight[i]) + ", " + std::to_string(vc->app_xUpTight[i]);
        throw std::logic_error("Useless branching decision on variable '" + std::to_string(i) + "'. Bnds '[" +
                               std::to_string(lo) + ", " + std::to_string(up) + tight_part + "]'. New bounds '[" +
                               std::to_string(lb) + ", " + std::to_string(ub) + "]'.");
    }

    // Nothing is rolled back: when the upper setter fails, the new lower bound stays in vc.
    if (VR_set_var_lobnd(vc, static_cast<int>(i), lb) != 0)
        throw std::runtime_error("Failed to apply variable branching decision (VR_set_var_lobnd)");
    if (VR_set_var_upbnd(vc, static_cast<int>(i), ub) != 0)
        throw std::runtime_error("Failed to apply variable branching decision (VR_set_var_upbnd)");
}

std::string BranchingDecisionVariable::to_string() const
{
    // The default stream format keeps six significant digits, so a bound of 2 prints as 2 and
    // 1234567 as 1.23457e+06.
    std::ostringstream text;
    text << "(" << variable_id << "," << lower_bound << "," << upper_bound << ")";
    return text.str();
}

BranchingDecisionVariables::BranchingDecisionVariables(std::vector<BranchingDecisionVariable> decisions)
    : decisions(std::move(decisions))
{
}

void BranchingDecisionVariables::apply(VR_context *vc)
{
    // Each element is checked against the instance as the earlier ones left it. An empty list,
    // which branching_diving can produce, changes nothing and raises no error.
    for (BranchingDecisionVariable &decision : decisions) decision.apply(vc);
}

std::string BranchingDecisionVariables::to_string() const
{
    std::string text = "(";
    for (const BranchingDecisionVariable &decision : decisions) text += decision.to_string();
    return text + ")";
}

BranchingDecisionGub::BranchingDecisionGub(std::vector<long long> variable_ids) : variable_ids(std::move(variable_ids))
{
}

void BranchingDecisionGub::apply(VR_context *vc)
{
    // Unlike the one-variable decision, this makes no check of its own on index, current bounds or
    // usefulness, and it leaves the lower bounds alone.
    for (long long j : variable_ids)
        if (VR_set_var_upbnd(vc, static_cast<int>(j), 0.0) != 0)
            throw std::runtime_error("Failed to apply GUB branching decision (VR_set_var_upbnd)");
}

// The text carries no variable ids, so it cannot tell two such decisions apart; an empty
// BranchingDecisionVariables gives the same text.
std::string BranchingDecisionGub::to_string() const { return "()"; }

}  // namespace vorano
