// The MPS file reader: free-format MPS text into a problem, built into an
// empty instance through the public definition calls.
//
// Reading runs in two steps so that a malformed file builds nothing: the
// whole text is parsed and checked into an MpsProblem first, and only a
// problem that parsed completely is built. The file is read once into one
// block and tokenised in place; names are looked up and kept as views into
// it, numbers converted without copies. The format:
//  - lines end with a line feed (a carriage return before it is dropped);
//    empty lines and lines starting with '*' or '#' are skipped anywhere;
//  - a line starting with a blank or a tab is a data line of the current
//    section; any other line is a section header, whose first token names
//    the section: NAME, OBJSENSE, ROWS, COLUMNS, RHS, RANGES, BOUNDS,
//    QUADOBJ or QMATRIX, QCMATRIX, ENDATA or END; each section at most once,
//    but QCMATRIX once per quadratic constraint, all of them in a row;
//  - fields are separated by blanks or tabs; names hold no blanks, no
//    token is longer than 127 characters and no line longer than 65536;
//  - the first "N" row is the objective, later ones free constraints;
//    constraints are numbered in the order of their ROWS lines, variables in
//    the order in which their COLUMNS lines start; every row and column name
//    is defined once (a column's lines follow each other);
//  - every value is a decimal number; in RHS, RANGES and BOUNDS an infinite
//    value means an absent bound (+-1.7976931348623157e308).
// Anything else is a syntax error, reported with its line number.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/context.h"

// A problem as an MPS file states it, in the form the definition calls take.
struct MpsProblem {
    bool maximize = false;
    // constraints (the objective row excluded)
    std::vector<const char *> conNames;  // into the parsed text
    std::vector<double> conLo, conUp;
    // variables
    std::vector<const char *> varNames;  // into the parsed text
    std::vector<int32_t> varTypes;  // 0 continuous, 1 integer
    std::vector<double> varLo, varUp;
    // linear terms: objective (every listed entry) and constraints
    std::vector<int32_t> objVars;
    std::vector<double> objCoefs;
    std::vector<int32_t> jacCons, jacVars;
    std::vector<double> jacCoefs;
    // constant parts of the objective, one per RHS entry of the objective row
    std::vector<double> objConstants;
    // quadratic objective terms as coefficients of x_i x_j (x_i^2 on the
    // diagonal), and the quadratic terms of each QCMATRIX constraint
    std::vector<int32_t> quadVars1, quadVars2;
    std::vector<double> quadCoefs;
    struct QuadCon {
        int32_t con;
        std::vector<int32_t> vars1, vars2;
        std::vector<double> coefs;
    };
    std::vector<QuadCon> quadCons;
};

// Parses MPS text into *out. Returns 0, or 32 for a syntax error, whose
// message (with the line number) goes to vc's output. vc is only printed to.
// text holds `size` characters and one more writable byte behind them. On
// success the names are ended in place in it and *out points at them: text
// must outlive the problem. Throws std::bad_alloc when memory runs out.
int vrMpsParse(VR_context *vc, char *text, size_t size, MpsProblem *out);

// Builds a parsed problem into vc, which has no variables, constraints or
// residuals, through the public definition calls. Returns 0, or 16 when one
// of them failed (it printed its own message). Throws std::bad_alloc when
// memory runs out.
// Parts of the problem are released as they are built; namesTaken runs
// once the names were handed over (the text they point into may go then).
int vrMpsBuild(VR_context *vc, MpsProblem &problem, const std::function<void()> &namesTaken = {});
