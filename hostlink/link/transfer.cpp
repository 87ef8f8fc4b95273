// The model transfer: everything the host's model object holds goes into
// the solver instance through the public interface. Linear and quadratic
// structure crosses explicitly; the nonlinear parts cross as sparsity
// patterns whose values the evaluation callbacks supply in the same order.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include "link/errors.h"
#include "link/transfer.h"
#include "loaders/tcf.h"
#include "loaders/tmd.h"
#include "loaders/tnv.h"

namespace {

// The host's codes.
constexpr int kHostVarContinuous = 0;
constexpr int kHostVarBinary = 1;
constexpr int kHostVarInteger = 2;
constexpr int kHostEquEqual = 0;
constexpr int kHostEquGreater = 1;
constexpr int kHostEquLess = 2;
constexpr int kHostEquMatched = 3;
// The solver's variable types and properties.
constexpr int kSolverVarInteger = 1;
constexpr int kSolverVarBinary = 2;
constexpr int kSolverVarLinearOnly = 1;

// One model transfer: the link, its error state and the work arrays, which
// go with the object on every way out.
class Transfer {
public:
    // The row and column counts are read once here, and the loops and array sizes of the steps
    // rest on them.
    explicit Transfer(vrlLink *link)
        : link_(link), state_(link->errorState), model_(link->model), env_(link->environment),
          solver_(link->solver), n_(tmdN(link->model)), m_(tmdM(link->model))
    {
    }

    // The result comes from the link's error state, not from the steps: a step that fails records
    // its error there and answers false, which stops the chain.
    int run();

private:
    // True means failure, so calls can be chained with || and the first one that fails skips the
    // rest. The error is recorded here, so the caller only has to return false.
    bool tmdFailed(int rc, const char *what)
    {
        if (rc != 0) raiseError(state_, kVrlErrTmd, "Failed calling TMD: %s", what);
        return rc != 0;
    }
    // The text goes through "%s", so a percent sign in it is printed and not read as a format.
    bool solverFailed(int rc, const char *what)
    {
        if (rc != 0) raiseError(state_, kVrlErrSolver, "%s", what);
        return rc != 0;
    }

    void conventions();
    bool hessianForms();
    bool bounds();
    bool startValues(int v, int nDisc);
    bool typesAndProperties();
    bool constraintBounds();
    bool constraintMultipliers(int v);
    bool objective();
    bool names();
    bool linearStructure();
    bool quadraticStructure();
    bool nonlinearStructure();
    // Expects the first `written` places of the list to be filled and replaces the places from
    // there up to `count`.
    bool fillObjectiveSurplus(std::vector<int> &list, int written, int count) const;

    vrlLink *link_;
    clinkutilsState *state_;
    void *model_;
    void *env_;
    VR_context *solver_;
    int n_, m_;
    // Work arrays shared by the steps and sized in run(). Each step overwrites them, so nothing in
    // them may be relied on after another step has run.
    std::vector<double> values_;
    std::vector<int> indices_, flags_;
};

// Has to run before any bounds, rows or matrices are read, because these settings decide the form
// in which the model object hands them out.
void Transfer::conventions()
{
    tmdObjStyleSet(model_, 2);
    tmdObjReformSet(model_, 1);
    // With base 0 the host's column and row numbers serve unshifted as vector positions here and
    // as indices in the solver calls.
    tmdIndexBaseSet(model_, 0);
    tmdPinfSet(model_, DBL_MAX);
    tmdMinfSet(model_, -DBL_MAX);
    tmdQExtractAlgSet(model_, tcfGetIntStr(link_->options, "qextractalg"));
    tmdUseQSet(model_, tcfGetIntStr(link_->options, "useq"));
    // Quadratic rows cross as Q matrices in quadraticStructure(), and only rows of order 3 are
    // registered with the evaluation callback, so the Hessian is asked for without the former.
    tmdHessInclQRowsSet(model_, 0);
    tmdSetNRowPerm(model_);
}

bool Transfer::hessianForms()
{
    // Both variables go in as the forms wanted and come back as the forms available, which is why
    // copies are passed and compared with the link's own flags afterwards.
    int hv = link_->useHessVecProducts, full = link_->useFullHessian;
    if (tmdFailed(tmdHessLoad(model_, 0.0, &hv, &full), "Initialize Hessians")) return false;
    // One missing form is enough to give up both. With Hessian-vector products wanted and hv back
    // at 0, for instance, a full Hessian is dropped as well.
    const bool missing = (link_->useHessVecProducts && hv == 0) || (link_->useFullHessian && full == 0);
    if (missing) {
        printInfo(env_, "Hessian-vector product not available. Using BFGS.");
        // The fallback is written to the solver and to the option record so that the two agree.
        // Clearing the link's flags then keeps nonlinearStructure() from registering a Hessian
        // callback.
        VR_set_int_param(solver_, VR_PARAM_HESSOPT, VR_HESSOPT_BFGS);
        tcfSetIntStr(link_->options, "hessopt", VR_HESSOPT_BFGS);
        link_->useHessVecProducts = 0;
        link_->useFullHessian = 0;
    }
    return true;
}

// One buffer serves both bounds, so the lower bounds must reach the solver before the upper ones
// are fetched over them. The && chain keeps that order and stops at the first failure.
bool Transfer::bounds()
{
    double *w = values_.data();
    return !tmdFailed(tmdGetVarLower(model_, w), "get variable lower bounds") &&
           !solverFailed(VR_set_var_lobnds_all(solver_, w), "add variable lower bounds") &&
           !tmdFailed(tmdGetVarUpper(model_, w), "get variable upper bounds") &&
           !solverFailed(VR_set_var_upbnds_all(solver_, w), "add variable upper bounds");
}

// v selects how much is passed: 1 gives every level and marginal, 2 only those that differ from a
// default, and other values nothing. With discrete variables (nDisc > 0) the levels are also given
// as a start for the mip search.
bool Transfer::startValues(int v, int nDisc)
{
    double *w = values_.data();
    int levels = 0, marginals = 0;
    if (v == 1) {
        if (tmdFailed(tmdGetVarL(model_, w), "get variable levels") ||
            solverFailed(VR_set_var_primal_init_values_all(solver_, w), "add variable levels") ||
            (nDisc > 0 &&
             solverFailed(VR_set_mip_var_primal_init_values_all(solver_, w), "add variable levels for mip")))
            return false;
        printInfo(env_, "Set initial levels for %d / %d variables.", n_, n_);
        if (tmdFailed(tmdGetVarM(model_, w), "get variable marginals") ||
            solverFailed(VR_set_var_dual_init_values_all(solver_, w), "add variable marginals"))
            return false;
        printInfo(env_, "Set initial marginals for %d / %d variables.", n_, n_);
        return true;
    }
    if (v == 2) {
        for (int j = 0; j < n_; ++j) {
            const double level = tmdGetVarLOne(model_, j);
            // The default level is 0 moved to the nearest bound. For bounds 2 and 10 this is
            // max(2, min(10, 0)) = 2, for -5 and -1 it is max(-5, min(-1, 0)) = -1; a level equal
            // to it is not passed.
            const double d = std::max(tmdGetVarLowerOne(model_, j), std::min(tmdGetVarUpperOne(model_, j), 0.0));
            if (level == d) continue;  // a NaN level is passed
            if (solverFailed(VR_set_var_primal_init_value(solver_, j, level), "add variable level") ||
                (nDisc > 0 &&
                 solverFailed(VR_set_mip_var_primal_init_value(solver_, j, level), "add variable level for mip")))
                return false;
            ++levels;
        }
        printInfo(env_, "Set initial levels for %d / %d variables.", levels, n_);
        for (int j = 0; j < n_; ++j) {
            const double marginal = tmdGetVarMOne(model_, j);
            // Zero is the default for a marginal, so the count printed below covers the nonzero
            // ones alone.
            if (marginal == 0.0) continue;
            if (solverFailed(VR_set_var_dual_init_value(solver_, j, marginal), "add variable marginal")) return false;
            ++marginals;
        }
        printInfo(env_, "Set initial marginals for %d / %d variables.", marginals, n_);
        return true;
    }
    // Nothing is passed for other values of v, but the log still states it, with a count of 0.
    printInfo(env_, "Set initial levels for %d / %d variables.", 0, n_);
    printInfo(env_, "Set initial marginals for %d / %d variables.", 0, n_);
    return true;
}

// The first loop sets the types and rejects kinds the solver is not given; the second marks
// variables by their column statistics. Continuous variables need no type call.
bool Transfer::typesAndProperties()
{
    char text[kVrlTextLen];
    for (int j = 0; j < n_; ++j) {
        const int type = tmdGetVarTypeOne(model_, j);
        if (type == kHostVarBinary || type == kHostVarInteger) {
            const int solverType = type == kHostVarBinary ? kSolverVarBinary : kSolverVarInteger;
            if (solverFailed(VR_set_var_type(solver_, j, solverType), "set variable type")) return false;
        } else if (type != kHostVarContinuous) {
            // Emptied first so that the message has a defined text even if the call below writes
            // none.
            text[0] = '\0';
            tmdGetVarTypeTxt(model_, j, text);
            raiseError(state_, kVrlErrCapability, "Variable type%snot supported", text);
            return false;
        }
    }
    for (int j = 0; j < n_; ++j) {
        int rows = 0, nonlinear = 0, quadratic = 0, inObjective = 0;
        if (tmdFailed(tmdGetColStat(model_, j, &rows, &nonlinear, &quadratic, &inObjective), "get column statistics"))
            return false;
        // The property is set only if all three statistics rule out a nonlinear, quadratic or
        // objective role. A column with counts 0 and 0 but inObjective at 1 stays unmarked.
        if (nonlinear == 0 && quadratic == 0 && inObjective <= 0 &&
            solverFailed(VR_set_var_property(solver_, j, kSolverVarLinearOnly), "set variable properties"))
            return false;
    }
    return true;
}

bool Transfer::constraintBounds()
{
    char text[kVrlTextLen];
    for (int i = 0; i < m_; ++i) {
        const double rhs = tmdGetRhsOne(model_, i);
        const int type = tmdGetEquTypeOne(model_, i);
        // Each accepted row type leaves the result of its solver call here, and one check after
        // the branches covers them all.
        int rc = 0;
        if (type == kHostEquEqual) {
            rc = VR_set_con_eqbnd(solver_, i, rhs);
        } else if (type == kHostEquGreater) {
            rc = VR_set_con_lobnd(solver_, i, rhs);
        } else if (type == kHostEquLess) {
            rc = VR_set_con_upbnd(solver_, i, rhs);
        } else if (type == kHostEquMatched) {
            // A negative match means that no variable is paired with the row, and without a pair
            // there is no complementarity condition to build from it.
            if (tmdGetEquMatchOne(model_, i) < 0) {
                raiseError(state_, kVrlErrCapability,
                           "Equation type =N= only supported for complementarity constraints");
                return false;
            }
            // Entered as an equality for now. vrlComplementarity() runs later in the chain and
            // adds the slacks and pairs, so the row must already exist with its right-hand side.
            rc = VR_set_con_eqbnd(solver_, i, rhs);
        } else {
            text[0] = '\0';
            tmdGetEquTypeTxt(model_, i, text);
            raiseError(state_, kVrlErrCapability, "Equation type%snot supported", text);
            return false;
        }
        if (solverFailed(rc, "set constraint bound")) return false;
    }
    return true;
}

// Uses the same v as startValues(): 1 passes all marginals, 2 the nonzero ones, other values none.
// run() calls it only when there are rows.
bool Transfer::constraintMultipliers(int v)
{
    int count = 0;
    if (v == 1) {
        // A vector of its own, because values_ is sized by the variables: with 3 variables and 10
        // rows it would have 4 places for 10 marginals.
        std::vector<double> w(static_cast<std::size_t>(m_));
        if (tmdFailed(tmdGetEquM(model_, w.data()), "get equation marginals") ||
            solverFailed(VR_set_con_dual_init_values_all(solver_, w.data()), "add equation marginals"))
            return false;
        count = m_;
    } else if (v == 2) {
        for (int i = 0; i < m_; ++i) {
            const double marginal = tmdGetEquMOne(model_, i);
            if (marginal == 0.0) continue;
            if (solverFailed(VR_set_con_dual_init_value(solver_, i, marginal), "add equation marginal")) return false;
            ++count;
        }
    }
    printInfo(env_, "Set initial marginals for %d / %d equations.", count, m_);
    return true;
}

bool Transfer::objective()
{
    const int sense = tmdSense(model_);
    // The host's sense is handed to the solver unconverted, so anything but the solver's own two
    // goal codes has to be refused first.
    if (sense != VR_OBJGOAL_MINIMIZE && sense != VR_OBJGOAL_MAXIMIZE) {
        raiseError(state_, kVrlErrCapability, "Only supports optimization sense min and max.");
        return false;
    }
    return !solverFailed(VR_set_obj_goal(solver_, sense), "set objective sens") &&
           !solverFailed(VR_add_obj_constant(solver_, tmdObjConst(model_)), "add objective constant component");
}

// Called only if the "names" option is nonzero and the link has a dictionary.
bool Transfer::names()
{
    // One buffer takes each name in turn, so a name must be passed on before the next is fetched.
    char text[kVrlTextLen];
    for (int j = 0; j < n_; ++j)
        if (solverFailed(VR_set_var_name(solver_, j, tmdGetVarNameOne(model_, j, text)), "add variable name"))
            return false;
    for (int i = 0; i < m_; ++i)
        if (solverFailed(VR_set_con_name(solver_, i, tmdGetEquNameOne(model_, i, text)), "add equation name"))
            return false;
    return !solverFailed(VR_set_obj_name(solver_, "objective"), "add objective name");
}

// Passes on only the entries flagged 0. Those flagged 2 are left to nonlinearStructure(), so a
// variable that is linear in one row and nonlinear in another is treated row by row.
bool Transfer::linearStructure()
{
    // A row or the objective has at most one entry per variable, so n_ places suffice. The extra
    // one keeps the arrays non-empty for a model without variables.
    std::vector<int> kept(static_cast<std::size_t>(n_) + 1);
    std::vector<double> keptValues(static_cast<std::size_t>(n_) + 1);
    // The flag-0 entries, in the host's order.
    const auto compact = [&](int count) {
        // Indices 4, 7, 9 with flags 0, 2, 0 become 4, 9 and k = 2; the values move along with
        // their indices.
        int k = 0;
        for (int e = 0; e < count; ++e)
            if (flags_[static_cast<std::size_t>(e)] == 0) {
                kept[static_cast<std::size_t>(k)] = indices_[static_cast<std::size_t>(e)];
                keptValues[static_cast<std::size_t>(k)] = values_[static_cast<std::size_t>(e)];
                ++k;
            }
        return k;
    };
    int count = 0, nonlinear = 0;
    if (link_->hasObjective) {
        if (tmdFailed(tmdGetObjSparse(model_, indices_.data(), values_.data(), flags_.data(), &count, &nonlinear),
                      "get sparse objective"))
            return false;
        const int k = compact(count);
        if (solverFailed(VR_add_obj_linear_struct(solver_, k, kept.data(), keptValues.data()),
                         "add linear structure to objective"))
            return false;
    }
    for (int i = 0; i < m_; ++i) {
        if (tmdFailed(tmdGetRowSparse(model_, i, indices_.data(), values_.data(), flags_.data(), &count, &nonlinear),
                      "get sparse row"))
            return false;
        // k may be 0 for a row without linear entries; the row is still passed, with an empty
        // list.
        const int k = compact(count);
        if (solverFailed(VR_add_con_linear_struct_one(solver_, k, i, kept.data(), keptValues.data()),
                         "add linear structure to constraint"))
            return false;
    }
    return true;
}

// The host's Q matrices hold x'Qx / 2: a diagonal entry is twice the
// coefficient of the square.
void halveDiagonal(std::int64_t count, const int *first, const int *second, double *coefs)
{
    // The square 3x² arrives as 6 on the diagonal and leaves as 3. Off the diagonal nothing
    // changes, since in x'Qx / 2 an entry and its mirror add up to the entry itself.
    for (std::int64_t k = 0; k < count; ++k)
        if (first[k] == second[k]) coefs[k] *= 0.5;
}

// Covers the objective and rows that have Q entries but are not of order 3. Order 3 parts are left
// to the callbacks, and passing them here too would count their quadratic terms twice.
bool Transfer::quadraticStructure()
{
    const std::int64_t q = tmdObjQMatNZ64(model_);
    // One set of arrays serves the objective and every row, so it takes the larger count: 0 for
    // the objective and 12 for the largest row give 12. The 1 keeps the arrays non-empty.
    const std::size_t size = static_cast<std::size_t>(std::max<std::int64_t>({q, tmdMaxQNZ64(model_), 1}));
    std::vector<int> first(size), second(size);
    std::vector<double> coefs(size);
    if (link_->hasObjective && tmdGetObjOrder(model_) != 3 && q >= 1) {
        if (tmdFailed(tmdGetObjQMat(model_, first.data(), second.data(), coefs.data()), "get Q matrix of objective"))
            return false;
        halveDiagonal(q, first.data(), second.data(), coefs.data());
        if (solverFailed(VR_add_obj_quadratic_struct(solver_, q, first.data(), second.data(), coefs.data()),
                         "add quadratic structure to objective"))
            return false;
    }
    for (int i = 0; i < m_; ++i) {
        const std::int64_t count = tmdGetRowQNZOne64(model_, i);
        // Past this line the count is at least 1, so the cast to unsigned in the size check below
        // cannot turn a negative count into a huge one.
        if (count < 1 || tmdGetEquOrderOne(model_, i) == 3) continue;
        // A row whose count exceeds the host's own maximum would not fit.
        if (static_cast<std::uint64_t>(count) > size) {
            raiseError(state_, kVrlErrData, "Q matrix of constraint %d larger than reported", i);
            return false;
        }
        if (tmdFailed(tmdGetRowQMat(model_, i, first.data(), second.data(), coefs.data()),
                      "get Q matrix of constraint"))
            return false;
        halveDiagonal(count, first.data(), second.data(), coefs.data());
        if (solverFailed(VR_add_con_quadratic_struct_one(solver_, count, i, first.data(), second.data(), coefs.data()),
                         "add quadratic structure to constraint"))
            return false;
    }
    return true;
}

bool Transfer::fillObjectiveSurplus(std::vector<int> &list, int written, int count) const
{
    // Every position needs a different variable, which is impossible with more positions than
    // variables. This check also guarantees that the search below finds a free one before it
    // leaves the array.
    if (count > n_) return false;
    std::vector<char> used(static_cast<std::size_t>(n_), 0);
    for (int k = 0; k < written; ++k) {
        const int col = list[static_cast<std::size_t>(k)];
        // The range test keeps a column number outside the model from being used as a position in
        // the marks.
        if (col >= 0 && col < n_) used[static_cast<std::size_t>(col)] = 1;
    }
    // j only moves forward, so one pass fills all places. With 5 variables, a list starting 1, 3
    // and a count of 4, the places after them get 0 and 2.
    int j = 0;
    for (int k = written; k < count; ++k) {
        while (used[static_cast<std::size_t>(j)]) ++j;
        list[static_cast<std::size_t>(k)] = j++;
    }
    return true;
}

// Builds the sparsity lists for the gradient, the Jacobian and optionally the Hessian, then
// registers the callbacks with them. All lists are checked against the reported counts before the
// solver sees any of them.
bool Transfer::nonlinearStructure()
{
    // A linear or quadratic objective has already crossed in the earlier steps, so only order 3
    // needs evaluation.
    const bool evalObj = link_->hasObjective && tmdGetObjOrder(model_) == 3;
    const int nObj = tmdObjNLNZEx(model_);
    const std::int64_t nJac = tmdGNLNZ64(model_);
    // At least one place each, so that a count of 0 or below still gives a valid array to pass.
    std::vector<int> objList(static_cast<std::size_t>(std::max(nObj, 1)));
    std::vector<int> jacRows(static_cast<std::size_t>(std::max<std::int64_t>(nJac, 1)));
    std::vector<int> jacCols(jacRows.size());
    std::vector<int> nlRows;
    nlRows.reserve(static_cast<std::size_t>(m_));
    int count = 0, quadratic = 0, nonlinear = 0;
    if (evalObj) {
        if (tmdFailed(tmdGetObjSparseEx(model_, indices_.data(), nullptr, flags_.data(), &count, &quadratic,
                                        &nonlinear),
                      "get sparse obj (ex)"))
            return false;
        // The row number -1 is never stored, because no row list is given for the objective.
        const int written = vrlNonlinearEntries(indices_.data(), flags_.data(), count, nObj, -1, objList.data(),
                                                nullptr);
        if (written < 0) {
            raiseError(state_, kVrlErrData, "objective has more nonlinear entries than the %d reported", nObj);
            return false;
        }
        // The solver takes each variable once in the objective's gradient:
        // positions the host counted beyond the flagged entries get
        // variables not in the list yet (their values stay 0).
        if (!fillObjectiveSurplus(objList, written, nObj)) {
            raiseError(state_, kVrlErrData, "objective reports %d nonlinear entries for %d variables", nObj, n_);
            return false;
        }
    }
    // Start of the current row's block in the Jacobian lists. Rows with 2 and 3 nonlinear entries
    // take places 0 to 1 and 2 to 4, and pos ends at 5. The evaluation has to write its values in
    // this layout.
    std::int64_t pos = 0;
    for (int i = 0; i < m_; ++i) {
        if (tmdGetEquOrderOne(model_, i) != 3) continue;
        if (tmdFailed(tmdGetRowSparseEx(model_, i, indices_.data(), nullptr, flags_.data(), &count, &quadratic,
                                        &nonlinear),
                      "get sparse row (ex)"))
            return false;
        // Rows are collected in ascending order, and this list is what the solver gets as the rows
        // served by the callback.
        nlRows.push_back(i);
        // Neither the row's own count nor the running total may exceed
        // what the host reported: the lists and the solver's Jacobian are
        // sized by those.
        if (nonlinear < 0 || pos + nonlinear > nJac ||
            vrlNonlinearEntries(indices_.data(), flags_.data(), count, nonlinear, i, jacCols.data() + pos,
                                jacRows.data() + pos) < 0) {
            raiseError(state_, kVrlErrData, "nonlinear entries of row %d exceed the reported counts", i);
            return false;
        }
        pos += nonlinear;
    }
    // Positions the host counted but no row filled get a valid pair whose
    // value stays 0.
    if (pos < nJac) {
        // The filler pairs need a row that the callback serves; with none there is nothing valid
        // to attach the surplus to.
        if (nlRows.empty()) {
            raiseError(state_, kVrlErrData, "%lld nonlinear Jacobian entries reported without a nonlinear row",
                       static_cast<long long>(nJac));
            return false;
        }
        for (std::int64_t k = pos; k < nJac; ++k) {
            jacRows[static_cast<std::size_t>(k)] = nlRows.back();
            jacCols[static_cast<std::size_t>(k)] = 0;
        }
    }

    // Stays 0 unless the full Hessian is used, which alone needs an explicit list of index pairs.
    std::int64_t nnzH = 0;
    std::vector<int> hessFirst, hessSecond;
    if (link_->useFullHessian) {
        nnzH = tmdHessLagNz64(model_);
        hessFirst.resize(static_cast<std::size_t>(std::max<std::int64_t>(nnzH, 1)));
        hessSecond.resize(hessFirst.size());
        if (tmdFailed(tmdHessLagStruct(model_, hessFirst.data(), hessSecond.data()), "get hessian structure"))
            return false;
    }

    // Both parameters are set ahead of the early return below, so they also apply to a model
    // without callbacks.
    if (solverFailed(VR_set_int_param(solver_, VR_PARAM_CONCURRENT_EVALS, VR_CONCURRENT_EVALS_NO),
                     "set option: concurrent evals") ||
        solverFailed(VR_set_int_param(solver_, VR_PARAM_HESSIAN_NO_F, VR_HESSIAN_NO_F_ALLOW),
                     "set option: hessian no f"))
        return false;
    // A model without order 3 parts is complete at this point and gets no callback.
    if (nlRows.empty() && !evalObj) return true;

    VRCB *cb = nullptr;
    if (solverFailed(VR_add_eval_callback(solver_, evalObj ? 1 : 0, static_cast<int>(nlRows.size()), nlRows.data(),
                                          vrlModelEvalFun, &cb),
                     "add evaluation callback"))
        return false;
    // The handle and the two counts are kept in the link, which reaches the callbacks as user
    // data. A part that is not evaluated, or a negative reported count, is stored as 0.
    link_->callback = cb;
    link_->objGradCount = evalObj ? std::max(nObj, 0) : 0;
    link_->jacobianCount = nlRows.empty() ? 0 : std::max<std::int64_t>(nJac, 0);
    if (solverFailed(VR_set_cb_grad(solver_, cb, nObj, objList.data(), nJac, jacRows.data(), jacCols.data(),
                                    vrlModelEvalGrad),
                     "set gradient callback"))
        return false;
    // Stays 0 when neither Hessian form is in use, so the check below passes. The full form takes
    // precedence; for products the same function is registered with no index pairs.
    int rc = 0;
    if (link_->useFullHessian)
        rc = VR_set_cb_hess(solver_, cb, nnzH, hessFirst.data(), hessSecond.data(), vrlModelEvalHess);
    else if (link_->useHessVecProducts)
        rc = VR_set_cb_hess(solver_, cb, 0, nullptr, nullptr, vrlModelEvalHess);
    // The link is attached to the callback here; without it the callbacks would have no way to
    // reach the model.
    return !solverFailed(rc, "set hessian callback") &&
           !solverFailed(VR_set_cb_user_params(solver_, cb, link_), "add evaluation callback user params");
}

// The order is fixed: conventions first, then the Hessian forms, the empty variables and
// constraints, and last the steps that refer to these by index.
int Transfer::run()
{
    // The result is dropped: this call only starts the interval that the setup time below reports.
    tnvTimeDiff(env_);
    conventions();

    char algorithm[kVrlTextLen] = "";
    double seconds = 0.0;
    std::int64_t threePass = 0, doubleForward = 0;
    tmdGetQMakerStats(model_, algorithm, &seconds, &threePass, &doubleForward);
    // The two counts are added to the log line only for extraction algorithm 3; otherwise the
    // suffix stays empty.
    char extra[kVrlTextLen] = "";
    if (tcfGetIntStr(link_->options, "qextractalg") == 3)
        std::snprintf(extra, sizeof extra, " (%ld ThreePass, %ld DoubleForward)", static_cast<long>(threePass),
                      static_cast<long>(doubleForward));
    printInfo(env_, "TMD Q Extraction (%s): %.2fs%s", algorithm, seconds, extra);
    printInfo(env_, "TMD setup time: %.2fs", tnvTimeDiff(env_));

    const int type = tmdModelType(model_);
    // Types 5 and 8 are handled without an objective, so the objective steps are skipped for them.
    // Type 5 still goes through the complementarity rewrite, as do 6 and 7.
    link_->hasObjective = type != 5 && type != 8;
    const int nDisc = tmdNDisc(model_);
    // Must precede nonlinearStructure(), which picks the Hessian callback by the flags that this
    // call may clear.
    if (!hessianForms()) return state_->pendingKind;

    // The work arrays of the structure steps: one entry per variable.
    const std::size_t perVar = static_cast<std::size_t>(std::max(n_, 0)) + 1;
    values_.resize(perVar);
    indices_.resize(perVar);
    flags_.resize(perVar);

    // Later calls address variables and rows by index, so all of them have to exist before bounds,
    // types or structure are set.
    if (solverFailed(VR_add_vars(solver_, n_, nullptr), "add variables") ||
        solverFailed(VR_add_cons(solver_, m_, nullptr), "add constraints"))
        return state_->pendingKind;
    // The first model of a run (sequence number 0) has its own option for the start values; later
    // models use the other one.
    const int v = tcfGetIntStr(link_->options, tmdModelSeqNr(model_) == 0 ? "initvalues0" : "initvalues");
    // Steps run left to right and stop at the first that fails. A step whose condition does not
    // hold counts as passed, so the chain goes on.
    const bool ok = bounds() && startValues(v, nDisc) && typesAndProperties() && constraintBounds() &&
                    (m_ == 0 || constraintMultipliers(v)) && (!link_->hasObjective || objective()) &&
                    (tcfGetIntStr(link_->options, "names") == 0 || !link_->dictionary || names()) &&
                    linearStructure() && (tcfGetIntStr(link_->options, "useq") == 0 || quadraticStructure()) &&
                    ((type != 5 && type != 6 && type != 7) || vrlComplementarity(link_) == 0) &&
                    nonlinearStructure();
    (void)ok;
    return state_->pendingKind;
}

}  // namespace

// For columns 4, 7, 9 with flags 2, 0, 2 and room 3, the list becomes 4, 9, 9 and the answer is 2.
int vrlNonlinearEntries(const int *columns, const int *flags, int count, std::int64_t room, int row, int *listCols,
                        int *listRows)
{
    std::int64_t k = 0;
    for (int e = 0; e < count; ++e) {
        if (flags[e] != 2) continue;
        // Tested before the write, so an excess entry is never stored beyond the list.
        if (k >= room) return -1;
        listCols[k] = columns[e];
        if (listRows) listRows[k] = row;
        ++k;
    }
    // Positions the host counted beyond the flagged entries keep a valid
    // pair of this row; their values stay 0.
    for (std::int64_t s = k; s < room; ++s) {
        // The last flagged column is repeated; a row without any flagged entry gets column 0.
        listCols[s] = k > 0 ? listCols[k - 1] : 0;
        if (listRows) listRows[s] = row;
    }
    return static_cast<int>(k);
}

// The vectors in the transfer can throw when memory runs out. The exception is turned into a
// recorded error here, so callers see an error kind as with any other failure.
int vrlModelCreate(vrlLink *link)
{
    try {
        Transfer transfer(link);
        return transfer.run();
    } catch (const std::bad_alloc &) {
        raiseError(link->errorState, kVrlErrMemory, "Out of memory!");
        return link->errorState->pendingKind;
    }
}
