// Expression trees with exact first and second derivatives.
#include "standin/expr.h"

#include <algorithm>
#include <cjson/cJSON.h>
#include <cmath>
#include <cstring>

namespace standin {

namespace {

// Value, gradient and Hessian (row-major) over k local variables.
struct Jet {
    double v = 0.0;
    std::vector<double> g;
    std::vector<double> h;
};

// Holds f and its derivatives already evaluated at u's value, so a new unary operation needs only
// these three numbers. d2 is read only when second derivatives are asked for.
struct Unary {
    double f, d1, d2;  // f(u), f'(u), f''(u)
};

// r = f(u) by the chain rule: g = f' gu, H = f' Hu + f'' gu gu'.
void applyUnary(const Jet &u, const Unary &f, int k, bool second, Jet &r)
{
    // r must be a different jet from u, since r.g is written first and the Hessian loop still
    // reads the old u.g. The evaluation loop keeps to this because a node's children sit at lower
    // indices than the node itself.
    r.v = f.f;
    for (int a = 0; a < k; ++a) r.g[a] = f.d1 * u.g[a];
    if (second)
        for (int a = 0; a < k; ++a)
            for (int b = 0; b < k; ++b) r.h[a * k + b] = f.d1 * u.h[a * k + b] + f.d2 * u.g[a] * u.g[b];
}

// r = p * q: g = p gq + q gp, H = p Hq + q Hp + gp gq' + gq gp'.
void applyMul(const Jet &p, const Jet &q, int k, bool second, Jet &r)
{
    // The product is built in a local jet and moved into r at the end, so r may be the same object
    // as p or q. The kMul case relies on this when it multiplies its running product in place.
    Jet out;
    out.g.assign(static_cast<std::size_t>(k), 0.0);
    out.h.assign(static_cast<std::size_t>(k * k), 0.0);
    out.v = p.v * q.v;
    for (int a = 0; a < k; ++a) out.g[a] = p.v * q.g[a] + q.v * p.g[a];
    if (second)
        for (int a = 0; a < k; ++a)
            for (int b = 0; b < k; ++b)
                out.h[a * k + b] = p.v * q.h[a * k + b] + q.v * p.h[a * k + b] + p.g[a] * q.g[b] + q.g[a] * p.g[b];
    r = std::move(out);
}

}  // namespace

// Appends the subtree of node to nodes_ and returns the index of its root, or -1 with error set.
// Arguments are built before their parent is pushed, which gives the children-first order that
// lets eval work in one forward pass.
int Expr::build(const cJSON *node, const std::map<std::string, int> &columns, std::string &error)
{
    if (cJSON_IsNumber(node)) {
        nodes_.push_back({kConst, node->valuedouble, -1, {}});
        return static_cast<int>(nodes_.size()) - 1;
    }
    if (cJSON_IsString(node)) {
        auto it = columns.find(node->valuestring);
        if (it == columns.end()) {
            error = std::string("unknown variable '") + node->valuestring + "' in an expression";
            return -1;
        }
        // A variable used again gets the position it already has in cols_, so each column appears
        // there once. At this stage the positions follow first use, and parse renumbers them
        // afterwards.
        auto pos = std::find(cols_.begin(), cols_.end(), it->second);
        int local = static_cast<int>(pos - cols_.begin());
        if (pos == cols_.end()) cols_.push_back(it->second);
        nodes_.push_back({kVar, 0.0, local, {}});
        return static_cast<int>(nodes_.size()) - 1;
    }
    const int size = cJSON_GetArraySize(node);
    // For anything but an array head stays null, which cJSON_IsString rejects, so an object or a
    // missing argument ends in the error below.
    const cJSON *head = cJSON_IsArray(node) ? cJSON_GetArrayItem(node, 0) : nullptr;
    if (!cJSON_IsString(head)) {
        error = "an expression is a number, a variable name or an array [\"op\", ...]";
        return -1;
    }
    static const struct {
        const char *name;
        Op op;
        int minArgs, maxArgs;
    } kOps[] = {{"add", kAdd, 1, 1 << 20}, {"mul", kMul, 1, 1 << 20}, {"sub", kSub, 2, 2}, {"div", kDiv, 2, 2},
                {"neg", kNeg, 1, 1},       {"pow", kPow, 2, 2},        {"sqr", kSqr, 1, 1}, {"sqrt", kSqrt, 1, 1},
                {"exp", kExp, 1, 1},       {"log", kLog, 1, 1},        {"sin", kSin, 1, 1}, {"cos", kCos, 1, 1}};
    for (const auto &o : kOps) {
        if (std::strcmp(o.name, head->valuestring) != 0) continue;
        const int nargs = size - 1;
        if (nargs < o.minArgs || nargs > o.maxArgs) {
            error = std::string("wrong number of arguments to '") + o.name + "'";
            return -1;
        }
        Node n{o.op, 0.0, -1, {}};
        // Only the base of pow becomes a child. The exponent has to be a plain number and is kept
        // in the node, so ["pow", "x", 3] has one argument and value 3.
        const int last = o.op == kPow ? 1 : nargs;
        for (int a = 1; a <= last; ++a) {
            const int child = build(cJSON_GetArrayItem(node, a), columns, error);
            if (child < 0) return -1;
            n.args.push_back(child);
        }
        if (o.op == kPow) {
            const cJSON *e = cJSON_GetArrayItem(node, 2);
            if (!cJSON_IsNumber(e)) {
                error = "the exponent of 'pow' must be a number";
                return -1;
            }
            n.value = e->valuedouble;
        }
        nodes_.push_back(std::move(n));
        return static_cast<int>(nodes_.size()) - 1;
    }
    error = std::string("unknown operation '") + head->valuestring + "'";
    return -1;
}

bool Expr::parse(const cJSON *node, const std::map<std::string, int> &columns, std::string &error)
{
    nodes_.clear();
    cols_.clear();
    if (build(node, columns, error) < 0) return false;
    // Locals follow the ascending order of the columns.
    std::vector<int> sorted = cols_;
    // Example: with x in column 0 and y in column 1, ["mul", "y", "x"] first gives cols_ = {1, 0}
    // with y as local 0. After sorting to {0, 1}, y becomes local 1. The loop looks positions up
    // through the old cols_, so cols_ may be replaced only after it.
    std::sort(sorted.begin(), sorted.end());
    for (Node &n : nodes_)
        if (n.op == kVar)
            n.local = static_cast<int>(std::find(sorted.begin(), sorted.end(), cols_[n.local]) - sorted.begin());
    cols_ = sorted;
    return true;
}

// grad and hess are laid out by position in columns(), not by model column. The expression must
// not be empty, as the result is read from the last node. When false is returned the outputs may
// be partly written and must not be used.
bool Expr::eval(const double *x, double *value, double *grad, double *hess) const
{
    const int k = static_cast<int>(cols_.size());
    const bool first = grad || hess;
    const bool second = hess != nullptr;
    // With only the value wanted the derivative size drops to 0, so the gradient vectors are empty
    // and the derivative loops do nothing.
    const int kk = first ? k : 0;
    std::vector<Jet> jets(nodes_.size());
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        const Node &n = nodes_[i];
        Jet &r = jets[i];
        r.g.assign(static_cast<std::size_t>(kk), 0.0);
        r.h.assign(second ? static_cast<std::size_t>(kk * kk) : 0, 0.0);
        const Jet *u = n.args.empty() ? nullptr : &jets[static_cast<std::size_t>(n.args[0])];
        switch (n.op) {
        case kConst:
            r.v = n.value;
            break;
        case kVar:
            r.v = x[cols_[static_cast<std::size_t>(n.local)]];
            if (first) r.g[static_cast<std::size_t>(n.local)] = 1.0;
            break;
        case kAdd:
            for (int a : n.args) {
                const Jet &c = jets[static_cast<std::size_t>(a)];
                r.v += c.v;
                // The bounds come from r, not from the child: after a kMul a child can carry an h
                // even when no second derivatives are wanted, while r.h is then empty.
                for (std::size_t t = 0; t < r.g.size(); ++t) r.g[t] += c.g[t];
                for (std::size_t t = 0; t < r.h.size(); ++t) r.h[t] += c.h[t];
            }
            break;
        case kSub: {
            const Jet &c = jets[static_cast<std::size_t>(n.args[1])];
            r.v = u->v - c.v;
            for (std::size_t t = 0; t < r.g.size(); ++t) r.g[t] = u->g[t] - c.g[t];
            for (std::size_t t = 0; t < r.h.size(); ++t) r.h[t] = u->h[t] - c.h[t];
            break;
        }
        case kMul:
            // The factors are folded in from left to right, and a product of one argument is just
            // a copy of it.
            r = *u;
            for (std::size_t a = 1; a < n.args.size(); ++a) applyMul(r, jets[static_cast<std::size_t>(n.args[a])], kk, second, r);
            break;
        case kDiv: {
            const Jet &c = jets[static_cast<std::size_t>(n.args[1])];
            if (c.v == 0.0) return false;
            Jet inv;
            inv.g.assign(static_cast<std::size_t>(kk), 0.0);
            inv.h.assign(r.h.size(), 0.0);
            // The quotient is computed as u times 1/c. For c = 2 the three numbers are 0.5, -0.25
            // and 0.25.
            applyUnary(c, {1.0 / c.v, -1.0 / (c.v * c.v), 2.0 / (c.v * c.v * c.v)}, kk, second, inv);
            applyMul(*u, inv, kk, second, r);
            break;
        }
        case kNeg:
            applyUnary(*u, {-u->v, -1.0, 0.0}, kk, second, r);
            break;
        case kPow: {
            const double p = n.value, b = u->v;
            // A negative base has a real power only for a whole exponent: (-8)^3 passes, (-8)^0.5
            // does not.
            if (b < 0.0 && p != std::floor(p)) return false;
            // At base 0 an exponent such as 0.5 has no finite first derivative and 1.5 no finite
            // second one. The point is refused as soon as any derivative is wanted, while a call
            // for the value alone still gets its 0.
            if (first && b == 0.0 && p < 2.0 && p != 0.0 && p != 1.0) return false;
            applyUnary(*u, {std::pow(b, p), p * std::pow(b, p - 1.0), p * (p - 1.0) * std::pow(b, p - 2.0)}, kk,
                       second, r);
            break;
        }
        case kSqr:
            applyUnary(*u, {u->v * u->v, 2.0 * u->v, 2.0}, kk, second, r);
            break;
        case kSqrt: {
            // The square root of 0 has a value but no finite slope, so 0 is refused only when
            // derivatives are wanted. The conditionals below keep the value-only call from
            // dividing by zero. For u = 4 the derivatives are 0.25 and -0.03125.
            if (u->v < 0.0 || (first && u->v == 0.0)) return false;
            const double s = std::sqrt(u->v);
            applyUnary(*u, {s, first ? 0.5 / s : 0.0, first ? -0.25 / (s * u->v) : 0.0}, kk, second, r);
            break;
        }
        case kExp: {
            const double e = std::exp(u->v);
            applyUnary(*u, {e, e, e}, kk, second, r);
            break;
        }
        case kLog:
            if (u->v <= 0.0) return false;
            applyUnary(*u, {std::log(u->v), 1.0 / u->v, -1.0 / (u->v * u->v)}, kk, second, r);
            break;
        case kSin:
            applyUnary(*u, {std::sin(u->v), std::cos(u->v), -std::sin(u->v)}, kk, second, r);
            break;
        case kCos:
            applyUnary(*u, {std::cos(u->v), -std::sin(u->v), -std::cos(u->v)}, kk, second, r);
            break;
        }
        // Stops at the first node that overflows, for example exp(1000), so that no later node can
        // turn an infinite value back into a finite one, as 1/inf would.
        if (!std::isfinite(r.v)) return false;
    }
    const Jet &root = jets.back();
    *value = root.v;
    if (grad)
        for (int a = 0; a < k; ++a) grad[a] = root.g[static_cast<std::size_t>(a)];
    if (hess)
        for (int t = 0; t < k * k; ++t) hess[t] = root.h[static_cast<std::size_t>(t)];
    // Derivatives are checked only here at the root, because they can overflow or become NaN
    // although every node's value was finite.
    for (int a = 0; grad && a < k; ++a)
        if (!std::isfinite(grad[a])) return false;
    for (int t = 0; hess && t < k * k; ++t)
        if (!std::isfinite(hess[t])) return false;
    return true;
}

}  // namespace standin
