// The mixed-integer peer (Bonmin's branch and bound over Ipopt, through its
// C++ problem interface) on a problem of tests/common/nlp_problems.h with
// integer markers, for the benchmark programs that set our figures beside
// its own. Only with VORANO_PEER_BONMIN.
#pragma once

#if VORANO_PEER_BONMIN
#include <coin/BonBonminSetup.hpp>
#include <coin/BonCbc.hpp>
#include <coin/BonTMINLP.hpp>

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "../tests/common/nlp_problems.h"
#include "peer_incumbents.h"

namespace peer {

// What the peer is handed: the continuous problem, one type a variable (0
// continuous, 1 integer, 2 binary), how many of the first variables and
// rows are nonlinear (the rest linear), and the sense.
struct MinlpInput {
    const vrtest::NlpProblem *p = nullptr;
    std::vector<int> types;
    int nonlinearVars = 0, nonlinearCons = 0;
    bool maximize = false;
    double timeLimit = 60.0;         // the peer's own limit, seconds
    // The peer's name: B-BB, B-OA (outer approximation), B-Hyb (hybrid).
    // Debian's B-Hyb aborts on some small models and claims wrong optima on
    // others (tests/mip/minlp_oracle_test.cpp): a figure to set beside, no
    // oracle.
    std::string algorithm = "B-BB";
    bool verbose = false;
    // More of the peer's options by name (its string options), and its node
    // and solution limits (negative: the peer's own).
    std::vector<std::pair<std::string, std::string>> stringOptions;
    int nodeLimit = -1, solutionLimit = -1;
    // Further options of the peer by name ("bonmin.node_limit", ...): an
    // integer value where the text is one, else a string.
    std::vector<std::pair<std::string, std::string>> options;
};

// One new incumbent: seconds since the solve began, objective in the
// model's sense, nodes done.
struct MinlpIncumbent {
    double seconds = 0.0, objective = 0.0;
    int nodes = 0;
    bool heuristic = false;  // announced as a heuristic's solution
};

enum class MinlpStatus { Optimal, Infeasible, Feasible, Unbounded, NoSolution, Error };

struct MinlpAnswer {
    MinlpStatus status = MinlpStatus::Error;
    double objective = NAN;  // in the model's sense
    std::vector<double> x;   // empty without a solution
    int nodes = 0;
    std::vector<MinlpIncumbent> incumbents;
    std::string error;
};

// The problem form as the peer's: the peer minimises, so a maximisation
// goes to it negated.
class MinlpAdaptor : public Bonmin::TMINLP {
public:
    explicit MinlpAdaptor(const MinlpInput &in) : in_(in), sign_(in.maximize ? -1.0 : 1.0) {}

    bool get_nlp_info(Ipopt::Index &n, Ipopt::Index &m, Ipopt::Index &nnzJac, Ipopt::Index &nnzHess,
                      Ipopt::TNLP::IndexStyleEnum &style) override
    {
        n = p().n;
        m = p().m;
        nnzJac = static_cast<Ipopt::Index>(p().jacRow.size());
        nnzHess = static_cast<Ipopt::Index>(p().hessRow.size());
        style = Ipopt::TNLP::C_STYLE;
        return true;
    }
    bool get_variables_types(Ipopt::Index n, VariableType *types) override
    {
        for (Ipopt::Index j = 0; j < n; ++j) {
            const int t = in_.types[static_cast<size_t>(j)];
            types[j] = t == 2 ? BINARY : (t == 1 ? INTEGER : CONTINUOUS);
        }
        return true;
    }
    bool get_variables_linearity(Ipopt::Index n, Ipopt::TNLP::LinearityType *types) override
    {
        for (Ipopt::Index j = 0; j < n; ++j)
            types[j] = j < in_.nonlinearVars ? Ipopt::TNLP::NON_LINEAR : Ipopt::TNLP::LINEAR;
        return true;
    }
    bool get_constraints_linearity(Ipopt::Index m, Ipopt::TNLP::LinearityType *types) override
    {
        for (Ipopt::Index i = 0; i < m; ++i)
            types[i] = i < in_.nonlinearCons ? Ipopt::TNLP::NON_LINEAR : Ipopt::TNLP::LINEAR;
        return true;
    }
    bool get_bounds_info(Ipopt::Index n, Ipopt::Number *xL, Ipopt::Number *xU, Ipopt::Index m, Ipopt::Number *gL,
                         Ipopt::Number *gU) override
    {
        // The collection's files bound unbounded integer variables by 1e15;
        // the peer's root relaxation fails on such bounds (st_test4), so it
        // gets them as none.
        constexpr double kNoBound = 1e15;
        for (Ipopt::Index j = 0; j < n; ++j) {
            const double lo = p().xLo[static_cast<size_t>(j)], up = p().xUp[static_cast<size_t>(j)];
            xL[j] = lo <= -kNoBound ? -vrtest::kNlpInf : lo;
            xU[j] = up >= kNoBound ? vrtest::kNlpInf : up;
        }
        for (Ipopt::Index i = 0; i < m; ++i) {
            gL[i] = p().cLo[static_cast<size_t>(i)];
            gU[i] = p().cUp[static_cast<size_t>(i)];
        }
        return true;
    }
    bool get_starting_point(Ipopt::Index n, bool, Ipopt::Number *x, bool, Ipopt::Number *, Ipopt::Number *,
                            Ipopt::Index, bool, Ipopt::Number *) override
    {
        for (Ipopt::Index j = 0; j < n; ++j) x[j] = p().x0[static_cast<size_t>(j)];
        return true;
    }
    bool eval_f(Ipopt::Index, const Ipopt::Number *x, bool, Ipopt::Number &f) override
    {
        f = sign_ * p().f(x);
        return std::isfinite(f);
    }
    bool eval_grad_f(Ipopt::Index n, const Ipopt::Number *x, bool, Ipopt::Number *g) override
    {
        // The reader's gradient wants the objective evaluated at the same
        // point first (the peer may ask for the gradient alone).
        if (!std::isfinite(p().f(x))) return false;
        p().grad(x, g);
        for (Ipopt::Index j = 0; j < n; ++j) g[j] *= sign_;
        return finite(g, n);
    }
    bool eval_g(Ipopt::Index, const Ipopt::Number *x, bool, Ipopt::Index m, Ipopt::Number *g) override
    {
        if (m > 0) p().c(x, g);
        return finite(g, m);
    }
    bool eval_jac_g(Ipopt::Index, const Ipopt::Number *x, bool, Ipopt::Index m, Ipopt::Index nele, Ipopt::Index *iRow,
                    Ipopt::Index *jCol, Ipopt::Number *v) override
    {
        if (v == nullptr) {
            for (Ipopt::Index k = 0; k < nele; ++k) {
                iRow[k] = p().jacRow[static_cast<size_t>(k)];
                jCol[k] = p().jacCol[static_cast<size_t>(k)];
            }
            return true;
        }
        // As for the gradient: the rows at the same point first.
        rows_.resize(static_cast<size_t>(m));
        if (m > 0) p().c(x, rows_.data());
        if (!finite(rows_.data(), m)) return false;
        if (m > 0) p().jac(x, v);
        return finite(v, nele);
    }
    bool eval_h(Ipopt::Index, const Ipopt::Number *x, bool, Ipopt::Number sigma, Ipopt::Index,
                const Ipopt::Number *lambda, bool, Ipopt::Index nele, Ipopt::Index *iRow, Ipopt::Index *jCol,
                Ipopt::Number *v) override
    {
        if (v == nullptr) {
            // The peer reads the lower triangle: the transposed upper one.
            for (Ipopt::Index k = 0; k < nele; ++k) {
                iRow[k] = p().hessCol[static_cast<size_t>(k)];
                jCol[k] = p().hessRow[static_cast<size_t>(k)];
            }
            return true;
        }
        for (Ipopt::Index k = 0; k < nele; ++k) v[k] = 0.0;
        p().hess(x, sign_ * sigma, lambda, v);
        return finite(v, nele);
    }
    void finalize_solution(TMINLP::SolverReturn, Ipopt::Index, const Ipopt::Number *, Ipopt::Number) override {}
    const BranchingInfo *branchingInfo() const override { return nullptr; }
    const SosInfo *sosConstraints() const override { return nullptr; }

private:
    const vrtest::NlpProblem &p() const { return *in_.p; }
    // An evaluation error of the reader leaves NaN: the peer hears of it as
    // a failed evaluation.
    static bool finite(const Ipopt::Number *v, Ipopt::Index count)
    {
        for (Ipopt::Index k = 0; k < count; ++k)
            if (!std::isfinite(v[k])) return false;
        return true;
    }
    MinlpInput in_;
    double sign_;
    std::vector<double> rows_;
};

// One run of in.algorithm (branch and bound by default) with the peer's defaults, quiet unless
// verbose, under its own time limit. Never throws: the peer's exceptions
// end as MinlpStatus::Error with their text.
inline MinlpAnswer solveBonmin(const MinlpInput &in)
{
    MinlpAnswer a;
    try {
        Ipopt::SmartPtr<Bonmin::TMINLP> problem = new MinlpAdaptor(in);
        Bonmin::BonminSetup setup;
        setup.initializeOptionsAndJournalist();
        Ipopt::SmartPtr<Ipopt::OptionsList> o = setup.options();
        o->SetStringValue("bonmin.algorithm", in.algorithm);
        o->SetNumericValue("bonmin.time_limit", in.timeLimit);
        if (!in.verbose) {
            o->SetIntegerValue("bonmin.bb_log_level", 0);
            o->SetIntegerValue("bonmin.nlp_log_level", 0);
            o->SetIntegerValue("print_level", 0);
            o->SetStringValue("sb", "yes");
        } else {
            o->SetIntegerValue("print_level", 5);
        }
        for (const auto &[name, value] : in.stringOptions)
            if (!o->SetStringValue(name, value)) a.error += "unknown option " + name + "; ";
        if (in.nodeLimit >= 0) o->SetIntegerValue("bonmin.node_limit", in.nodeLimit);
        if (in.solutionLimit >= 0) o->SetIntegerValue("bonmin.solution_limit", in.solutionLimit);
        for (const auto &[name, value] : in.options) {
            char *end = nullptr;
            const long v = std::strtol(value.c_str(), &end, 10);
            if (end != value.c_str() && *end == '\0')
                o->SetIntegerValue(name, static_cast<Ipopt::Index>(v));
            else
                o->SetStringValue(name, value);
        }
        setup.initialize(problem);
        Bonmin::Bab bab;
        IncumbentEvents events;
        bab.model().passInEventHandler(&events);
        bab(setup);
        for (const PeerIncumbent &e : events.incumbents())
            a.incumbents.push_back({e.seconds, (in.maximize ? -1.0 : 1.0) * e.objective, e.nodes, e.heuristic});
        switch (bab.mipStatus()) {
        case Bonmin::Bab::FeasibleOptimal: a.status = MinlpStatus::Optimal; break;
        case Bonmin::Bab::ProvenInfeasible: a.status = MinlpStatus::Infeasible; break;
        case Bonmin::Bab::Feasible: a.status = MinlpStatus::Feasible; break;
        case Bonmin::Bab::UnboundedOrInfeasible: a.status = MinlpStatus::Unbounded; break;
        default: a.status = MinlpStatus::NoSolution; break;
        }
        a.nodes = bab.numNodes();
        if (bab.bestSolution() != nullptr) {
            a.x.assign(bab.bestSolution(), bab.bestSolution() + in.p->n);
            a.objective = (in.maximize ? -1.0 : 1.0) * bab.bestObj();
        }
    } catch (Bonmin::TNLPSolver::UnsolvedError *e) {
        a.status = MinlpStatus::Error;
        a.error = "an NLP the peer could not solve";
        delete e;
    } catch (CoinError &e) {
        a.status = MinlpStatus::Error;
        a.error = e.message();
    } catch (std::exception &e) {
        a.status = MinlpStatus::Error;
        a.error = e.what();
    } catch (...) {
        a.status = MinlpStatus::Error;
        a.error = "unknown exception";
    }
    return a;
}

inline const char *minlpStatusName(MinlpStatus s)
{
    switch (s) {
    case MinlpStatus::Optimal: return "optimal";
    case MinlpStatus::Infeasible: return "infeasible";
    case MinlpStatus::Feasible: return "feasible";
    case MinlpStatus::Unbounded: return "unbounded";
    case MinlpStatus::NoSolution: return "no-solution";
    case MinlpStatus::Error: return "error";
    }
    return "error";
}

}  // namespace peer
#endif
