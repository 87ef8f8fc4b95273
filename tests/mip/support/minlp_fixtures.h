// Small mixed-integer models with known optima, for the tests of every
// mixed-integer method: MINLPLib instances transcribed by hand (from their
// published formulations or their .nl files) and hand-made ones whose
// optimum is worked out in the comments of minlp_fixtures.cpp. Each is the
// continuous problem form of the solve tests (tests/common/nlp_problems.h)
// with one type a variable; the optimum is in p.fStar, in the model's
// sense, and NaN for an integer-infeasible model.
#pragma once

#include <string>
#include <vector>

#include "common/nlp_problems.h"
#include "vorano.h"

namespace vrtest {

// The variable types of VR_set_var_types_all.
constexpr int kContinuousVar = 0;
constexpr int kIntegerVar = 1;
constexpr int kBinaryVar = 2;

enum class MinlpKind { Milp, Miqp, Minlp };

// The data of a linear model as a whole-problem loader, an MPS file or a
// MILP peer takes it: objective coefficients and the rows' coordinate
// triples. The same model as the fixture's p, whose callbacks evaluate it.
struct LinearModel {
    std::vector<double> cost;  // one a variable
    std::vector<int> rowOf, colOf;
    std::vector<double> coef;
};

struct MinlpFixture {
    NlpProblem p;
    std::vector<int> types;
    bool maximize = false;
    bool convex = true;  // the continuous relaxation is a convex problem
    MinlpKind kind = MinlpKind::Minlp;
    bool fromMinlpLib = false;  // a published instance, else hand-made
    LinearModel lin;            // empty unless the model is linear (milpFixtures())
    int gubRow = -1;            // a row that sums binaries to at most or exactly 1

    bool integerInfeasible() const;
    bool linear() const { return !lin.cost.empty(); }
    bool isInteger(int j) const { return types[static_cast<size_t>(j)] != kContinuousVar; }
};

// The whole table, built once.
const std::vector<MinlpFixture> &minlpFixtures();
// The linear models (knapsack, set cover, a GUB row, maximising and
// minimising, one integer-infeasible), each with its linear data; their
// optima are worked out in minlp_fixtures.cpp and confirmed by Cbc on the
// MPS file our writer makes (tests/mip/milp_fixtures_test.cpp). Kept apart
// from minlpFixtures() so that each table has one integer-infeasible model.
const std::vector<MinlpFixture> &milpFixtures();
// One by name from either table; the test fails through a null p.f when
// the name is unknown.
const MinlpFixture &minlpFixture(const std::string &name);

// Loads the fixture into an empty instance through the public interface:
// the continuous problem (loadNlp with b.p = &f.p), the sense and the
// types. 0 or the first failing call's code. b must outlive the solve.
int loadMinlp(VR_context *vc, NlpBinding &b, const MinlpFixture &f);
// A linear fixture in one call (VR_load_lp), then the sense and the types:
// the form an MPS file or a modelling system gives, no callbacks.
int loadMilp(VR_context *vc, const MinlpFixture &f);

// A model with a row that only the lazy-constraint callback gives: the
// solver is handed `model` (without the row) and addLazyRow as its
// lazy-constraint routine; model.p.fStar is the optimum WITH the row, the
// one a solve must reach, and fStarWithoutRow the optimum the row cuts
// off. `withRow` is the full model, for the oracle.
struct LazyRowFixture {
    MinlpFixture model;
    MinlpFixture withRow;
    double fStarWithoutRow = 0.0;
    std::vector<int> vars;  // the row: lo <= sum coefs[k] x[vars[k]] <= up
    std::vector<double> coefs;
    double lo = -kNlpInf, up = kNlpInf;
};
const LazyRowFixture &lazyRowFixture();

// The user pointer of addLazyRow: counts the calls and the rows added.
struct LazyRowState {
    const LazyRowFixture *f = nullptr;
    double tol = 1e-6;  // a violation above this adds the row
    int calls = 0;
    int rowsAdded = 0;
};
// A VR_user_callback: adds the row to the instance it is given when x
// violates it; -1 when an API call fails.
int addLazyRow(VR_context *node, const double *x, const double *lambda, void *state);
// Appends the row lo <= sum coefs[k] x[vars[k]] <= up to the instance (an
// infinite side keeps the default of VR_add_con; the upper side is set
// first); 0, or -1 when an API call fails.
int addRow(VR_context *node, const std::vector<int> &vars, const std::vector<double> &coefs, double lo, double up);
// A VR_user_callback that adds a row the instance refuses when it is
// prepared: x0 + x1 with lower bound 2 above its upper bound 1.
int addCrossedRow(VR_context *node, const double *x, const double *lambda, void *user);

// The largest violation of a bound or row at x, scaled by max(1, |side|),
// and the largest distance of an integer variable from an integer.
struct MinlpPointCheck {
    double objective = 0.0;
    double violation = 0.0;
    double integrality = 0.0;
};
MinlpPointCheck checkMinlpPoint(const MinlpFixture &f, const std::vector<double> &x);
// The same with the row values in `rows` (resized), for callers that check
// many points.
MinlpPointCheck checkMinlpPoint(const MinlpFixture &f, const std::vector<double> &x, std::vector<double> &rows);

}  // namespace vrtest
