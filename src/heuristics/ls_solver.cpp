// The local search solver's set-up, main loop, stop test and variable
// selection (heuristics/ls_solver.h); the moves themselves are in
// ls_moves.cpp.
#include "heuristics/ls_solver.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <stdexcept>

namespace vorano {

namespace {

constexpr double kBig = DBL_MAX;
// Two to the power -64, which turns a 64-bit draw into a fraction. kTwoPow32 shifts a second
// 32-bit draw into the upper half of such a number.
constexpr double kTwoPowMinus64 = 5.421010862427522e-20;
constexpr double kTwoPow32 = 4294967296.0;

}  // namespace

// The problem is held by reference and must outlive the solver. The indexed containers are sized
// here by the number of variables, so the model must not gain variables afterwards.
LocalSearchSolver::LocalSearchSolver(const Problem &problem_, const LocalSearchParameters &parameters_)
    : problem(problem_),
      parameters(parameters_),
      verbosity(parameters_.verbosity),
      good_moves(static_cast<long long>(problem_.variables.size())),
      pending_variables(static_cast<long long>(problem_.variables.size())),
      occurrences(static_cast<long long>(problem_.variables.size()), 0),
      best_objective(kBig),
      row_variables(static_cast<long long>(problem_.variables.size())),
      coupled_coefficients(static_cast<long long>(problem_.variables.size()), CoupledVariableCoeff{}),
      clique_queued(static_cast<long long>(problem_.variables.size()))
{
    // Widening through int64_t sign-extends a negative seed, so each seed value maps to one fixed
    // 64-bit state.
    generator.seed(static_cast<uint64_t>(static_cast<int64_t>(parameters.seed)));
    // Start values have their own generator, so drawing them does not shift the sequence that the
    // search takes from the main one. Mode 2 is the branch of initialize_variable that draws from
    // it.
    if (parameters.initial_value_mode == 2)
        initial_value_generator.seed(static_cast<uint32_t>(parameters.initial_value_seed));
}

void LocalSearchSolver::say(const char *format, ...)
{
    // Messages are dropped when there is no caller, which solve_test allows. Longer texts are cut
    // to the 1023 characters that fit the buffer.
    if (caller_ == nullptr) return;
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    caller_->print(text);
}

// One 64-bit draw scaled to [0, 1].
double LocalSearchSolver::uniform_real()
{
    return static_cast<double>(generator()) * kTwoPowMinus64;
}

// Rejection sampling on the lowest bits, so that every value is equally
// likely and the sequence is fixed by the seed alone.
long long LocalSearchSolver::uniform_integer(long long a, long long b)
{
    // Needs a <= b. For a = 0, b = 4 the range is 5, which takes 3 bits and mask 7; draws of 5, 6
    // and 7 are thrown away and redrawn. Since the range exceeds half of the masked span, a draw
    // is accepted more often than not.
    const uint64_t range = static_cast<uint64_t>(b - a) + 1;
    // A single possible value consumes no draw, so the generator's sequence does not advance.
    if (range == 1) return a;
    int bits = 0;
    while (bits < 64 && (uint64_t{1} << bits) < range) ++bits;
    // Shifting a 64-bit one by 64 is undefined, hence the separate case for the full mask.
    const uint64_t mask = bits == 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1;
    uint64_t d;
    do d = generator() & mask;
    while (d >= range);
    return a + static_cast<long long>(d);
}

// Appends the start value of j instead of storing it at index j, so it must be called for j = 0,
// 1, 2 and so on, once each, as initialize does. Given start values take precedence over the mode.
void LocalSearchSolver::initialize_variable(long long j)
{
    const Variable &var = problem.variables[static_cast<size_t>(j)];
    const double lb = var.lower_bound, ub = var.upper_bound;
    double v;
    if (!parameters.initial_values.empty()) {
        const double given = parameters.initial_values[static_cast<size_t>(j)];
        // A given value is clamped to the bounds: with bounds [0, 10], 12 becomes 10 and -3
        // becomes 0. The given vector needs an entry for each variable, as its length is not
        // checked here.
        v = lb > given ? lb : (given > ub ? ub : given);
    } else if (parameters.initial_value_mode == 1) {
        // Starts at the upper bound. Without one, it takes the value nearest 0 that the lower
        // bound allows: a lower bound of 3 gives 3, one of -5 gives 0.
        v = ub >= kBig ? (lb > 0 ? lb : 0.0) : ub;
    } else if (parameters.initial_value_mode == 2) {
        // Random values are drawn from the part of the domain within [-1000, 1000]. A domain that
        // lies wholly outside this window, or only touches its edge, starts at its bound nearest
        // to 0.
        if (lb >= 1000) {
            v = lb;
        } else if (ub <= -1000) {
            v = ub;
        } else {
            const double lo = std::max(lb, -1000.0), hi = std::min(ub, 1000.0);
            if (var.type == 1 || var.type == 2) {
                const long long a = static_cast<long long>(std::trunc(lo)), b = static_cast<long long>(std::trunc(hi));
                long long r = a;
                if (b > a) {
                    // The window holds at most 2001 integers, so 32 bits are plenty and the mask
                    // needs at most 11 of them. The rejection works as in uniform_integer, but on
                    // the start value generator.
                    const uint32_t range = static_cast<uint32_t>(b - a) + 1;
                    int bits = 0;
                    while ((uint32_t{1} << bits) < range) ++bits;
                    const uint32_t mask = (uint32_t{1} << bits) - 1;
                    uint32_t d;
                    do d = static_cast<uint32_t>(initial_value_generator()) & mask;
                    while (d >= range);
                    r = a + d;
                }
                v = static_cast<double>(r);
            } else {
                // Two 32-bit draws make one 64-bit fraction, d1 being the low half and d2 the high
                // half. Separate statements fix the order of the draws, which operands within one
                // expression would not guarantee.
                const double d1 = static_cast<double>(initial_value_generator());
                const double d2 = static_cast<double>(initial_value_generator());
                v = lo + (hi - lo) * (d1 + d2 * kTwoPow32) * kTwoPowMinus64;
            }
        }
    } else {
        // Mode 0, and any mode no parameter set produces.
        v = lb <= -kBig ? (ub < 0 ? ub : 0.0) : lb;
    }
    values.push_back(v);
}

// Builds the state that later moves update incrementally: values, row sums, the violated list and
// occurrence counts. Several vectors grow by push_back, so a second call would append to the first
// one's entries and break the indexing. No jump value is computed here; variables of violated rows
// become pending and are evaluated at the first selection.
void LocalSearchSolver::initialize()
{
    const long long n = static_cast<long long>(problem.variables.size());
    if (n == 0) throw std::invalid_argument("Feasibility Jump: No variable in the problem");
    moves.assign(static_cast<size_t>(n), Move{0.0, 0.0});
    for (long long j = 0; j < n; ++j) {
        initialize_variable(j);
        lhs_deltas.push_back(0.0);
        jump_computed.push_back(false);
    }
    violated_constraints.clear();
    for (size_t i = 0; i < problem.constraints.size(); ++i) {
        const Constraint &row = problem.constraints[i];
        double lhs = 0.0;
        for (const ConstraintQuadStruct &t : row.terms) {
            double term = t.coefficient * values[static_cast<size_t>(t.variable_id_1)];
            // A second index of -1 marks a linear term. With both indices equal the term is a
            // square, coefficient times value squared, with no factor of one half.
            if (t.variable_id_2 != -1) term *= values[static_cast<size_t>(t.variable_id_2)];
            lhs += term;
        }
        // A row without terms gets its right-hand side as sum, so it does not enter the violated
        // list. Selection relies on this, because it draws a term from a violated row and an empty
        // one has none.
        if (row.terms.empty()) lhs = row.rhs;
        constraint_data.push_back(ConstraintData{1.0, lhs, -1});
        // The score is negative for a violated row, and violations up to the tolerance are
        // accepted. Each listed row remembers its position in violated_constraints, and the two
        // must stay in step.
        if (row.score(lhs) < -row.tolerance) {
            constraint_data.back().violated_position = static_cast<long long>(violated_constraints.size());
            violated_constraints.push_back(static_cast<long long>(i));
            row_variables.clear();
            for (const ConstraintQuadStruct &t : row.terms) {
                for (long long k : {t.variable_id_1, t.variable_id_2}) {
                    if (k == -1) continue;
                    pending_variables.add(k);
                    // occurrences[k] counts the violated rows that contain k, not the terms.
                    // row_variables lets each variable count once per row: in a violated row with
                    // x, x*y and y*y, both x and y gain 1.
                    if (row_variables.add(k)) occurrences.set(k, occurrences[k] + 1);
                }
            }
        }
    }
    total_effort += problem.number_of_linear_terms;
    good_moves.clear();
}

// Expects at least one violated row, since the selection may have to draw one. Both drivers test
// for feasibility before calling it.
void LocalSearchSolver::move_step(long long step)
{
    const long long v = select_variable_dynamic(step);
    if (verbosity >= 3) {
        say("Selection of Variable at step %lld \n", step);
        say("Number of violated constraints = %lld \n", static_cast<long long>(violated_constraints.size()));
        say("variable selected is %lld at step %lld with total effort %lld with good var size %lld\n", v, step,
            total_effort, good_moves.size());
        say("\n");
    }
    // Emptied before set_value, so that the loop below handles conflicts of this move only and
    // none left from an earlier step.
    clique_stack.clear();
    clique_queued.clear();
    set_value(v, moves[static_cast<size_t>(v)].value);
    // The move of v was computed for its old value and is recomputed at once. v must then leave
    // the pending set, because select_variable_dynamic throws on a pending variable whose jump
    // value is already computed.
    reset_moves(v);
    pending_variables.remove(v);
    // The binaries that the move to 1 put in conflict go to 0; moves to 0
    // queue nothing, so the stack only shrinks.
    while (!clique_stack.empty()) {
        const long long k = clique_stack.back();
        clique_stack.pop_back();
        if (values[static_cast<size_t>(k)] == 0.0) throw std::runtime_error("Binary clique variable should be at 1");
        set_value(k, 0.0);
        reset_moves(k);
        pending_variables.remove(k);
    }
    if (observer_) observer_(step);
}

// The stop test runs before each move, so a start point that is already feasible ends the search
// at step 0 without a move.
int LocalSearchSolver::solve(LocalSearchCaller &caller, double start_time, LocalSearchOutput &output)
{
    caller_ = &caller;
    if (verbosity > 0) {
        say("Feasibility Jump: starting solve. weightUpdateDecay = %g, relaxContinuous = %d, number of iterations = "
            "%d  \n",
            parameters.weight_update_decay, parameters.relax_continuous ? 1 : 0, parameters.max_iterations);
        say("\n");
        say("starting jump value computation at time = %f \n", caller.get_elapsed_time() - start_time);
    }
    initialize();
    if (verbosity > 0) say("starting search computation at time = %f  \n", caller.get_elapsed_time() - start_time);
    output.initial_number_violated_constraints = static_cast<int>(violated_constraints.size());

    // The cap keeps step numbers within int, to which best_step is cast.
    const long long steps = std::min<long long>(parameters.max_iterations, 2147483647);
    for (long long step = 0; step < steps; ++step) {
        if (!user_terminate(step, output, caller)) break;
        move_step(step);
        // Written after every move as if it were the last one. If user_terminate stops a later
        // step, it overwrites these fields with its own reason and counts; otherwise they stand as
        // the final result.
        status = output.termination_reason = "Reached the maximum number of iteration.";
        best_step = static_cast<int>(steps);
        output.number_of_iterations = steps;
        output.total_effort = total_effort;
        output.final_number_violated_constraints = static_cast<int>(violated_constraints.size());
    }
    if (verbosity >= 2) {
        say("best step for score = %i \n", best_step);
        say("bestscore = %lld \n", best_violated_count);
    }
    return 0;
}

// Returns true to go on and false to stop. Limits are tested first, then progress, then
// feasibility; when a limit stops the search, best_values and output.x are left as they were.
bool LocalSearchSolver::user_terminate(long long step, LocalSearchOutput &output, LocalSearchCaller &caller)
{
    const long long violated = static_cast<long long>(violated_constraints.size());
    const char *reason = nullptr;
    const long long terms = problem.number_of_linear_terms + problem.number_of_quadratic_terms;
    // The total budget grows with model size: with 1000 terms and effort_per_nonzero at 100, the
    // search stops once the effort passes 100000.
    if (total_effort > terms * parameters.effort_per_nonzero) {
        if (verbosity > 0)
            say("Feasibility Jump: quitting because total effort %lld > 100 * nnz at step %lld \n", total_effort, step);
        reason = "total effort too big";
    } else if (total_effort - last_check_effort > parameters.effort_check_interval) {
        // Progress is judged only at these checks.
        last_check_effort = total_effort;
        // Measures the effort since the violated count last reached a new minimum. A stall is
        // therefore noticed at the first check after the limit is passed, not at the exact step.
        if (total_effort - improvement_effort > parameters.max_effort_without_improvement) {
            if (verbosity > 0)
                say("Feasibility Jump: quitting because effort %lld > %lld at step %lld \n",
                    total_effort - improvement_effort, parameters.max_effort_without_improvement, step);
            reason = "callback effort limit exceeded.";
        }
    }
    if (reason == nullptr && caller.needs_to_end()) {
        if (verbosity > 0)
            say("Feasibility Jump: Time limit exceeded at step %lld over %i iterations \n", step,
                parameters.max_iterations);
        reason = "time limit exceeded.";
    }
    if (reason != nullptr) {
        best_step = static_cast<int>(step);
        status = output.termination_reason = reason;
        output.number_of_iterations = step;
        output.total_effort = total_effort;
        output.final_number_violated_constraints = static_cast<int>(violated);
        return false;
    }
    // Only a strictly smaller count is progress; moving between points with equally many violated
    // rows does not restart the effort allowance.
    if (violated < best_violated_count) {
        improvement_effort = total_effort;
        best_violated_count = violated;
    }
    if (violated > 0) return true;
    improvement_effort = last_check_effort = total_effort;
    best_step = static_cast<int>(step);
    if (verbosity > 0)
        say("Found solution of objetive %e at step %lld  with total effor %lld\n", best_objective, step, total_effort);
    best_values = values;
    // Appends to output.x, so the vector must be empty on entry to hold just this point.
    output.x.insert(output.x.end(), values.begin(), values.end());
    output.number_of_iterations = step;
    output.total_effort = total_effort;
    output.final_number_violated_constraints = 0;
    return false;
}

// Picks the variable to move in stages: a sample of known good moves together with all pending
// variables, then, if none lowers the weighted violation, a variable from a random violated row.
// The move of the returned variable must be computed, because move_step reads its value from
// moves.
long long LocalSearchSolver::select_variable_dynamic(long long)
{
    double best = -kBig;
    long long chosen = -1;
    if (!good_moves.empty()) {
        const long long s = good_moves.size();
        // This early return skips the pending variables; they stay in the set and are evaluated at
        // a later selection. The strict comparison means a probability of 0 never takes this
        // branch.
        if (uniform_real() < parameters.random_move_probability) return good_moves.at(uniform_integer(0, s - 1));
        // Only the first k positions are compared, so the cost of a step stays bounded however
        // many good moves there are. With 500 good moves and a sample size of 25, 25 are scored;
        // with 10, all 10 are and no sampling is needed.
        const long long k = std::min(s, parameters.good_move_sample_size);
        if (k < s) good_moves.sample(k, [this](long long a, long long b) { return uniform_integer(a, b); });
        total_effort += k;
        for (long long h = 0; h < k; ++h) {
            const long long j = good_moves.at(h);
            if (moves[static_cast<size_t>(j)].score > best) {
                best = moves[static_cast<size_t>(j)].score;
                chosen = j;
            }
        }
    }
    for (long long p : pending_variables) {
        if (jump_computed[static_cast<size_t>(p)]) throw std::runtime_error("Variable jump value should not be initialized ");
        // reset_moves may add p to good_moves, never to the pending set,
        // so the walk stays valid.
        const double score = reset_moves(p);
        if (score > best) {
            best = score;
            chosen = p;
        }
    }
    // All members now have a computed move. Left in the set, they would trigger the exception
    // above at the next selection.
    pending_variables.clear();
    if (best > 0) {
        if (chosen == -1) throw std::runtime_error(" Wrong variable_id ");
        return chosen;
    }

    // A local minimum: raise the weights, then take a variable of a random
    // violated row.
    update_weights();
    const long long c =
        violated_constraints[static_cast<size_t>(uniform_integer(0, static_cast<long long>(violated_constraints.size()) - 1))];
    const Constraint &row = problem.constraints[static_cast<size_t>(c)];
    if (uniform_real() < parameters.random_violated_variable_probability) {
        // Draws a term, not a variable, so a variable that comes first in two of a row's four
        // terms is chosen with probability one half.
        const long long r = uniform_integer(0, static_cast<long long>(row.terms.size()) - 1);
        const long long k = row.terms[static_cast<size_t>(r)].variable_id_1;
        if (!jump_computed[static_cast<size_t>(k)]) reset_moves(k);
        return k;
    }
    best = -kBig;
    chosen = -1;
    for (const ConstraintQuadStruct &t : row.terms) {
        for (int side = 0; side < 2; ++side) {
            const long long k = side == 0 ? t.variable_id_1 : t.variable_id_2;
            // Skips the missing second variable of a linear term and the repeated one of a square,
            // which would only be evaluated twice.
            if (side == 1 && (k == -1 || k == t.variable_id_1)) continue;
            // Scores are recomputed even where a jump value exists, because update_weights has
            // just changed the row weights. The best one is taken even if it is not positive,
            // which lets the search leave the local minimum.
            const double score = reset_moves(k);
            if (score > best) {
                best = score;
                chosen = k;
            }
        }
    }
    if (chosen == -1) {
        say("%lld\n", c);
        say("%lld\n", static_cast<long long>(row.terms.size()));
        say("%g\n", row.rhs);
        throw std::runtime_error("Feasibility Jump: variable selection : violated constraint set is not empty but random "
                                 "constraint chosen give a wrong variable id");
    }
    return chosen;
}

// Reports through the solver's own fields, such as feasible_step, best_values and status, instead
// of a LocalSearchOutput. It asks no caller whether to end, so the run is bounded by the iteration
// count and the effort limit.
int LocalSearchSolver::solve_test(LocalSearchCaller *caller)
{
    caller_ = caller;
    if (verbosity > 0) {
        say("Feasibility Jump: starting solve. weightUpdateDecay = %g, relaxContinuous = %d, number of iterations = "
            "%d  \n",
            parameters.weight_update_decay, parameters.relax_continuous ? 1 : 0, parameters.max_iterations);
        say("\n");
    }
    initialize();
    constexpr long long kEffortLimit = 100000000;
    const long long steps = std::min<long long>(parameters.max_iterations, 2147483647);
    for (long long step = 0; step < steps; ++step) {
        if (total_effort - last_check_effort > kEffortLimit) {
            say("Feasibility Jump: TotalEffort %lld exceeded callback_effort %lld at step %lld. \n", total_effort,
                kEffortLimit, step);
            status = "Callback effort limit exceeded.";
            break;
        }
        const long long violated = static_cast<long long>(violated_constraints.size());
        if (violated < best_violated_count) {
            improvement_effort = total_effort;
            best_violated_count = violated;
            best_step = static_cast<int>(step);
        }
        // Tested before the move, so feasible_step is the number of steps made before the point
        // was reached, and 0 means that the start values were feasible.
        if (violated == 0) {
            feasible_step = static_cast<int>(step);
            improvement_effort = total_effort;
            best_values = values;
            break;
        }
        if (verbosity >= 2) {
            say("Selection of Variable at step %lld \n", step);
            say("Number of violated constraints = %lld \n", violated);
            say("\n");
        }
        move_step(step);
    }
    if (verbosity > 0) {
        say("best step for score = %i \n", best_step);
        say("bestscore = %lld \n", best_violated_count);
        say("best step for objective = %i \n", feasible_step);
        say("best objective= %f\n", best_objective);
    }
    return 0;
}

}  // namespace vorano
