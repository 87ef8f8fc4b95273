/*
 * Builds the solve report as a cJSON tree held in the instance's json_root and writes it out as
 * text. Each section is assembled apart from the tree through ObjectBuilder, which skips further
 * additions after the first failure, and it enters the root through attach only when complete.
 * vrNewJSON has to run first, because the print routines and vrWriteJSON do nothing without a
 * root. vrWriteJSON adds the result sections itself and ends by deleting the tree, so all other
 * sections must be in place before it runs.
 */
#include "core/report_json.h"

#include <cjson/cJSON.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "core/context.h"
#include "core/output.h"
#include "core/timers.h"

namespace {

constexpr const char *kDefaultJsonName = "vorano_solve.json";

struct JsonDelete {
    void operator()(cJSON *p) const { cJSON_Delete(p); }
};
using JsonTree = std::unique_ptr<cJSON, JsonDelete>;

// The text of cJSON_Print comes from cJSON's own allocator hooks, so it goes back through
// cJSON_free and not through delete or free.
struct JsonTextFree {
    void operator()(char *p) const { cJSON_free(p); }
};
using JsonText = std::unique_ptr<char, JsonTextFree>;

// unique_ptr does not call its deleter for a null pointer, so a failed fopen never reaches fclose,
// which must not be given null.
struct FileClose {
    void operator()(FILE *f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileClose>;

// Collects entries into one object and remembers whether all of them made it,
// so that an object is attached to the tree complete or not at all.
class ObjectBuilder {
public:
    // The object is borrowed, not owned. A null one is accepted and starts the builder as failed,
    // so callers can pass the result of a creation call unchecked and test ok() once at the end.
    explicit ObjectBuilder(cJSON *obj) : obj_(obj), ok_(obj != nullptr) {}
    void number(const char *key, double value)
    {
        if (ok_ && cJSON_AddNumberToObject(obj_, key, value) == nullptr) ok_ = false;
    }
    void text(const char *key, const char *value)
    {
        if (ok_ && cJSON_AddStringToObject(obj_, key, value) == nullptr) ok_ = false;
    }
    // A nested object; null (and the builder failed) when it cannot be made.
    cJSON *object(const char *key)
    {
        if (!ok_) return nullptr;
        cJSON *child = cJSON_AddObjectToObject(obj_, key);
        if (child == nullptr) ok_ = false;
        return child;
    }
    // Lets a caller record a failure that happened outside this builder, such as in a second
    // builder over the same object.
    void fail() { ok_ = false; }
    bool ok() const { return ok_; }

private:
    cJSON *obj_;
    bool ok_;
};

// Puts a finished object under key in the root. An earlier entry of that key
// is replaced in place, so that the document never holds a key twice.
void attach(cJSON *root, const char *key, JsonTree obj)
{
    // Both calls take ownership of obj only when they succeed, and the replacing one also deletes
    // the entry it displaces.
    const bool done = cJSON_GetObjectItemCaseSensitive(root, key)
                          ? cJSON_ReplaceItemInObjectCaseSensitive(root, key, obj.get())
                          : cJSON_AddItemToObject(root, key, obj.get());
    // On success the root owns the object, so the pointer is given up to avoid a double delete. On
    // failure obj keeps it and deletes it on return.
    if (done) obj.release();
}

bool reportsOn(const VR_context *vc) { return vc && vc->opt.out_jsoninfo != VR_OUT_JSONINFO_NO && vc->json_root; }

double wallSeconds(const VR_context *vc, int slot)
{
    // Without timers the report shows 0 seconds and keeps the entry.
    return vc->timers ? static_cast<double>(getElapsedTime(vc->timers, slot)) : 0.0;
}

// The result objects of a continuous solve.
void addResults(VR_context *vc)
{
    const double jacNnz = static_cast<double>(vc->jac_nnz);
    const double hessNnz = static_cast<double>(vc->hess_nnz);
    const int rc = vc->s.return_code;

    // The four sections are independent: one that fails is dropped and the others are still
    // attached.
    JsonTree problem(cJSON_CreateObject());
    ObjectBuilder p(problem.get());
    p.number("NbVariables", vc->num_vars);
    p.number("NbConstraints", vc->num_cons);
    p.number("NbJacobianNZ", jacNnz);
    p.number("NbHessianNZ", hessNnz);
    if (p.ok()) attach(vc->json_root, "Problem", std::move(problem));

    char value[64];
    jsonObjectiveValueText(rc, vc->obj_goal, vc->obj_value, value, sizeof value);
    JsonTree output(cJSON_CreateObject());
    ObjectBuilder o(output.get());
    o.text("Value", value);
    o.number("Time", wallSeconds(vc, VRN_WT_SOLVE));
    if (o.ok()) attach(vc->json_root, "Output", std::move(output));

    JsonTree algorithm(cJSON_CreateObject());
    ObjectBuilder a(algorithm.get());
    a.number("Status", rc);
    a.number("NumberOfIterations", vc->num_iters);
    if (a.ok()) attach(vc->json_root, "Algorithm", std::move(algorithm));

    JsonTree presolve(cJSON_CreateObject());
    ObjectBuilder ps(presolve.get());
    ps.number("NbVariables", vc->summary.solver.num_vars);
    ps.number("NbConstraints", vc->summary.solver.num_cons);
    ps.number("NbJacobianNZ", static_cast<double>(vc->summary.solver.jac_nnz));
    ps.number("NbHessianNZ", static_cast<double>(vc->summary.solver.hess_nnz));
    // This time is read straight from the accumulated sum of the presolve slot, unlike the solve
    // time, which goes through getElapsedTime.
    ps.number("Time", vc->timers ? static_cast<double>(vc->timers->wall_sum[VRN_WT_PRESOLVE]) : 0.0);
    VrnPresolveCounts counts{};
    // addJSONpresolveCounts works on the same object with a builder of its own, so its failure is
    // invisible to ps and has to be passed on by hand. Absent counters are no failure: the section
    // is then attached without them.
    if (ps.ok() && presolveReportCounts(vc, &counts) && !addJSONpresolveCounts(presolve.get(), counts))
        ps.fail();
    if (ps.ok()) attach(vc->json_root, "Presolve", std::move(presolve));
}

}  // namespace

void vrFreeJSON(VR_context *vc) noexcept
{
    if (vc == nullptr) return;
    cJSON_Delete(vc->json_root);
    vc->json_root = nullptr;
}

void vrNewJSON(VR_context *vc) noexcept
{
    if (vc == nullptr) return;
    // Without this, the pointer to a leftover tree would be overwritten and its memory lost.
    vrFreeJSON(vc);
    if (vc->opt.out_jsoninfo == VR_OUT_JSONINFO_YES) vc->json_root = cJSON_CreateObject();
}

// The value is written as text because a JSON number cannot express infinity. For example, code
// -101 with objective 1.5 gives "1.500000e+00", while -200 with objGoal 1 gives "-inf". A null
// buffer or a length below 1 writes nothing, and a short buffer gets a truncated but terminated
// string.
void jsonObjectiveValueText(int rc, int objGoal, double obj, char *buf, int len)
{
    if (buf == nullptr || len <= 0) return;
    // The codes are negative, so each range runs from its larger bound down to its smaller one:
    // -102 lies in the first, -401 in the second, and -403 in neither.
    const bool hasObjective = rc == 0 || (rc <= VR_RC_NEAR_OPT && rc >= VR_RC_FEAS_FTOL) ||
                              (rc <= VR_RC_ITER_LIMIT_FEAS && rc >= VR_RC_FEVAL_LIMIT_FEAS);
    if (hasObjective)
        std::snprintf(buf, static_cast<size_t>(len), "%e", obj);
    else
        std::snprintf(buf, static_cast<size_t>(len), "%s", objGoal == 1 ? "-inf" : "+inf");
}

// The counters are copied whatever the result, so the return value alone tells whether they mean
// anything. Neither pointer may be null.
int presolveReportCounts(const VR_context *vc, VrnPresolveCounts *out)
{
    *out = vc->summary.presolve_counts;
    return vc->summary.presolve_counts_present != 0 ? 1 : 0;
}

// Entries added before a failure stay in the object, so on 0 the caller should discard the whole
// object.
int addJSONpresolveCounts(cJSON *presolve, const VrnPresolveCounts &c)
{
    ObjectBuilder b(presolve);
    b.number("NbPasses", c.passes);
    b.number("NbFixed", c.fixed);
    b.number("NbSingCon", c.singletonCons);
    b.number("NbForcing", c.forcing);
    b.number("NbSingDoubleton", c.singletonDoubletons);
    b.number("NbSingVar", c.singletonVars);
    b.number("NbVarBndStrengthening", c.varBoundStrengthenings);
    b.number("NbVarCoeffStrengthening", c.varCoeffStrengthenings);
    b.number("NbRedundantCstr", c.redundantCons);
    b.number("NbImpliedComp", c.impliedComps);
    b.number("NbSimpleSubstitution", c.simpleSubstitutions);
    return b.ok() ? 1 : 0;
}

void printJSONapplicationModelInfo(VR_context *vc) noexcept
{
    if (!reportsOn(vc)) return;
    JsonTree app(cJSON_CreateObject());
    ObjectBuilder a(app.get());
    a.number("ObjectiveGoal", vc->obj_goal);
    a.number("ObjectiveType", vc->obj_type);
    cJSON *vars = a.object("Variables");
    // The nested objects belong to app from the moment they are made, so dropping app deletes them
    // too. The builder v only borrows its object.
    ObjectBuilder v(vars);
    v.number("NumberOfVariables", vc->num_vars);
    v.number("BoundedBelowOnly", vc->num_vars_lo_only);
    v.number("BoundedAboveOnly", vc->num_vars_up_only);
    v.number("BoundedBelowAndAbove", vc->num_vars_lo_up);
    v.number("Fixed", vc->num_vars_fixed);
    v.number("Free", vc->num_vars_free);
    v.number("NumberOfBinaryVariables", vc->num_bin_vars);
    v.number("NumberOfIntegerVariables", vc->num_int_vars);
    const double hessNnz = static_cast<double>(vc->hess_nnz);
    bool ok = a.ok() && v.ok();
    if (vc->is_lsq) {
        v.number("NumberOfResiduals", vc->num_rsds);
        v.number("NumberOfNonZerosInJacobian", static_cast<double>(vc->rsd_jac_nnz));
        v.number("NumberOfNonZerosInHessian", hessNnz);
        // v has gained entries since ok was computed, so its state is read again.
        ok = ok && v.ok();
    } else {
        cJSON *cons = a.object("Constraints");
        ObjectBuilder c(cons);
        c.number("NumberOfConstraints", vc->num_cons);
        c.number("LinearEqualities", vc->num_lin_eq);
        c.number("QuadraticEqualities", vc->num_quad_eq);
        c.number("GeneralNonlinearEqualities", vc->num_gen_eq);
        c.number("NumberOfComplementarities", vc->num_compcons);
        c.number("NumberOfNonZerosInJacobian", static_cast<double>(vc->jac_nnz));
        c.number("NumberOfNonZerosInHessian", hessNnz);
        // Creating the nested object can fail in a, and filling it can fail in c, so both are
        // checked.
        ok = ok && a.ok() && c.ok();
    }
    if (ok) attach(vc->json_root, "ApplicationModel", std::move(app));
}

void printJSONpresolvedModelInfo(VR_context *vc) noexcept
{
    if (!reportsOn(vc)) return;
    JsonTree pre(cJSON_CreateObject());
    ObjectBuilder p(pre.get());
    p.number("ObjectiveGoal", vc->summary.pre_obj_goal);
    p.number("ObjectiveType", vc->summary.solver.obj_type);
    // If the nested object cannot be made, v starts as failed and p is marked failed as well.
    ObjectBuilder v(p.object("Variables"));
    v.number("NumberOfVariables", vc->summary.solver.num_vars);
    bool ok = p.ok() && v.ok();
    if (!vc->is_lsq) {
        ObjectBuilder c(p.object("Constraints"));
        c.number("NumberOfConstraints", vc->summary.solver.num_cons);
        ok = ok && p.ok() && c.ok();
    }
    if (ok) attach(vc->json_root, "PresolvedModel", std::move(pre));
}

void vrWriteJSON(VR_context *vc) noexcept
{
    if (vc == nullptr || vc->json_root == nullptr) return;
    // This must come before cJSON_Print, or the results would be missing from the text.
    if (!vc->is_mip) addResults(vc);
    const char *name = vc->opt.out_jsonname ? vc->opt.out_jsonname : kDefaultJsonName;
    JsonText text(cJSON_Print(vc->json_root));
    bool written = false;
    if (text) {
        File f(std::fopen(name, "w"));
        if (f == nullptr) {
            std::fprintf(stderr, "Error opening %s.\n", name);
        } else {
            written = std::fputs(text.get(), f.get()) >= 0;
            // Buffered output may reach the disk only at the close, so its result counts as well.
            // The close stands first in the condition so that it runs even after a failed fputs,
            // and release() keeps the File destructor from closing a second time.
            written = std::fclose(f.release()) == 0 && written;
        }
    }
    if (!written) vrn_printf(vc, "*** Could not open '%s' for output.\n", name);
    vrFreeJSON(vc);
}
