// Call shapes of the Xpress optimizer library's entry points that the
// active-set method binds at run time (src/active/lp_xpress.*), and of our
// stand-in for them (xprs_standin.cpp, a loadable module over Clp; the
// system itself never links it).
//
// What the stand-in gives: XPRSinit / XPRSfree counted per process (a
// problem can be made only while initialised); problems, their copies and
// control copies; controls 8035 output log, 8011 presolve (accepted), 8023
// default algorithm (1 or 2 dual, 3 primal, 4 barrier), 8007 iteration
// limit, 8020 time limit (a negative value counts as its magnitude), 7003
// feasibility and 7006 optimality tolerance; LP and convex QP loads with row
// types 'E', 'G', 'L', 'N', 'R' (range rhs - range .. rhs); the quadratic
// objective is 0.5 x'Qx with each off-diagonal entry given once; attributes
// 1009 simplex iterations, 1010 LP status (1 optimal, 2 infeasible, 4
// unfinished, 5 unbounded; 0 before a solve) and 2001 objective, and (the
// stand-in's own) 8020 the time control as set; solution,
// slacks rhs - a'x, basis codes (columns and rows: 0 at lower, 1 basic, 2 at
// upper, 3 superbasic). XPRSlpoptimize flags: "p" primal, "d" dual, "b"
// barrier, "" the default algorithm. Entry results: 0, 32 no licence
// (XPRSinit), 91 not initialised, 1 otherwise. Bounds of magnitude 1e20 are
// infinite.
#pragma once

#include <cstdint>

extern "C" {

typedef struct xo_prob_struct *XPRSprob;
typedef int64_t XPRSint64;

int XPRSinit(const char *path);
int XPRSfree(void);
int XPRScreateprob(XPRSprob *p_prob);
int XPRSdestroyprob(XPRSprob prob);
int XPRScopyprob(XPRSprob dest, XPRSprob src, const char *probname);
int XPRScopycontrols(XPRSprob dest, XPRSprob src);
int XPRSloadlp64(XPRSprob prob, const char *probname, int ncols, int nrows, const char *rowtype, const double *rhs,
                 const double *range, const double *obj, const XPRSint64 *start, const int *collen, const int *rowind,
                 const double *rowcoef, const double *lb, const double *ub);
int XPRSloadqp64(XPRSprob prob, const char *probname, int ncols, int nrows, const char *rowtype, const double *rhs,
                 const double *range, const double *obj, const XPRSint64 *start, const int *collen, const int *rowind,
                 const double *rowcoef, const double *lb, const double *ub, XPRSint64 nobjqcoefs, const int *objqcol1,
                 const int *objqcol2, const double *objqcoef);
int XPRSlpoptimize(XPRSprob prob, const char *flags);
int XPRSgetintattrib64(XPRSprob prob, int attrib, XPRSint64 *p_value);
int XPRSgetdblattrib(XPRSprob prob, int attrib, double *p_value);
int XPRSgetlpsol(XPRSprob prob, double *x, double *slack, double *duals, double *djs);
// The last licence or initialisation failure, at most maxbytes with the
// terminator.
int XPRSgetlicerrmsg(char *buffer, int maxbytes);
int XPRSsetintcontrol64(XPRSprob prob, int control, XPRSint64 value);
int XPRSsetdblcontrol(XPRSprob prob, int control, double value);
int XPRSsetcheckedmode(int checked_mode);
int XPRSgetbasis(XPRSprob prob, int *rowstat, int *colstat);
int XPRSloadbasis(XPRSprob prob, const int *rowstat, const int *colstat);
int XPRSchgobj(XPRSprob prob, int ncols, const int *colind, const double *objcoef);
int XPRSchgmqobj64(XPRSprob prob, XPRSint64 ncoefs, const int *objqcol1, const int *objqcol2, const double *objqcoef);
int XPRSchgbounds(XPRSprob prob, int nbounds, const int *colind, const char *bndtype, const double *bndval);
int XPRSchgrhs(XPRSprob prob, int nrows, const int *rowind, const double *rhs);
int XPRSchgmcoef(XPRSprob prob, int ncoefs, const int *rowind, const int *colind, const double *rowcoef);
int XPRSchgmcoef64(XPRSprob prob, XPRSint64 ncoefs, const int *rowind, const int *colind, const double *rowcoef);
int XPRSgetqobj(XPRSprob prob, int objqcol1, int objqcol2, double *p_objqcoef);
int XPRSdelcols(XPRSprob prob, int ncols, const int *colind);
}
