// The work arrays of the knapsack-cover lifting at the nodes of the serial
// branch and bound (mip_knapsack VR_MIP_KNAPSACK_TREE). The knapsack
// separator makes its own workspace for every separation call and releases
// it on every way out (cuts/knapsack.h, KnapsackWork), so the instance
// holds nothing between calls: the run's calls of these two keep their
// place in the run and cost nothing.
#pragma once

struct VR_context;

// Readies the lifting's work arrays before the root separation.
void initExtraArraysLiftedCuts(VR_context *vc);
// Releases them; null and a null instance are allowed.
void freeExtraArraysLiftedCuts(VR_context **vc);
