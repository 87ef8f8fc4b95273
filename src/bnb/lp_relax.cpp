// The LP relaxation of a node behind Osi (see lp_relax.h).
#include "bnb/lp_relax.h"

#include <ClpSimplex.hpp>
#include <CoinPackedMatrix.hpp>
#include <CoinWarmStartBasis.hpp>
#include <OsiClpSolverInterface.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "active/lp_clp_model.h"
#include "core/context.h"
#include "eval/gmi_cuts.h"
#include "linalg/clp_layer.h"

namespace vorano {

namespace {

// The rows of the outer model in row order, before they go to Clp.
struct OuterRows {
    std::vector<double> lower, upper;
    std::vector<CoinBigIndex> starts;
    std::vector<int> lengths, columns;
    std::vector<double> elements;

    void open(double lo, double up)
    {
        starts.push_back(static_cast<CoinBigIndex>(elements.size()));
        lengths.push_back(0);
        lower.push_back(lo);
        upper.push_back(up);
    }
    void append(int column, double value)
    {
        columns.push_back(column);
        elements.push_back(value);
        ++lengths.back();
    }
    // Adds `amount` to each bound of the last row that is not infinite.
    void shift(double amount)
    {
        if (lower.back() != -DBL_MAX) lower.back() += amount;
        if (upper.back() != DBL_MAX) upper.back() += amount;
    }
    // Keeps the last row when it is an inequality Clp can take, else drops
    // it: false when dropped. Without a row the model only relaxes, so the
    // cuts of the generators stay valid; a row with a value that is not
    // finite (an evaluation that failed at x*) would hand them NaN, and Clp
    // stops the process on such values or on entries of 1e25 or more. A
    // bound that the shifts took to infinity is no bound on that side.
    bool close()
    {
        if (lower.empty()) return false;
        double &lo = lower.back(), &up = upper.back();
        bool usable = !std::isnan(lo) && !std::isnan(up) && lo != HUGE_VAL && up != -HUGE_VAL;
        for (size_t k = static_cast<size_t>(starts.back()); usable && k < elements.size(); ++k)
            usable = std::fabs(elements[k]) < vrnclp::kClpLargestValue;
        if (usable) {
            if (lo == -HUGE_VAL) lo = -DBL_MAX;
            if (up == HUGE_VAL) up = DBL_MAX;
            return true;
        }
        elements.resize(static_cast<size_t>(starts.back()));
        columns.resize(elements.size());
        starts.pop_back();
        lengths.pop_back();
        lower.pop_back();
        upper.pop_back();
        return false;
    }
};

bool has_epigraph(const VR_context *vc) { return vc->convexity == 1 || vc->pre_obj_type == VR_CONTYPE_LINEAR; }

}  // namespace

double double_vr2clp(double v) { return v; }

bool is_constraint_convex(const VR_context *vc, long long i)
{
    return vc->convexity == 1 || vc->pre_con_types[i] == VR_CONTYPE_LINEAR;
}

std::unique_ptr<ClpSimplex> vc2clp(const VR_context *vc)
{
    const int n = vc->pre_num_vars;

    // The Taylor model of each kept constraint at x*: its bounds less
    // c(x*), plus J_c.x* entry by entry.
    OuterRows rows;
    long long open_constraint = -1;
    for (int64_t l = 0; l < vc->pre_jac_nnz; ++l) {
        const long long c = vc->pre_jac_index_cons[l];
        if (!is_constraint_convex(vc, c)) continue;
        if (c != open_constraint) {
            if (open_constraint >= 0) rows.close();
            open_constraint = c;
            rows.open(double_vr2clp(vc->pre_con_lobnds[c]), double_vr2clp(vc->pre_con_upbnds[c]));
            rows.shift(-vc->pre_con_values[c]);
        }
        const int column = vc->pre_jac_index_vars[l];
        const double value = vc->pre_jac_values[l];
        rows.append(column, value);
        rows.shift(vc->pre_x[column] * value);
    }
    if (open_constraint >= 0) rows.close();

    // f(x*) + g.(x - x*) <= t, the last row; without it no column t.
    bool epigraph = false;
    if (has_epigraph(vc)) {
        double gx = 0.0;
        rows.open(-DBL_MAX, 0.0);
        for (int k = 0; k < n; ++k) {
            rows.append(k, vc->pre_objgrad[k]);
            gx += vc->pre_objgrad[k] * vc->pre_x[k];
        }
        rows.append(n, -1.0);
        rows.upper.back() = gx - vc->pre_obj_value;
        epigraph = rows.close();
    }

    const int columns = n + (epigraph ? 1 : 0);
    std::vector<double> column_lower(static_cast<size_t>(columns)), column_upper(static_cast<size_t>(columns)),
        objective(static_cast<size_t>(columns), 0.0);
    for (int k = 0; k < n; ++k) {
        column_lower[k] = double_vr2clp(vc->pre_var_lobnds[k]);
        column_upper[k] = double_vr2clp(vc->pre_var_upbnds[k]);
    }
    if (epigraph) {
        column_lower[n] = -DBL_MAX;
        column_upper[n] = DBL_MAX;
        objective[n] = 1.0;
    }

    const int row_count = static_cast<int>(rows.lower.size());
    // One start past the last row: the arrays are never empty.
    rows.starts.push_back(static_cast<CoinBigIndex>(rows.elements.size()));
    CoinPackedMatrix matrix(false, columns, row_count, static_cast<CoinBigIndex>(rows.elements.size()),
                            rows.elements.data(), rows.columns.data(), rows.starts.data(), rows.lengths.data());
    auto model = std::make_unique<ClpSimplex>(false);
    // A generator that solves on the model prints nothing.
    model->setLogLevel(0);
    model->loadProblem(matrix, column_lower.data(), column_upper.data(), objective.data(), rows.lower.data(),
                       rows.upper.data(), nullptr);
    return model;
}

void mark_integer_columns(OsiSolverInterface &solver, const VR_context *vc, const VR_context *main)
{
    if (solver.getNumCols() == 0 || main->var_types == nullptr) return;
    int a = 0;
    for (long long i = 0; i < vc->num_vars; ++i) {
        if (vc->var_removed != nullptr && vc->var_removed[i] != 0) continue;
        const int32_t type = main->var_types[i];
        if (type == VRN_VARTYPE_INTEGER || type == VRN_VARTYPE_BINARY) solver.setInteger(a);
        ++a;
    }
}

OsiSolver build_osi_solver(VR_context *vc, const VR_context *main)
{
    OsiSolver s;
    s.variable_columns = vc->pre_num_vars;
    ClpSimplex *own_lp = vc->is_lp != 0 ? lpClpSolvedModel(vc) : nullptr;
    if (own_lp != nullptr) {
        auto solver = std::make_unique<OsiClpSolverInterface>(own_lp, false);
        std::unique_ptr<CoinWarmStartBasis> basis(own_lp->getBasis());
        solver->setWarmStart(basis.get());
        s.solver = std::move(solver);
        s.uses_relaxation_lp = true;
    } else {
        s.clp = vc2clp(vc);
        s.solver = std::make_unique<OsiClpSolverInterface>(s.clp.get(), false);
        const int columns = s.solver->getNumCols();
        if (columns != 0) {
            std::vector<double> x(vc->pre_x, vc->pre_x + vc->pre_num_vars);
            // A value that is not finite (its rows were dropped) is no value
            // Clp takes: the point of the column nearest 0 stands in.
            for (size_t k = 0; k < x.size(); ++k)
                if (!std::isfinite(x[k])) x[k] = std::min(std::max(0.0, vc->pre_var_lobnds[k]), vc->pre_var_upbnds[k]);
            x.push_back(vc->pre_obj_value);
            // The interface takes one value a column: without the epigraph
            // column f(x*) is left over.
            s.solver->setColSolution(x.data());
        }
    }
    s.solver->messageHandler()->setLogLevel(0);
    mark_integer_columns(*s.solver, vc, main);
    return s;
}

}  // namespace vorano
