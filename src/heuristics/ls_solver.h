// The local search solver: Feasibility Jump, a weighted local search for a
// point that satisfies every row of a local search model
// (heuristics/ls_problem.h), extended to rows with square and bilinear
// terms and to continuous variables. Each step moves one variable to its
// jump value, the value that minimises the weighted violation of the
// variable's rows with all other variables fixed; the row weights grow
// whenever no single move lowers the weighted violation. The objective is
// not looked at: an objective bound, when wanted, is a row of the model.
//
// What the solver needs from its caller is a stop signal and a clock
// (LocalSearchCaller); its messages go to the caller's print routine.
// Errors are exceptions (std::invalid_argument, std::runtime_error) that
// report a broken model or broken internal state; nothing is caught here.
#pragma once

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "heuristics/ls_indexed.h"
#include "heuristics/ls_params.h"
#include "heuristics/ls_problem.h"

namespace vorano {

// The caller's side of one search.
class LocalSearchCaller {
public:
    virtual ~LocalSearchCaller() = default;
    // True once the search must stop (time limit, interrupt); may turn true
    // at any time.
    virtual bool needs_to_end() const = 0;
    // Seconds on the caller's clock.
    virtual double get_elapsed_time() const = 0;
    // One message of the search (at the verbosity the parameters ask).
    virtual void print(const char *text) { (void)text; }
};

struct Move {
    double value;  // the jump value
    double score;  // weighted decrease of violation if the variable jumps there
};

// One row in which the evaluated variable has a square term, seen as
// g(y) = q y^2 + b y + C in the variable's value y.
struct QuadConstRoots {
    RowType type;
    double weight;
    double square_coefficient;  // q, never 0
    double linear_coefficient;  // b
    double constant;            // C
    double lower_root;
    double upper_root;
    bool no_real_root;
};

// How a quadratic row depends on a variable k other than the moved one j:
// k's linear coefficient with every variable but j at its value, the
// coefficient of k^2 and the coefficient of j k.
struct CoupledVariableCoeff {
    double linear_coefficient = 0;
    double square_coefficient = 0;
    double cross_coefficient = 0;
    bool operator==(const CoupledVariableCoeff &o) const
    {
        return linear_coefficient == o.linear_coefficient && square_coefficient == o.square_coefficient &&
               cross_coefficient == o.cross_coefficient;
    }
};

// The message of one neighbour update: variable k's coefficients in row c,
// the row's lhs and the moved variable's value before and after the move.
struct LhsModification {
    long long variable_id;
    long long constraint_id;
    double linear_coefficient;
    double square_coefficient;
    double cross_coefficient;
    double old_lhs;
    double new_lhs;
    double old_value;
    double new_value;
};

// The violation measure of r's row when the variable takes the value y.
double compute_quad_root_contribution(const QuadConstRoots &r, double y);

class LocalSearchSolver {
public:
    struct ConstraintData {
        double weight;
        double lhs;
        long long violated_position;  // -1 when satisfied
    };

    LocalSearchSolver(const Problem &problem, const LocalSearchParameters &parameters);

    // Start values and the initial row state; once per solver.
    void initialize();
    void initialize_variable(long long j);
    // The main loop: at most max_iterations steps, each ended by
    // user_terminate; fills `output`. start_time is the caller's clock at
    // its start (messages only). Returns 0.
    int solve(LocalSearchCaller &caller, double start_time, LocalSearchOutput &output);
    // A second driver of the same moves with one fixed effort limit.
    int solve_test(LocalSearchCaller *caller = nullptr);
    // One step after the stop test: select, move, refresh the moved
    // variable, then the clique moves.
    void move_step(long long step);
    long long select_variable_dynamic(long long step);
    bool user_terminate(long long step, LocalSearchOutput &output, LocalSearchCaller &caller);

    double compute_jump_value(long long j);
    double reset_moves(long long j);
    void update_good_moves(long long j);
    void set_value(long long j, double v);
    void update_move_score(const LhsModification &m);
    void update_weights();

    // Called after every step of solve and solve_test (tests hang an
    // invariant check here).
    void set_step_observer(std::function<void(long long)> observer) { observer_ = std::move(observer); }
    // The first broken invariant of the incremental state (row sums,
    // violated list, occurrence counts, pending and good-move sets, scores
    // of computed moves) against a recomputation from the values; empty
    // when all hold. Relative tolerance tol on sums and scores.
    std::string check_state(double tol = 1e-9) const;

    // Read access for callers and tests.
    const std::vector<double> &get_values() const { return values; }
    const std::vector<double> &get_best_values() const { return best_values; }
    const std::vector<long long> &get_violated_constraints() const { return violated_constraints; }
    const std::vector<ConstraintData> &get_constraint_data() const { return constraint_data; }
    const std::vector<Move> &get_moves() const { return moves; }
    const optimizationtools::IndexedSet &get_good_moves() const { return good_moves; }
    long long get_total_effort() const { return total_effort; }
    int get_feasible_step() const { return feasible_step; }
    const std::string &get_status() const { return status; }

private:
    // Tests reach the row weights through it.
    friend struct LocalSearchSolverTestAccess;

    void say(const char *format, ...) __attribute__((format(printf, 2, 3)));
    double uniform_real();
    long long uniform_integer(long long a, long long b);
    double move_score(long long j, double value) const;
    void update_occurrence(long long k, int change);
    void check_occurrence(long long k, const char *format);

    const Problem &problem;
    // A copy: a caller's temporary record must not dangle.
    const LocalSearchParameters parameters;
    LocalSearchCaller *caller_ = nullptr;
    std::function<void(long long)> observer_;

    int verbosity;
    std::vector<ConstraintData> constraint_data;
    std::vector<double> values;
    std::vector<long long> violated_constraints;
    std::vector<Move> moves;
    std::vector<bool> jump_computed;
    optimizationtools::IndexedSet good_moves;
    optimizationtools::IndexedSet pending_variables;
    optimizationtools::IndexedMap<long long> occurrences;
    std::vector<double> best_values;
    long long total_effort = 0;
    long long last_check_effort = 0;
    long long improvement_effort = 0;
    long long best_violated_count = 2147483647;
    int best_step = -1;
    int feasible_step = -1;
    double best_objective;
    std::string status = "The solve was not started.";
    std::mt19937_64 generator;
    std::mt19937 initial_value_generator;

    // Scratch.
    std::vector<std::pair<double, double>> jump_candidates;  // (point, slope increase)
    std::vector<QuadConstRoots> quad_roots;
    std::vector<double> lhs_deltas;
    optimizationtools::IndexedSet row_variables;
    optimizationtools::IndexedMap<CoupledVariableCoeff> coupled_coefficients;
    std::vector<long long> clique_stack;
    optimizationtools::IndexedSet clique_queued;
};

}  // namespace vorano
