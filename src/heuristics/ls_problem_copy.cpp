// Building the local search model from an instance
// (Problem::copy_problem_from_vc, heuristics/ls_problem.h).
//
// The constraints' linear terms enter their rows constraint by constraint,
// in the order of each constraint's first term, with duplicate terms of one
// constraint merged; the quadratic terms follow, their diagonal
// coefficients halved (the store keeps them in Hessian form). A constraint
// with both bounds finite and different becomes a >= row and a <= row; an
// equality one = row (two with split_equalities). A constraint's constant
// is not a term of its rows, so it moves to the right-hand sides; the
// objective row's right-hand side likewise leaves out the objective's
// constant, which the incumbent value includes. Bounds at or beyond the
// bound range (option bndrange) count as absent.
#include <cfloat>
#include <stdexcept>
#include <utility>

#include "core/output.h"
#include "heuristics/ls_problem.h"
#include "model/structure_terms.h"

namespace vorano {

namespace {

constexpr double kBig = DBL_MAX;

enum ConstraintKind : int { kGeneral = 0, kConic = 3 };

// A bound at or beyond the instance's bound range means no bound, as
// everywhere else in the solver; the model marks it by the largest double.
double lowerOrNone(const VR_context *vc, double lo)
{
    return lo <= -vc->opt.bndrange ? -kBig : lo;
}
double upperOrNone(const VR_context *vc, double up)
{
    return up >= vc->opt.bndrange ? kBig : up;
}

bool leftOut(const VR_context *vc, int32_t k)
{
    const int32_t kind = vc->con_types != nullptr ? vc->con_types[k] : -1;
    return kind == kGeneral || kind == kConic;
}

// Opens the rows of constraints and keeps the map constraint -> rows.
class RowOpener {
public:
    RowOpener(Problem &problem, VR_context *vc, bool splitEqualities)
        : problem_(problem), vc_(vc), split_(splitEqualities), map_(vc->num_cons, {-1, -1})
    {
    }

    // The rows of constraint k, opened on first use; (-1, -1) for a free
    // constraint.
    std::pair<long long, long long> rows(int32_t k)
    {
        std::pair<long long, long long> r = map_[k];
        if (r.first != -1) return r;
        const double lo = lowerOrNone(vc_, vc_->con_lobnds[k]), up = upperOrNone(vc_, vc_->con_upbnds[k]);
        const bool hasLo = lo != -kBig, hasUp = up != kBig;
        if (!hasLo && !hasUp) return r;
        const double tol = tolerance(k);
        const double constant = vrConConstant(vc_, k);
        if (lo == up && !split_) {
            r = {problem_.add_constraint(Equal, lo - constant, tol), -1};
        } else if (hasLo) {
            r.first = problem_.add_constraint(GreaterOrEqual, lo - constant, tol);
            if (hasUp) r.second = problem_.add_constraint(LessOrEqual, up - constant, tol);
        } else {
            r.first = problem_.add_constraint(LessOrEqual, up - constant, tol);
        }
        ++opened_;
        if (r.second != -1) ++opened_;
        map_.set(k, r);
        return r;
    }

    // Rows that the opened constraints account for.
    long long opened() const { return opened_; }

private:
    double tolerance(int32_t k) const
    {
        if (vc_->feastols_given == 1 && vc_->con_feastols != nullptr && vc_->con_feastols[k] > 0)
            return vc_->con_feastols[k];
        return vc_->opt.feastol;
    }

    Problem &problem_;
    VR_context *vc_;
    bool split_;
    optimizationtools::IndexedMap<std::pair<long long, long long>> map_;
    long long opened_ = 0;
};

// The right-hand side of the objective row: an objective value better than
// the incumbent z by the relative margin d (d itself at z = 0), less the
// objective constant c that the row's terms leave out.
double objectiveRowRhs(bool maximise, double z, double d, double c)
{
    double target;
    if (!maximise)
        target = z > 0 ? z * (1 - d) : (z < 0 ? z * (1 + d) : -d);
    else
        target = z > 0 ? z * (1 + d) : (z < 0 ? z * (1 - d) : d);
    return target - c;
}

}  // namespace

void Problem::copy_problem_from_vc(const LocalSearchParameters &parameters, VR_context *instance, VR_context *user,
                                   double incumbent)
{
    const int32_t n = instance->num_vars, m = instance->num_cons;

    for (int32_t j = 0; j < n; ++j)
        add_variable(instance->var_types[j], lowerOrNone(instance, instance->app_xLoBnds[j]),
                     upperOrNone(instance, instance->app_xUpBnds[j]));
    if (static_cast<long long>(variables.size()) != n)
        throw std::invalid_argument(
            "Feasibility Jump: : Number of variable copied does not match the number of variable in the vorano context.");
    work_set = optimizationtools::IndexedSet(n);

    const std::vector<VrnLinearTerm> linear = vrLinearTerms(instance);
    const bool objectiveRow = (user->obj_type == 1 || user->obj_type == 2) && incumbent != kBig && incumbent != -kBig;
    std::vector<ConstraintQuadStruct> objTerms;
    std::vector<std::vector<VariableQuadStruct>> objLists;
    if (objectiveRow) {
        objLists.resize(static_cast<size_t>(n));
        for (const VrnLinearTerm &t : linear) {
            if (t.con != -1) continue;
            objTerms.push_back({t.var, -1, t.coef});
            objLists[static_cast<size_t>(t.var)].push_back({-1, -1, t.coef});
        }
    }

    RowOpener opener(*this, instance, parameters.split_equalities);
    std::vector<std::vector<VariableQuadStruct>> cLists(static_cast<size_t>(n));
    std::vector<double> acc(static_cast<size_t>(n), 0.0);

    // Linear terms, constraint by constraint in the order of each
    // constraint's first term: a counting sort by that order.
    {
        std::vector<long long> rank(static_cast<size_t>(m), -1), count;
        std::vector<int32_t> order;
        for (const VrnLinearTerm &t : linear) {
            if (t.con < 0 || leftOut(instance, t.con)) continue;
            long long &r = rank[static_cast<size_t>(t.con)];
            if (r == -1) {
                r = static_cast<long long>(order.size());
                order.push_back(t.con);
                count.push_back(0);
            }
            ++count[static_cast<size_t>(r)];
        }
        std::vector<long long> start(order.size() + 1, 0);
        for (size_t r = 0; r < order.size(); ++r) start[r + 1] = start[r] + count[r];
        std::vector<std::pair<int32_t, double>> grouped(static_cast<size_t>(start.back()));
        std::vector<long long> fill(start.begin(), start.end() - 1);
        for (const VrnLinearTerm &t : linear) {
            if (t.con < 0 || leftOut(instance, t.con)) continue;
            grouped[static_cast<size_t>(fill[static_cast<size_t>(rank[static_cast<size_t>(t.con)])]++)] = {t.var, t.coef};
        }
        for (size_t r = 0; r < order.size(); ++r) {
            const std::pair<long long, long long> rows = opener.rows(order[r]);
            if (rows.first == -1) continue;
            for (long long p = start[r]; p < start[r + 1]; ++p) {
                const int32_t v = grouped[static_cast<size_t>(p)].first;
                work_set.add(v);
                acc[static_cast<size_t>(v)] += grouped[static_cast<size_t>(p)].second;
            }
            for (long long v : work_set) {
                double &a = acc[static_cast<size_t>(v)];
                if (a != 0.0) {
                    for (long long row : {rows.first, rows.second}) {
                        if (row == -1) continue;
                        add_variable_to_constraint(v, a, row);
                        cLists[static_cast<size_t>(v)].push_back({row, -1, a});
                    }
                }
                a = 0.0;
            }
            work_set.clear();
        }
    }

    // Quadratic terms. The diagonal terms of one constraint gather in the
    // accumulator until the constraint is left.
    {
        int32_t current = -1;
        std::pair<long long, long long> currentRows{-1, -1};
        auto flush = [&]() {
            for (long long i : work_set) {
                double &a = acc[static_cast<size_t>(i)];
                if (a != 0.0) {
                    for (long long row : {currentRows.first, currentRows.second}) {
                        if (row == -1) continue;
                        add_quad_term_to_constraint(i, i, a, row);
                        cLists[static_cast<size_t>(i)].push_back({row, i, a});
                    }
                }
                a = 0.0;
            }
            work_set.clear();
        };
        for (const VrnQuadTerm &t : vrQuadraticTerms(instance)) {
            const long long i = t.var1, j = t.var2;
            const double c = i == j ? t.coef / 2 : t.coef;
            if (c == 0.0) continue;
            if (t.owner == -1) {
                if (!objectiveRow) continue;
                objTerms.push_back({i, j, c});
                objLists[static_cast<size_t>(i)].push_back({-1, j, c});
                if (i != j) objLists[static_cast<size_t>(j)].push_back({-1, i, c});
                continue;
            }
            if (leftOut(instance, t.owner)) {
                vrn_printf(instance, "Ignoring constraint %lld \n", static_cast<long long>(t.owner));
                continue;
            }
            if (t.owner != current) {
                flush();
                current = t.owner;
                currentRows = opener.rows(current);
            }
            if (currentRows.first == -1) continue;
            if (i == j) {
                work_set.add(i);
                acc[static_cast<size_t>(i)] += c;
                continue;
            }
            for (long long row : {currentRows.first, currentRows.second}) {
                if (row == -1) continue;
                add_quad_term_to_constraint(i, j, c, row);
                cLists[static_cast<size_t>(i)].push_back({row, j, c});
                cLists[static_cast<size_t>(j)].push_back({row, i, c});
            }
        }
        flush();
    }

    construct_variables_quad_structure(cLists);

    if (static_cast<long long>(constraints.size()) != opener.opened())
        throw std::invalid_argument(
            "Feasibility Jump: Number of constraints doesnot match when copying the problem from the vorano context.");

    if (!objectiveRow) return;
    const bool maximise = user->obj_goal == 1;
    if (!maximise && !(incumbent < kBig)) return;
    if (maximise && !(incumbent > -kBig)) return;
    const double rhs = objectiveRowRhs(maximise, incumbent, parameters.objective_improvement, vrObjConstant(instance));
    const long long row = add_constraint(maximise ? GreaterOrEqual : LessOrEqual, rhs, 0.0);
    for (const ConstraintQuadStruct &t : objTerms) {
        if (t.variable_id_2 == -1)
            add_variable_to_constraint(t.variable_id_1, t.coefficient, row);
        else
            add_quad_term_to_constraint(t.variable_id_1, t.variable_id_2, t.coefficient, row);
    }
    construct_variables_objective_quad_struc(objLists, row);
}

}  // namespace vorano
