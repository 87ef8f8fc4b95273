// The local search solver's moves (heuristics/ls_solver.h): jump values,
// move scores, the incremental update after a move and the weight update
// at a local minimum.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "core/util_compare.h"
#include "heuristics/ls_solver.h"

namespace vorano {

namespace {

// Keeps one proposed move per variable, a value with its score, in step with the local search as
// values and row weights change. reset_moves finds a value by flipping a binary or through
// compute_jump_value, scores it with move_score and marks it computed. set_value then updates row
// sides, the violated list, occurrence counts and the scores of the other computed variables by
// differences; the moved variable's own move stays stale until reset_moves is called for it.
// update_weights raises the weights of violated rows and corrects the scores to match. A positive
// score means less weighted violation, and check_state recomputes all this to compare.
constexpr double kBig = DBL_MAX;
constexpr double kRootSnap = 1e-10;
// Weights grow by 1 per local minimum. Once one passes this ceiling all are multiplied by
// kWeightRescale, which brings 1e10 down to 1 and keeps their ratios.
constexpr double kWeightCeiling = 1e10;
constexpr double kWeightRescale = 1e-10;

double snapToZero(double v)
{
    // A NaN fails both comparisons and passes through unchanged.
    return (v > -kRootSnap && v < kRootSnap) ? 0.0 : v;
}

bool isIntegral(int type)
{
    return type == 1 || type == 2;
}

// The partner-dependent linear coefficient of a column entry.
double entryLinear(const QuadConstraintCoeffId &e, const std::vector<double> &values)
{
    // Holds for the partners' present values: for 2x + 3xy with y = 4 the coefficient of x is 14,
    // and it changes as soon as y moves.
    double b = e.linear_coefficient;
    for (const ConstraintLinearStruct &t : e.coupled_terms) b += t.coefficient * values[static_cast<size_t>(t.variable_id)];
    return b;
}

}  // namespace

double compute_quad_root_contribution(const QuadConstRoots &r, double y)
{
    const double q = r.square_coefficient, b = r.linear_coefficient, c = r.constant, w = r.weight;
    if (r.no_real_root) {
        // Without a real root the quadratic keeps the sign of q everywhere, so the row is violated
        // at each y or at none. For y² + 1 <= 0 at y = 2 the result is 5; for y² + 1 >= 0 it is 0.
        const double g = (q * y + b) * y + c;
        if (q > 0 && r.type != GreaterOrEqual) return g;
        if (q < 0 && r.type != LessOrEqual) return -g;
        return 0.0;
    }
    const bool inside = r.lower_root <= y && y <= r.upper_root;
    // Negative strictly between the roots and positive outside them, so each case below negates it
    // inside to return a nonnegative amount.
    const double p = (y - r.lower_root) * (y - r.upper_root);
    switch (r.type) {
    case LessOrEqual:
        // With q > 0 the row's expression is at most zero between the roots, which satisfies a <=
        // row there; with q < 0 the satisfied and violated parts swap.
        if (q > 0) return inside ? 0.0 : w * p;
        return inside ? -w * p : 0.0;
    case GreaterOrEqual:
        if (q > 0) return inside ? -w * p : 0.0;
        return inside ? 0.0 : w * p;
    case Equal:
        // An equality is met at the roots alone, so both sides of each root count as violated.
        return inside ? -w * p : w * p;
    }
    return 0.0;
}

// The weighted violation of j's rows along j's range is a piecewise-linear
// part (rows linear in j: the distance of the row's lhs to its satisfied
// set) plus the quadratic records; it is evaluated at the points where its
// slope changes, the quadratics' roots and the bounds, from left to right.
// The piecewise-linear part is carried as its value K at the reference
// point and its slope s there. The reference is the lower bound; for a
// variable unbounded below it is a finite point left of every candidate
// and of the current value (measuring from minus the largest double would
// overflow to infinity and compare nothing).
double LocalSearchSolver::compute_jump_value(long long j)
{
    const Variable &var = problem.variables[static_cast<size_t>(j)];
    const double x = values[static_cast<size_t>(j)];
    const double lb = var.lower_bound, ub = var.upper_bound;
    const bool integral = isIntegral(var.type);
    // An infinite bound is stored as plus or minus the largest double, not as infinity.
    const bool boundedBelow = lb > -kBig;
    const double eps = parameters.epsilon;
    // The two buffers are members reused between calls, so what the previous variable left must go
    // first.
    jump_candidates.clear();
    quad_roots.clear();
    double s = 0.0, K = 0.0;
    // Unbounded below: K = sumLoW - ref * sumW once the reference is known.
    double sumLoW = 0.0, sumW = 0.0;

    for (const QuadConstraintCoeffId &e : var.constraint_entries) {
        const long long c = e.constraint_id;
        const Constraint &row = problem.constraints[static_cast<size_t>(c)];
        const double L = constraint_data[static_cast<size_t>(c)].lhs;
        const double w = constraint_data[static_cast<size_t>(c)].weight;
        const double q = e.square_coefficient;
        const double b = entryLinear(e, values);
        if (q != 0.0) {
            // Removes x_j's share and the right-hand side, so the row compares q y² + b y + C with
            // 0. For x² + 2x + 2 against 5 at x = 2, L is 10 and C is -3; D is then 16 and the
            // roots are -3 and 1.
            const double C = L - (q * x + b) * x - row.rhs;
            const double D = b * b - 4 * q * C;
            double lo, hi;
            if (D > 0) {
                const double r1 = (std::sqrt(D) - b) / (2 * q), r2 = -(std::sqrt(D) + b) / (2 * q);
                // A negative q swaps the order of the two formulas, hence the min and max.
                lo = std::min(r1, r2);
                hi = std::max(r1, r2);
            } else {
                // With no two distinct roots the vertex is the one candidate, the point where the
                // quadratic comes closest to zero.
                lo = hi = -b / (2 * q);
            }
            lo = snapToZero(lo);
            hi = snapToZero(hi);
            const bool noRoot = D < 0;
            // The record keeps the unrounded roots, because the violation is measured from them;
            // the rounding below affects the candidate points alone.
            quad_roots.push_back(QuadConstRoots{row.type, w, q, b, C, noRoot ? 0.0 : lo, noRoot ? 0.0 : hi, noRoot});
            if (integral) {
                // Outward means the row holds outside the roots, so rounding goes away from the
                // middle: y² >= 5 gives -3 and 3. Inward means it holds between them: y² <= 5
                // gives -2 and 2. An equality takes the nearest integers.
                const bool outward = (q > 0 && row.type == GreaterOrEqual) || (q < 0 && row.type == LessOrEqual);
                const bool inward = (q > 0 && row.type == LessOrEqual) || (q < 0 && row.type == GreaterOrEqual);
                if (outward) {
                    lo = std::floor(lo);
                    hi = std::ceil(hi);
                } else if (inward) {
                    lo = std::ceil(lo);
                    hi = std::floor(hi);
                } else {
                    lo = std::round(lo);
                    hi = std::round(hi);
                }
            }
            // The slope change is 0 because quadratics are evaluated afresh at each candidate
            // instead of through the running slope. Points on or beyond a bound are left out here,
            // as finite bounds are added later.
            if (lb < lo && lo < ub) jump_candidates.emplace_back(lo, 0.0);
            if (lb < hi && hi < ub) jump_candidates.emplace_back(hi, 0.0);
            continue;
        }
        // With the partners at their present values this row does not react to j.
        if (b == 0.0) continue;
        // The part of the row that j does not influence; a limit t on the row becomes (t - u) / b
        // on j.
        const double u = L - x * b;
        const double inv = 1.0 / b;
        // Satisfied ranges of the row's left side. An equality is split into two half-lines and
        // the point between them. When that point is no integer, as for 2y = 5, the point's range
        // is dropped for an integer variable and the half-lines ending at 2 and starting at 3
        // remain.
        double ends[3][2];
        int count = 0;
        if (row.type != GreaterOrEqual) {
            ends[count][0] = -kBig;
            ends[count++][1] = row.rhs;
        }
        if (row.type == Equal) {
            ends[count][0] = row.rhs;
            ends[count++][1] = row.rhs;
        }
        if (row.type != LessOrEqual) {
            ends[count][0] = row.rhs;
            ends[count++][1] = kBig;
        }
        for (int h = 0; h < count; ++h) {
            const double t = ends[h][0], e2 = ends[h][1];
            double lo, hi;
            // Dividing by a negative b turns the range around: -2y <= 4 becomes y >= -2, so the
            // finite end moves from the right to the left.
            if (t == -kBig) {
                if (b > 0) {
                    lo = -kBig;
                    hi = (e2 - u) * inv;
                } else {
                    lo = (e2 - u) * inv;
                    hi = kBig;
                }
            } else if (e2 == kBig) {
                if (b > 0) {
                    lo = (t - u) * inv;
                    hi = kBig;
                } else {
                    lo = -kBig;
                    hi = (t - u) * inv;
                }
            } else {
                lo = (t - u) * inv;
                hi = (e2 - u) * inv;
            }
            // Ends are rounded into the range, with eps as slack so that 2.9999999 can still count
            // as 3. An infinite end is left alone, as it marks a side without a limit.
            if (integral) {
                if (lo == -kBig || lo == kBig) {
                    hi = std::floor(hi + eps);
                } else if (hi == kBig || hi == -kBig) {
                    lo = std::ceil(lo - eps);
                } else {
                    lo = std::ceil(lo - eps);
                    hi = std::floor(hi + eps);
                }
            }
            // Rounding can empty a range, such as [2.5, 2.5]; the negated comparison also drops
            // NaN ends.
            if (!(lo <= hi)) continue;
            lo = snapToZero(lo);
            hi = snapToZero(hi);
            if (boundedBelow) {
                // At lb the range still lies to the right, so violation falls with slope -w until
                // lo is reached. For lb = 0, range [3, 5] and w = 2 this gives K = 6 and s = -2;
                // the slope becomes 0 at 3 and 2 at 5.
                if (lo > lb) {
                    s -= w;
                    K += (lo - lb) * w;
                    // When lo is at or past ub the slope does not change inside the bounds, so no
                    // candidate is needed.
                    if (lo < ub) jump_candidates.emplace_back(lo, w);
                }
                // The range already lies behind the lower bound, so violation grows from the
                // start.
                if (hi <= lb) {
                    s += w;
                    K += (lb - hi) * w;
                } else if (hi < ub) {
                    jump_candidates.emplace_back(hi, w);
                }
            } else {
                // Every finite end lies right of the reference point.
                if (lo > -kBig) {
                    // The reference point is not known yet, so the sums needed to form K are
                    // collected.
                    s -= w;
                    sumLoW += lo * w;
                    sumW += w;
                    if (lo < ub) jump_candidates.emplace_back(lo, w);
                }
                if (hi < ub) jump_candidates.emplace_back(hi, w);
            }
        }
    }

    double last = lb;
    if (boundedBelow) {
        jump_candidates.emplace_back(lb, 0.0);
    } else {
        double left = x;
        for (const auto &cand : jump_candidates) left = std::min(left, cand.first);
        for (const QuadConstRoots &r : quad_roots)
            if (!r.no_real_root) left = std::min(left, r.lower_root);
        // The margin grows with the magnitude of left, since subtracting 1 alone would vanish in
        // rounding for a very large value. From left = -5 the reference becomes -11, from left = 4
        // it becomes -1.
        last = left - 1.0 - std::fabs(left);
        // Equals the sum of (lo - last) w over the ranges that have a finite left end.
        K = sumLoW - last * sumW;
    }
    if (ub < kBig) jump_candidates.emplace_back(ub, 0.0);
    // The sweep below adds up slopes from left to right, so it needs the points in ascending
    // order. Equal points may follow each other, because a step of length zero leaves K unchanged.
    std::sort(jump_candidates.begin(), jump_candidates.end());

    double Q = 0.0;
    for (const QuadConstRoots &r : quad_roots) Q += compute_quad_root_contribution(r, last);
    double best = Q + K;
    double result = lb;
    if (!jump_candidates.empty()) {
        result = jump_candidates.front().first;
        for (const auto &cand : jump_candidates) {
            const double p = cand.first;
            // K advances with the slope valid up to p, so this has to come before s takes in the
            // change at p.
            K += (p - last) * s;
            s += cand.second;
            last = p;
            double T = K;
            for (const QuadConstRoots &r : quad_roots) T += compute_quad_root_contribution(r, p);
            // The aim is a value other than the current one. While the choice still equals x, the
            // next candidate replaces it whatever its cost; later on, x itself is not accepted
            // again. So x comes back only when no candidate differs from it.
            if (equalFloats(result, x, eps)) {
                best = T;
                result = p;
            } else if (!equalFloats(p, x, eps) && T < best) {
                best = T;
                result = p;
            }
            // A sum of distances to ranges is convex, so once its slope is nonnegative no later
            // point is better. Quadratic records break that argument, so with them the whole list
            // is scanned.
            if (!equalFloats(result, x, eps) && s >= 0 && quad_roots.empty()) break;
        }
    }
    if (std::isnan(result)) throw std::invalid_argument("Feasibility Jump: jump value computed is NAN.");
    // Reached when a variable without a finite lower bound has no candidate: the result is still
    // the infinite lb, and staying at x replaces it.
    if (result == kBig || result == -kBig) result = x;
    return result;
}

double LocalSearchSolver::move_score(long long j, double value) const
{
    const Variable &var = problem.variables[static_cast<size_t>(j)];
    const double x = values[static_cast<size_t>(j)];
    const double d = value - x;
    double score = 0.0;
    for (const QuadConstraintCoeffId &e : var.constraint_entries) {
        const Constraint &row = problem.constraints[static_cast<size_t>(e.constraint_id)];
        const ConstraintData &cd = constraint_data[static_cast<size_t>(e.constraint_id)];
        // The square term changes by (x + d)² - x² = 2xd + d²: from 3 to 5 that is 12 + 4 = 16.
        double delta = e.linear_coefficient * d + e.square_coefficient * (2 * x * d + d * d);
        for (const ConstraintLinearStruct &t : e.coupled_terms)
            delta += t.coefficient * d * values[static_cast<size_t>(t.variable_id)];
        // row.score falls below -tolerance on a violated row, so a positive difference is an
        // improvement. The result is linear in the weights, which update_weights relies on when it
        // corrects scores without recomputing them.
        score += cd.weight * row.row_scale * (row.score(cd.lhs + delta) - row.score(cd.lhs));
    }
    return score;
}

double LocalSearchSolver::reset_moves(long long j)
{
    const Variable &var = problem.variables[static_cast<size_t>(j)];
    Move &move = moves[static_cast<size_t>(j)];
    // A binary flips; one whose bounds pin it stays within them like any
    // other variable.
    if (var.type == 2 && var.lower_bound < var.upper_bound) {
        move.value = 1.0 - values[static_cast<size_t>(j)];
    } else {
        move.value = compute_jump_value(j);
        // Effort is counted for the jump search; a binary flip adds none.
        total_effort += static_cast<long long>(var.constraint_entries.size());
    }
    // The value must be set before it is scored, and the score before update_good_moves reads it.
    // The computed flag then lets set_value and update_weights maintain this score from here on.
    move.score = move_score(j, move.value);
    update_good_moves(j);
    jump_computed[static_cast<size_t>(j)] = true;
    return move.score;
}

void LocalSearchSolver::update_good_moves(long long j)
{
    // A score of exactly 0 is no improvement and takes j out. This has to follow each change of a
    // score, or the set no longer matches the scores.
    if (moves[static_cast<size_t>(j)].score > 0)
        good_moves.add(j);
    else
        good_moves.remove(j);
}

// Counts the violated rows that contain k; change is 1 when a row becomes violated, -1 when it is
// repaired and 0 when its state stays the same.
void LocalSearchSolver::update_occurrence(long long k, int change)
{
    if (change < 0) {
        const long long o = occurrences[k];
        if (o > 0) occurrences.set(k, o - 1);
    } else if (change > 0) {
        occurrences.set(k, occurrences[k] + 1);
        // A variable that enters a violated row without a computed move is queued, so its move can
        // be computed later.
        if (!jump_computed[static_cast<size_t>(k)]) pending_variables.add(k);
    }
}

// Two upper limits must hold: k cannot occur in more violated rows than it has column entries, nor
// in more than there are violated rows in total. A format passed in receives the count, the entry
// number and k, in that order.
void LocalSearchSolver::check_occurrence(long long k, const char *format)
{
    const long long o = occurrences[k];
    const long long entries = static_cast<long long>(problem.variables[static_cast<size_t>(k)].constraint_entries.size());
    if (entries < o) {
        if (format != nullptr) say(format, o, entries, k);
        throw std::runtime_error("Occurence of a variable is greater than the number of constraints of the variables");
    }
    if (static_cast<long long>(violated_constraints.size()) < o)
        throw std::runtime_error("Occurence of a variable is greater than the number of violated constraints.");
}

void LocalSearchSolver::set_value(long long j, double v)
{
    const Variable &var = problem.variables[static_cast<size_t>(j)];
    const double old = values[static_cast<size_t>(j)];
    // Written before the rows are visited; old is kept because the square terms and the score
    // updates below still need the previous value.
    values[static_cast<size_t>(j)] = v;
    const double d = v - old;
    long long effort = 0;
    const bool cliqueSource = parameters.clique_moves && var.type == 2 && v == 1.0;

    for (const QuadConstraintCoeffId &e : var.constraint_entries) {
        const long long c = e.constraint_id;
        const Constraint &row = problem.constraints[static_cast<size_t>(c)];
        ConstraintData &cd = constraint_data[static_cast<size_t>(c)];
        const double lhsOld = cd.lhs;
        // The same change of the left side that move_score predicts, measured from the old value.
        double lhsNew = lhsOld + e.linear_coefficient * d + e.square_coefficient * (2 * d * old + d * d);
        for (const ConstraintLinearStruct &t : e.coupled_terms)
            lhsNew += t.coefficient * d * values[static_cast<size_t>(t.variable_id)];
        cd.lhs = lhsNew;

        int change = 0;
        const bool violatedNow = row.score(lhsNew) < -row.tolerance;
        // The position doubles as the membership flag, with -1 for a satisfied row, so a row
        // enters the list once.
        if (violatedNow && cd.violated_position == -1) {
            cd.violated_position = static_cast<long long>(violated_constraints.size());
            violated_constraints.push_back(c);
            change = 1;
        } else if (!violatedNow && cd.violated_position != -1) {
            // Constant-time removal: the last row fills the gap. When c is itself the last row,
            // the position written here is its own, so the -1 below has to come afterwards.
            const long long lastRow = violated_constraints.back();
            violated_constraints[static_cast<size_t>(cd.violated_position)] = lastRow;
            constraint_data[static_cast<size_t>(lastRow)].violated_position = cd.violated_position;
            violated_constraints.pop_back();
            cd.violated_position = -1;
            change = -1;
        }
        effort += static_cast<long long>(row.terms.size());

        if (row.is_linear) {
            for (const ConstraintQuadStruct &t : row.terms) {
                const long long k = t.variable_id_1;
                if (t.variable_id_2 != -1) {
                    say("In set_value second loop, linear constraint %lld has a quad term\n", c);
                    throw std::runtime_error("quad struct not used");
                }
                update_occurrence(k, change);
                check_occurrence(k, "Occurence = %lld, number of constraint = %lld for variable %lld\n");
                // With both variables at 1 and positive coefficients, the pair alone exceeds the
                // right-hand side: 3 + 4 > 6. Such a partner goes on the stack once, since
                // clique_queued.add is false for a repeat.
                if (cliqueSource && row.type == LessOrEqual && k != j) {
                    const Variable &other = problem.variables[static_cast<size_t>(k)];
                    if (other.type == 2 && values[static_cast<size_t>(k)] == 1.0 && e.linear_coefficient > 0 &&
                        t.coefficient > 0 && e.linear_coefficient + t.coefficient > row.rhs && clique_queued.add(k))
                        clique_stack.push_back(k);
                }
                // j is skipped because its own move has to be rebuilt from its new value, and an
                // uncomputed variable has no score to correct.
                if (k != j && jump_computed[static_cast<size_t>(k)]) {
                    update_move_score(LhsModification{k, c, t.coefficient, 0, 0, lhsOld, lhsNew, old, v});
                    update_good_moves(k);
                }
            }
            continue;
        }

        // A variable can appear in several terms of a quadratic row. The set makes its occurrence
        // change once per row, and the map gathers its coefficients before any score is touched.
        row_variables.clear();
        coupled_coefficients.clear();
        for (const ConstraintQuadStruct &t : row.terms) {
            const long long k1 = t.variable_id_1, k2 = t.variable_id_2;
            if (row_variables.add(k1)) update_occurrence(k1, change);
            if (k2 != -1 && k2 != k1 && row_variables.add(k2)) update_occurrence(k2, change);
            // Duplicate terms of one row add up.
            if (k2 == -1) {
                CoupledVariableCoeff cc = coupled_coefficients[k1];
                cc.linear_coefficient += t.coefficient;
                coupled_coefficients.set(k1, cc);
            } else if (k1 == k2) {
                // A square of j alone does not affect how another variable's move changes the row.
                if (k1 == j) continue;
                CoupledVariableCoeff cc = coupled_coefficients[k1];
                cc.square_coefficient += t.coefficient;
                coupled_coefficients.set(k1, cc);
            } else if (k1 == j || k2 == j) {
                // The coefficient of the product with j is kept apart, because j has one value
                // before the move and another after it.
                const long long k = k1 == j ? k2 : k1;
                CoupledVariableCoeff cc = coupled_coefficients[k];
                cc.cross_coefficient += t.coefficient;
                coupled_coefficients.set(k, cc);
            } else {
                // Neither factor is j, so both values hold before and after the move and the
                // product can be folded into linear parts: 2ab with b = 3 adds 6 for a.
                CoupledVariableCoeff c1 = coupled_coefficients[k1];
                c1.linear_coefficient += t.coefficient * values[static_cast<size_t>(k2)];
                coupled_coefficients.set(k1, c1);
                CoupledVariableCoeff c2 = coupled_coefficients[k2];
                c2.linear_coefficient += t.coefficient * values[static_cast<size_t>(k1)];
                coupled_coefficients.set(k2, c2);
            }
        }
        // Runs after all terms are gathered, since a score corrected with partial coefficients
        // would be wrong.
        for (const auto &entry : coupled_coefficients) {
            const long long k = entry.first;
            check_occurrence(k, "Occurence %lld and number of const %lld\n");
            if (k != j && jump_computed[static_cast<size_t>(k)]) {
                const CoupledVariableCoeff &cc = entry.second;
                update_move_score(LhsModification{k, c, cc.linear_coefficient, cc.square_coefficient,
                                                  cc.cross_coefficient, lhsOld, lhsNew, old, v});
                update_good_moves(k);
            }
        }
    }
    total_effort += effort;
}

// Replaces this row's old share of k's score with the new one, without looking at k's other rows.
// It needs k to be a variable other than the moved one, so that its value and its step d are the
// same before and after.
void LocalSearchSolver::update_move_score(const LhsModification &m)
{
    const long long k = m.variable_id;
    const Constraint &row = problem.constraints[static_cast<size_t>(m.constraint_id)];
    if (row.is_linear && (m.square_coefficient != 0 || m.cross_coefficient != 0))
        throw std::runtime_error("In update_move_score Constraint is linear but has quad term\n");
    Move &move = moves[static_cast<size_t>(k)];
    const double xk = values[static_cast<size_t>(k)];
    const double d = move.value - xk;
    const double qk = m.square_coefficient * (2 * xk * d + d * d);
    // The row's left side had k moved before j changed; after is the same with j's new value. With
    // a cross coefficient of 2, j going from 1 to 3 and d = 1, the cross part is 2 here and 6
    // there.
    const double before = (m.old_value * m.cross_coefficient + m.linear_coefficient) * d + m.old_lhs + qk;
    const double after = (m.linear_coefficient + m.cross_coefficient * m.new_value) * d + qk + m.new_lhs;
    const double w = constraint_data[static_cast<size_t>(m.constraint_id)].weight;
    // Both shares use the present weight, which is right because set_value does not change
    // weights.
    move.score += w * row.row_scale *
                  ((row.score(after) - row.score(m.new_lhs)) - (row.score(before) - row.score(m.old_lhs)));
    if (std::isnan(move.score)) {
        say("Modifying move for var %lld \n", k);
        say(" old lhs %f, new lhs %f\n", m.old_lhs, m.new_lhs);
        say(" old mod lhs %f, new mod lhs %f\n", before, after);
        say(" current value %f, move value %f\n", xk, move.value);
        throw std::invalid_argument("Feasibility Jump: In modifyMove move.score is nan");
    }
}

void LocalSearchSolver::update_weights()
{
    if (verbosity >= 3) say("Reached a local minimum.\n");
    long long effort = 0;
    bool rescale = false;
    for (long long c : violated_constraints) {
        const Constraint &row = problem.constraints[static_cast<size_t>(c)];
        ConstraintData &cd = constraint_data[static_cast<size_t>(c)];
        cd.weight += 1.0;
        // Rescaling waits until the loop ends, since the scores corrected in the loop assume that
        // one step of weight is worth exactly 1.
        if (cd.weight > kWeightCeiling) rescale = true;
        const double L = cd.lhs;
        if (row.is_linear) {
            for (const ConstraintQuadStruct &t : row.terms) {
                if (t.variable_id_2 != -1) throw std::runtime_error("Constraint is linear but has a quadratic term.");
                const long long k = t.variable_id_1;
                if (!jump_computed[static_cast<size_t>(k)]) continue;
                Move &move = moves[static_cast<size_t>(k)];
                const double a = L + (move.value - values[static_cast<size_t>(k)]) * t.coefficient;
                // The weight rose by 1, so the score grows by one unweighted share of this row.
                // Another increment would have to be multiplied in here.
                move.score += row.row_scale * (row.score(a) - row.score(L));
                update_good_moves(k);
            }
        } else {
            row_variables.clear();
            for (const ConstraintQuadStruct &t : row.terms) {
                const long long k1 = t.variable_id_1, k2 = t.variable_id_2;
                const double x1 = values[static_cast<size_t>(k1)];
                // Read for uncomputed variables too; what it yields for them is discarded when the
                // scores are updated.
                const double d1 = moves[static_cast<size_t>(k1)].value - x1;
                if (k2 == -1) {
                    lhs_deltas[static_cast<size_t>(k1)] += t.coefficient * d1;
                } else if (k2 == k1) {
                    lhs_deltas[static_cast<size_t>(k1)] += t.coefficient * (d1 * d1 + 2 * d1 * x1);
                } else {
                    const double x2 = values[static_cast<size_t>(k2)];
                    const double d2 = moves[static_cast<size_t>(k2)].value - x2;
                    // Each variable's change is taken as if it moved alone, so the partner keeps
                    // its current value in both lines.
                    lhs_deltas[static_cast<size_t>(k1)] += d1 * t.coefficient * x2;
                    lhs_deltas[static_cast<size_t>(k2)] += x1 * d2 * t.coefficient;
                    row_variables.add(k2);
                }
                row_variables.add(k1);
            }
            for (long long k : row_variables) {
                double &delta = lhs_deltas[static_cast<size_t>(k)];
                if (jump_computed[static_cast<size_t>(k)]) {
                    Move &move = moves[static_cast<size_t>(k)];
                    move.score += row.row_scale * (row.score(L + delta) - row.score(L));
                    update_good_moves(k);
                }
                // Cleared for uncomputed variables as well, because the next quadratic row adds
                // onto these entries and expects zeros.
                delta = 0.0;
            }
        }
        effort += 2 * static_cast<long long>(row.terms.size());
    }
    if (rescale) {
        // Applies to satisfied rows too, so the balance between rows is kept.
        for (ConstraintData &cd : constraint_data) cd.weight *= kWeightRescale;
        effort += static_cast<long long>(constraint_data.size());
        // A score is linear in the weights: every computed move keeps its
        // score consistent with the rescaled weights, not only those that
        // are recomputed below.
        for (size_t k = 0; k < moves.size(); ++k)
            if (jump_computed[k]) moves[k].score *= kWeightRescale;
        // The variables of violated rows get a new value and score under the changed weights; the
        // others keep their value and the scaled score.
        std::vector<long long> touched;
        for (const auto &entry : occurrences) touched.push_back(entry.first);
        for (long long k : touched) reset_moves(k);
    }
    total_effort += effort;
}

// Returns an empty string when the stored state agrees with a recomputation, else a description of
// the first mismatch. It changes nothing.
std::string LocalSearchSolver::check_state(double tol) const
{
    char text[256];
    const size_t m = problem.constraints.size(), n = problem.variables.size();
    if (constraint_data.size() != m || values.size() != n) return "state not initialised";
    std::vector<long long> occurrence(n, 0);
    std::vector<char> mark(n, 0);
    long long violatedCount = 0;
    for (size_t i = 0; i < m; ++i) {
        const Constraint &row = problem.constraints[i];
        const ConstraintData &cd = constraint_data[i];
        // The tolerance grows with the size of the terms, not of their sum: 1e9 - 1e9 gives 0, yet
        // the rounding error left behind fits terms of 1e9.
        double lhs = 0.0, scale = 1.0;
        for (const ConstraintQuadStruct &t : row.terms) {
            double term = t.coefficient * values[static_cast<size_t>(t.variable_id_1)];
            if (t.variable_id_2 != -1) term *= values[static_cast<size_t>(t.variable_id_2)];
            lhs += term;
            scale += std::fabs(term);
        }
        // A row without terms is expected to store its right-hand side as its left side.
        if (row.terms.empty()) lhs = row.rhs;
        if (std::fabs(lhs - cd.lhs) > tol * scale) {
            std::snprintf(text, sizeof text, "row %zu: lhs %.17g, recomputed %.17g", i, cd.lhs, lhs);
            return text;
        }
        // Tests the stored left side, the number set_value judged, so a small drift cannot show up
        // here as a wrong violation state.
        const bool violated = row.score(cd.lhs) < -row.tolerance;
        if (violated != (cd.violated_position != -1)) {
            std::snprintf(text, sizeof text, "row %zu: violated %d but position %lld", i, violated ? 1 : 0,
                          cd.violated_position);
            return text;
        }
        if (!violated) continue;
        ++violatedCount;
        // The link has to hold both ways: the row's position must lie inside the list, and the
        // list must hold this row there.
        if (cd.violated_position >= static_cast<long long>(violated_constraints.size()) ||
            violated_constraints[static_cast<size_t>(cd.violated_position)] != static_cast<long long>(i)) {
            std::snprintf(text, sizeof text, "row %zu: not at its place in the violated list", i);
            return text;
        }
        for (const ConstraintQuadStruct &t : row.terms)
            for (long long k : {t.variable_id_1, t.variable_id_2})
                if (k != -1 && !mark[static_cast<size_t>(k)]) {
                    mark[static_cast<size_t>(k)] = 1;
                    ++occurrence[static_cast<size_t>(k)];
                    // A variable of a violated row without a move must at least be waiting for
                    // one, or the search would overlook it.
                    if (!jump_computed[static_cast<size_t>(k)] && !pending_variables.contains(k)) {
                        std::snprintf(text, sizeof text, "variable %lld of violated row %zu neither computed nor pending", k, i);
                        return text;
                    }
                }
        // Unmarks by walking the same terms, which keeps the cost in proportion to the row instead
        // of to n.
        for (const ConstraintQuadStruct &t : row.terms)
            for (long long k : {t.variable_id_1, t.variable_id_2})
                if (k != -1) mark[static_cast<size_t>(k)] = 0;
    }
    // Each violated row was found at its own place, so a different length means the list holds
    // something more.
    if (violatedCount != static_cast<long long>(violated_constraints.size())) return "violated list has extra rows";
    for (size_t k = 0; k < n; ++k) {
        if (occurrences[static_cast<long long>(k)] != occurrence[k]) {
            std::snprintf(text, sizeof text, "variable %zu: occurrences %lld, recomputed %lld", k,
                          occurrences[static_cast<long long>(k)], occurrence[k]);
            return text;
        }
        // Without a computed move the stored score means nothing, so membership among the good
        // moves would be an error.
        if (!jump_computed[k]) {
            if (good_moves.contains(static_cast<long long>(k))) {
                std::snprintf(text, sizeof text, "variable %zu: good move without a computed move", k);
                return text;
            }
            continue;
        }
        const double score = move_score(static_cast<long long>(k), moves[k].value);
        // Scores are built up from many small corrections, so the allowed error grows with the
        // weights and left sides of the variable's rows.
        double size = 1.0;
        for (const QuadConstraintCoeffId &e : problem.variables[k].constraint_entries)
            size += constraint_data[static_cast<size_t>(e.constraint_id)].weight *
                    (1.0 + std::fabs(constraint_data[static_cast<size_t>(e.constraint_id)].lhs));
        if (std::fabs(score - moves[k].score) > tol * size) {
            std::snprintf(text, sizeof text, "variable %zu: score %.17g, recomputed %.17g", k, moves[k].score, score);
            return text;
        }
        if ((moves[k].score > 0) != good_moves.contains(static_cast<long long>(k))) {
            std::snprintf(text, sizeof text, "variable %zu: score %.17g but good-move membership %d", k, moves[k].score,
                          good_moves.contains(static_cast<long long>(k)) ? 1 : 0);
            return text;
        }
    }
    return std::string();
}

}  // namespace vorano
