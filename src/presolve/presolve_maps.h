// Maps between the application problem and the presolved problem: the
// objective value, a point, constraint values and Hessian values. The
// presolved problem minimises, holds only kept items (range constraints as
// two rows) and is scaled when the option scale is on.
#pragma once

#include <cstdint>

struct VR_context;

double presolveObjPreToApp(VR_context *vc, double objPre);
double presolveObjAppToPre(VR_context *vc, double objApp);
// A removed variable takes its presolve value, except a free column
// singleton, which keeps the value already in xApp.
void presolveXPreToApp(VR_context *vc, const double *xPre, double *xApp);
void presolveXAppToPre(VR_context *vc, const double *xApp, double *xPre);
// A removed constraint takes its current application value (con_values).
void presolveCPreToApp(VR_context *vc, const double *cPre, double *cApp);
void presolveCAppToPre(VR_context *vc, const double *cApp, double *cPre);
// The kept application Hessian values into the presolved groups.
void presolveHessAppToPre(VR_context *vc);

// The objective factor (last entry of con_scale_factors), 1 without scaling.
double presolveObjScale(const VR_context *vc);
