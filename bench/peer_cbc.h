// The MILP peer: Cbc's branch and cut from Debian (coinor-libcbc-dev) on an
// MPS file, with its standard cuts and heuristics (its stand-alone solver's
// "-solve"), for the tests that confirm a MILP's optimum and the benchmark
// that sets our figures beside its own. Only with VORANO_PEER_CBC.
#pragma once

#if VORANO_PEER_CBC
#include <coin/CbcModel.hpp>
#include <coin/CbcSolver.hpp>
#include <coin/CoinError.hpp>
#include <coin/CoinMessageHandler.hpp>
#include <coin/CoinMpsIO.hpp>
#include <coin/OsiClpSolverInterface.hpp>

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>
#include <vector>

#include "peer_incumbents.h"

namespace peer {

struct MilpInput {
    std::string mpsFile;      // fixed or free MPS, gzipped when CoinUtils reads zlib
    bool maximize = false;    // the peer's reader skips the OBJSENSE section: the sense comes here
    double timeLimit = 60.0;  // seconds, the peer's own limit
    int threads = 1;          // more than one only where the peer was built with threads
    bool verbose = false;
    // Arguments of the peer's driver before "-solve" (heuristics on or off,
    // "-maxNodes", ...).
    std::vector<std::string> args;
};

enum class MilpStatus { Optimal, Infeasible, Feasible, Unbounded, NoSolution, Error };

struct MilpAnswer {
    MilpStatus status = MilpStatus::Error;
    double objective = NAN;  // in the file's sense
    double bound = NAN;      // the best bound the search proved, in the file's sense
    std::vector<double> x;   // empty without a solution
    int n = 0, m = 0;        // the model as the peer read it
    int nodes = 0;
    std::vector<PeerIncumbent> incumbents;  // in the file's sense
    std::string error;
};

// The peer's stand-alone driver drives the run; its callback has nothing
// to add.
inline int cbcNoCallback(CbcModel *, int) { return 0; }

// The file through the peer's own MPS reader into its LP solver. The LP
// solver's reader is not used: it turns the range of 1e20 that our writer
// gives a row with one side into a lower bound of 0; the plain reader keeps
// such a row as it is meant (bounds at 1e20 are none in our files).
inline bool readInto(const std::string &file, OsiClpSolverInterface &lp, bool verbose)
{
    CoinMpsIO mps;
    mps.messageHandler()->setLogLevel(verbose ? 1 : 0);
    if (mps.readMps(file.c_str(), "") != 0) return false;
    constexpr double kNone = 1e20;
    const double inf = lp.getInfinity();
    auto side = [&](const double *v, int count, bool lower) {
        std::vector<double> out(static_cast<size_t>(std::max(count, 0)));
        for (size_t k = 0; k < out.size(); ++k) {
            const double x = v[k];
            out[k] = lower ? (x <= -kNone ? -inf : x) : (x >= kNone ? inf : x);
        }
        return out;
    };
    const int n = mps.getNumCols(), m = mps.getNumRows();
    const std::vector<double> xl = side(mps.getColLower(), n, true), xu = side(mps.getColUpper(), n, false);
    const std::vector<double> rl = side(mps.getRowLower(), m, true), ru = side(mps.getRowUpper(), m, false);
    lp.loadProblem(*mps.getMatrixByCol(), xl.data(), xu.data(), mps.getObjCoefficients(), rl.data(), ru.data());
    for (int j = 0; j < n; ++j)
        if (mps.isInteger(j)) lp.setInteger(j);
    lp.setDblParam(OsiObjOffset, mps.objectiveOffset());
    return true;
}

// One run; never throws: the peer's exceptions end as MilpStatus::Error
// with their text.
inline MilpAnswer solveCbc(const MilpInput &in)
{
    MilpAnswer a;
    try {
        OsiClpSolverInterface lp;
        lp.messageHandler()->setLogLevel(in.verbose ? 1 : 0);
        if (!readInto(in.mpsFile, lp, in.verbose)) {
            a.error = "the peer could not read " + in.mpsFile;
            return a;
        }
        a.n = lp.getNumCols();
        a.m = lp.getNumRows();
        if (in.maximize) lp.setObjSense(-1.0);
        CbcModel model(lp);
        IncumbentEvents events;
        model.passInEventHandler(&events);
        CbcSolverUsefulData data;
        data.noPrinting_ = !in.verbose;
        CbcMain0(model, data);
        const std::string seconds = std::to_string(in.timeLimit), threads = std::to_string(in.threads);
        // The limit in wall-clock seconds, as ours and the benchmark's count it.
        std::vector<const char *> args = {"peer", "-timeMode",           "elapsed", "-sec", seconds.c_str(),
                                          "-log", in.verbose ? "1" : "0"};
        if (in.threads > 1) {
            args.push_back("-threads");
            args.push_back(threads.c_str());
        }
        for (const std::string &arg : in.args) args.push_back(arg.c_str());
        args.push_back("-solve");
        args.push_back("-quit");
        CbcMain1(static_cast<int>(args.size()), args.data(), model, cbcNoCallback, data);
        const bool solution = model.bestSolution() != nullptr;
        if (model.isProvenOptimal() && solution)
            a.status = MilpStatus::Optimal;
        else if (model.isProvenInfeasible())
            a.status = MilpStatus::Infeasible;
        else if (model.isContinuousUnbounded())
            a.status = MilpStatus::Unbounded;
        else
            a.status = solution ? MilpStatus::Feasible : MilpStatus::NoSolution;
        a.nodes = model.getNodeCount();
        a.incumbents = events.incumbents();
        // The model keeps the file's sense: its values are in it.
        a.bound = model.getBestPossibleObjValue();
        if (solution) {
            a.x.assign(model.bestSolution(), model.bestSolution() + model.getNumCols());
            a.objective = model.getObjValue();
        }
    } catch (CoinError &e) {
        a.status = MilpStatus::Error;
        a.error = e.message();
    } catch (std::exception &e) {
        a.status = MilpStatus::Error;
        a.error = e.what();
    } catch (...) {
        a.status = MilpStatus::Error;
        a.error = "unknown exception";
    }
    return a;
}

inline const char *milpStatusName(MilpStatus s)
{
    switch (s) {
    case MilpStatus::Optimal: return "optimal";
    case MilpStatus::Infeasible: return "infeasible";
    case MilpStatus::Feasible: return "feasible";
    case MilpStatus::Unbounded: return "unbounded";
    case MilpStatus::NoSolution: return "no-solution";
    case MilpStatus::Error: return "error";
    }
    return "error";
}

}  // namespace peer
#endif
