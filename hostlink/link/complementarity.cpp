// Complementarity rows. The host pairs a row with a variable: the row's
// function stands in complementarity to the variable's position within its
// bounds. The solver knows complementarity only between two non-negative
// variables, so every matched row becomes an equality with slacks, new
// equality rows tie further slacks to the variable's distance from its
// finite bounds, and the slacks are declared complementary in pairs. The
// new variables and rows come after all of the host's, which the solution
// write-back relies on.
#include <cfloat>
#include <cmath>
#include <new>
#include <vector>

#include "link/errors.h"
#include "link/transfer.h"
#include "loaders/tmd.h"

namespace {

enum class BoundCase { Free, UpperOnly, LowerOnly, Boxed, Fixed, Invalid };

bool finite(double b) { return std::fabs(b) < DBL_MAX; }

BoundCase boundCase(double lo, double up)
{
    const bool loInf = lo <= -DBL_MAX, upInf = up >= DBL_MAX;
    if (loInf && upInf) return BoundCase::Free;
    if (loInf && finite(up)) return BoundCase::UpperOnly;
    if (finite(lo) && upInf) return BoundCase::LowerOnly;
    if (finite(lo) && finite(up)) return lo == up ? BoundCase::Fixed : BoundCase::Boxed;
    return BoundCase::Invalid;
}

int pairsOf(BoundCase c) { return c == BoundCase::Boxed ? 2 : c == BoundCase::Free ? 0 : 1; }

// The checks of both passes; false with the error raised.
bool checkRow(clinkutilsState *state, double lo, double up, int j)
{
    const BoundCase c = boundCase(lo, up);
    if (c == BoundCase::Fixed) {
        raiseError(state, kVrlErrData,
                   "complementarity constraints with fixed variable should already have been removed");
        return false;
    }
    if (c == BoundCase::Invalid) {
        raiseError(state, kVrlErrData, "invalid lower or upper variable bound: %g <= x[%d] <= %g", lo, j, up);
        return false;
    }
    return true;
}

class Rewrite {
public:
    explicit Rewrite(vrlLink *link) : state_(link->errorState), model_(link->model), solver_(link->solver) {}

    int run();

private:
    bool failed(int rc, const char *what)
    {
        if (rc != 0) raiseError(state_, kVrlErrSolver, "%s", what);
        return rc != 0;
    }
    // A new row  x_j + sign * slack = rhs.
    bool slackRow(int j, int slack, double sign, double rhs);
    bool rewriteRow(int i, int j, BoundCase c, double lo, double up);

    clinkutilsState *state_;
    void *model_;
    VR_context *solver_;
    std::vector<int> types_, first_, second_;
};

bool Rewrite::slackRow(int j, int slack, double sign, double rhs)
{
    int r = 0;
    const int vars[2] = {j, slack};
    const double coefs[2] = {1.0, sign};
    return !failed(VR_add_con(solver_, &r), "add mpcc slack constraint") &&
           !failed(VR_add_con_linear_struct_one(solver_, 2, r, vars, coefs), "add mpcc slack constraint coefficients") &&
           !failed(VR_set_con_eqbnd(solver_, r, rhs), "set mpcc slack constraint rhs");
}

bool Rewrite::rewriteRow(int i, int j, BoundCase c, double lo, double up)
{
    const double rhs = tmdGetRhsOne(model_, i);
    if (c == BoundCase::Free) return !failed(VR_set_con_eqbnd(solver_, i, rhs), "set complementarity rhs");
    const int count = c == BoundCase::Boxed ? 4 : 2;
    int w[4] = {0, 0, 0, 0};
    const double zeros[4] = {0.0, 0.0, 0.0, 0.0};
    if (failed(VR_add_vars(solver_, count, w), "add mpcc slacks") ||
        failed(VR_set_var_lobnds(solver_, count, w, zeros), "set complementarity lower bounds") ||
        failed(VR_set_con_eqbnd(solver_, i, rhs), "set complementarity rhs"))
        return false;
    const auto pair = [this](int a, int b) {
        types_.push_back(VR_CCTYPE_VAR);
        first_.push_back(a);
        second_.push_back(b);
    };
    if (c == BoundCase::UpperOnly || c == BoundCase::LowerOnly) {
        const double sign = c == BoundCase::UpperOnly ? 1.0 : -1.0;
        if (failed(VR_add_con_linear_struct_one(solver_, 1, i, &w[0], &sign), "add mpcc coefficient") ||
            !slackRow(j, w[1], sign, c == BoundCase::UpperOnly ? up : lo))
            return false;
        pair(w[0], w[1]);
        return true;
    }
    const int vars[2] = {w[0], w[3]};
    const double coefs[2] = {1.0, -1.0};
    if (failed(VR_add_con_linear_struct_one(solver_, 2, i, vars, coefs), "add mpcc coefficient") ||
        !slackRow(j, w[1], -1.0, lo) || !slackRow(j, w[2], 1.0, up))
        return false;
    pair(w[0], w[2]);
    pair(w[1], w[3]);
    return true;
}

int Rewrite::run()
{
    const int m = tmdM(model_);
    std::vector<int> match(static_cast<std::size_t>(m) + 1);
    if (tmdGetEquMatch(model_, match.data()) != 0) {
        raiseError(state_, kVrlErrTmd, "Failed calling TMD: %s", "get equation match");
        return state_->pendingKind;
    }
    // First pass: every check before anything is added, and the pair count.
    int pairs = 0;
    const int n = tmdN(model_);
    for (int i = 0; i < m; ++i) {
        const int j = match[static_cast<std::size_t>(i)];
        // A match past the last column names no variable: its bounds would
        // read as not-a-number and blame the bounds instead.
        if (j < -2 || j >= n) {
            raiseError(state_, kVrlErrData, "equation match info invalid");
            return state_->pendingKind;
        }
        if (j < 0) continue;
        const double lo = tmdGetVarLowerOne(model_, j), up = tmdGetVarUpperOne(model_, j);
        if (!checkRow(state_, lo, up, j)) return state_->pendingKind;
        pairs += pairsOf(boundCase(lo, up));
    }
    types_.reserve(static_cast<std::size_t>(pairs));
    first_.reserve(static_cast<std::size_t>(pairs));
    second_.reserve(static_cast<std::size_t>(pairs));
    for (int i = 0; i < m; ++i) {
        const int j = match[static_cast<std::size_t>(i)];
        if (j < 0) continue;
        const double lo = tmdGetVarLowerOne(model_, j), up = tmdGetVarUpperOne(model_, j);
        if (!checkRow(state_, lo, up, j) || !rewriteRow(i, j, boundCase(lo, up), lo, up))
            return state_->pendingKind;
    }
    if (failed(VR_set_compcons(solver_, static_cast<int>(types_.size()), types_.data(), first_.data(),
                               second_.data()),
               "add complementarity constraints"))
        return state_->pendingKind;
    return state_->pendingKind;
}

}  // namespace

int vrlComplementarity(vrlLink *link)
{
    try {
        Rewrite rewrite(link);
        return rewrite.run();
    } catch (const std::bad_alloc &) {
        raiseError(link->errorState, kVrlErrMemory, "Out of memory!");
        return link->errorState->pendingKind;
    }
}
