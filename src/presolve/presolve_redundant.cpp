// Redundant linear constraints by min-hash groups and three tests (see
// presolve_redundant.h).
#include "presolve/presolve_redundant.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <random>
#include <vector>

#include "core/alloc.h"
#include "core/context.h"
#include "core/output.h"
#include "core/util_compare.h"
#include "core/util_misc.h"
#include "linalg/clp_layer.h"
#include "model/problem_checks.h"
#include "presolve/presolve_entries.h"
#include "presolve/presolve_primitives.h"
#include "presolve/presolve_problem.h"
#include "presolve/presolve_record.h"
#include "presolve/presolve_reductions.h"
#include "presolve/presolve_sparse.h"

namespace {

using namespace vrnclp;

constexpr double kEps = 2.220446049250313e-16;  // 2^-52
// A level above the public ones: more hash functions, a lower similarity
// threshold, more groups and LP columns.
constexpr int32_t kRedundantStrong = 3;
// Multiply-add hash of a variable index: any odd 64-bit constants mix well.
constexpr uint64_t kHashC1 = 0x9E3779B97F4A7C15ull;
constexpr uint64_t kHashC2 = 0xC2B2AE3D27D4EB4Full;
constexpr uint64_t kHashC3 = 0x165667B19E3779F9ull;

// A live row of the record's Jacobian with its bounds (constant and fixed
// variables moved to the right-hand side); infinite bounds as +-infinity.
struct Row {
    std::vector<int32_t> idx;
    std::vector<double> val;
    double lo = -HUGE_VAL, up = HUGE_VAL;
    bool hasLo() const { return std::isfinite(lo); }
    bool hasUp() const { return std::isfinite(up); }
};

// The rows of one pass, filled for the linear rows not yet removed.
struct Pass {
    VR_context *vc;
    std::vector<Row> rows;  // num_cons
};

void record(Presolve *ps, int32_t *removed, int32_t row, int32_t side, int32_t capacity)
{
    removed[row] = 1;
    if (ps->nRedundantCon >= capacity) return;
    ps->redundantConstraint[ps->nRedundantCon].cIndex = row;
    ps->redundantConstraint[ps->nRedundantCon].side = side;
    ps->nRedundantCon += 1;
}

bool linear(const VR_context *vc, int32_t i) { return vc->con_types[i] == VR_CONTYPE_LINEAR; }

Row liveRow(const VR_context *vc, const SparseStorage *R, int32_t i, double lo, double up)
{
    Row r;
    const double range = vc->opt.bndrange;
    for (int64_t p = R->rowRange[i].start; p < R->rowRange[i].end; ++p) {
        const int32_t j = R->indices[p];
        if (j < 0 || vc->var_removed[j] != 0 || R->values[p] == 0.0) continue;
        r.idx.push_back(j);
        r.val.push_back(R->values[p]);
    }
    if (lo > -range) r.lo = lo;
    if (up < range) r.up = up;
    return r;
}

double largestAbs(const Row &r)
{
    double big = 0.0;
    for (double v : r.val) big = std::max(big, std::fabs(v));
    return big;
}

// Side of a row that `other` implies, by bounds on the same scaled
// expression: lower when other's lower is at least as tight, upper likewise.
bool lowerImplied(double lo, double otherLo) { return std::isfinite(lo) && std::isfinite(otherLo) && otherLo >= lo; }
bool upperImplied(double up, double otherUp) { return std::isfinite(up) && std::isfinite(otherUp) && otherUp <= up; }

// What row x of a pair with scaled bounds [xl, xu] learns from the other
// row's [yl, yu]: the side implied (-1 lower, 1 upper, 0 both, 2 none) and
// whether that is the whole row (every finite bound of x implied).
struct HashFinding {
    int32_t side = 2;
    bool whole = false;
};
HashFinding hashFinding(double xl, double xu, double yl, double yu)
{
    const bool lo = lowerImplied(xl, yl), up = upperImplied(xu, yu);
    const bool hasLo = std::isfinite(xl), hasUp = std::isfinite(xu);
    HashFinding r;
    r.side = lo && up ? 0 : lo ? -1 : up ? 1 : 2;
    r.whole = (lo || up) && (lo || !hasLo) && (up || !hasUp);
    return r;
}

bool sameScaledRow(const Row &a, const Row &b, double sa, double sb)
{
    if (a.idx != b.idx) return false;
    for (size_t k = 0; k < a.val.size(); ++k)
        if (!equalFloats(a.val[k] * sa, b.val[k] * sb, kEps)) return false;
    return true;
}

// Signs and ratios of the coefficient-ratio test: +1 all coefficients and
// the upper bound positive, -1 all negative, 0 otherwise.
int32_t ratioSign(const VR_context *vc, const Row &r, double tol)
{
    if (!r.hasUp() || std::fabs(r.up) <= tol || r.idx.empty()) return 0;
    int32_t sign = 0;
    for (size_t k = 0; k < r.idx.size(); ++k) {
        if (vc->app_xLoPresolve[r.idx[k]] < 0.0) return 0;
        const int32_t s = r.val[k] > tol ? 1 : r.val[k] < -tol ? -1 : 0;
        if (s == 0 || (sign != 0 && s != sign)) return 0;
        sign = s;
    }
    return (sign > 0) == (r.up > 0) ? sign : 0;
}

// x's upper side is implied by y over nonnegative variables. Positive rows
// (a x <= u, u > 0) bound a simplex with intercepts u / a_j: y's lies inside
// x's when every variable of x is in y with an intercept no larger. Negative
// rows keep x outside such a simplex: every variable of y must be in x with
// an intercept no smaller.
double intercept(const Row &r, size_t k) { return r.up / r.val[k]; }
bool ratiosDominate(const Row &x, const Row &y, int32_t sign)
{
    const Row &outer = sign > 0 ? x : y, &inner = sign > 0 ? y : x;
    size_t q = 0;
    for (size_t k = 0; k < outer.idx.size(); ++k) {
        while (q < inner.idx.size() && inner.idx[q] < outer.idx[k]) ++q;
        if (q == inner.idx.size() || inner.idx[q] != outer.idx[k]) return false;
        if (intercept(outer, k) < intercept(inner, q)) return false;
    }
    return true;
}

// Column bounds of the LP test: the user bounds, infinite beyond bndrange.
double userLo(const VR_context *vc, int32_t j, double infinity)
{
    const double b = vc->app_xLoBnds[j];
    return b > -vc->opt.bndrange ? b : -infinity;
}
double userUp(const VR_context *vc, int32_t j, double infinity)
{
    const double b = vc->app_xUpBnds[j];
    return b < vc->opt.bndrange ? b : infinity;
}

// Is the tested side of row t (upper when side is 1) implied by row o and the
// variable bounds? The LP asks for t beyond that bound with o kept; it is
// infeasible exactly when the side is implied. An LP that stops on its time
// limit or in any other state proves nothing.
bool checkLP(const Pass &p, Clp_Simplex *model, int32_t t, int32_t o, int32_t side, double tol, double infinity,
             int32_t maxCols)
{
    const VR_context *vc = p.vc;
    const Row &rt = p.rows[t], &ro = p.rows[o];
    std::vector<int32_t> cols;
    std::set_union(rt.idx.begin(), rt.idx.end(), ro.idx.begin(), ro.idx.end(), std::back_inserter(cols));
    if (static_cast<int32_t>(cols.size()) > maxCols) return false;
    std::vector<double> lo(static_cast<size_t>(maxCols), 0.0), up(static_cast<size_t>(maxCols), 0.0);
    for (size_t k = 0; k < cols.size(); ++k) {
        lo[k] = userLo(vc, cols[k], infinity);
        up[k] = userUp(vc, cols[k], infinity);
    }
    std::vector<int> starts = {0}, at;
    std::vector<double> elements;
    for (const Row *r : {&rt, &ro}) {
        for (size_t k = 0; k < r->idx.size(); ++k) {
            at.push_back(static_cast<int>(std::lower_bound(cols.begin(), cols.end(), r->idx[k]) - cols.begin()));
            elements.push_back(r->val[k]);
        }
        starts.push_back(static_cast<int>(at.size()));
    }
    const double rowLo[2] = {side > 0 ? rt.up + tol : -infinity, ro.hasLo() ? ro.lo : -infinity};
    const double rowUp[2] = {side > 0 ? infinity : rt.lo - tol, ro.hasUp() ? ro.up : infinity};
    const int which[2] = {0, 1};
    int status = -1;
    const int rc = clpGuarded([&] {
        Clp_chgColumnLower(model, lo.data());
        Clp_chgColumnUpper(model, up.data());
        Clp_addRows(model, 2, rowLo, rowUp, starts.data(), at.data(), elements.data());
        const int solved = Clp_primal(model, 0);
        status = Clp_status(model);
        Clp_deleteRows(model, 2, which);
        return solved;
    });
    return rc != kOutOfMemory && rc != kException && rc != kRefusedValue && status == 1;
}

Pass buildPass(VR_context *vc, Presolve *ps, const int32_t *removed)
{
    const int32_t m = vc->num_cons;
    Pass pass{vc, std::vector<Row>(static_cast<size_t>(m))};
    std::vector<double> lo(static_cast<size_t>(m)), up(static_cast<size_t>(m));
    std::vector<int32_t> kind(static_cast<size_t>(m));
    updateBounds(vc, ps, up.data(), lo.data(), kind.data());
    for (int32_t i = 0; i < m; ++i)
        if (linear(vc, i) && removed[i] == 0) pass.rows[i] = liveRow(vc, ps->rowJac, i, lo[i], up[i]);
    return pass;
}

int32_t hashTest(const Pass &p, Presolve *ps, const int32_t *group, int32_t groupSize, int32_t *removed)
{
    VR_context *vc = p.vc;
    std::vector<std::vector<int32_t>> slots(static_cast<size_t>(groupSize));
    for (int32_t k = 0; k < groupSize; ++k) {
        const int32_t i = group[k];
        if (!linear(vc, i) || removed[i] != 0 || p.rows[i].idx.empty()) continue;
        const Row &r = p.rows[i];
        const int64_t key = computeConstrHashKeyVal(static_cast<int>(r.idx.size()), r.idx.data(), r.val.data());
        slots[static_cast<uint64_t>(key) % static_cast<uint64_t>(groupSize)].push_back(i);
    }
    int32_t found = 0;
    auto note = [&](int32_t row, int32_t side) {
        record(ps, removed, row, side, vc->num_cons);
        ++found;
    };
    for (const auto &slot : slots)
        for (size_t a = 0; a < slot.size(); ++a)
            for (size_t b = a + 1; b < slot.size(); ++b) {
                const int32_t f = slot[a], h = slot[b];
                if (removed[f] != 0 || removed[h] != 0) continue;
                const Row &rf = p.rows[f], &rh = p.rows[h];
                const double sf = 1.0 / largestAbs(rf), sh = 1.0 / largestAbs(rh);
                if (!sameScaledRow(rf, rh, sf, sh)) continue;
                const double fl = rf.lo * sf, fu = rf.up * sf, hl = rh.lo * sh, hu = rh.up * sh;
                // The later row is asked first: of two identical rows it is the
                // one that goes.
                const HashFinding onH = hashFinding(hl, hu, fl, fu), onF = hashFinding(fl, fu, hl, hu);
                if (onH.whole) {
                    note(h, onH.side);
                } else if (onF.whole) {
                    note(f, onF.side);
                } else {
                    // Overlapping two-sided rows: each may have one side implied.
                    if (onH.side != 2) note(h, onH.side);
                    if (onF.side != 2 && onF.side != onH.side) note(f, onF.side);
                }
            }
    return found;
}

int32_t ratioTest(const Pass &p, Presolve *ps, const int32_t *group, int32_t groupSize, int32_t *removed, double tol)
{
    VR_context *vc = p.vc;
    std::vector<int32_t> cand, sign;
    for (int32_t k = 0; k < groupSize; ++k) {
        const int32_t i = group[k];
        if (!linear(vc, i) || removed[i] != 0 || vc->con_struct_types[i] == VRN_BND_RANGE) continue;
        const int32_t s = ratioSign(vc, p.rows[i], tol);
        if (s == 0) continue;
        cand.push_back(i);
        sign.push_back(s);
    }
    int32_t found = 0;
    for (size_t a = 0; a < cand.size(); ++a)
        for (size_t b = a + 1; b < cand.size(); ++b) {
            const int32_t f = cand[a], h = cand[b];
            if (removed[f] != 0 || removed[h] != 0 || sign[a] != sign[b]) continue;
            const int32_t target = ratiosDominate(p.rows[h], p.rows[f], sign[a])   ? h
                                   : ratiosDominate(p.rows[f], p.rows[h], sign[a]) ? f
                                                                                   : -1;
            if (target < 0) continue;
            record(ps, removed, target, 1, vc->num_cons);
            ++found;
        }
    return found;
}

int32_t lpTest(const Pass &p, Presolve *ps, Clp_Simplex *model, const int32_t *group, int32_t groupSize,
               int32_t *removed, double tol, double infinity, int32_t maxCols)
{
    VR_context *vc = p.vc;
    auto eligible = [&](int32_t i) {
        return linear(vc, i) && removed[i] == 0 && vc->con_struct_types[i] != VRN_BND_RANGE && !p.rows[i].idx.empty() &&
               static_cast<int32_t>(p.rows[i].idx.size()) <= maxCols;
    };
    struct Try {
        int32_t tested, other, side;
        bool finite;
    };
    int32_t found = 0;
    for (int32_t a = 0; a < groupSize; ++a)
        for (int32_t b = a + 1; b < groupSize; ++b) {
            const int32_t f = group[a], h = group[b];
            if (!eligible(f) || !eligible(h)) continue;
            const Try tries[4] = {{f, h, 1, p.rows[f].hasUp()},
                                  {h, f, 1, p.rows[h].hasUp()},
                                  {f, h, -1, p.rows[f].hasLo()},
                                  {h, f, -1, p.rows[h].hasLo()}};
            for (const Try &t : tries) {
                if (removed[f] != 0 || removed[h] != 0) break;
                if (!t.finite || !checkLP(p, model, t.tested, t.other, t.side, tol, infinity, maxCols)) continue;
                record(ps, removed, t.tested, t.side, vc->num_cons);
                ++found;
            }
        }
    return found;
}

[[noreturn]] void lpOutOfMemory(VR_context *vc)
{
    vrn_printf(vc, "Not enough memory (LP solver).\n");
    vrn_unwind(vc, VR_RC_OUT_OF_MEMORY);
}

// The pass's LP model: no objective, a short time limit, maxCols columns.
Clp_Simplex *makeLpModel(VR_context *vc, int32_t maxCols)
{
    Clp_Simplex *model = Clp_newModel();
    if (!model) lpOutOfMemory(vc);
    Clp_setMaximumSeconds(model, 0.1);
    Clp_setObjSense(model, 0);
    Clp_setLogLevel(model, 0);
    const size_t cols = static_cast<size_t>(maxCols);
    std::vector<double> lo(cols), up(cols), obj(cols, 0.0);
    std::vector<int> starts(cols + 1, 0), rows(1, 0);
    std::vector<double> elements(1, 0.0);
    for (int32_t j = 0; j < maxCols; ++j) {
        lo[j] = userLo(vc, j, DBL_MAX);
        up[j] = userUp(vc, j, DBL_MAX);
    }
    const int rc = clpGuarded([&] {
        Clp_addColumns(model, maxCols, lo.data(), up.data(), obj.data(), starts.data(), rows.data(), elements.data());
        return 0;
    });
    if (rc != 0) {
        Clp_deleteModel(model);
        lpOutOfMemory(vc);
    }
    return model;
}

}  // namespace

int32_t constraintsInHashTable(VR_context *vc, Presolve *ps, const int32_t *group, int32_t groupSize, int32_t *removed,
                               double)
{
    return hashTest(buildPass(vc, ps, removed), ps, group, groupSize, removed);
}

int32_t rhsByCoefficients(VR_context *vc, Presolve *ps, const int32_t *group, int32_t groupSize, int32_t *removed,
                          double tol, double)
{
    return ratioTest(buildPass(vc, ps, removed), ps, group, groupSize, removed, tol);
}

int32_t redundancyDetectionByLPs(VR_context *vc, Presolve *ps, Clp_Simplex *clpModel, const int32_t *group,
                                 int32_t groupSize, int32_t *removed, double tol, double infinity, int32_t maxCols)
{
    return lpTest(buildPass(vc, ps, removed), ps, clpModel, group, groupSize, removed, tol, infinity, maxCols);
}

int32_t presolveRemoveRedundantConstraints(VR_context *vc, Presolve *ps)
{
    const int32_t m = vc->num_cons, n = vc->num_vars;
    if (ps->redundantConstraint == nullptr || m <= 0) return 0;
    const bool strong = vc->opt.presolveop_redundant == kRedundantStrong;
    const int32_t k = strong ? 10 : 5;
    const double threshold = strong ? 0.9 : 0.95;
    const int32_t groups = strong ? std::max(40, static_cast<int32_t>(std::ceil(0.01 * m)))
                                  : std::max(20, static_cast<int32_t>(std::ceil(0.001 * m)));
    const int32_t maxCols =
        std::min(n, static_cast<int32_t>(strong ? std::max(40.0, 0.01 * n) : std::max(20.0, 0.001 * n)));
    std::vector<int32_t> removed(vc->con_removed, vc->con_removed + m);
    const Pass pass = buildPass(vc, ps, removed.data());

    // Signatures: per seed, the least hash over the row's variables. The
    // seeds come from a generator of the pass's own, so that the pass is
    // repeatable and leaves the process's rand() sequence alone.
    std::mt19937 gen(0);
    std::vector<uint64_t> seeds(static_cast<size_t>(k));
    for (auto &s : seeds) s = static_cast<uint64_t>(k) * (gen() & 0x7fffffffu) + 32u;
    std::vector<uint32_t> sig(static_cast<size_t>(m) * k, static_cast<uint32_t>(INT_MAX));
    auto at = [&](int32_t row, int32_t q) -> uint32_t & { return sig[static_cast<size_t>(row) * k + q]; };
    for (int32_t i = 0; i < m; ++i)
        for (int32_t q = 0; q < k; ++q)
            for (int32_t j : pass.rows[i].idx) {
                const uint64_t hash = static_cast<uint64_t>(j) * (seeds[q] + kHashC1) - seeds[q] * kHashC2 + kHashC3;
                at(i, q) = std::min(at(i, q), static_cast<uint32_t>(hash >> 32));
            }

    // Groups of at most k - 1 similar rows that share a finite side.
    std::vector<std::vector<int32_t>> group(static_cast<size_t>(groups));
    auto similar = [&](int32_t a, int32_t b) {
        const Row &ra = pass.rows[a], &rb = pass.rows[b];
        if (!((ra.hasLo() && rb.hasLo()) || (ra.hasUp() && rb.hasUp()))) return false;
        int32_t agree = 0;
        for (int32_t q = 0; q < k; ++q) agree += at(a, q) == at(b, q);
        return agree > threshold * k;
    };
    for (int32_t i = 0; i < m; ++i) {
        if (!linear(vc, i) || removed[i] != 0) continue;
        for (auto &g : group)
            if (g.empty() || (static_cast<int32_t>(g.size()) < k - 1 && similar(g[0], i))) {
                g.push_back(i);
                break;
            }
    }

    Clp_Simplex *model =
        vc->opt.presolveop_redundant == VR_PRESOLVEOP_REDUNDANT_DEPCON || strong ? makeLpModel(vc, maxCols) : nullptr;
    int32_t found = 0;
    for (const auto &g : group) {
        if (g.size() < 2) continue;
        const int32_t size = static_cast<int32_t>(g.size());
        found += hashTest(pass, ps, g.data(), size, removed.data());
        found += ratioTest(pass, ps, g.data(), size, removed.data(), kEps);
        if (model) found += lpTest(pass, ps, model, g.data(), size, removed.data(), kEps, DBL_MAX, maxCols);
    }
    Clp_deleteModel(model);

    // A finding on one side of a row that has both bounds leaves the row:
    // its other bound still binds.
    for (int32_t e = 0; e < ps->nRedundantCon; ++e) {
        const PSVRedundantConstraint &r = ps->redundantConstraint[e];
        const int32_t kind = vc->con_struct_types[r.cIndex];
        if (r.side != 0 && (kind == VRN_BND_RANGE || kind == VRN_BND_EQUAL)) continue;
        if (vc->con_removed[r.cIndex] != 0) continue;
        presolveRemoveConstraint(vc, r.cIndex, CON_REMOVED_REDUNDANT);
        vrn_printf(vc, "Vorano presolve detected redundant constraint ");
        if (vc->con_names != nullptr && vc->con_names[r.cIndex] != nullptr)
            vrn_printf(vc, "%s.\n", vc->con_names[r.cIndex]);
        else
            vrn_printf(vc, "c[%d].\n", r.cIndex);
    }
    return found;
}
