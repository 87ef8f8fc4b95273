// The {0,1/2} separator's entry: the parity problem, odd cycles first, the
// tabu search when they give nothing, and the cuts handed back in
// compressed rows.
#include "cuts/zerohalf.h"

#include "cuts/zerohalf_internal.h"

// Builds the parity problem, tries the cheaper-to-reach source of cuts first and flattens whatever
// list results into six arrays. It returns -1 when the parity problem cannot be built, 0 when
// there is no cut and 1 when there are some; the output arguments are written only in the last
// case.
int sep_012_cut(VR_context *vc, int m, int n, int terms, const int *beg, const int *cnt, const int *ind,
                const int *val, const int *lb, const int *ub, const int *rhs, const char *sense, const double *x,
                uint64_t seed, int *ncuts, int *cut_terms, int **cbeg, int **ccnt, int **cind, int **cval, int **crhs,
                char **csense)
{
    const ZhIlp ilp{m, n, terms, beg, cnt, ind, val, lb, ub, rhs, sense, x};
    ZhParity parity;
    if (get_parity_ilp(vc, ilp, &parity) != 0) return -1;
    if (parity.num_odd == 0) return 0;
    ZhCutList cuts = basic_separation(vc, parity, ilp);
    if (cuts.empty()) {
        // The generator is seeded afresh on each call, so the random choices depend on the seed
        // and not on earlier calls.
        std::mt19937_64 rng(seed);
        cuts = tabu_012(vc, parity, ilp, rng);
    }
    if (cuts.empty()) return 0;

    int total = 0;
    for (const ZhCut &c : cuts) total += static_cast<int>(c.cind.size());
    const int k = static_cast<int>(cuts.size());
    CutsArray<int32_t> b, c, i, v, r;
    CutsArray<char> s;
    cutsResize(vc, &b.p, k);
    cutsResize(vc, &c.p, k);
    cutsResize(vc, &i.p, total > 0 ? total : 1);
    cutsResize(vc, &v.p, total > 0 ? total : 1);
    cutsResize(vc, &r.p, k);
    cutsResize(vc, &s.p, k);
    int at = 0;
    for (int q = 0; q < k; ++q) {
        const ZhCut &cut = cuts[static_cast<size_t>(q)];
        // Cuts with 3 and 2 terms get starts 0 and 3, and at ends equal to total.
        b.p[q] = at;
        c.p[q] = static_cast<int32_t>(cut.cind.size());
        for (size_t t = 0; t < cut.cind.size(); ++t, ++at) {
            i.p[at] = cut.cind[t];
            v.p[at] = cut.cval[t];
        }
        r.p[q] = cut.crhs;
        s.p[q] = cut.csense;
    }
    *ncuts = k;
    *cut_terms = total;
    *cbeg = b.p;
    *ccnt = c.p;
    *cind = i.p;
    *cval = v.p;
    *crhs = r.p;
    *csense = s.p;
    // Clearing the holders' pointers hands the arrays to the caller; otherwise the holders would
    // still own what the caller now uses.
    b.p = c.p = i.p = v.p = r.p = nullptr;
    s.p = nullptr;
    return 1;
}
