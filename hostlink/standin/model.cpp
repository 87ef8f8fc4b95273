// The stand-in model object: reading the JSON model file, the structure
// the plug-in reads, and exact evaluation of the nonlinear parts.
#include "standin/model.h"

#include <algorithm>
#include <cjson/cJSON.h>
#include <cmath>
#include <cstring>
#include <set>

namespace standin {

namespace {

// Stands for a missing bound inside the model, and is what the strings "inf" and "+inf" are read
// as.
constexpr double kInf = HUGE_VAL;

// The default name of the k-th item: a letter and its number. (Built by
// appending: g++ 12 reports a false overlap in an optimised
// "literal" + std::string.)
std::string numbered(char letter, std::size_t k)
{
    std::string name(1, letter);
    name += std::to_string(k);
    return name;
}

// A negative row means the objective, so the evaluation and structure methods below serve both the
// objective and the rows.
const Part &partOf(const Model &md, int row) { return row < 0 ? md.obj : md.rows[static_cast<std::size_t>(row)].f; }

// Columns of the nonlinear part of an order-3 part: those of its
// quadratic terms and its expression.
std::set<int> nonlinearColumns(const Part &p)
{
    // The set removes duplicates and keeps the columns ascending. sparse, evalNL and
    // completeRowLevels all split the linear terms by this same set. If one of them used another
    // rule, a linear term could be counted twice or lost.
    std::set<int> cols(p.expr.columns().begin(), p.expr.columns().end());
    for (const QTerm &q : p.quad) {
        cols.insert(q.s);
        cols.insert(q.t);
    }
    return cols;
}

// JSON has no literal for infinity, so bounds may give it as a string. A missing key, or a value
// of any other kind, yields the fallback.
double numberOr(const cJSON *obj, const char *key, double fallback)
{
    const cJSON *v = cJSON_GetObjectItemCaseSensitive(obj, key);
    if (cJSON_IsNumber(v)) return v->valuedouble;
    if (cJSON_IsString(v)) {
        if (!std::strcmp(v->valuestring, "inf") || !std::strcmp(v->valuestring, "+inf")) return kInf;
        if (!std::strcmp(v->valuestring, "-inf")) return -kInf;
    }
    return fallback;
}

// Fills the model in one pass over the JSON tree. Each reading method returns an empty string on
// success and otherwise the message, which is handed straight up, so after an error the model is
// only partly filled.
class Reader {
public:
    explicit Reader(Model &md) : md_(md) {}

    std::string read(const cJSON *root)
    {
        if (!cJSON_IsObject(root)) return "the model file is not a JSON object";
        md_.modelType = static_cast<int>(numberOr(root, "type", 1));
        md_.seqNr = static_cast<int>(numberOr(root, "seqnr", 0));
        const cJSON *optfile = cJSON_GetObjectItemCaseSensitive(root, "optfile");
        if (cJSON_IsString(optfile)) md_.optFile = optfile->valuestring;
        const cJSON *dict = cJSON_GetObjectItemCaseSensitive(root, "dictionary");
        // Only an explicit false switches the dictionary off. A missing key gives a null item,
        // which cJSON_IsFalse does not accept, so the default is on. The two Hessian switches
        // below work the same way, even when the whole "hessian" object is absent.
        md_.hasDictionary = !cJSON_IsFalse(dict);
        const cJSON *hess = cJSON_GetObjectItemCaseSensitive(root, "hessian");
        md_.canHessVec = !cJSON_IsFalse(cJSON_GetObjectItemCaseSensitive(hess, "vector"));
        md_.canFullHessian = !cJSON_IsFalse(cJSON_GetObjectItemCaseSensitive(hess, "full"));
        const cJSON *sense = cJSON_GetObjectItemCaseSensitive(root, "sense");
        if (cJSON_IsString(sense)) {
            if (!std::strcmp(sense->valuestring, "max"))
                md_.sense = 1;
            else if (std::strcmp(sense->valuestring, "min") != 0)
                return std::string("unknown sense '") + sense->valuestring + "'";
        } else if (cJSON_IsNumber(sense)) {
            md_.sense = sense->valueint;
        }

        // The variables have to be read first: the objective and the equations look their names up
        // in columns_, which readVar fills.
        const cJSON *vars = cJSON_GetObjectItemCaseSensitive(root, "variables");
        const cJSON *v = nullptr;
        cJSON_ArrayForEach(v, vars)
        {
            std::string e = readVar(v);
            if (!e.empty()) return e;
        }
        const cJSON *obj = cJSON_GetObjectItemCaseSensitive(root, "objective");
        if (obj) {
            md_.objConst = numberOr(obj, "constant", 0.0);
            std::string e = readPart(obj, md_.obj, "the objective");
            if (!e.empty()) return e;
        }
        const cJSON *rows = cJSON_GetObjectItemCaseSensitive(root, "equations");
        const cJSON *r = nullptr;
        cJSON_ArrayForEach(r, rows)
        {
            std::string e = readRow(r);
            if (!e.empty()) return e;
        }
        return "";
    }

private:
    std::string readVar(const cJSON *v)
    {
        Var var;
        const cJSON *name = cJSON_GetObjectItemCaseSensitive(v, "name");
        var.name = cJSON_IsString(name) ? name->valuestring : numbered('x', md_.vars.size());
        // Generated names are checked too: if the first variable is called "x1" and the second has
        // no name, the second becomes "x1" as well and is rejected.
        if (columns_.count(var.name)) return "variable '" + var.name + "' defined twice";
        var.type = 0;
        const cJSON *type = cJSON_GetObjectItemCaseSensitive(v, "type");
        if (cJSON_IsNumber(type)) {
            var.type = type->valueint;
        } else if (cJSON_IsString(type)) {
            if (!std::strcmp(type->valuestring, "binary"))
                var.type = 1;
            else if (!std::strcmp(type->valuestring, "integer"))
                var.type = 2;
            else if (std::strcmp(type->valuestring, "continuous") != 0)
                return "variable '" + var.name + "': unknown type '" + type->valuestring + "'";
        }
        // A binary variable defaults to the bounds 0 and 1, any other type to no bounds. Bounds
        // given in the file take precedence in both cases.
        var.lower = numberOr(v, "lower", var.type == 1 ? 0.0 : -kInf);
        var.upper = numberOr(v, "upper", var.type == 1 ? 1.0 : kInf);
        var.level = numberOr(v, "level", 0.0);
        var.marginal = numberOr(v, "marginal", 0.0);
        // Taken before the push_back, so the size is the index the new variable is about to get.
        columns_[var.name] = static_cast<int>(md_.vars.size());
        md_.vars.push_back(var);
        return "";
    }

    // Resolves a variable name to its column. where names the objective or equation for the
    // message, and *col is written only on success.
    std::string column(const cJSON *name, int *col, const std::string &where)
    {
        if (!cJSON_IsString(name)) return where + ": a variable is named by a string";
        auto it = columns_.find(name->valuestring);
        if (it == columns_.end()) return where + ": unknown variable '" + name->valuestring + "'";
        *col = it->second;
        return "";
    }

    std::string readPart(const cJSON *obj, Part &p, const std::string &where)
    {
        const cJSON *t = nullptr;
        cJSON_ArrayForEach(t, cJSON_GetObjectItemCaseSensitive(obj, "linear"))
        {
            int col = 0;
            std::string e = column(cJSON_GetArrayItem(t, 0), &col, where);
            if (!e.empty()) return e;
            const cJSON *c = cJSON_GetArrayItem(t, 1);
            if (!cJSON_IsNumber(c)) return where + ": a linear term is [\"name\", coefficient]";
            // Repeated linear terms are merged, so ["x", 2] and ["x", 3] are stored as one term
            // with coefficient 5. Quadratic terms are stored as listed, and qmatrix adds up their
            // repeats.
            auto same = std::find_if(p.linear.begin(), p.linear.end(), [&](auto &a) { return a.first == col; });
            if (same != p.linear.end())
                same->second += c->valuedouble;
            else
                p.linear.emplace_back(col, c->valuedouble);
        }
        cJSON_ArrayForEach(t, cJSON_GetObjectItemCaseSensitive(obj, "quadratic"))
        {
            QTerm q{};
            std::string e = column(cJSON_GetArrayItem(t, 0), &q.s, where);
            // The second name is looked up only if the first was found, so the message of the
            // first failure is not overwritten.
            if (e.empty()) e = column(cJSON_GetArrayItem(t, 1), &q.t, where);
            if (!e.empty()) return e;
            const cJSON *c = cJSON_GetArrayItem(t, 2);
            if (!cJSON_IsNumber(c)) return where + ": a quadratic term is [\"name\", \"name\", coefficient]";
            q.q = c->valuedouble;
            p.quad.push_back(q);
        }
        const cJSON *nl = cJSON_GetObjectItemCaseSensitive(obj, "nonlinear");
        if (nl) {
            std::string e;
            if (!p.expr.parse(nl, columns_, e)) return where + ": " + e;
        }
        return "";
    }

    std::string readRow(const cJSON *r)
    {
        Row row;
        const cJSON *name = cJSON_GetObjectItemCaseSensitive(r, "name");
        row.name = cJSON_IsString(name) ? name->valuestring : numbered('e', md_.rows.size());
        const cJSON *type = cJSON_GetObjectItemCaseSensitive(r, "type");
        static const char *const kTypes[] = {"=E=", "=G=", "=L=", "=N="};
        row.type = -1;
        if (cJSON_IsNumber(type)) row.type = type->valueint;
        // The position in kTypes is the type code, so "=L=" gives 2. A string that matches none
        // leaves the -1, which is reported below.
        for (int k = 0; k < 4 && cJSON_IsString(type); ++k)
            if (!std::strcmp(type->valuestring, kTypes[k])) row.type = k;
        if (row.type < 0 && !cJSON_IsNumber(type)) return "equation '" + row.name + "': unknown type";
        row.rhs = numberOr(r, "rhs", 0.0);
        row.level = numberOr(r, "level", 0.0);
        row.marginal = numberOr(r, "marginal", 0.0);
        row.match = -1;
        const cJSON *match = cJSON_GetObjectItemCaseSensitive(r, "match");
        // A match is either a column number, taken as it is, or a variable name. Without the key
        // it stays -1.
        if (cJSON_IsNumber(match)) {
            row.match = match->valueint;
        } else if (match) {
            std::string e = column(match, &row.match, "equation '" + row.name + "'");
            if (!e.empty()) return e;
        }
        std::string e = readPart(r, row.f, "equation '" + row.name + "'");
        if (!e.empty()) return e;
        md_.rows.push_back(std::move(row));
        return "";
    }

    Model &md_;
    std::map<std::string, int> columns_;
};

}  // namespace

// The model owns its dictionary object. Deleting a null pointer does nothing, so a model that
// never got one needs no test.
Model::~Model() { delete dict; }

std::string Model::loadJson(const char *text)
{
    cJSON *root = cJSON_Parse(text);
    if (!root) return "the model file is not valid JSON";
    // The message is a string of its own, so it stays valid after the tree it may quote from is
    // deleted.
    std::string error = Reader(*this).read(root);
    cJSON_Delete(root);
    return error;
}

// Recomputes every count from zero. It reads the variables, the rows and the objective, so it has
// to run after they are in place.
void Model::buildColStats()
{
    colStats.assign(vars.size(), ColStat{});
    // The last row that counted a column, for each of the three counts, so
    // that a column met twice in a row counts once.
    std::vector<int> seenAny(vars.size(), -1), seenExpr(vars.size(), -1), seenQuad(vars.size(), -1);
    // Remembering just the last row works because the rows are visited in ascending order, and -1
    // matches no row. A row with x*x and a linear x adds 1 to the quadratic count of x and 1 to
    // its row count, although x is met three times.
    auto mark = [](std::vector<int> &seen, int col, int row, int &count) {
        if (col < 0 || static_cast<std::size_t>(col) >= seen.size() || seen[static_cast<std::size_t>(col)] == row)
            return;
        seen[static_cast<std::size_t>(col)] = row;
        ++count;
    };
    auto stat = [this](int col) -> ColStat & { return colStats[static_cast<std::size_t>(col)]; };
    for (int i = 0; i < m(); ++i) {
        const Part &p = rows[static_cast<std::size_t>(i)].f;
        for (int c : p.expr.columns()) {
            mark(seenExpr, c, i, stat(c).nonlinear);
            mark(seenAny, c, i, stat(c).rows);
        }
        for (const QTerm &q : p.quad)
            for (int c : {q.s, q.t}) {
                mark(seenQuad, c, i, stat(c).quadratic);
                mark(seenAny, c, i, stat(c).rows);
            }
        for (const auto &t : p.linear) mark(seenAny, t.first, i, stat(t.first).rows);
    }
    // For the objective this is a mark, not a count, and it is set only for columns in its
    // expression or quadratic terms. A column that is merely linear there keeps 0.
    for (int c : obj.expr.columns()) stat(c).objective = 1;
    for (const QTerm &q : obj.quad) stat(q.s).objective = stat(q.t).objective = 1;
}

int Model::order(int row) const
{
    const Part &p = partOf(*this, row);
    // An expression makes the row order 3 even if it has quadratic terms too. Without one, the
    // order of a quadratic row depends on useQ, so what sparse and the Hessian methods return
    // changes with that switch.
    if (!p.expr.empty()) return 3;
    if (!p.quad.empty()) return useQ ? 2 : 3;
    return 1;
}

std::vector<SparseEntry> Model::sparse(int row, bool ex) const
{
    const Part &p = partOf(*this, row);
    const bool general = order(row) == 3;
    const std::set<int> nl = nonlinearColumns(p);
    std::map<int, double> lin;
    for (const auto &[col, a] : p.linear) lin[col] += a;
    // emplace leaves an existing coefficient alone and adds the purely nonlinear columns with 0,
    // so they appear in the structure as well. With useQ set, 2x + x*y gives x with 2 and y with
    // 0, both flagged 0, or 1 when ex is set. Without useQ the row is order 3 and both are flagged
    // 2.
    for (int col : nl) lin.emplace(col, 0.0);
    std::vector<SparseEntry> out;
    for (const auto &[col, a] : lin) {
        int flag = 0;
        if (nl.count(col)) flag = general ? 2 : (ex ? 1 : 0);
        out.push_back({col, a, flag});
    }
    return out;
}

std::vector<QTerm> Model::qmatrix(int row) const
{
    std::map<std::pair<int, int>, double> q;
    for (const QTerm &t : partOf(*this, row).quad) {
        // Putting the larger index first folds x_s x_t and x_t x_s into one entry of the lower
        // triangle. Terms 4 x0 x1 and 1 x1 x0 give entry (1, 0) = 5, and 3 x0^2 gives (0, 0) = 6.
        // The map also returns the entries in sorted order.
        const int a = std::max(t.s, t.t), b = std::min(t.s, t.t);
        q[{a, b}] += a == b ? 2.0 * t.q : t.q;
    }
    std::vector<QTerm> out;
    for (const auto &[ab, v] : q) out.push_back({ab.first, ab.second, v});
    return out;
}

// Evaluates the quadratic terms, the expression, and the linear terms of the columns these use.
// For 3x + 2y + x^2 at x = 2 the value is 6 + 4 = 10 and the derivative in x is 3 + 4 = 7, while
// 2y is left to the caller and its gradient entry stays 0.
bool Model::evalNL(int row, const double *x, double *value, double *gradDense) const
{
    const Part &p = partOf(*this, row);
    const std::set<int> nl = nonlinearColumns(p);
    if (gradDense) std::fill(gradDense, gradDense + n(), 0.0);
    double f = 0.0;
    for (const auto &[col, a] : p.linear) {
        if (!nl.count(col)) continue;
        f += a * x[col];
        if (gradDense) gradDense[col] += a;
    }
    for (const QTerm &t : p.quad) {
        f += t.q * x[t.s] * x[t.t];
        if (gradDense) {
            // For a square both lines hit the same entry, and q x added twice gives the wanted 2 q
            // x.
            gradDense[t.s] += t.q * x[t.t];
            gradDense[t.t] += t.q * x[t.s];
        }
    }
    if (!p.expr.empty()) {
        const auto &cols = p.expr.columns();
        std::vector<double> g(cols.size());
        double e = 0.0;
        // The gradient is requested only when needed, because eval refuses more points with it,
        // such as sqrt at 0. On failure *value is left untouched, but gradDense already holds the
        // earlier terms.
        if (!p.expr.eval(x, &e, gradDense ? g.data() : nullptr, nullptr)) return false;
        f += e;
        for (std::size_t a = 0; gradDense && a < cols.size(); ++a) gradDense[cols[a]] += g[a];
    }
    *value = f;
    return std::isfinite(f);
}

namespace {

bool inHessian(const Model &md, int row) { return md.order(row) == 3 || (md.hessInclQRows && md.order(row) == 2); }

}  // namespace

// Adds weight times the second derivatives of one row to values, to the product hv, or to both;
// either may be null, but hv needs v. Nothing is cleared here, so contributions of several rows
// add up and the caller has to start from zeros. If it returns false, the quadratic terms may
// already have been added.
bool Model::addHessian(int row, const double *x, double weight, double *values, const double *v, double *hv) const
{
    // With weight 0 the row is not evaluated at all, so a point outside its domain does not make
    // the call fail.
    if (!inHessian(*this, row) || weight == 0.0) return true;
    const Part &p = partOf(*this, row);
    // One entry of the stored triangle.
    auto addValue = [&](int a, int b, double h) {
        if (!values) return;
        const auto key = std::make_pair(std::min(a, b), std::max(a, b));
        // Binary search needs hessPairs sorted, and buildHessPairs must have run for the current
        // settings: a pair that is not in the list is dropped. The key has the smaller index
        // first, the reverse of qmatrix.
        const auto it = std::lower_bound(hessPairs.begin(), hessPairs.end(), key);
        if (it != hessPairs.end() && *it == key) values[it - hessPairs.begin()] += weight * h;
    };
    for (const QTerm &t : p.quad) {
        if (t.s == t.t) {
            addValue(t.s, t.s, 2.0 * t.q);
            if (hv) hv[t.s] += weight * 2.0 * t.q * v[t.s];
        } else {
            addValue(t.s, t.t, t.q);
            if (hv) {
                // The product uses the full symmetric matrix, so an off-diagonal term contributes
                // to both components, although values stores it only once.
                hv[t.s] += weight * t.q * v[t.t];
                hv[t.t] += weight * t.q * v[t.s];
            }
        }
    }
    if (!p.expr.empty()) {
        const auto &cols = p.expr.columns();
        const std::size_t k = cols.size();
        std::vector<double> g(k), h(k * k);
        double e = 0.0;
        if (!p.expr.eval(x, &e, g.data(), h.data())) return false;
        for (std::size_t a = 0; a < k; ++a)
            for (std::size_t b = 0; b < k; ++b) {
                // cols is ascending, so a <= b picks each pair of the stored triangle once. The
                // line for hv runs over all a and b, as the product needs both halves.
                if (a <= b) addValue(cols[a], cols[b], h[a * k + b]);
                if (hv) hv[cols[a]] += weight * h[a * k + b] * v[cols[b]];
            }
    }
    return true;
}

void Model::buildHessPairs()
{
    std::set<std::pair<int, int>> pairs;
    // Starts at -1 to take in the objective. Which rows count depends on useQ and hessInclQRows,
    // so the pairs have to be rebuilt when either changes.
    for (int r = -1; r < m(); ++r) {
        if (!inHessian(*this, r)) continue;
        const Part &p = partOf(*this, r);
        for (const QTerm &t : p.quad) pairs.insert({std::min(t.s, t.t), std::max(t.s, t.t)});
        const auto &cols = p.expr.columns();
        // An expression contributes every pair of its columns, even those whose second derivative
        // is zero everywhere: three columns give six pairs.
        for (std::size_t a = 0; a < cols.size(); ++a)
            for (std::size_t b = a; b < cols.size(); ++b) pairs.insert({cols[a], cols[b]});
    }
    // The set hands the pairs over sorted and without repeats, and a pair's position here is its
    // index in the values array of addHessian.
    hessPairs.assign(pairs.begin(), pairs.end());
}

// Replaces each row's level by its left-hand side at the current variable levels, without
// subtracting the right-hand side. A row that cannot be evaluated there gets NaN, and the
// remaining rows are still computed.
void Model::completeRowLevels()
{
    std::vector<double> x(vars.size());
    for (std::size_t j = 0; j < vars.size(); ++j) x[j] = vars[j].level;
    for (int i = 0; i < m(); ++i) {
        Row &r = rows[static_cast<std::size_t>(i)];
        double f = 0.0;
        if (!evalNL(i, x.data(), &f, nullptr)) {
            r.level = NAN;
            continue;
        }
        // evalNL left out the linear terms of columns outside the nonlinear part, so exactly those
        // are added here. For a purely linear row it returned 0 and the whole level comes from
        // this loop.
        const std::set<int> nl = nonlinearColumns(r.f);
        for (const auto &[col, a] : r.f.linear)
            if (!nl.count(col)) f += a * x[static_cast<std::size_t>(col)];
        r.level = f;
    }
}

}  // namespace standin
