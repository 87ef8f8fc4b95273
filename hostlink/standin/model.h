// The stand-in model object: variables, rows with linear, quadratic and
// nonlinear parts, complementarity matches, statuses, head-and-tail
// entries and the solution written back. Conventions: standin/host.h.
//
// JSON model file:
// {
//   "type": 1,              model type (2, 11, 13 mixed-integer; 5 a
//                           complementarity system without objective;
//                           6, 7 with complementarity rows; 8 no objective)
//   "seqnr": 0,             how many solves of this model came before
//   "optfile": "file",      the user's option file, if any
//   "dictionary": true,     whether the model carries names (default yes)
//   "hessian": {"vector": true, "full": true},   forms the host can give
//   "sense": "min",         or "max"
//   "objective": {"constant": 0, "linear": [["x", 1]],
//                 "quadratic": [["x", "y", 2]], "nonlinear": <expression>},
//   "variables": [{"name": "x", "lower": 0, "upper": 10, "level": 1,
//                  "marginal": 0, "type": "continuous"}],   type also
//                           "binary", "integer" or a host type number;
//                           a missing or null bound is infinite
//   "equations": [{"name": "c", "type": "=E=", "rhs": 1, "linear": [...],
//                  "quadratic": [...], "nonlinear": <expression>,
//                  "match": "x", "level": 0, "marginal": 0}]
//                           type "=E=", "=G=", "=L=", "=N=" or a number
// }
// A quadratic term ["x", "y", q] is q x y; expressions: standin/expr.h.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "standin/expr.h"

namespace standin {

struct Environment;
struct Dictionary;

struct QTerm {
    int s, t;
    double q;
};

// The objective or a row: its function's parts.
struct Part {
    std::vector<std::pair<int, double>> linear;
    std::vector<QTerm> quad;
    Expr expr;
};

struct Var {
    std::string name;
    double lower, upper, level, marginal;
    int type;  // 0 continuous, 1 binary, 2 integer, others as given
};

struct Row {
    std::string name;
    int type;  // 0 =E=, 1 =G=, 2 =L=, 3 =N=, others as given
    double rhs;
    int match;  // column, or negative
    double level, marginal;
    Part f;
};

// One entry of a sparse row: column, linear coefficient, flag.
struct SparseEntry {
    int col;
    double value;
    int flag;  // 0 constant coefficient, 1 quadratic, 2 nonlinear
};

struct Model {
    Model() = default;
    Model(const Model &) = delete;
    Model &operator=(const Model &) = delete;
    ~Model();

    Environment *env = nullptr;
    Dictionary *dict = nullptr;  // owned
    int modelType = 1;
    int seqNr = 0;
    std::string optFile;
    bool hasDictionary = true;
    bool canHessVec = true;
    bool canFullHessian = true;
    int sense = 0;
    double objConst = 0.0;
    Part obj;
    std::vector<Var> vars;
    std::vector<Row> rows;

    // Conventions set by the plug-in.
    int indexBase = 0;
    double pinf = 1e300;
    double minf = -1e300;
    bool useQ = false;
    int qExtractAlg = 0;
    bool hessInclQRows = true;
    int objStyle = 0;
    int objReform = 0;

    // Results.
    int modelStat = 0;
    int solveStat = 0;
    std::map<int, double> headTail;
    int fixerCalls = 0;
    int solutionCalls = 0;  // direct writes (tmdSetSolution)
    // A host that miscounts: the nonlinear count reported for this row (and
    // the reported total) is off by misreportBy.
    int misreportRow = -1;
    int misreportBy = 0;
    // ... or only the total, or the objective's count, is off.
    int misreportTotalBy = 0;
    int misreportObjectiveBy = 0;
    int misreportMaxQBy = 0;  // the largest row Q count (tmdMaxQNZ64)

    // The Hessian's pairs (first <= second), built by hessLoad.
    std::vector<std::pair<int, int>> hessPairs;

    // Per column: the rows it appears in, those where it is in an
    // expression, those where it is in a quadratic term, and 1 when it is
    // in the objective's expression or quadratic terms.
    struct ColStat {
        int rows = 0, nonlinear = 0, quadratic = 0, objective = 0;
    };
    // Built by buildColStats in one pass over every row's terms.
    std::vector<ColStat> colStats;
    void buildColStats();

    int n() const { return static_cast<int>(vars.size()); }
    int m() const { return static_cast<int>(rows.size()); }
    // Order of the objective (row = -1) or of a row: 1, 2 or 3.
    int order(int row) const;
    // Entries of the objective (row = -1) or a row, by ascending column,
    // with the flags of the Ex form when ex is set (else 1 reads as 0).
    std::vector<SparseEntry> sparse(int row, bool ex) const;
    // The lower triangle of Q (first >= second) with 1/2 x'Qx the part's
    // quadratic terms, duplicates merged, ordered by (first, second).
    std::vector<QTerm> qmatrix(int row) const;

    // Nonlinear value of the objective (row = -1) or a row, and its
    // gradient densely over all n columns; false on an evaluation error.
    bool evalNL(int row, const double *x, double *value, double *gradDense) const;
    // Adds weight times the Hessian of the nonlinear part: into values by
    // the positions of hessPairs, or as a product with v into hv.
    bool addHessian(int row, const double *x, double weight, double *values, const double *v, double *hv) const;
    void buildHessPairs();
    // Row activities at the current levels.
    void completeRowLevels();

    std::string loadJson(const char *text);
};

// What the dictionary library reads of a model's names.
struct Dictionary {
    std::vector<std::string> colNames;
    std::vector<std::string> rowNames;
};

}  // namespace standin
