// Expressions of the stand-in's nonlinear rows: a small tree over the
// model's variables, evaluated with exact first and second derivatives
// (forward mode on value, gradient and Hessian over the variables the
// expression uses).
//
// JSON form: a number; a variable name; or an array whose first element
// names the operation: ["add", e...], ["mul", e...], ["sub", a, b],
// ["div", a, b], ["neg", a], ["pow", a, <number>], ["sqr", a], ["sqrt", a],
// ["exp", a], ["log", a], ["sin", a], ["cos", a].
#pragma once

#include <map>
#include <string>
#include <vector>

struct cJSON;

namespace standin {

class Expr {
public:
    // Builds from JSON; names are resolved through columns. False with a
    // message when the form is not understood.
    bool parse(const cJSON *node, const std::map<std::string, int> &columns, std::string &error);
    bool empty() const { return nodes_.empty(); }
    // Columns the expression uses, ascending.
    const std::vector<int> &columns() const { return cols_; }

    // Value at x (dense over the model's columns); with grad (k = number
    // of columns()) and hess (k * k, row-major) when they are not null.
    // False at a point outside the domain (log of a non-positive number,
    // division by zero, ...) or when a result is not finite.
    bool eval(const double *x, double *value, double *grad, double *hess) const;

private:
    enum Op { kConst, kVar, kAdd, kMul, kSub, kDiv, kNeg, kPow, kSqr, kSqrt, kExp, kLog, kSin, kCos };
    struct Node {
        Op op;
        double value;  // constant, or the exponent of kPow
        int local;     // position in cols_ of a variable
        std::vector<int> args;
    };
    int build(const cJSON *node, const std::map<std::string, int> &columns, std::string &error);

    std::vector<Node> nodes_;  // children before parents; the root is last
    std::vector<int> cols_;
};

}  // namespace standin
