// LP-like text of the application and presolved problems. The text of a
// whole problem is built first and then handed out in one piece, either to
// the instance's output or to a file.
#include "presolve/problem_print.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/alloc.h"
#include "core/context.h"
#include "core/output.h"
#include "core/util_misc.h"
#include "presolve/presolve_print.h"
#include "presolve/presolve_problem.h"

namespace {

void appendf(std::string &s, const char *format, double v)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, v);
    s += buffer;
}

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
    const VR_context *vc;
    bool names;
    bool presolved;
    const int32_t *conApp;  // solver row -> user constraint (presolved only)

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
};

void appendTerm(std::string &s, const Namer &nm, int32_t j, double a)
{
    s += a >= 0 ? " + " : " - ";
    if (std::fabs(a) != 1.0) appendf(s, "%g ", std::fabs(a));
    nm.var(s, j);
}

struct ObjectiveData {
    int32_t goal, type, n;
    const double *grad;
    double value;
};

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

struct RowData {
    int32_t row, kind;
    double lo, up, shift;
    int64_t first, end;
    const int32_t *vars;
    const double *coefs;
    const double *value, *multiplier, *point;
};

void appendConstraint(std::string &s, const Namer &nm, const RowData &r, bool labels, double range)
{
    nm.con(s, r.row);
    if (labels) s += getConKindLabel(r.kind);
    s += ":";
    const bool hasLo = r.lo > -range, hasUp = r.up < range;
    const double lo = hasLo ? r.lo - r.shift : r.lo, up = hasUp ? r.up - r.shift : r.up;
    const bool equality = hasLo && hasUp && lo == up;
    if (hasLo && hasUp && !equality) appendf(s, " %g <=", lo);
    if (r.kind == 1) {
        for (int64_t p = r.first; p < r.end; ++p) appendTerm(s, nm, r.vars[p], r.coefs[p]);
    } else {
        s += " c(";
        for (int64_t p = r.first; p < r.end; ++p) {
            if (p > r.first) s += ", ";
            nm.var(s, r.vars[p]);
        }
        s += ")";
    }
    if (equality)
        appendf(s, " = %g", up);
    else if (hasUp)
        appendf(s, " <= %g", up);
    else if (hasLo)
        appendf(s, " >= %g", lo);
    if (r.value != nullptr) appendf(s, "\t(=%g)", *r.value);
    if (r.multiplier != nullptr) appendf(s, "\t(l=%g)", *r.multiplier);
    if (r.point != nullptr) {
        double viol = NAN;
        if (r.kind == 1) {
            double act = 0.0;
            for (int64_t p = r.first; p < r.end; ++p) act += r.coefs[p] * r.point[r.vars[p]];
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
    if (lo > -range)
        appendf(s, "%g <=", lo);
    else
        s += "\t    ";
    s += " ";
    nm.var(s, j);
    if (up < range)
        appendf(s, " <= %g", up);
    else
        s += lo > -range ? "    \t" : " free\t";
    if (value != nullptr) appendf(s, "\t(=%g)", *value);
    if (multiplier != nullptr) appendf(s, "\t(l=%g)", *multiplier);
    s += "\n";
}

struct Flags {
    int32_t names, values, multipliers, feasibility, labels;
};

std::string appProblemText(VR_context *vc, const Flags &f)
{
    const Namer nm{vc, f.names != 0, false, nullptr};
    const double range = vc->opt.bndrange;
    std::string s;
    appendObjective(s, nm, {vc->obj_goal, vc->obj_type, vc->num_vars, vc->objgrad, vc->obj_value}, f.values != 0);
    s += "\nSubject To\n";
    for (int64_t p = 0; p < vc->jac_nnz;) {
        const int32_t i = vc->jac_index_cons[p];
        int64_t e = p;
        while (e < vc->jac_nnz && vc->jac_index_cons[e] == i) ++e;
        RowData r{i,
                  vc->con_types != nullptr ? vc->con_types[i] : 1,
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
        appendConstraint(s, nm, r, f.labels != 0, range);
        p = e;
    }
    for (int32_t k = 0; k < vc->num_compcons; ++k) {
        if (vc->compcon_names != nullptr && vc->compcon_names[k] != nullptr) {
            s += vc->compcon_names[k];
            s += " ";
        } else {
            char buffer[40];
            std::snprintf(buffer, sizeof buffer, "cc%d#compcon: ", k);
            s += buffer;
        }
        const int32_t a = vc->ccon_index1[k], b = vc->ccon_index2[k];
        nm.var(s, a);
        s += " \u27c2 ";
        nm.var(s, b);
        if (f.feasibility && vc->app_x != nullptr) appendf(s, "\t(feas=%g)", vc->app_x[a] * vc->app_x[b]);
        s += "\n";
    }
    s += "\nBounds\n";
    for (int32_t j = 0; j < vc->num_vars; ++j)
        appendVariable(s, nm, j, vc->app_xLoBnds[j], vc->app_xUpBnds[j],
                       f.values && vc->app_x != nullptr ? &vc->app_x[j] : nullptr,
                       f.multipliers && vc->lambda != nullptr ? &vc->lambda[vc->num_cons + j] : nullptr, range);
    s += "\nEnd\n";
    return s;
}

std::string preProblemText(VR_context *vc, const Flags &f)
{
    int32_t *conApp = nullptr;
    getPreAppConIndex(vc, &conApp);
    const Namer nm{vc, f.names != 0, true, conApp};
    const double range = vc->opt.bndrange;
    std::string s;
    appendObjective(s, nm, {vc->pre_obj_goal, vc->pre_obj_type, vc->pre_num_vars, vc->pre_objgrad, vc->pre_obj_value},
                    f.values != 0);
    s += "\nSubject To\n";
    for (int64_t p = 0; p < vc->pre_jac_nnz;) {
        const int32_t r = vc->pre_jac_index_cons[p];
        int64_t e = p;
        while (e < vc->pre_jac_nnz && vc->pre_jac_index_cons[e] == r) ++e;
        // The user's constant and the variables the presolve fixed move
        // the bounds of the printed line.
        const int32_t app = conApp[r];
        double shift = 0.0;
        if (app >= 0) {
            if (vc->con_constants != nullptr) shift += vc->con_constants[app];
            if (vc->var_removed != nullptr && vc->jac_con_start != nullptr)
                for (int64_t q = vc->jac_con_start[app]; q < vc->jac_con_start[app + 1]; ++q) {
                    const int32_t v = vc->jac_index_vars[q];
                    if (vc->var_removed[v] != 0 && presolveVarFixedKind(vc->var_removed_how[v]))
                        shift += vc->jac_values[q] * vc->app_xLoPresolve[v];
                }
        }
        RowData row{r,
                    vc->pre_con_types != nullptr ? vc->pre_con_types[r] : 1,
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
        appendConstraint(s, nm, row, f.labels != 0, range);
        p = e;
    }
    s += "\nBounds\n";
    for (int32_t j = 0; j < vc->pre_num_vars; ++j)
        appendVariable(s, nm, j, vc->pre_var_lobnds[j], vc->pre_var_upbnds[j],
                       f.values && vc->pre_x != nullptr ? &vc->pre_x[j] : nullptr,
                       f.multipliers && vc->pre_lambda != nullptr ? &vc->pre_lambda[vc->pre_num_cons + j] : nullptr,
                       range);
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
        end = end == std::string::npos ? text.size() : end + 1;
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
    if (file == nullptr) {
        vrn_printf(vc, "Failed to open %s for writing\n", path != nullptr ? path : "(null)");
        return -1;
    }
    FILE *saved = vc->screen_file;
    vc->screen_file = file;
    emit(vc, text);
    vc->screen_file = saved;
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

int32_t getVarAppIndexFromPreIndex(VR_context *vc, int32_t pre)
{
    if (pre >= vc->num_vars) return pre;
    if (vc->var_pre_index == nullptr) return pre;
    for (int32_t i = pre < 0 ? 0 : pre; i < vc->num_vars; ++i)
        if (vc->var_pre_index[i] == pre) return i;
    return vc->num_vars;
}

int32_t getConAppIndexFromPreIndex(VR_context *vc, int32_t pre)
{
    if (pre >= vc->num_cons) return pre;
    if (vc->con_pre_index == nullptr) return pre;
    for (int32_t i = pre < 0 ? 0 : pre; i < vc->num_cons; ++i)
        if (vc->con_pre_index[i] == pre) return i;
    return vc->num_cons;
}
