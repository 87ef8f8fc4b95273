// Small mixed-integer models with known optima, for the tests of every
// mixed-integer method: MINLPLib instances transcribed by hand (from their
// published formulations or their .nl files) and hand-made ones whose
// optimum is worked out in the comments of minlp_fixtures.cpp. Each is the
// continuous problem form of the solve tests (tests/common/nlp_problems.h)
// with one type a variable; the optimum is in p.fStar, in the model's
// sense, and NaN for the integer-infeasible model.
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

struct MinlpFixture {
    NlpProblem p;
    std::vector<int> types;
    bool maximize = false;
    bool convex = true;  // the continuous relaxation is a convex problem
    MinlpKind kind = MinlpKind::Minlp;
    bool fromMinlpLib = false;  // a published instance, else hand-made

    bool integerInfeasible() const;
    bool isInteger(int j) const { return types[static_cast<size_t>(j)] != kContinuousVar; }
};

// The whole table, built once.
const std::vector<MinlpFixture> &minlpFixtures();
// One by name; the test fails through a null p.f when the name is unknown.
const MinlpFixture &minlpFixture(const std::string &name);

// Loads the fixture into an empty instance through the public interface:
// the continuous problem (loadNlp with b.p = &f.p), the sense and the
// types. 0 or the first failing call's code. b must outlive the solve.
int loadMinlp(VR_context *vc, NlpBinding &b, const MinlpFixture &f);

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
