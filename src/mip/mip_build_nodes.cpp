// The seven node subproblem builders. Each sets the node's kind flags,
// makes the instance (createNewVorano), adds its own variables and rows
// after the copied user problem (the GUB rows of the path and the run's cut
// rows last), and sets bounds, start point and multipliers, all through
// the public interface.
#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cstring>
#include <new>
#include <vector>

#include "core/alloc.h"
#include "core/guard.h"
#include "core/output.h"
#include "cuts/lincons.h"
#include "cuts/pool.h"
#include "eval/eval.h"
#include "mip/mip_build.h"
#include "mip/mip_node.h"
#include "mip/mip_nodecuts.h"
#include "mip/mip_run.h"
#include "model/problem_arrays.h"
#include "vorano.h"

namespace {

// The node's kind flags (NLP, feasibility-NLP, fixed-integer, pump,
// strong-branching, MPEC).
struct KindFlags {
    int nlp, feasNlp, fixedInt, pump, sbranch, mpec;
};

void setFlags(MinlpNodeType *node, const KindFlags &f)
{
    node->is_nlp = f.nlp;
    node->is_feas_nlp = f.feasNlp;
    node->is_fixed_int = f.fixedInt;
    node->is_feas_pump = f.pump;
    node->is_strong_branch = f.sbranch;
    node->is_mpec = f.mpec;
}

// A public call that refused: carries its code out of the builder.
struct CallFailed {
    int code;
};

void check(int rc)
{
    if (rc == VR_RC_OUT_OF_MEMORY) throw VrnUnwind{rc};
    if (rc != 0) throw CallFailed{rc};
}

// The rows a builder adds after the copied ones, indexed from 0.
struct ExtraRows {
    std::vector<int> types;
    std::vector<double> lo, up;
    std::vector<int> rows, cols;
    std::vector<double> vals;

    int count() const { return static_cast<int>(lo.size()); }
    int64_t nnz() const { return static_cast<int64_t>(rows.size()); }
    void reserveRows(int r)
    {
        types.resize(static_cast<size_t>(r), 1);
        lo.resize(static_cast<size_t>(r), 0.0);
        up.resize(static_cast<size_t>(r), 0.0);
    }
    void reserveTerms(int64_t t)
    {
        rows.resize(static_cast<size_t>(t), 0);
        cols.resize(static_cast<size_t>(t), 0);
        vals.resize(static_cast<size_t>(t), 0.0);
    }
    int addRow(double l, double u)
    {
        types.push_back(1);
        lo.push_back(l);
        up.push_back(u);
        return count() - 1;
    }
    void addTerm(int r, int j, double v)
    {
        rows.push_back(r);
        cols.push_back(j);
        vals.push_back(v);
    }
};

// The GUB rows of the node's path, appended to `extra`.
void appendGubRows(const MinlpNodeType *node, ExtraRows &extra, int64_t *gubRows, int64_t *gubNnz)
{
    countBranchConstraints(node, gubRows, gubNnz);
    int row = extra.count();
    int64_t offset = extra.nnz();
    extra.reserveRows(row + static_cast<int>(*gubRows));
    extra.reserveTerms(offset + *gubNnz);
    const int64_t first = offset;
    appendBranchConstraints(node, &row, &offset, extra.types.data(), extra.lo.data(), extra.up.data(),
                            extra.rows.data(), extra.cols.data());
    std::fill(extra.vals.begin() + first, extra.vals.end(), 1.0);
}

// Every row of a linear-constraints manager, appended to `extra`.
void appendManagerRows(const MinlpLinConsType *manager, ExtraRows &extra)
{
    if (manager == nullptr || MIPLCgetM(manager) == 0) return;
    const int row = extra.count();
    const int64_t offset = extra.nnz();
    extra.reserveRows(row + MIPLCgetM(manager));
    extra.reserveTerms(offset + MIPLCgetNNZ(manager));
    MIPLCappendConstraints(manager, row, offset, extra.types.data(), extra.lo.data(), extra.up.data(),
                           extra.rows.data(), extra.cols.data());
    MIPLCappendJacValues(manager, offset, extra.vals.data());
}

// The rows a builder appends after its own: the GUB rows of the path, then
// the rows of the linear-constraints manager.
void appendPathRows(const MinlpNodeType *node, const MinlpLinConsType *cutRows, ExtraRows &extra, int64_t *gubRows,
                    int64_t *gubNnz)
{
    appendGubRows(node, extra, gubRows, gubNnz);
    appendManagerRows(cutRows, extra);
}

// Bounds of a subproblem whose first n variables are the user's, in
// [xLo, xUp], and whose added ones lie in [0, addedUp].
void extendedBounds(const double *xLo, const double *xUp, int n, int nSub, double addedUp, std::vector<double> &lo,
                    std::vector<double> &up)
{
    lo.assign(static_cast<size_t>(nSub), 0.0);
    up.assign(static_cast<size_t>(nSub), addedUp);
    std::copy(xLo, xLo + n, lo.begin());
    std::copy(xUp, xUp + n, up.begin());
}

// The rows of `extra` added to the instance after its first `base` rows.
// Terms of rows below 0 enter existing rows: their row is -1 - the row.
void addRows(VR_context *sub, const ExtraRows &extra)
{
    std::vector<int> idx(static_cast<size_t>(extra.count()), 0);
    if (extra.count() > 0) {
        check(VR_add_cons(sub, extra.count(), idx.data()));
        check(VR_set_con_lobnds(sub, extra.count(), idx.data(), extra.lo.data()));
        check(VR_set_con_upbnds(sub, extra.count(), idx.data(), extra.up.data()));
    }
    if (extra.nnz() == 0) return;
    std::vector<int> rows(extra.rows.size());
    for (size_t t = 0; t < rows.size(); ++t)
        rows[t] = extra.rows[t] >= 0 ? idx[static_cast<size_t>(extra.rows[t])] : -1 - extra.rows[t];
    check(VR_add_con_linear_struct(sub, extra.nnz(), rows.data(), extra.cols.data(), extra.vals.data()));
}

// New variables with their bounds; returns the index of the first.
int addVars(VR_context *sub, int count)
{
    if (count <= 0) return -1;
    std::vector<int> idx(static_cast<size_t>(count), 0);
    check(VR_add_vars(sub, count, idx.data()));
    return idx[0];
}

void setBounds(VR_context *sub, const std::vector<double> &lo, const std::vector<double> &up)
{
    check(VR_set_var_lobnds_all(sub, lo.data()));
    check(VR_set_var_upbnds_all(sub, up.data()));
}

// The start point x (the subproblem's size) and, unless the parent has none
// to give, the parent's multipliers: constraints first, the variables' after
// the subproblem's own rows; the subproblem's additions start at 0.
void setStart(VR_context *vc, VR_context *sub, const std::vector<double> &x, int mSub)
{
    check(VR_set_var_primal_init_values_all(sub, x.data()));
    if (vc->no_init_lambda != 0 || vc->lambda == nullptr) return;
    const int n = vc->num_vars, m = vc->num_cons;
    const int nSub = static_cast<int>(x.size());
    std::vector<double> con(static_cast<size_t>(mSub), 0.0), var(static_cast<size_t>(nSub), 0.0);
    for (int i = 0; i < std::min(m, mSub); ++i) con[static_cast<size_t>(i)] = vrLambdaCon(vc, i);
    for (int j = 0; j < std::min(n, nSub); ++j) var[static_cast<size_t>(j)] = vrLambdaVar(vc, j);
    if (mSub > 0) check(VR_set_con_dual_init_values_all(sub, con.data()));
    check(VR_set_var_dual_init_values_all(sub, var.data()));
}

// The finite-difference bounds when the parent uses its own: the
// subproblem's bounds with the user's variables at the parent's bounds.
void setFinDiffBounds(VR_context *vc, VR_context *sub, std::vector<double> lo, std::vector<double> up)
{
    if (vc->findiff_lobnds == nullptr && vc->findiff_upbnds == nullptr) return;
    for (int j = 0; j < vc->num_vars && j < static_cast<int>(lo.size()); ++j) {
        lo[static_cast<size_t>(j)] = vc->app_xLoBnds[j];
        up[static_cast<size_t>(j)] = vc->app_xUpBnds[j];
    }
    VRN_setFinDiffBnds(sub, lo.data(), up.data());
}

// The start point of the user's variables: the node's stored relaxation
// point, else `given`, else the parent's current x.
std::vector<double> userStart(const VR_context *vc, const MinlpNodeType *node, const double *given, int nSub)
{
    std::vector<double> x(static_cast<size_t>(nSub), 0.0);
    const double *from = node->have_relax_sol != 0 && node->relax_x != nullptr ? node->relax_x
                         : given != nullptr                                    ? given
                                                                               : vc->app_x;
    if (from != nullptr) std::copy(from, from + vc->num_vars, x.begin());
    return x;
}

// The subproblem's mixed-integer types (the evaluation of the feasibility
// objectives reads them): the user's for the first n variables, continuous
// for the subproblem's own. Its variable types stay continuous, so that it
// is solved as a continuous problem.
void setMipTypes(const VR_context *vc, VR_context *sub, int nSub)
{
    vrn_malloc_int(sub, &sub->mip_var_types, nSub);
    std::fill(sub->mip_var_types, sub->mip_var_types + nSub, 0);
    std::copy(vc->var_types, vc->var_types + std::min(nSub, vc->num_vars), sub->mip_var_types);
}

// The path bounds of every user variable, starting from the arrays.
void pathBounds(const MinlpNodeType *node, const double *xLo, const double *xUp, int n, std::vector<double> &lo,
                std::vector<double> &up)
{
    for (int j = 0; j < n; ++j) {
        lo[static_cast<size_t>(j)] = NODEgetVarLoBnd(node, xLo, j);
        up[static_cast<size_t>(j)] = NODEgetVarUpBnd(node, xUp, j);
    }
}

// The fields of the wrapper that a finished build fills.
void finishWrapper(VR_context *vc, MinlpNodeType *node, MinlpLinConsType *cutRows, MinlpLinConsType *oaRows,
                   int64_t gubRows, int64_t gubNnz)
{
    EvalWrapperType *w = node->wrapper;
    if (w == nullptr) return;
    w->parent_vc = vc;
    w->callback_x = node->clbk_x;
    w->callback_lambda = node->clbk_y;
    if (node->is_feas_pump != 0) w->ref_point = node->pump_target;
    if (w->cut_rows_cell != nullptr) *w->cut_rows_cell = cutRows;
    if (w->oa_rows_cell != nullptr && oaRows != nullptr) *w->oa_rows_cell = oaRows;
    w->gub_rows = gubRows;
    w->gub_row_nnz = gubNnz;
}

// Runs one build: unwinds of the allocators become -503, a refused public
// call its code through `mapCode`, a failed creation -600; with the debug
// flag a named builder prints its failure line to the parent.
// Adds the real time of one build to the solve's build time.
struct BuildClock {
    VR_context *vc;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    ~BuildClock()
    {
        vc->mip_build_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
};

template <class Body>
int runBuild(VR_context *vc, const MinlpNodeType *node, const char *name, int (*mapCode)(int), Body &&body) noexcept
{
    const BuildClock clock{vc};
    int rc = 0;
    try {
        rc = body();
    } catch (const CallFailed &f) {
        rc = f.code;
    } catch (const VrnUnwind &u) {
        rc = u.code;
    } catch (const std::bad_alloc &) {
        rc = VR_RC_OUT_OF_MEMORY;
    } catch (...) {
        rc = VR_RC_INTERNAL_ERROR;
    }
    if (rc == 1) return 1;
    if (name != nullptr && node->debug != 0)
        vrn_printf(vc, "ERROR: %s: VRN_init_problem failed with status=%d.\n", name, rc);
    return mapCode(rc);
}

int keepMemoryCode(int rc) { return rc == VR_RC_OUT_OF_MEMORY ? rc : VR_RC_INTERNAL_ERROR; }

int relaxationCode(int rc)
{
    if (rc == VR_RC_OUT_OF_MEMORY || rc == VR_RC_INFEAS_NO_IMPROVE || rc == VR_RC_INFEAS_CON_BOUNDS) return rc;
    return VR_RC_INTERNAL_ERROR;
}

// A creation that failed: every builder reports -600.
void create(VR_context *vc, int nSub, int mSub, int64_t jacNnz, int64_t hessNnz, int rootOutput, MinlpNodeType *node)
{
    if (!createNewVorano(vc, nSub, mSub, jacNnz, hessNnz, rootOutput, node)) throw CallFailed{VR_RC_INTERNAL_ERROR};
}

// Integer and binary variables fixed to their values in lo/up.
void fixIntegers(const VR_context *vc, const int *values, std::vector<double> &lo, std::vector<double> &up)
{
    for (int j = 0; j < vc->num_vars; ++j)
        if (vc->var_types[j] == 1 || vc->var_types[j] == 2)
            lo[static_cast<size_t>(j)] = up[static_cast<size_t>(j)] = values[j];
}

// A fixing asked at a point that is not integral in some integer variable
// would pin it far outside its bounds: such a build is refused.
bool hasNonIntegralMarker(const VR_context *vc, const int *values)
{
    if (values == nullptr) return true;
    for (int j = 0; j < vc->num_vars; ++j)
        if ((vc->var_types[j] == 1 || vc->var_types[j] == 2) && values[j] == kMinlpNotIntegral) return true;
    return false;
}

// The pool cuts of a relaxation with cuts (see mip_nodecuts.h): the
// global cuts of the root's generated pool first, then the local cuts of
// the node's pooled pool, at most (int)(m mip_cutfactor) rows together.
struct PoolChoice {
    MinlpCutPoolType *global = nullptr;
    MinlpCutPoolType *local = nullptr;
    int globalLimit = 0, localLimit = 0;
    int rows = 0;
    int64_t nnz = 0;
};

PoolChoice preparePools(VR_context *vc, MinlpNodeType *node)
{
    PoolChoice c;
    MinlpNodeType *root = node;
    while (root->parent != nullptr) root = root->parent;
    MinlpNodeType *p = node->parent;
    if (p != nullptr) {
        const bool parentIsRoot = p->parent == nullptr;
        if (!parentIsRoot) NODEfreeCutPool(p);
        NODEinitLoadPool(vc, node, p->num_gen_cuts + (parentIsRoot ? 0 : p->num_check_app_cuts));
        NODEinitGenPool(vc, node, p->num_local_cuts);
        const double *point = p->have_relax_sol != 0 ? p->relax_x : nullptr;
        NODEloadCutPoolFromAncestorsList(vc, node->pooled_cuts, node, point);
    }
    c.global = root->gen_cuts;
    c.local = node->pooled_cuts;
    const int limit = static_cast<int>(vc->num_cons * vc->opt.mip_cutfactor);
    int rows2 = 0, count = 0;
    int64_t nnz2 = 0;
    c.globalLimit = NODEincrCutChunkSize(vc, c.global, MINLP_SCOPE_GLOBAL, limit, &c.rows, &c.nnz, &rows2, &nnz2,
                                         &count);
    c.localLimit = NODEincrCutChunkSize(vc, c.local, MINLP_SCOPE_LOCAL, std::max(0, limit - c.globalLimit), &c.rows,
                                        &c.nnz, &rows2, &nnz2, &count);
    return c;
}

void appendPoolRows(VR_context *vc, const PoolChoice &c, ExtraRows &extra, std::vector<double> &lo,
                    std::vector<double> &up)
{
    int row = extra.count();
    int64_t offset = extra.nnz();
    extra.reserveRows(row + c.rows);
    extra.reserveTerms(offset + c.nnz);
    const std::pair<MinlpCutPoolType *, int> passes[2] = {{c.global, c.globalLimit}, {c.local, c.localLimit}};
    const int scopes[2] = {MINLP_SCOPE_GLOBAL, MINLP_SCOPE_LOCAL};
    for (int s = 0; s < 2; ++s) {
        if (passes[s].first == nullptr) continue;
        int count = 0;
        NODEapplyCutIdsFromPool(vc, passes[s].first, scopes[s], passes[s].second, &row, &offset, extra.types.data(),
                                extra.rows.data(), extra.cols.data(), extra.vals.data(), extra.lo.data(),
                                extra.up.data(), lo.data(), up.data(), &count);
    }
}

// The statuses a child inherits from its parent's stored relaxation.
void copyStatuses(VR_context *sub, const MinlpNodeType *from)
{
    if (from->relax_var_status != nullptr && sub->var_status != nullptr)
        for (int j = 0; j < from->relax_n && j < sub->num_vars; ++j) sub->var_status[j] = from->relax_var_status[j];
    if (from->relax_con_status != nullptr && sub->con_status != nullptr)
        for (int i = 0; i < from->relax_m && i < sub->num_cons; ++i) sub->con_status[i] = from->relax_con_status[i];
}

}  // namespace

int NODEinitAppRelaxation(VR_context *vc, MinlpLinConsType *cutRows, const double *xLo, const double *xUp,
                          MinlpNodeType *node, int withCuts)
{
    return runBuild(vc, node, "NODEinitAppRelaxation", relaxationCode, [&] {
        setFlags(node, {1, 0, 0, 0, 0, 0});
        const int n = vc->num_vars, m = vc->num_cons;
        int64_t gubRows = 0, gubNnz = 0;
        countBranchConstraints(node, &gubRows, &gubNnz);
        PoolChoice pools;
        if (withCuts != 0) {
            pools = preparePools(vc, node);
            if (node->var_types != nullptr && vc->var_types != nullptr)
                std::memcpy(node->var_types, vc->var_types, static_cast<size_t>(n) * sizeof(int32_t));
        }
        const int mSub = m + static_cast<int>(gubRows) + pools.rows;
        create(vc, n, mSub, vc->jac_nnz + gubNnz + pools.nnz, vc->hess_nnz, node->parent == nullptr ? 1 : 0, node);
        VR_context *sub = node->sub_vc;
        std::vector<double> lo(static_cast<size_t>(n)), up(static_cast<size_t>(n));
        pathBounds(node, xLo, xUp, n, lo, up);
        const MinlpNodeType *p = node->parent;
        const bool fromParent = p != nullptr && p->have_relax_sol != 0 && p->relax_x != nullptr;
        std::vector<double> x(static_cast<size_t>(n), 0.0);
        const double *from = fromParent ? p->relax_x : vc->app_x;
        if (from != nullptr) std::copy(from, from + n, x.begin());
        ExtraRows extra;
        appendGubRows(node, extra, &gubRows, &gubNnz);
        if (withCuts != 0) appendPoolRows(vc, pools, extra, lo, up);
        if (node->warm_started == 0) {
            addRows(sub, extra);
            setBounds(sub, lo, up);
            setStart(vc, sub, x, mSub);
            setFinDiffBounds(vc, sub, lo, up);
        } else {
            setStart(vc, sub, x, mSub);
            setBounds(sub, lo, up);
            VRN_setWarmStart(sub, 2);
            if (fromParent) copyStatuses(sub, p);
        }
        finishWrapper(vc, node, cutRows, nullptr, gubRows, gubNnz);
        return 1;
    });
}

int NODEinitAppFixedInt(VR_context *vc, MinlpLinConsType *cutRows, const double *xLo, const double *xUp,
                        const int *intValues, MinlpNodeType *node)
{
    if (hasNonIntegralMarker(vc, intValues)) {
        if (node->debug != 0 && node->debug_file != nullptr) {
            std::fprintf(node->debug_file, "ERROR: NODEinitAppFixedInt: an integer variable has no integral value.\n");
            std::fflush(node->debug_file);
        }
        return VR_RC_INTERNAL_ERROR;
    }
    return runBuild(vc, node, "NODEinitAppFixedInt", keepMemoryCode, [&] {
        setFlags(node, {1, 0, 1, 0, 0, 0});
        const int n = vc->num_vars, m = vc->num_cons;
        ExtraRows extra;
        int64_t gubRows = 0, gubNnz = 0;
        appendPathRows(node, cutRows, extra, &gubRows, &gubNnz);
        const int mSub = m + extra.count();
        create(vc, n, mSub, vc->jac_nnz + extra.nnz(), vc->hess_nnz, 0, node);
        VR_context *sub = node->sub_vc;
        std::vector<double> lo(xLo, xLo + n), up(xUp, xUp + n);
        fixIntegers(vc, intValues, lo, up);
        if (node->warm_started == 0) addRows(sub, extra);
        setBounds(sub, lo, up);
        setStart(vc, sub, userStart(vc, node, nullptr, n), mSub);
        if (node->warm_started == 0) setFinDiffBounds(vc, sub, lo, up);
        finishWrapper(vc, node, cutRows, nullptr, gubRows, gubNnz);
        return 1;
    });
}

int NODEinitSBranch(VR_context *vc, MinlpLinConsType *cutRows, double *xLo, double *xUp, MinlpNodeType *node)
{
    return runBuild(vc, node, "NODEinitSBranch", keepMemoryCode, [&] {
        setFlags(node, {1, 0, 0, 0, 1, 0});
        const int n = vc->num_vars, m = vc->num_cons;
        std::vector<double> lo(static_cast<size_t>(n)), up(static_cast<size_t>(n));
        pathBounds(node, xLo, xUp, n, lo, up);
        std::copy(lo.begin(), lo.end(), xLo);
        std::copy(up.begin(), up.end(), xUp);
        ExtraRows extra;
        int64_t gubRows = 0, gubNnz = 0;
        appendPathRows(node, cutRows, extra, &gubRows, &gubNnz);
        const int mSub = m + extra.count();
        create(vc, n, mSub, vc->jac_nnz + extra.nnz(), vc->hess_nnz, 0, node);
        VR_context *sub = node->sub_vc;
        const MinlpNodeType *p = node->parent;
        const double *given = p != nullptr && p->have_relax_sol != 0 ? p->relax_x : nullptr;
        const std::vector<double> x = userStart(vc, node, given, n);
        if (node->warm_started != 0) {
            setStart(vc, sub, x, mSub);
            setBounds(sub, lo, up);
            VRN_setWarmStart(sub, 2);
        } else {
            addRows(sub, extra);
            setBounds(sub, lo, up);
            setStart(vc, sub, x, mSub);
            setFinDiffBounds(vc, sub, lo, up);
        }
        finishWrapper(vc, node, cutRows, nullptr, gubRows, gubNnz);
        return 1;
    });
}

int NODEinitFeasPump(VR_context *vc, MinlpLinConsType *cutRows, const double *xLo, const double *xUp,
                     const double *start, const double *target, MinlpNodeType *node)
{
    return runBuild(vc, node, nullptr, keepMemoryCode, [&] {
        setFlags(node, {1, 0, 0, 1, 0, 0});
        const int n = vc->num_vars, m = vc->num_cons;
        std::vector<int> generals;
        for (int j = 0; j < n; ++j)
            if (vc->var_types[j] == 1) generals.push_back(j);
        const int k = static_cast<int>(generals.size());
        const int nSub = n + 2 * k;
        // x_j - s_j + t_j = target_j for every general integer j; s and t
        // follow the user's variables in pairs.
        ExtraRows extra;
        for (int i = 0; i < k; ++i) {
            const int j = generals[static_cast<size_t>(i)];
            const int r = extra.addRow(target[j], target[j]);
            extra.addTerm(r, j, 1.0);
            extra.addTerm(r, n + 2 * i, -1.0);
            extra.addTerm(r, n + 2 * i + 1, 1.0);
        }
        int64_t gubRows = 0, gubNnz = 0;
        appendPathRows(node, cutRows, extra, &gubRows, &gubNnz);
        const int mSub = m + extra.count();
        create(vc, nSub, mSub, vc->jac_nnz + extra.nnz(), vc->hess_nnz, 0, node);
        VR_context *sub = node->sub_vc;
        sub->subproblem_type = VRN_SUB_FEASPUMP;
        std::copy(target, target + n, node->pump_target);
        addVars(sub, 2 * k);
        setMipTypes(vc, sub, nSub);
        addRows(sub, extra);
        std::vector<double> lo, up;
        extendedBounds(xLo, xUp, n, nSub, DBL_MAX, lo, up);
        setBounds(sub, lo, up);
        check(VR_set_obj_goal(sub, VR_OBJGOAL_MINIMIZE));
        sub->obj_type = 1;
        VR_set_int_param(sub, VR_PARAM_MULTISTART, VR_MULTISTART_NO);
        setStart(vc, sub, userStart(vc, node, start, nSub), mSub);
        setFinDiffBounds(vc, sub, lo, up);
        finishWrapper(vc, node, cutRows, nullptr, gubRows, gubNnz);
        return 1;
    });
}

int NODEinitMPEC(VR_context *vc, MinlpLinConsType *cutRows, const double *xLo, const double *xUp, MinlpNodeType *node)
{
    return runBuild(vc, node, "NODEinitMPEC", keepMemoryCode, [&] {
        setFlags(node, {1, 0, 0, 0, 0, 1});
        const int n = vc->num_vars, m = vc->num_cons;
        std::vector<int> binaries, complements;
        for (int j = 0; j < n; ++j)
            if (vc->var_types[j] == 2) binaries.push_back(j);
        const int k = static_cast<int>(binaries.size());
        const int nSub = n + k;
        ExtraRows extra;
        for (int i = 0; i < k; ++i) {
            const int r = extra.addRow(1.0, 1.0);
            extra.addTerm(r, binaries[static_cast<size_t>(i)], 1.0);
            extra.addTerm(r, n + i, 1.0);
            complements.push_back(n + i);
        }
        int64_t gubRows = 0, gubNnz = 0;
        appendPathRows(node, cutRows, extra, &gubRows, &gubNnz);
        const int mSub = m + extra.count();
        create(vc, nSub, mSub, vc->jac_nnz + extra.nnz(), vc->hess_nnz, 0, node);
        VR_context *sub = node->sub_vc;
        addVars(sub, k);
        addRows(sub, extra);
        if (k > 0) check(VRN_addcompcons(sub, k, binaries.data(), complements.data()));
        std::vector<double> lo, up;
        extendedBounds(xLo, xUp, n, nSub, 1.0, lo, up);
        setBounds(sub, lo, up);
        std::vector<double> x = userStart(vc, node, nullptr, nSub);
        for (int i = 0; i < k; ++i)
            x[static_cast<size_t>(n + i)] = 1.0 - x[static_cast<size_t>(binaries[static_cast<size_t>(i)])];
        setStart(vc, sub, x, mSub);
        setFinDiffBounds(vc, sub, lo, up);
        finishWrapper(vc, node, cutRows, nullptr, gubRows, gubNnz);
        return 1;
    });
}

int NODEinitFeasFixedInt(VR_context *vc, MinlpLinConsType *cutRows, const double *xLo, const double *xUp,
                         const int *intValues, MinlpNodeType *node)
{
    if (hasNonIntegralMarker(vc, intValues)) return VR_RC_INTERNAL_ERROR;
    return runBuild(vc, node, nullptr, keepMemoryCode, [&] {
        setFlags(node, {1, 1, 1, 0, 0, 0});
        const int n = vc->num_vars, m = vc->num_cons;
        const double inf = vc->opt.bndrange;
        // Slacks enter the user's rows (marked by row -1 - i): two for a
        // range or equality row, +1 for a row with only a lower bound, -1
        // for the others.
        ExtraRows extra;
        int next = n;
        for (int i = 0; i < m; ++i) {
            const bool hasLo = vc->con_lobnds[i] > -inf, hasUp = vc->con_upbnds[i] < inf;
            if (hasLo && hasUp) {
                extra.addTerm(-1 - i, next++, -1.0);
                extra.addTerm(-1 - i, next++, 1.0);
            } else {
                extra.addTerm(-1 - i, next++, hasLo ? 1.0 : -1.0);
            }
        }
        const int nSub = next;
        int64_t gubRows = 0, gubNnz = 0;
        appendPathRows(node, cutRows, extra, &gubRows, &gubNnz);
        const int mSub = m + extra.count();
        create(vc, nSub, mSub, vc->jac_nnz + extra.nnz(), vc->hess_nnz, 0, node);
        VR_context *sub = node->sub_vc;
        sub->subproblem_type = VRN_SUB_FIXED_INT;
        addVars(sub, nSub - n);
        addRows(sub, extra);
        std::vector<double> lo, up;
        extendedBounds(xLo, xUp, n, nSub, DBL_MAX, lo, up);
        std::vector<double> ulo(lo.begin(), lo.begin() + n), uup(up.begin(), up.begin() + n);
        fixIntegers(vc, intValues, ulo, uup);
        std::copy(ulo.begin(), ulo.end(), lo.begin());
        std::copy(uup.begin(), uup.end(), up.begin());
        setBounds(sub, lo, up);
        check(VR_set_obj_goal(sub, VR_OBJGOAL_MINIMIZE));
        setStart(vc, sub, userStart(vc, node, nullptr, nSub), mSub);
        setFinDiffBounds(vc, sub, lo, up);
        finishWrapper(vc, node, cutRows, nullptr, gubRows, gubNnz);
        return 1;
    });
}

int NODEinitHQGRelaxation(VR_context *vc, MinlpLinConsType *oaRows, MinlpLinConsType *cutRows, const double *xLo,
                          const double *xUp, MinlpNodeType *node)
{
    return runBuild(vc, node, nullptr, keepMemoryCode, [&] {
        // The LP of the outer approximation: the feasibility flag is the
        // caller's, the others are cleared.
        setFlags(node, {0, node->is_feas_nlp, 0, 0, 0, 0});
        const int n = vc->num_vars;
        const int nSub = n + 1;
        ExtraRows extra;
        appendManagerRows(oaRows, extra);
        int64_t gubRows = 0, gubNnz = 0;
        appendPathRows(node, cutRows, extra, &gubRows, &gubNnz);
        const int mSub = extra.count();
        if (nSub == 0 || mSub == 0 || extra.nnz() == 0) return VR_RC_INTERNAL_ERROR;
        create(vc, nSub, mSub, extra.nnz(), 0, 0, node);
        VR_context *sub = node->sub_vc;
        addVars(sub, nSub);
        setMipTypes(vc, sub, nSub);
        addRows(sub, extra);
        std::vector<double> lo(static_cast<size_t>(nSub), -DBL_MAX), up(static_cast<size_t>(nSub), DBL_MAX);
        pathBounds(node, xLo, xUp, n, lo, up);
        setBounds(sub, lo, up);
        const int objVar = n;
        const double one = 1.0;
        check(VR_add_obj_linear_struct(sub, 1, &objVar, &one));
        check(VR_set_obj_goal(sub, vc->obj_goal));
        std::vector<double> x = userStart(vc, node, nullptr, nSub);
        x[static_cast<size_t>(n)] = 0.0;
        check(VR_set_var_primal_init_values_all(sub, x.data()));
        finishWrapper(vc, node, cutRows, oaRows, gubRows, gubNnz);
        return 1;
    });
}
