// Internal steps of the analysis of the sparse symmetric factorisation.
// Every array argument is passed by its first element and indexed 1-based
// through One<T>; scalars the steps change are passed by address.
#pragma once

#include "factor/ma57.h"

namespace ma57 {

// 1-based view of a caller's array: v[1] is the first element.
template <class T>
struct One {
    T *p;
    T &operator[](hslint i) const { return p[i - 1]; }
};
template <class T>
One<T> one(T *p)
{
    return One<T>{p};
}

}  // namespace ma57

// Approximate minimum degree with aggressive absorption, supervariables by
// hashing and dense-row treatment. IW(1..PFREE-1) holds, from PE(i), the
// LEN(i) off-diagonal neighbours of each i (both triangles, no duplicates).
// Out: the elimination tree in PE and NV, the order in ELEN (inverse
// permutation) and LAST (permutation), PFREE = memory high-water mark.
// ICNTL(4): dense control (<0 none, 0 full rows only, >=1 statistics);
// ICNTL(5): marker limit. JNFO(1) compressions, JNFO(2) dense re-examinations;
// RJNFO(1) operations, RJNFO(2) factor entries.
int mc47bd_(const hslint *n, const hslint *iwlen, hslint *pe, hslint *pfree,
            hslint *len, hslint *iw, hslint *nv, hslint *elen, hslint *last,
            hslint *degree, hslint *head, hslint *denxt, hslint *w,
            const hslint *icntl, hslint *jnfo, double *rjnfo);

// Adjacency lists of both triangles without duplicates (orderings 0 and 2).
void ma57gd_(hslint n, hslint ne, const int32_t *irn, const int32_t *jcn,
             hslint *iw, hslint *ipe, hslint *len, hslint *flag, hslint *iwfr,
             hslint *info);

// Lists of the permuted upper triangle for a given order (ordering 1); zeroes
// entries out of range in IRN and JCN.
void ma57jd_(hslint n, hslint ne, int32_t *irn, int32_t *jcn,
             const hslint *perm, hslint *iw, hslint *ipe, hslint *count,
             hslint *flag, hslint *iwfr, hslint *info);

// Lists placed backward (list i ends at IPE(i) + COUNT(i), IPE(i) the word
// before its first entry) become a length word followed by the distinct
// entries, packed from IW(1); an empty list gets IPE(i) = 0. Returns the
// number of repeats j in the list of i with i < j; IWFR = first free word.
hslint ma57_pack_lists(hslint n, ma57::One<hslint> ipe,
                       ma57::One<const hslint> count, ma57::One<hslint> iw,
                       ma57::One<hslint> flag, hslint *iwfr);

// Moves every live list (IPE(j) > 0 pointing at its length word) down to
// close the gaps in IW(1..IWFR-1), keeping their order; IWFR follows.
void ma57_compress_lists(hslint n, ma57::One<hslint> ipe, ma57::One<hslint> iw,
                         hslint *iwfr);

// Element tree of a given order by symbolic elimination.
void ma57kd_(hslint n, hslint *ipe, hslint *iw, hslint lw, hslint *iwfr,
             const hslint *perm, hslint *ipv, hslint *nv, hslint *flag,
             hslint *ncmpa);

// Adjacency lists headed by their lengths (ordering 3); INFO(2) counts the
// entries out of range.
void ma57vd_(hslint n, hslint ne, const int32_t *irn, const int32_t *jcn,
             hslint *iw, hslint lw, hslint *ipe, hslint *iq, hslint *flag,
             hslint *iwfr, hslint *info);

// Minimum degree with a dense-row limit (ordering 3).
void ma57hd_(hslint n, hslint *ipe, hslint *iw, hslint lw, hslint *iwfr,
             hslint *nv, hslint *nxt, hslint *lst, hslint *ipd, hslint *flag,
             hslint iovflo, hslint *ncmpa, double fratio);

// Assembly tree in postorder with amalgamation and the pivot order.
// IPE and NV are destroyed; NELIM and ND (per node) feed the forecasts.
void ma57ld_(hslint n, hslint *ipe, hslint *nv, hslint *ips, hslint *nelim,
             hslint *nstk, hslint *node, hslint *perm, hslint *nsteps,
             hslint *nd, hslint nemin, hslint *subord, hslint *roots);

// The expanded matrix: LROW, MAP, IRNPRM; returns EXPNE.
hslint ma57md_(hslint n, hslint ne, const int32_t *irn, const int32_t *jcn,
               hslint *map, hslint *irnprm, hslint *lrow, const hslint *perm,
               hslint *count, hslint *idiag);

// Forecasts of factor sizes and operations: INFO(5..12), RINFO(1..2).
void ma57nd_(hslint n, const hslint *lrow, const hslint *nstk,
             const hslint *nelim, const hslint *nd, hslint nsteps,
             hslint *istki, hslint *istkr, hslint *info, double *rinfo);
