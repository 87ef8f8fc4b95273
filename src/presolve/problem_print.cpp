// LP-like text of the application and presolved problems. The text of a
// whole problem is built first and then handed out in one piece, either to
// the instance's output or to a file.
#include "presolve/problem_print.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/context.h"
#include "core/output.h"
#include "core/util_misc.h"
#include "model/linear_store.h"
#include "model/model.h"
#include "model/problem_checks.h"
#include "model/quad_store.h"
#include "presolve/presolve_print.h"
#include "presolve/presolve_problem.h"

namespace {

// The format must hold exactly one double conversion. Anything beyond 63 characters is cut off;
// the longest format used here, the 39-character label of appendRowVariables plus a %g of at most
// 13 and a newline, still fits.
void appendf(std::string &s, const char *format, double v)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, v);
    s += buffer;
}

// One prefix character and at most 11 characters of a 32-bit integer fit the buffer with room to
// spare.
void appendIndexName(std::string &s, char prefix, int32_t i)
{
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%c%d", prefix, i);
    s += buffer;
}

// Names of one problem: the user's where asked for and given, else the
// generated ones. For the presolved problem the user's item is found
// through the maps; the generated names then carry the application index
// when names are asked for, the solver index otherwise.
struct Namer {
    // Borrowed, like conApp: a Namer owns nothing and must not outlive either.
    const VR_context *vc;
    bool names;
    bool presolved;
    const int32_t *conApp;  // solver row -> user constraint (presolved only)

    // With var_pre_index {0, -1, 1}, solver variable 1 is application variable 2: it prints as the
    // user's name or x2 when names are asked for, and as x1 otherwise. A failed lookup gives
    // num_vars, which the range test keeps away from var_names.
    void var(std::string &s, int32_t j) const
    {
        int32_t app = j;
        if (presolved && names) app = getVarAppIndexFromPreIndex(const_cast<VR_context *>(vc), j);
        if (names && vc->var_names != nullptr && app < vc->num_vars && vc->var_names[app] != nullptr) {
            s += vc->var_names[app];
            return;
        }
        appendIndexName(s, 'x', presolved && !names ? j : app);
    }
    // conApp is read only for the presolved problem with names on, so it may be null in other
    // cases. A row without an application constraint (a negative entry) falls back to its own
    // solver index.
    void con(std::string &s, int32_t r) const
    {
        int32_t app = r;
        if (presolved && names) app = conApp[r] >= 0 ? conApp[r] : r;
        if (names && vc->con_names != nullptr && app < vc->num_cons && vc->con_names[app] != nullptr) {
            s += vc->con_names[app];
            return;
        }
        appendIndexName(s, 'c', app);
    }
    // An application variable: in the presolved problem through its solver
    // index, or by its user name or application index when the presolve
    // removed it.
    void appVar(std::string &s, int32_t a) const
    {
        if (!presolved) {
            var(s, a);
            return;
        }
        // Without a map the two index spaces coincide. A negative entry marks a removed variable,
        // which has no solver index to hand to var().
        const int32_t j = vc->var_pre_index != nullptr ? vc->var_pre_index[a] : a;
        if (j >= 0) {
            var(s, j);
        } else if (vc->var_names != nullptr && vc->var_names[a] != nullptr) {
            s += vc->var_names[a];
        } else {
            appendIndexName(s, 'x', a);
        }
    }
    // The printed index of an application variable, -1 when removed.
    int32_t printed(int32_t a) const
    {
        // The result is compared with the variable indices of the Jacobian being printed, so for
        // the presolved problem it has to be a solver index.
        if (!presolved || vc->var_pre_index == nullptr) return a;
        return vc->var_pre_index[a];
    }
};

// The sign is written apart from the magnitude, and a magnitude of 1 is left out: -2.5 on x3 gives
// " - 2.5 x3", and 1 gives " + x3".
void appendTerm(std::string &s, const Namer &nm, int32_t j, double a)
{
    s += a >= 0 ? " + " : " - ";
    if (std::fabs(a) != 1.0) appendf(s, "%g ", std::fabs(a));
    nm.var(s, j);
}

// The quadratic part of application constraint app (" [" terms " ]") and
// its linear terms in the variables of that part, every coefficient times
// the scale. The printed indices of those variables go to nonlinear, so the
// caller prints the row's other Jacobian entries as linear terms.
void appendQuadExpression(std::string &s, const Namer &nm, int32_t app, double scale, std::vector<int32_t> &nonlinear)
{
    // A constraint without quadratic terms leaves both the text and nonlinear untouched, and the
    // caller then prints its entries as plain linear terms. The capacity test must come before the
    // two reads of quad_con_start.
    const VR_context *vc = nm.vc;
    const VRQUAD *q = vc->model != nullptr ? vc->model->quad : nullptr;
    if (q == nullptr || q->quad_con_start == nullptr || app >= q->con_capacity ||
        q->quad_con_start[app] >= q->quad_con_start[app + 1])
        return;
    std::vector<int32_t> appVars;
    // Records a variable once, under both indices: the application index for the search in the
    // linear store below, the printed one for the caller's search in the Jacobian.
    const auto note = [&](int32_t a) {
        for (int32_t v : appVars)
            if (v == a) return;
        appVars.push_back(a);
        nonlinear.push_back(nm.printed(a));
    };
    s += " [";
    for (int64_t k = q->quad_con_start[app]; k < q->quad_con_start[app + 1]; ++k) {
        const int32_t a = q->quad_index_vars1[k], b = q->quad_index_vars2[k];
        // The store keeps twice the coefficient of a square.
        const double c = (a == b ? 0.5 : 1.0) * q->quad_coefs[k] * scale;
        // A stored coefficient of 6 on x1 squared comes out as "+3 x1^2" at scale 1, while 6 on x1
        // times x2 stays "+6 x1 * x2".
        s += " ";
        if (c == 1.0)
            s += "+ ";
        else if (c == -1.0)
            s += "- ";
        else
            appendf(s, "%+g ", c);
        nm.appVar(s, a);
        if (a == b) {
            s += "^2";
        } else {
            s += " * ";
            nm.appVar(s, b);
        }
        note(a);
        note(b);
    }
    s += " ]";
    // The linear coefficients of these variables come from the linear store because their Jacobian
    // entries would also contain the derivative of the quadratic part.
    const VRLIN *lin = vc->model->lin;
    if (lin == nullptr || lin->lin_con_start == nullptr) return;
    for (int64_t k = lin->lin_con_start[app]; k < lin->lin_con_start[app + 1]; ++k) {
        const int32_t a = lin->lin_con_index_vars[k];
        // Linear terms of variables outside the quadratic part are left to the caller, so that no
        // term is printed twice.
        if (std::find(appVars.begin(), appVars.end(), a) == appVars.end()) continue;
        s += lin->lin_con_coefs[k] * scale >= 0 ? " + " : " - ";
        if (std::fabs(lin->lin_con_coefs[k] * scale) != 1.0)
            appendf(s, "%g ", std::fabs(lin->lin_con_coefs[k] * scale));
        nm.appVar(s, a);
    }
}

// A goal of 1 prints as a maximisation and a type of 1 as a linear objective. grad has n entries
// or is null.
struct ObjectiveData {
    int32_t goal, type, n;
    const double *grad;
    double value;
};

// For a linear objective the gradient is the expression itself, and zero coefficients are dropped.
// For other types the gradient is listed variable by variable, zeros included, as in "obj_grad:
// x0: 2, x1: 0"; a null gradient lists as zeros.
void appendObjective(std::string &s, const Namer &nm, const ObjectiveData &o, bool withValue)
{
    s += o.goal == 1 ? "max" : "min";
    s += "\nobj";
    if (o.type == 1) {
        s += ":";
        for (int32_t j = 0; j < o.n; ++j)
            if (o.grad != nullptr && o.grad[j] != 0.0) appendTerm(s, nm, j, o.grad[j]);
    } else {
        s += "_grad:";
        for (int32_t j = 0; j < o.n; ++j) {
            if (j > 0) s += ",";
            s += " ";
            nm.var(s, j);
            appendf(s, ": %g", o.grad != nullptr ? o.grad[j] : 0.0);
        }
    }
    if (withValue) appendf(s, "\t(=%g)", o.value);
    s += "\n";
}

// One row as a view into the arrays of the instance; nothing is copied, so those arrays must stay
// in place while it is used. appRow and preRow fill it by position, so a change in the order of
// the fields has to be made there too.
struct RowData {
    // Kind 1 is printed as a linear expression, kind 2 as quadratic plus linear terms, and other
    // kinds as a bare list of their variables.
    int32_t row, kind;
    int32_t bndKind;  // BndType of the row, -1 unknown
    int32_t app;   // the application constraint of the row, -1 none
    double scale;  // of the quadratic coefficients
    double lo, up, shift;
    // Half-open range of positions in vars and coefs.
    int64_t first, end;
    const int32_t *vars;
    const double *coefs;
    // Null leaves out the matching item of the line. value and multiplier point at this row's
    // single number, point at the whole vector that vars indexes.
    const double *value, *multiplier, *point;
};

// A range row prints its lower bound in front and its upper bound behind, as in "c0: 2 <= + x0 +
// x1 <= 5"; other rows have a single relation at the end.
void appendConstraint(std::string &s, const Namer &nm, const RowData &r, bool labels, double range)
{
    nm.con(s, r.row);
    if (labels) s += getConKindLabel(r.kind);
    s += ":";
    // Bounds at or beyond the range count as infinite. They are not shifted, since moving an
    // infinite bound by a constant has no meaning.
    const bool hasLo = r.lo > -range, hasUp = r.up < range;
    const double lo = hasLo ? r.lo - r.shift : r.lo, up = hasUp ? r.up - r.shift : r.up;
    // Bounds equal within the tolerance of the bound kinds make an equality.
    const bool equality = (hasLo && hasUp && lo == up) || ((hasLo || hasUp) && r.bndKind == VRN_BND_EQUAL);
    if (hasLo && hasUp && !equality) appendf(s, " %g <=", lo);
    if (r.kind == 1) {
        for (int64_t p = r.first; p < r.end; ++p) appendTerm(s, nm, r.vars[p], r.coefs[p]);
    } else if (r.kind == 2) {
        std::vector<int32_t> nonlinear;
        if (r.app >= 0) appendQuadExpression(s, nm, r.app, r.scale, nonlinear);
        // Entries of variables already covered by the quadratic part are skipped, because
        // appendQuadExpression has printed their linear terms.
        for (int64_t p = r.first; p < r.end; ++p)
            if (std::find(nonlinear.begin(), nonlinear.end(), r.vars[p]) == nonlinear.end())
                appendTerm(s, nm, r.vars[p], r.coefs[p]);
    } else {
        s += " c(";
        for (int64_t p = r.first; p < r.end; ++p) {
            if (p > r.first) s += ", ";
            nm.var(s, r.vars[p]);
        }
        s += ")";
    }
    // An equality may have been recognised by its bound kind with only one finite side, so the
    // value printed is the upper bound if that is finite and the lower one otherwise.
    if (equality)
        appendf(s, " = %g", hasUp ? up : lo);
    else if (hasUp)
        appendf(s, " <= %g", up);
    else if (hasLo)
        appendf(s, " >= %g", lo);
    if (r.value != nullptr) appendf(s, "\t(=%g)", *r.value);
    if (r.multiplier != nullptr) appendf(s, "\t(l=%g)", *r.multiplier);
    if (r.point != nullptr) {
        // Only a linear row can be evaluated from its coefficients alone; the other kinds print
        // nan as their feasibility.
        double viol = NAN;
        if (r.kind == 1) {
            double act = 0.0;
            for (int64_t p = r.first; p < r.end; ++p) act += r.coefs[p] * r.point[r.vars[p]];
            // Starting from 0 makes a satisfied row report 0. With bounds 2 and 5 and an activity
            // of 7 the result is max(0, 2 - 7, 7 - 5) = 2. The bounds compared are the shifted
            // ones, as printed.
            viol = 0.0;
            if (equality) {
                viol = std::fabs(act - up);
            } else {
                if (hasLo) viol = std::max(viol, lo - act);
                if (hasUp) viol = std::max(viol, act - up);
            }
        }
        appendf(s, "\t(feas=%g)", viol);
    }
    s += "\n";
}

void appendVariable(std::string &s, const Namer &nm, int32_t j, double lo, double up, const double *value,
                    const double *multiplier, double range)
{
    // The name is built on its own because appendVariableBounds decides where it stands among the
    // bounds.
    std::string name;
    nm.var(name, j);
    appendVariableBounds(s, name, lo, up, range);
    if (value != nullptr) appendf(s, "\t(=%g)", *value);
    if (multiplier != nullptr) appendf(s, "\t(l=%g)", *multiplier);
    s += "\n";
}

// Switches, on when nonzero. Callers fill them by position, so the order of the fields is part of
// the interface between the functions below.
struct Flags {
    int32_t names, values, multipliers, feasibility, labels;
};

// The run of application constraint i in the Jacobian, which is sorted by
// constraint.
bool appRun(const VR_context *vc, int32_t i, int64_t *first, int64_t *end)
{
    // With constraint indices {0, 0, 2}, constraint 0 has the run 0 to 2 (end excluded), and
    // constraint 1 has the empty run 2 to 2, reported as false. An index outside the model also
    // gives false, with the outputs untouched.
    if (i < 0 || i >= vc->num_cons || vc->jac_index_cons == nullptr) return false;
    const int32_t *c = vc->jac_index_cons;
    *first = std::lower_bound(c, c + vc->jac_nnz, i) - c;
    *end = std::upper_bound(c, c + vc->jac_nnz, i) - c;
    return *first < *end;
}

// Missing type arrays mean a linear row of unknown bound kind. The user's constant becomes the
// shift, so the printed bounds apply to the variable terms alone. The scale is 1 because the
// application problem is printed in its own units.
RowData appRow(const VR_context *vc, int32_t i, int64_t p, int64_t e, const Flags &f)
{
    return RowData{i,
                   vc->con_types != nullptr ? vc->con_types[i] : 1,
                   vc->con_struct_types != nullptr ? vc->con_struct_types[i] : -1,
                   i,
                   1.0,
                   vc->con_lobnds[i],
                   vc->con_upbnds[i],
                   vc->con_constants != nullptr ? vc->con_constants[i] : 0.0,
                   p,
                   e,
                   vc->jac_index_vars,
                   vc->jac_values,
                   f.values && vc->con_values != nullptr ? &vc->con_values[i] : nullptr,
                   f.multipliers && vc->lambda != nullptr ? &vc->lambda[i] : nullptr,
                   f.feasibility ? vc->app_x : nullptr};
}

// The presolved row r over positions p..e; shifted, its bounds move by the
// user's constant and the variables the presolve fixed.
RowData preRow(const VR_context *vc, const int32_t *conApp, int32_t r, int64_t p, int64_t e, const Flags &f,
               bool shifted)
{
    // Without an application constraint there is no shift and no quadratic part to look up, and
    // the row prints from the presolved arrays only.
    const int32_t app = conApp != nullptr ? conApp[r] : -1;
    double shift = 0.0;
    if (shifted && app >= 0) {
        if (vc->con_constants != nullptr) shift += vc->con_constants[app];
        // Only fixed variables contribute a constant. A variable fixed at 3 with coefficient 2
        // adds 6 to the shift, so a bound of 10 prints as 4.
        if (vc->var_removed != nullptr && vc->jac_con_start != nullptr)
            for (int64_t q = vc->jac_con_start[app]; q < vc->jac_con_start[app + 1]; ++q) {
                const int32_t v = vc->jac_index_vars[q];
                if (vc->var_removed[v] != 0 && presolveVarFixedKind(vc->var_removed_how[v]))
                    shift += vc->jac_values[q] * vc->app_xLoPresolve[v];
            }
    }
    // The quadratic coefficients are read from the model's store, which the scaling does not
    // touch, so they are multiplied by the row's factor here to match the scaled Jacobian entries.
    const bool scaled = vc->opt.scale != VR_SCALE_NEVER && vc->con_scale_factors != nullptr;
    return RowData{r,
                   vc->pre_con_types != nullptr ? vc->pre_con_types[r] : 1,
                   vc->pre_con_bnd_type != nullptr ? vc->pre_con_bnd_type[r] : -1,
                   app,
                   scaled ? vc->con_scale_factors[r] : 1.0,
                   vc->pre_con_lobnds[r],
                   vc->pre_con_upbnds[r],
                   shift,
                   p,
                   e,
                   vc->pre_jac_index_vars,
                   vc->pre_jac_values,
                   f.values && vc->pre_con_values != nullptr ? &vc->pre_con_values[r] : nullptr,
                   f.multipliers && vc->pre_lambda != nullptr ? &vc->pre_lambda[r] : nullptr,
                   f.feasibility ? vc->pre_x : nullptr};
}

void appendAppObjective(std::string &s, const VR_context *vc, const Flags &f)
{
    const Namer nm{vc, f.names != 0, false, nullptr};
    appendObjective(s, nm, {vc->obj_goal, vc->obj_type, vc->num_vars, vc->objgrad, vc->obj_value}, f.values != 0);
}

// An objective line names variables only, so conApp may be null here.
void appendPreObjective(std::string &s, const VR_context *vc, const Flags &f, const int32_t *conApp)
{
    const Namer nm{vc, f.names != 0, true, conApp};
    appendObjective(s, nm, {vc->pre_obj_goal, vc->pre_obj_type, vc->pre_num_vars, vc->pre_objgrad, vc->pre_obj_value},
                    f.values != 0);
}

// The feasibility shown is the product of the two values, 0 when at least one of them is 0: values
// 0.5 and 2 give 1. The indices a and b have to fit both the namer and point.
void appendCompConstraint(std::string &s, const Namer &nm, int32_t k, int32_t a, int32_t b, const char *name,
                          const double *point)
{
    if (name != nullptr) {
        s += name;
        s += " ";
    } else {
        char buffer[40];
        std::snprintf(buffer, sizeof buffer, "cc%d#compcon: ", k);
        s += buffer;
    }
    nm.var(s, a);
    s += " \u27c2 ";
    nm.var(s, b);
    if (point != nullptr) appendf(s, "\t(feas=%g)", point[a] * point[b]);
    s += "\n";
}

// Each pass takes one run of equal constraint indices, so the entries of a constraint must be
// adjacent. A constraint without Jacobian entries has no run and gets no line.
void appendAppConstraints(std::string &s, const VR_context *vc, const Flags &f)
{
    const Namer nm{vc, f.names != 0, false, nullptr};
    const double range = vc->opt.bndrange;
    for (int64_t p = 0; p < vc->jac_nnz;) {
        const int32_t i = vc->jac_index_cons[p];
        int64_t e = p;
        while (e < vc->jac_nnz && vc->jac_index_cons[e] == i) ++e;
        appendConstraint(s, nm, appRow(vc, i, p, e, f), f.labels != 0, range);
        p = e;
    }
    // Complementarity pairs have no Jacobian run and follow the rows; their indices are
    // application variables, matching app_x.
    for (int32_t k = 0; k < vc->num_compcons; ++k)
        appendCompConstraint(s, nm, k, vc->ccon_index1[k], vc->ccon_index2[k],
                             vc->compcon_names != nullptr ? vc->compcon_names[k] : nullptr,
                             f.feasibility ? vc->app_x : nullptr);
}

// Walks runs like the application version, but with bounds shifted by constants and fixed
// variables, and without lines for complementarity pairs.
void appendPreConstraints(std::string &s, const VR_context *vc, const Flags &f, const int32_t *conApp)
{
    const Namer nm{vc, f.names != 0, true, conApp};
    const double range = vc->opt.bndrange;
    for (int64_t p = 0; p < vc->pre_jac_nnz;) {
        const int32_t r = vc->pre_jac_index_cons[p];
        int64_t e = p;
        while (e < vc->pre_jac_nnz && vc->pre_jac_index_cons[e] == r) ++e;
        appendConstraint(s, nm, preRow(vc, conApp, r, p, e, f, true), f.labels != 0, range);
        p = e;
    }
}

void appendAppVariable(std::string &s, const VR_context *vc, int32_t j, const Flags &f)
{
    const Namer nm{vc, f.names != 0, false, nullptr};
    // lambda holds the constraint multipliers first, so variable j is found at num_cons + j.
    appendVariable(s, nm, j, vc->app_xLoBnds[j], vc->app_xUpBnds[j],
                   f.values && vc->app_x != nullptr ? &vc->app_x[j] : nullptr,
                   f.multipliers && vc->lambda != nullptr ? &vc->lambda[vc->num_cons + j] : nullptr, vc->opt.bndrange);
}

void appendPreVariable(std::string &s, const VR_context *vc, int32_t j, const Flags &f)
{
    // No constraint is named on a variable line, so the namer needs no conApp. The multiplier
    // offset is pre_num_cons, the row count of the presolved problem.
    const Namer nm{vc, f.names != 0, true, nullptr};
    appendVariable(s, nm, j, vc->pre_var_lobnds[j], vc->pre_var_upbnds[j],
                   f.values && vc->pre_x != nullptr ? &vc->pre_x[j] : nullptr,
                   f.multipliers && vc->pre_lambda != nullptr ? &vc->pre_lambda[vc->pre_num_cons + j] : nullptr,
                   vc->opt.bndrange);
}

std::string appProblemText(VR_context *vc, const Flags &f)
{
    std::string s;
    appendAppObjective(s, vc, f);
    s += "\nSubject To\n";
    appendAppConstraints(s, vc, f);
    s += "\nBounds\n";
    for (int32_t j = 0; j < vc->num_vars; ++j) appendAppVariable(s, vc, j, f);
    s += "\nEnd\n";
    return s;
}

std::string preProblemText(VR_context *vc, const Flags &f)
{
    // getPreAppConIndex allocates the map. The namers inside the two append calls borrow it, so it
    // is released only after the last section is built.
    int32_t *conApp = nullptr;
    getPreAppConIndex(vc, &conApp);
    std::string s;
    appendPreObjective(s, vc, f, conApp);
    s += "\nSubject To\n";
    appendPreConstraints(s, vc, f, conApp);
    s += "\nBounds\n";
    for (int32_t j = 0; j < vc->pre_num_vars; ++j) appendPreVariable(s, vc, j, f);
    s += "\nEnd\n";
    vrn_free_int(&conApp);
    return s;
}

// Line by line: a message through the output callback is bounded.
void emit(VR_context *vc, const std::string &text)
{
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // The newline stays with its line, and a last line without one is still sent.
        end = end == std::string::npos ? text.size() : end + 1;
        // The text goes through "%s" because user names in it may contain percent signs.
        vrn_printf(vc, "%s", text.substr(start, end - start).c_str());
        start = end;
    }
}

// The text goes to the file exactly when the instance's output would have
// reached standard output; otherwise it takes its usual way and the file
// stays empty.
int writeProblem(VR_context *vc, const char *path, const std::string &text)
{
    FILE *file = path != nullptr ? std::fopen(path, "w") : nullptr;
    // A null path and a file that cannot be opened end the same way: a message through the normal
    // output and -1.
    if (file == nullptr) {
        vrn_printf(vc, "Failed to open %s for writing\n", path != nullptr ? path : "(null)");
        return -1;
    }
    // The instance's stream is replaced only while the text is emitted, and must be put back
    // before the file is closed, or later output would go to a closed stream.
    FILE *saved = vc->screen_file;
    vc->screen_file = file;
    emit(vc, text);
    vc->screen_file = saved;
    // The error flag has to be read before fclose, after which the stream may no longer be used.
    // fclose stands first in the condition below so that the file is closed even after a failed
    // write.
    const bool failed = std::ferror(file) != 0;
    return (std::fclose(file) != 0 || failed) ? -1 : 0;
}

}  // namespace

void printPreProblem(VR_context *vc, int32_t names, int32_t values, int32_t multipliers, int32_t feasibility,
                     int32_t labels)
{
    emit(vc, preProblemText(vc, {names, values, multipliers, feasibility, labels}));
}

void printAppProblem(VR_context *vc, int32_t names, int32_t values, int32_t multipliers, int32_t feasibility,
                     int32_t labels)
{
    emit(vc, appProblemText(vc, {names, values, multipliers, feasibility, labels}));
}

// Returns 0, or -1 when the file cannot be opened, written or closed. The text is built before the
// file is opened, so a failure while building leaves an existing file as it was.
int writePreProblem(VR_context *vc, const char *path, int32_t names, int32_t values, int32_t multipliers,
                    int32_t feasibility, int32_t labels)
{
    return writeProblem(vc, path, preProblemText(vc, {names, values, multipliers, feasibility, labels}));
}

int writeAppProblem(VR_context *vc, const char *path, int32_t names, int32_t values, int32_t multipliers,
                    int32_t feasibility, int32_t labels)
{
    return writeProblem(vc, path, appProblemText(vc, {names, values, multipliers, feasibility, labels}));
}

// The search can start at pre because removing variables only moves indices down: with the map {0,
// -1, 1}, solver index 1 is sought from position 1 and found at 2. The cost is linear in the
// number of variables. A result of num_vars means not found, so check it before using it as an
// index.
int32_t getVarAppIndexFromPreIndex(VR_context *vc, int32_t pre)
{
    if (pre >= vc->num_vars) return pre;
    if (vc->var_pre_index == nullptr) return pre;
    for (int32_t i = pre < 0 ? 0 : pre; i < vc->num_vars; ++i)
        if (vc->var_pre_index[i] == pre) return i;
    return vc->num_vars;
}

// The same forward search for constraints, with num_cons as the result when nothing maps to the
// row. Without a map, or for a row index at or beyond num_cons, the argument comes back unchanged.
int32_t getConAppIndexFromPreIndex(VR_context *vc, int32_t pre)
{
    if (pre >= vc->num_cons) return pre;
    if (vc->con_pre_index == nullptr) return pre;
    for (int32_t i = pre < 0 ? 0 : pre; i < vc->num_cons; ++i)
        if (vc->con_pre_index[i] == pre) return i;
    return vc->num_cons;
}

// ---- single items and sections ---------------------------------------------------

void printObjective(VR_context *vc, int32_t goal, int32_t type, int32_t n, const double *grad, int32_t names,
                    double value, int32_t withValue)
{
    std::string s;
    // The namer is the application one, so grad is taken as indexed by application variables.
    appendObjective(s, Namer{vc, names != 0, false, nullptr}, {goal, type, n, grad, value}, withValue != 0);
    emit(vc, s);
}

void printAppObjective(VR_context *vc, int32_t names, int32_t withValue)
{
    std::string s;
    // An objective line uses only the first two switches, names and values.
    appendAppObjective(s, vc, {names, withValue, 0, 0, 0});
    emit(vc, s);
}

void printPreObjective(VR_context *vc, int32_t names, int32_t withValue)
{
    std::string s;
    appendPreObjective(s, vc, {names, withValue, 0, 0, 0}, nullptr);
    emit(vc, s);
}

void printAppConstraints(VR_context *vc, int32_t names, int32_t values, int32_t multipliers, int32_t feasibility,
                         int32_t labels)
{
    std::string s;
    appendAppConstraints(s, vc, {names, values, multipliers, feasibility, labels});
    emit(vc, s);
}

void printPreConstraints(VR_context *vc, int32_t names, int32_t values, int32_t multipliers, int32_t feasibility,
                         int32_t labels)
{
    int32_t *conApp = nullptr;
    getPreAppConIndex(vc, &conApp);
    std::string s;
    appendPreConstraints(s, vc, {names, values, multipliers, feasibility, labels}, conApp);
    // The text no longer depends on the map once it is built, so the map is released before any
    // output runs.
    vrn_free_int(&conApp);
    emit(vc, s);
}

void printAppVariables(VR_context *vc, int32_t names, int32_t values, int32_t multipliers)
{
    std::string s;
    // Feasibility and labels concern rows only and are passed as 0.
    for (int32_t j = 0; j < vc->num_vars; ++j) appendAppVariable(s, vc, j, {names, values, multipliers, 0, 0});
    emit(vc, s);
}

void printPreVariables(VR_context *vc, int32_t names, int32_t values, int32_t multipliers)
{
    std::string s;
    for (int32_t j = 0; j < vc->pre_num_vars; ++j) appendPreVariable(s, vc, j, {names, values, multipliers, 0, 0});
    emit(vc, s);
}

// The three headings match those of the whole-problem text, so a problem printed section by
// section gets the same layout.
void printConstraintSection(VR_context *vc) { vrn_printf(vc, "\nSubject To\n"); }
void printBoundsSection(VR_context *vc) { vrn_printf(vc, "\nBounds\n"); }
void printEnd(VR_context *vc) { vrn_printf(vc, "\nEnd\n"); }

// index is used only to generate a name when none is given. A null value or multiplier leaves that
// item out.
void printVariable(VR_context *vc, int32_t index, const char *name, const double *value, const double *multiplier,
                   double lo, double up)
{
    std::string s, label;
    if (name != nullptr)
        label = name;
    else
        appendIndexName(label, 'x', index);
    appendVariableBounds(s, label, lo, up, vc->opt.bndrange);
    if (value != nullptr) appendf(s, "\t(=%g)", *value);
    if (multiplier != nullptr) appendf(s, "\t(l=%g)", *multiplier);
    s += "\n";
    emit(vc, s);
}

void printAppVariable(VR_context *vc, int32_t index, int32_t names, int32_t values, int32_t multipliers)
{
    // An index outside the problem prints nothing and reports nothing.
    if (index < 0 || index >= vc->num_vars) return;
    std::string s;
    appendAppVariable(s, vc, index, {names, values, multipliers, 0, 0});
    emit(vc, s);
}

void printPreVariable(VR_context *vc, int32_t index, int32_t names, int32_t values, int32_t multipliers)
{
    // The limit is the presolved count, since index is a solver index here.
    if (index < 0 || index >= vc->pre_num_vars) return;
    std::string s;
    appendPreVariable(s, vc, index, {names, values, multipliers, 0, 0});
    emit(vc, s);
}

void printCompConstraint(VR_context *vc, int32_t pair, int32_t var1, int32_t var2, int32_t names, const char *pairName,
                         const double *point)
{
    std::string s;
    // var1 and var2 are named as application variables, so point has to be in application order as
    // well.
    appendCompConstraint(s, Namer{vc, names != 0, false, nullptr}, pair, var1, var2, pairName, point);
    emit(vc, s);
}

void printLinExpression(VR_context *vc, int32_t var, int32_t names, double coef)
{
    std::string s;
    appendTerm(s, Namer{vc, names != 0, false, nullptr}, var, coef);
    emit(vc, s);
}

void printQuadExpression(VR_context *vc, int32_t con, int32_t names, const double *scale)
{
    std::string s;
    std::vector<int32_t> nonlinear;
    // A null scale means 1. The list of covered variables is of no use here and is dropped; a
    // constraint without quadratic terms prints nothing.
    appendQuadExpression(s, Namer{vc, names != 0, false, nullptr}, con, scale != nullptr ? *scale : 1.0, nonlinear);
    emit(vc, s);
}

// Returns 0 with the half-open run of the row, 1 when the presolved Jacobian is empty, and 2 when
// the row has no entries. In the last two cases both outputs equal pre_jac_nnz, an empty run. The
// row indices must be in ascending order for the binary searches.
int findPreConstraintStart(VR_context *vc, int32_t con, int64_t *first, int64_t *end)
{
    *first = *end = vc->pre_jac_nnz;
    if (vc->pre_jac_nnz <= 0 || vc->pre_jac_index_cons == nullptr) return 1;
    const int32_t *c = vc->pre_jac_index_cons;
    const int32_t *lo = std::lower_bound(c, c + vc->pre_jac_nnz, con);
    // lower_bound gives the first index not below con, which may be the end of the array or belong
    // to a later row; the end has to be ruled out before the value is read.
    if (lo == c + vc->pre_jac_nnz || *lo != con) return 2;
    *first = lo - c;
    *end = std::upper_bound(lo, c + vc->pre_jac_nnz, con) - c;
    return 0;
}

namespace {

// The variable lines of the row's entries and the value of its linear
// terms at the point.
void appendRowVariables(std::string &s, const RowData &r, const double *point,
                        const std::function<void(std::string &, int32_t)> &variableLine)
{
    // Without a point the variable lines still appear and the sum is printed as 0.
    double sum = 0.0;
    for (int64_t p = r.first; p < r.end; ++p) {
        variableLine(s, r.vars[p]);
        if (point != nullptr) sum += r.coefs[p] * point[r.vars[p]];
    }
    appendf(s, "Constraint lin. variables terms value: %g\n", sum);
}

}  // namespace

// index is a solver row, or an application constraint when indexIsApplication is set; in that case
// it goes through con_pre_index, where a negative entry means the presolve removed the constraint.
// A row without Jacobian entries is reported as not found.
void printPreConstraint(VR_context *vc, int32_t index, int32_t indexIsApplication, int32_t names, int32_t listVariables,
                        int32_t withPoint, int32_t labels)
{
    int32_t r = index;
    if (indexIsApplication) {
        if (vc->con_pre_index != nullptr && index >= 0 && index < vc->num_cons) r = vc->con_pre_index[index];
        if (r < 0) {
            vrn_printf(vc, "Removed constraint.\n");
            return;
        }
    }
    int64_t first = 0, end = 0;
    if (findPreConstraintStart(vc, r, &first, &end) != 0) {
        vrn_printf(vc, "Constraint not found.\n");
        return;
    }
    int32_t *conApp = nullptr;
    getPreAppConIndex(vc, &conApp);
    const Flags f{names, 0, 0, withPoint, labels};
    // The bounds are printed as stored, without the shift used in the full listing. conApp is
    // still needed for the name and for finding the quadratic part.
    const RowData row = preRow(vc, conApp, r, first, end, f, false);
    std::string s;
    appendConstraint(s, Namer{vc, names != 0, true, conApp}, row, labels != 0, vc->opt.bndrange);
    if (listVariables)
        appendRowVariables(s, row, vc->pre_x, [&](std::string &t, int32_t j) {
            // The variable lines show values whatever the caller asked for the row itself.
            appendPreVariable(t, vc, j, {names, 1, 0, 0, 0});
        });
    vrn_free_int(&conApp);
    emit(vc, s);
}

// The order of the switches differs from printPreConstraint: listVariables comes last here. The
// index is an application constraint, and one without Jacobian entries is reported as not found.
void printAppConstraint(VR_context *vc, int32_t index, int32_t names, int32_t values, int32_t multipliers,
                        int32_t withPoint, int32_t labels, int32_t listVariables)
{
    int64_t first = 0, end = 0;
    if (!appRun(vc, index, &first, &end)) {
        vrn_printf(vc, "Constraint not found.\n");
        return;
    }
    const Flags f{names, values, multipliers, withPoint, labels};
    const RowData row = appRow(vc, index, first, end, f);
    std::string s;
    appendConstraint(s, Namer{vc, names != 0, false, nullptr}, row, labels != 0, vc->opt.bndrange);
    if (listVariables)
        appendRowVariables(s, row, vc->app_x, [&](std::string &t, int32_t j) {
            appendAppVariable(t, vc, j, {names, 1, 0, 0, 0});
        });
    emit(vc, s);
}

namespace {

// Names of the presolved items, indexed by solver index: the user's, or
// generated ones with the application index when the model has none.
int buildPreNames(VR_context *vc, char ***out, int32_t count, int32_t appCount, const int32_t *preIndex,
                  char **userNames, char prefix)
{
    void *raw = nullptr;
    // At least one slot is requested, so a problem without items still yields an array that can be
    // freed.
    vrn_malloc(vc, &raw, static_cast<int64_t>(sizeof(char *)) * (count > 0 ? count : 1));
    char **names = static_cast<char **>(raw);
    for (int32_t i = 0; i < appCount; ++i) {
        const int32_t j = preIndex != nullptr ? preIndex[i] : i;
        // Removed items have no slot, and the first application item that maps to a slot keeps it.
        // With preIndex {0, -1, 1} and no user names, slot 0 becomes x0 and slot 1 becomes x2.
        if (j < 0 || j >= count || names[j] != nullptr) continue;
        if (userNames != nullptr) {
            // User names are shared, not copied: they still belong to the model, while the
            // generated ones below belong to the array.
            names[j] = userNames[i];
        } else {
            std::string g;
            appendIndexName(g, prefix, i);
            names[j] = vrn_strdup(vc, g.c_str());
        }
    }
    *out = names;
    return 0;
}

// generated must tell how the array was built: true frees the strings as well, false only the
// array, since the strings are the model's. Null arguments are accepted, and the caller's pointer
// is reset, so a second call does nothing.
void freePreNames(char ***names, int32_t count, bool generated)
{
    if (names == nullptr || *names == nullptr) return;
    if (generated)
        for (int32_t j = 0; j < count; ++j) vrn_free_char(&(*names)[j]);
    void *raw = *names;
    vrn_free(&raw);
    *names = nullptr;
}

}  // namespace

// Whatever *names holds is freed first, so it must be null or the result of an earlier call. An
// uninitialised pointer would be passed to the allocator.
int getPreVariablesNames(VR_context *vc, char ***names)
{
    freePreVariablesNames(vc, names);
    return buildPreNames(vc, names, vc->pre_num_vars, vc->num_vars, vc->var_pre_index, vc->var_names, 'x');
}

int getPreConstraintsNames(VR_context *vc, char ***names)
{
    freePreConstraintsNames(vc, names);
    return buildPreNames(vc, names, vc->pre_num_cons, vc->num_cons, vc->con_pre_index, vc->con_names, 'c');
}

void freePreVariablesNames(VR_context *vc, char ***names)
{
    // Ownership is worked out again from var_names, so neither the presence of user names nor
    // pre_num_vars may change between getting the array and freeing it.
    freePreNames(names, vc->pre_num_vars, vc->var_names == nullptr);
}

void freePreConstraintsNames(VR_context *vc, char ***names)
{
    // The same condition applies to con_names and pre_num_cons.
    freePreNames(names, vc->pre_num_cons, vc->con_names == nullptr);
}
