// The interior-point peer (Ipopt's C interface) on a problem of
// tests/common/nlp_problems.h, for the benchmark programs that set our
// figures beside its own. Only with VORANO_PEER_IPOPT.
#pragma once

#if VORANO_PEER_IPOPT
#include <coin/IpStdCInterface.h>

#include <cmath>
#include <cstddef>

#include "../tests/common/nlp_problems.h"

namespace peer {

// The user data of every callback: the problem and the counts.
struct Data {
    const vrtest::NlpProblem *p;
    int iters;
    int fevals;
    // Called at every iteration report when set (the first report, 0, comes
    // after the peer's set-up).
    void (*onIteration)(void *) = nullptr;
    void *onIterationData = nullptr;
};

inline Bool evalF(Index, Number *x, Bool, Number *f, UserDataPtr u)
{
    auto *d = static_cast<Data *>(u);
    ++d->fevals;
    *f = d->p->f(x);
    return std::isfinite(*f) ? 1 : 0;
}
inline Bool evalGradF(Index, Number *x, Bool, Number *g, UserDataPtr u)
{
    static_cast<Data *>(u)->p->grad(x, g);
    return 1;
}
inline Bool evalG(Index, Number *x, Bool, Index, Number *g, UserDataPtr u)
{
    static_cast<Data *>(u)->p->c(x, g);
    return 1;
}
inline Bool evalJac(Index, Number *x, Bool, Index, Index nele, Index *iRow, Index *jCol, Number *v, UserDataPtr u)
{
    const vrtest::NlpProblem &p = *static_cast<Data *>(u)->p;
    if (v == nullptr) {
        for (Index k = 0; k < nele; ++k) {
            iRow[k] = p.jacRow[static_cast<size_t>(k)];
            jCol[k] = p.jacCol[static_cast<size_t>(k)];
        }
        return 1;
    }
    p.jac(x, v);
    return 1;
}
inline Bool evalHess(Index, Number *x, Bool, Number sigma, Index, Number *lambda, Bool, Index nele, Index *iRow,
                     Index *jCol, Number *v, UserDataPtr u)
{
    const vrtest::NlpProblem &p = *static_cast<Data *>(u)->p;
    if (v == nullptr) {
        // The peer reads the lower triangle: the transposed upper one.
        for (Index k = 0; k < nele; ++k) {
            iRow[k] = p.hessCol[static_cast<size_t>(k)];
            jCol[k] = p.hessRow[static_cast<size_t>(k)];
        }
        return 1;
    }
    p.hess(x, sigma, lambda, v);
    return 1;
}
inline Bool iteration(Index, Index iter, Number, Number, Number, Number, Number, Number, Number, Number, Index,
                      UserDataPtr u)
{
    auto *d = static_cast<Data *>(u);
    d->iters = iter;
    if (d->onIteration != nullptr) d->onIteration(d->onIterationData);
    return 1;
}

// The peer minimises: p itself, or p with its objective negated when the
// problem is maximised.
inline vrtest::NlpProblem minimised(const vrtest::NlpProblem &p, bool maximize)
{
    vrtest::NlpProblem q = p;
    if (!maximize) return q;
    q.f = [f = p.f](const double *x) { return -f(x); };
    q.grad = [g = p.grad, n = p.n](const double *x, double *out) {
        g(x, out);
        for (int j = 0; j < n; ++j) out[j] = -out[j];
    };
    q.hess = [h = p.hess](const double *x, double sigma, const double *l, double *out) { h(x, -sigma, l, out); };
    return q;
}

// The peer's problem with the bounds of p (copied by the peer), quiet, with
// the iteration counter installed; null when the peer refuses it.
inline IpoptProblem create(const vrtest::NlpProblem &p)
{
    std::vector<double> xLo = p.xLo, xUp = p.xUp, cLo = p.cLo, cUp = p.cUp;
    IpoptProblem ip = CreateIpoptProblem(p.n, xLo.data(), xUp.data(), p.m, cLo.data(), cUp.data(),
                                         static_cast<Index>(p.jacRow.size()), static_cast<Index>(p.hessRow.size()), 0,
                                         evalF, evalG, evalGradF, evalJac, evalHess);
    if (ip == nullptr) return ip;
    AddIpoptIntOption(ip, const_cast<char *>("print_level"), 0);
    AddIpoptStrOption(ip, const_cast<char *>("sb"), const_cast<char *>("yes"));
    SetIntermediateCallback(ip, iteration);
    return ip;
}

}  // namespace peer
#endif
