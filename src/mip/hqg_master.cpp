// The master problem of the hybrid Quesada-Grossman method and its
// outer-approximation rows.
#include <atomic>
#include <cfloat>
#include <cstring>
#include <vector>

#include "core/alloc.h"
#include "cuts/lincons.h"
#include "mip/hqg.h"
#include "mip/mip_node.h"
#include "mip/mip_run.h"
#include "mip/mip_round.h"

namespace {

// One flag for the whole process, not per record, and atomic because solves on several threads may
// read it.
std::atomic<bool> gWithholdFeasibilityRows{false};

// Constant rows are linear rows without terms.
bool isLinearType(int32_t type) { return type == 1 || type == -1; }

// A linear or constant objective has the same linearization at every point, so its row enters the
// master once, in initializeHQGM, and addValidIneqs leaves it out.
bool linearObjective(const VR_context *vc) { return isLinearType(vc->obj_type); }

// The Jacobian nonzeros of every row, grouped by row in storage order.
void groupJacobianByRow(HqgType *hqg)
{
    VR_context *vc = hqg->vc;
    const int32_t m = vc->num_cons;
    const int64_t nnz = vc->jac_nnz;
    vrn_malloc(vc, reinterpret_cast<void **>(&hqg->row_start), static_cast<int64_t>(sizeof(int64_t)) * (m + 1));
    if (nnz > 0)
        vrn_malloc(vc, reinterpret_cast<void **>(&hqg->row_terms), static_cast<int64_t>(sizeof(int64_t)) * nnz);
    // A counting sort that relies on row_start being zero after allocation. Counts go one place
    // up, so the running sum turns them into starts: nonzeros in rows 1, 0, 1 of two rows give the
    // starts 0, 1, 3 and the terms 1, 0, 2.
    for (int64_t k = 0; k < nnz; ++k) ++hqg->row_start[vc->jac_index_cons[k] + 1];
    for (int32_t i = 0; i < m; ++i) hqg->row_start[i + 1] += hqg->row_start[i];
    // A moving copy of the starts, so that row_start itself stays intact for the row loops.
    std::vector<int64_t> next(hqg->row_start, hqg->row_start + m);
    for (int64_t k = 0; k < nnz; ++k) hqg->row_terms[next[static_cast<size_t>(vc->jac_index_cons[k])]++] = k;
}

// One row sum(vals[t] x[cols[t]]) in [lo, up] appended to the master.
void addRow(MinlpLinConsType *master, const std::vector<int> &cols, const std::vector<double> &vals, double lo,
            double up)
{
    // Row indices count within the added batch, and the batch is a single row, so all are 0.
    const std::vector<int> rows(cols.size(), 0);
    MIPLCaddConstraints(1, &lo, &up, static_cast<long>(cols.size()), rows.data(), cols.data(), vals.data(), master);
}

// The objective row at x: g.x - eta, bounded by g.x - f(x) from above when
// minimising (eta >= the linearization) and from below when maximising.
void addObjectiveRow(HqgType *hqg, const double *x, const double *objGrad, double obj)
{
    const VR_context *vc = hqg->vc;
    const int32_t n = vc->num_vars;
    std::vector<int> cols;
    std::vector<double> vals;
    // For f = x^2 at x = 3 the gradient is 6 and the right side is 18 - 9 = 9, giving 6x - eta <=
    // 9 when minimising.
    double rhs = -obj;
    for (int32_t j = 0; j < n; ++j) {
        if (objGrad[j] == 0.0) continue;
        cols.push_back(j);
        vals.push_back(objGrad[j]);
        rhs += objGrad[j] * x[j];
    }
    // Column n, just past the user's variables, is the objective variable. It is added even when
    // the gradient is zero, so the row is never empty.
    cols.push_back(n);
    vals.push_back(-1.0);
    if (vc->obj_goal == VR_OBJGOAL_MAXIMIZE)
        addRow(hqg->master, cols, vals, rhs, DBL_MAX);
    else
        addRow(hqg->master, cols, vals, -DBL_MAX, rhs);
}

// Row i's terms J_i at the point and its bounds shifted by J_i.x - c_i:
// for a linear row that removes its constant term, for a nonlinear one it
// makes the linearization at x. Absent bounds stay infinite.
void addShiftedRow(HqgType *hqg, int32_t i, const double *x, const double *c, const double *jac)
{
    const VR_context *vc = hqg->vc;
    const double inf = vc->opt.bndrange;
    std::vector<int> cols;
    std::vector<double> vals;
    // For x^2 <= 4 at x = 3, c is 9 and J is 6, so the shift is 9 and the row reads 6x <= 13. For
    // the linear 2x + 5 <= 11 at x = 1 the shift is -5, leaving 2x <= 6 at whatever point it is
    // taken.
    double shift = -c[i];
    for (int64_t t = hqg->row_start[i]; t < hqg->row_start[i + 1]; ++t) {
        const int64_t k = hqg->row_terms[t];
        const int32_t j = vc->jac_index_vars[k];
        cols.push_back(j);
        vals.push_back(jac[k]);
        shift += jac[k] * x[j];
    }
    const double lo = vc->con_lobnds[i] > -inf ? vc->con_lobnds[i] + shift : -DBL_MAX;
    const double up = vc->con_upbnds[i] < inf ? vc->con_upbnds[i] + shift : DBL_MAX;
    addRow(hqg->master, cols, vals, lo, up);
}

bool violated(const VR_context *vc, int32_t i, const double *c)
{
    const double inf = vc->opt.bndrange;
    // Strict and without a tolerance: a row lying exactly on its bound is not violated and gets no
    // linearization.
    return (vc->con_upbnds[i] < inf && c[i] > vc->con_upbnds[i]) ||
           (vc->con_lobnds[i] > -inf && c[i] < vc->con_lobnds[i]);
}

}  // namespace

HqgType *HQGconstruct(VR_context *vc, int debug, std::FILE *debugFile, MinlpType *run, MinlpTreeType *tree,
                      MinlpPseudoCostsType *pseudoCosts, MinlpLinConsType *cutRows, double *lo, double *up)
{
    void *raw = nullptr;
    vrn_malloc(vc, &raw, static_cast<int64_t>(sizeof(HqgType)));
    auto *hqg = static_cast<HqgType *>(raw);
    // Linked to the run before the other allocations, so that a half-built record can still be
    // reached through the run if one of them unwinds.
    run->hqg = hqg;
    hqg->vc = vc;
    hqg->run = run;
    hqg->state = HQG_START;
    hqg->debug = debug;
    hqg->debug_file = debugFile;
    hqg->tree = tree;
    hqg->cut_rows = cutRows;
    hqg->pseudo_costs = pseudoCosts;
    hqg->var_lobnds = lo;
    hqg->var_upbnds = up;
    // Zero would read as an integral point, so the count needs an explicit -1.
    hqg->frac_count = -1;
    hqg->leaf_status = MINLP_NODE_SOLVE_FAILED;
    hqg->cuts_active = run->cuts_active;
    vrn_malloc_int(vc, &hqg->int_values, vc->num_vars);
    // Reads the instance through hqg->vc, so it must follow the assignments above.
    groupJacobianByRow(hqg);
    hqg->round = ROUNDconstruct(vc, debug, debugFile);
    return hqg;
}

void HQGdestruct(HqgType *hqg)
{
    if (hqg == nullptr) return;
    // Only what the record owns is freed; the tree, the pseudo-costs, the cut rows and the working
    // bounds belong to the run.
    ROUNDdestruct(hqg->round);
    MIPLCdestruct(hqg->master);
    vrn_free_int(&hqg->int_values);
    void *starts = hqg->row_start, *terms = hqg->row_terms;
    vrn_free(&starts);
    vrn_free(&terms);
    // The run's pointer is cleared only if it still refers to this record, so a newer one is left
    // in place.
    if (hqg->run != nullptr && hqg->run->hqg == hqg) hqg->run->hqg = nullptr;
    void *raw = hqg;
    vrn_free(&raw);
}

MinlpLinConsType *initializeHQGM(VR_context *vc, HqgType *hqg, const double *x, const double *c, const double *objGrad,
                                 const double *jac, double obj)
{
    MIPLCdestruct(hqg->master);
    // Cleared before the new master is built: if construction unwinds, HQGdestruct must not find
    // the freed one.
    hqg->master = nullptr;
    hqg->master = MIPLCconstruct(vc->num_vars + 1, vc->num_cons, vc);
    if (linearObjective(vc)) addObjectiveRow(hqg, x, objGrad, obj);
    hqg->num_nonlinear_cons = 0;
    hqg->nonlinear_jac_nnz = 0;
    for (int32_t i = 0; i < vc->num_cons; ++i) {
        // Linear rows are exact at any point and go in once. Nonlinear rows are only counted here;
        // their linearizations come later, from addValidIneqs and addValidIneqsViolated.
        if (isLinearType(vc->con_types[i])) {
            addShiftedRow(hqg, i, x, c, jac);
        } else {
            ++hqg->num_nonlinear_cons;
            hqg->nonlinear_jac_nnz += hqg->row_start[i + 1] - hqg->row_start[i];
        }
    }
    if (hqg->debug_file != nullptr) MIPLCdump(hqg->debug_file, hqg->master, "TBD here is the initial HQG master LP");
    return hqg->master;
}

void addValidIneqs(HqgType *hqg, const double *x, const double *lambda, const double *c, double obj,
                   const double *objGrad, const double *jac)
{
    const VR_context *vc = hqg->vc;
    if (!linearObjective(vc)) addObjectiveRow(hqg, x, objGrad, obj);
    // Here lambda is indexed by constraint from 0. A multiplier of exactly zero means the row does
    // not act at x, so its linearization is left out to keep the master small.
    for (int32_t i = 0; i < vc->num_cons; ++i)
        if (!isLinearType(vc->con_types[i]) && lambda[i] != 0.0) addShiftedRow(hqg, i, x, c, jac);
}

void addValidIneqsViolated(HqgType *hqg, const double *x, const double *c, const double *jac)
{
    if (HQGfeasibilityRowsWithheld()) return;
    const VR_context *vc = hqg->vc;
    // Linear rows are skipped because the master already holds them exactly.
    for (int32_t i = 0; i < vc->num_cons; ++i)
        if (!isLinearType(vc->con_types[i]) && violated(vc, i, c)) addShiftedRow(hqg, i, x, c, jac);
}

void HQGwithholdFeasibilityRows(bool withhold) { gWithholdFeasibilityRows = withhold; }
bool HQGfeasibilityRowsWithheld() { return gWithholdFeasibilityRows; }
