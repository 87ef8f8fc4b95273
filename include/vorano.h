/*
 * vorano: a solver for continuous and mixed-integer nonlinear programs.
 *
 * The one public header of libvorano1410. It compiles as C99 and as C++;
 * everything crosses it as plain C: an opaque instance handle, integers,
 * doubles, strings and function pointers. Every function returns an int
 * status: 0 on success, a negative return code on failure.
 */
#ifndef VORANO_H
#define VORANO_H

#include <stddef.h>
#include <stdint.h>

#if defined(VORANO_BUILDING_LIBRARY)
#define VR_API __attribute__((visibility("default")))
#else
#define VR_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/** The solver instance. Created by VR_new (or VRN_new), released by VR_free. */
typedef struct VR_context VR_context;
typedef VR_context *VR_context_ptr;

/** Output routine: receives each message (at most 1024 characters) and the
 *  user pointer registered with it. */
typedef int VR_puts(const char *str, void *user_data);

/* ---- Instance life cycle ---- */

/** Creates an instance for the VR_ interface and stores it in *handle.
 *  0, or -503 (then *handle is null). */
VR_API int VR_new(VR_context **handle);
/** Releases the instance and everything it owns; *handle becomes null.
 *  0, or -516 for a null or invalid handle. */
VR_API int VR_free(VR_context **handle);

/* ---- Instance life cycle (older interface) ---- */

/** Creates an instance with every option at its default; null when out of memory. */
VR_API VR_context *VRN_new(void);
/** Releases the instance and sets *handle to null. 0, or -516 for a null or
 *  invalid handle. */
VR_API int VRN_free(VR_context **handle);
/** Sets every option of the instance to its default. */
VR_API int VRN_reset_params_to_defaults(VR_context *vc);
/** Writes "Vorano <version>" cut to `length` characters into buf. */
VR_API void VRN_get_release(int length, char *buf);

/* ---- Options ---- */

/* Option types returned by the type getters. */
#define VR_PARAMTYPE_INTEGER 0
#define VR_PARAMTYPE_FLOAT 1
#define VR_PARAMTYPE_STRING 2
#define VR_PARAMTYPE_ENUM 3

/* ---- Option access, option files, tuner files, JSON description ---- */
/* (option functions are declared here) */

/* ---- Problem definition: variables, constraints, complementarity, objective,
 *      residuals, mixed-integer settings ---- */
/* (definition functions are declared here) */

/* ---- Problem structure: linear, quadratic and conic terms, evaluation
 *      callbacks ---- */
/* (structure functions and callback types are declared here) */

/* ---- Solve, results, return codes, other callbacks ---- */
/* (solve and result functions are declared here) */

/* ---- Sub-instances, whole-problem loaders, MPS files ---- */
/* (loader functions are declared here) */

/* ---- Older interface ---- */
/* (older-interface functions are declared here) */

/* Option identifiers. */
#define VR_PARAM_NEWPOINT                         1001
#define VR_PARAM_HONORBNDS                        1002
#define VR_PARAM_ALGORITHM                        1003
#define VR_PARAM_BAR_MURULE                       1004
#define VR_PARAM_BAR_FEASIBLE                     1006
#define VR_PARAM_GRADOPT                          1007
#define VR_PARAM_HESSOPT                          1008
#define VR_PARAM_BAR_INITPT                       1009
#define VR_PARAM_ACT_LPSOLVER                     1012
#define VR_PARAM_CG_MAXIT                         1013
#define VR_PARAM_MAXIT                            1014
#define VR_PARAM_OUTLEV                           1015
#define VR_PARAM_OUTMODE                          1016
#define VR_PARAM_SCALE                            1017
#define VR_PARAM_SOC                              1019
#define VR_PARAM_DELTA                            1020
#define VR_PARAM_BAR_FEASMODETOL                  1021
#define VR_PARAM_FEASTOL                          1022
#define VR_PARAM_FEASTOLABS                       1023
#define VR_PARAM_MAXTIMECPU                       1024
#define VR_PARAM_BAR_INITMU                       1025
#define VR_PARAM_OBJRANGE                         1026
#define VR_PARAM_OPTTOL                           1027
#define VR_PARAM_OPTTOLABS                        1028
#define VR_PARAM_LINSOLVER_PIVOTTOL               1029
#define VR_PARAM_XTOL                             1030
#define VR_PARAM_DEBUG                            1031
#define VR_PARAM_MULTISTART                       1033
#define VR_PARAM_MSMAXSOLVES                      1034
#define VR_PARAM_MSMAXBNDRANGE                    1035
#define VR_PARAM_MSMAXTIMECPU                     1036
#define VR_PARAM_MSMAXTIMEREAL                    1037
#define VR_PARAM_LMSIZE                           1038
#define VR_PARAM_BAR_MAXCROSSIT                   1039
#define VR_PARAM_MAXTIMEREAL                      1040
#define VR_PARAM_CG_PRECOND                       1041
#define VR_PARAM_BLASOPTION                       1042
#define VR_PARAM_BAR_MAXREFACTOR                  1043
#define VR_PARAM_LINESEARCH_MAXTRIALS             1044
#define VR_PARAM_BLASOPTIONLIB                    1045
#define VR_PARAM_OUTAPPEND                        1046
#define VR_PARAM_OUTDIR                           1047
#define VR_PARAM_CPLEXLIB                         1048
#define VR_PARAM_BAR_PENRULE                      1049
#define VR_PARAM_BAR_PENCONS                      1050
#define VR_PARAM_MSNUMTOSAVE                      1051
#define VR_PARAM_MSSAVETOL                        1052
#define VR_PARAM_PRESOLVEDEBUG                    1053
#define VR_PARAM_MSTERMINATE                      1054
#define VR_PARAM_MSSTARTPTRANGE                   1055
#define VR_PARAM_INFEASTOL                        1056
#define VR_PARAM_LINSOLVER                        1057
#define VR_PARAM_BAR_DIRECTINTERVAL               1058
#define VR_PARAM_PRESOLVE                         1059
#define VR_PARAM_PRESOLVE_TOL                     1060
#define VR_PARAM_BAR_SWITCHRULE                   1061
#define VR_PARAM_HESSIAN_NO_F                     1062
#define VR_PARAM_MA_TERMINATE                     1063
#define VR_PARAM_MA_MAXTIMECPU                    1064
#define VR_PARAM_MA_MAXTIMEREAL                   1065
#define VR_PARAM_MS_SEED                          1066
#define VR_PARAM_MA_OUTSUB                        1067
#define VR_PARAM_MS_OUTSUB                        1068
#define VR_PARAM_XPRESSLIB                        1069
#define VR_PARAM_TUNER                            1070
#define VR_PARAM_TUNER_OPTIONSFILE                1071
#define VR_PARAM_TUNER_MAXTIMECPU                 1072
#define VR_PARAM_TUNER_MAXTIMEREAL                1073
#define VR_PARAM_TUNER_OUTSUB                     1074
#define VR_PARAM_TUNER_TERMINATE                  1075
#define VR_PARAM_LINSOLVER_OOC                    1076
#define VR_PARAM_BAR_RELAXCONS                    1077
#define VR_PARAM_MSDETERMINISTIC                  1078
#define VR_PARAM_BAR_REFINEMENT                   1079
#define VR_PARAM_DERIVCHECK                       1080
#define VR_PARAM_DERIVCHECK_TYPE                  1081
#define VR_PARAM_DERIVCHECK_TOL                   1082
#define VR_PARAM_LINSOLVER_INEXACT                1083
#define VR_PARAM_LINSOLVER_INEXACTTOL             1084
#define VR_PARAM_MAXFEVALS                        1085
#define VR_PARAM_FSTOPVAL                         1086
#define VR_PARAM_DATACHECK                        1087
#define VR_PARAM_DERIVCHECK_TERMINATE             1088
#define VR_PARAM_BAR_WATCHDOG                     1089
#define VR_PARAM_FTOL                             1090
#define VR_PARAM_FTOL_ITERS                       1091
#define VR_PARAM_ACT_QPALG                        1092
#define VR_PARAM_BAR_INITPI_MPEC                  1093
#define VR_PARAM_XTOL_ITERS                       1094
#define VR_PARAM_LINESEARCH                       1095
#define VR_PARAM_OUT_CSVINFO                      1096
#define VR_PARAM_INITPENALTY                      1097
#define VR_PARAM_ACT_LPFEASTOL                    1098
#define VR_PARAM_CG_STOPTOL                       1099
#define VR_PARAM_RESTARTS                         1100
#define VR_PARAM_RESTARTS_MAXIT                   1101
#define VR_PARAM_BAR_SLACKBOUNDPUSH               1102
#define VR_PARAM_CG_PMEM                          1103
#define VR_PARAM_BAR_SWITCHOBJ                    1104
#define VR_PARAM_OUTNAME                          1105
#define VR_PARAM_OUT_CSVNAME                      1106
#define VR_PARAM_ACT_PARAMETRIC                   1107
#define VR_PARAM_ACT_LPDUMPMPS                    1108
#define VR_PARAM_ACT_LPALG                        1109
#define VR_PARAM_ACT_LPPRESOLVE                   1110
#define VR_PARAM_ACT_LPPENALTY                    1111
#define VR_PARAM_BNDRANGE                         1112
#define VR_PARAM_BAR_CONIC_ENABLE                 1113
#define VR_PARAM_CONVEX                           1114
#define VR_PARAM_OUT_HINTS                        1115
#define VR_PARAM_EVAL_FCGA                        1116
#define VR_PARAM_BAR_MAXCORRECTORS                1117
#define VR_PARAM_STRAT_WARM_START                 1118
#define VR_PARAM_FINDIFF_TERMINATE                1119
#define VR_PARAM_CPUPLATFORM                      1120
#define VR_PARAM_PRESOLVE_PASSES                  1121
#define VR_PARAM_PRESOLVE_LEVEL                   1122
#define VR_PARAM_FINDIFF_RELSTEPSIZE              1123
#define VR_PARAM_INFEASTOL_ITERS                  1124
#define VR_PARAM_PRESOLVEOP_TIGHTEN               1125
#define VR_PARAM_BAR_LINSYS                       1126
#define VR_PARAM_PRESOLVE_INITPT                  1127
#define VR_PARAM_ACT_QPPENALTY                    1128
#define VR_PARAM_BAR_LINSYS_STORAGE               1129
#define VR_PARAM_LINSOLVER_MAXITREF               1130
#define VR_PARAM_BFGS_SCALING                     1131
#define VR_PARAM_BAR_INITSHIFTTOL                 1132
#define VR_PARAM_NUMTHREADS                       1133
#define VR_PARAM_CONCURRENT_EVALS                 1134
#define VR_PARAM_BLAS_NUMTHREADS                  1135
#define VR_PARAM_LINSOLVER_NUMTHREADS             1136
#define VR_PARAM_MS_NUMTHREADS                    1137
#define VR_PARAM_CONIC_NUMTHREADS                 1138
#define VR_PARAM_NCVX_QCQP_INIT                   1139
#define VR_PARAM_FINDIFF_ESTNOISE                 1140
#define VR_PARAM_FINDIFF_NUMTHREADS               1141
#define VR_PARAM_BAR_MPEC_HEURISTIC               1142
#define VR_PARAM_PRESOLVEOP_REDUNDANT             1143
#define VR_PARAM_LINSOLVER_ORDERING               1144
#define VR_PARAM_LINSOLVER_NODEAMALG              1145
#define VR_PARAM_PRESOLVEOP_SUBSTITUTION          1146
#define VR_PARAM_PRESOLVEOP_SUBSTITUTION_TOL      1147
#define VR_PARAM_PRESOLVEOP_SUBSTITUTION_ZERO_TOL 1148
#define VR_PARAM_MS_INITPT_CLUSTER                1149
#define VR_PARAM_PRESOLVEOP_VARBND_REL_MIN_CHANGE 1150
#define VR_PARAM_PRESOLVEOP_VARBND_ABS_MAX_VAL    1151
#define VR_PARAM_PRESOLVEOP_VARBND_DROP_REDUNDANT 1152
#define VR_PARAM_SCALE_VARS                       1153
#define VR_PARAM_BAR_MAXMU                        1154
#define VR_PARAM_BAR_GLOBALIZE                    1155
#define VR_PARAM_LINSOLVER_SCALING                1156
#define VR_PARAM_PRESOLVEOP_SUBSTITUTION_FILLIN   1157
#define VR_PARAM_INITPT_STRATEGY                  1158
#define VR_PARAM_EVAL_COST                        1159
#define VR_PARAM_MS_TERMINATERULE_TOL             1160
#define VR_PARAM_MIP_METHOD                       2001
#define VR_PARAM_MIP_BRANCHRULE                   2002
#define VR_PARAM_MIP_SELECTRULE                   2003
#define VR_PARAM_MIP_OPTGAPABS                    2004
#define VR_PARAM_MIP_OPTGAPREL                    2005
#define VR_PARAM_MIP_MAXTIMECPU                   2006
#define VR_PARAM_MIP_MAXTIMEREAL                  2007
#define VR_PARAM_MIP_MAXSOLVES                    2008
#define VR_PARAM_MIP_INTEGERTOL                   2009
#define VR_PARAM_MIP_OUTLEVEL                     2010
#define VR_PARAM_MIP_OUTINTERVAL                  2011
#define VR_PARAM_MIP_OUTSUB                       2012
#define VR_PARAM_MIP_DEBUG                        2013
#define VR_PARAM_MIP_IMPLICATNS                   2014
#define VR_PARAM_MIP_GUB_BRANCH                   2015
#define VR_PARAM_MIP_KNAPSACK                     2016
#define VR_PARAM_MIP_ROUNDING                     2017
#define VR_PARAM_MIP_ROOTALG                      2018
#define VR_PARAM_MIP_LPALG                        2019
#define VR_PARAM_MIP_TERMINATE                    2020
#define VR_PARAM_MIP_MAXNODES                     2021
#define VR_PARAM_MIP_HEURISTIC                    2022
#define VR_PARAM_MIP_HEUR_MAXIT                   2023
#define VR_PARAM_MIP_PSEUDOINIT                   2026
#define VR_PARAM_MIP_STRONG_MAXIT                 2027
#define VR_PARAM_MIP_STRONG_CANDLIM               2028
#define VR_PARAM_MIP_STRONG_LEVEL                 2029
#define VR_PARAM_MIP_INTVAR_STRATEGY              2030
#define VR_PARAM_MIP_RELAXABLE                    2031
#define VR_PARAM_MIP_NODEALG                      2032
#define VR_PARAM_MIP_HEUR_TERMINATE               2033
#define VR_PARAM_MIP_SELECTDIR                    2034
#define VR_PARAM_MIP_CUTFACTOR                    2035
#define VR_PARAM_MIP_ZEROHALF                     2036
#define VR_PARAM_MIP_MIR                          2037
#define VR_PARAM_MIP_CLIQUE                       2038
#define VR_PARAM_MIP_HEUR_STRATEGY                2039
#define VR_PARAM_MIP_HEUR_FEASPUMP                2040
#define VR_PARAM_MIP_HEUR_MPEC                    2041
#define VR_PARAM_MIP_HEUR_DIVING                  2042
#define VR_PARAM_MIP_CUTTINGPLANE                 2043
#define VR_PARAM_MIP_CUTOFF                       2044
#define VR_PARAM_MIP_HEUR_LNS                     2045
#define VR_PARAM_MIP_MULTISTART                   2046
#define VR_PARAM_MIP_LIFTPROJECT                  2047
#define VR_PARAM_MIP_NUMTHREADS                   2048
#define VR_PARAM_MIP_HEUR_MISQP                   2049
#define VR_PARAM_MIP_RESTART                      2050
#define VR_PARAM_MIP_GOMORY                       2051
#define VR_PARAM_MIP_CUT_PROBING                  2052
#define VR_PARAM_MIP_CUT_FLOWCOVER                2053
#define VR_PARAM_MIP_HEUR_LOCALSEARCH             2054
#define VR_PARAM_SIMPLEX_MAXIT                    4001
#define VR_PARAM_MIP_SKIPFACTOR                   4004
#define VR_PARAM_MIP_MAX_SEPCONS                  4005
#define VR_PARAM_MIP_CUT_STRATEGY                 4007
#define VR_PARAM_OUT_JSONINFO                     4008
#define VR_PARAM_OUT_JSONNAME                     4009
#define VR_PARAM_MIP_CUTTINGPLANE_RELTOL          4010
#define VR_PARAM_DEBUGOPTIONSNAME                 4011
#define VR_PARAM_PRESOLVEOP_BIGM                  4012

/* Values of enumeration options. */
#define VR_ACT_LPALG_DEFAULT 0
#define VR_ACT_LPALG_PRIMAL 1
#define VR_ACT_LPALG_DUAL 2
#define VR_ACT_LPALG_BARRIER 3
#define VR_ACT_LPDUMPMPS_NO 0
#define VR_ACT_LPDUMPMPS_YES 1
#define VR_ACT_LPPENALTY_ALL 1
#define VR_ACT_LPPENALTY_NONLINEAR 2
#define VR_ACT_LPPENALTY_DYNAMIC 3
#define VR_ACT_LPPRESOLVE_OFF 0
#define VR_ACT_LPPRESOLVE_ON 1
#define VR_ACT_LPSOLVER_INTERNAL 1
#define VR_ACT_LPSOLVER_CPLEX 2
#define VR_ACT_LPSOLVER_XPRESS 3
#define VR_ACT_PARAMETRIC_NO 0
#define VR_ACT_PARAMETRIC_MAYBE 1
#define VR_ACT_PARAMETRIC_YES 2
#define VR_ACT_QPALG_AUTO 0
#define VR_ACT_QPALG_BAR_DIRECT 1
#define VR_ACT_QPALG_BAR_CG 2
#define VR_ACT_QPALG_ACT_CG 3
#define VR_ACT_QPPENALTY_AUTO -1
#define VR_ACT_QPPENALTY_NONE 0
#define VR_ACT_QPPENALTY_ALL 1
#define VR_ALG_INITPT -2
#define VR_ALG_PRESOLVE -1
#define VR_ALG_AUTOMATIC 0
#define VR_ALG_BAR_DIRECT 1
#define VR_ALG_BAR_CG 2
#define VR_ALG_ACT_CG 3
#define VR_ALG_ACT_SQP 4
#define VR_ALG_MULTI 5
#define VR_BAR_CONIC_ENABLE_AUTO -1
#define VR_BAR_CONIC_ENABLE_NONE 0
#define VR_BAR_CONIC_ENABLE_SOC 1
#define VR_BAR_FEASIBLE_NO 0
#define VR_BAR_FEASIBLE_STAY 1
#define VR_BAR_FEASIBLE_GET 2
#define VR_BAR_FEASIBLE_GET_STAY 3
#define VR_BAR_GLOBALIZE_NONE 0
#define VR_BAR_GLOBALIZE_KKT 1
#define VR_BAR_GLOBALIZE_FILTER 2
#define VR_BAR_INITPT_AUTO 0
#define VR_BAR_INITPT_CONVEX 1
#define VR_BAR_INITPT_NEARBND 2
#define VR_BAR_INITPT_CENTRAL 3
#define VR_BAR_LINSYS_AUTO -1
#define VR_BAR_LINSYS_FULL 0
#define VR_BAR_LINSYS_COMPACT1 1
#define VR_BAR_LINSYS_COMPACT2 2
#define VR_BAR_LINSYS_ELIMINATE_INEQS 3
#define VR_BAR_LINSYS_STORAGE_AUTO -1
#define VR_BAR_LINSYS_STORAGE_LOWMEM 1
#define VR_BAR_LINSYS_STORAGE_NORMAL 2
#define VR_BAR_MPEC_HEURISTIC_NO 0
#define VR_BAR_MPEC_HEURISTIC_YES 1
#define VR_BAR_MURULE_AUTOMATIC 0
#define VR_BAR_MURULE_MONOTONE 1
#define VR_BAR_MURULE_ADAPTIVE 2
#define VR_BAR_MURULE_PROBING 3
#define VR_BAR_MURULE_DAMPMPC 4
#define VR_BAR_MURULE_FULLMPC 5
#define VR_BAR_MURULE_QUALITY 6
#define VR_BAR_MURULE_QUALITYFC 7
#define VR_BAR_PENCONS_AUTO -1
#define VR_BAR_PENCONS_NONE 0
#define VR_BAR_PENCONS_ALL 2
#define VR_BAR_PENCONS_EQUALITIES 3
#define VR_BAR_PENRULE_AUTO 0
#define VR_BAR_PENRULE_SINGLE 1
#define VR_BAR_PENRULE_FLEX 2
#define VR_BAR_REFINEMENT_NO 0
#define VR_BAR_REFINEMENT_YES 1
#define VR_BAR_RELAXCONS_NONE 0
#define VR_BAR_RELAXCONS_EQS 1
#define VR_BAR_RELAXCONS_INEQS 2
#define VR_BAR_RELAXCONS_ALL 3
#define VR_BAR_SWITCHOBJ_NONE 0
#define VR_BAR_SWITCHOBJ_SCALARPROX 1
#define VR_BAR_SWITCHOBJ_DIAGPROX 2
#define VR_BAR_SWITCHRULE_AUTO -1
#define VR_BAR_SWITCHRULE_NEVER 0
#define VR_BAR_SWITCHRULE_MODERATE 2
#define VR_BAR_SWITCHRULE_AGGRESSIVE 3
#define VR_BAR_WATCHDOG_NO 0
#define VR_BAR_WATCHDOG_YES 1
#define VR_BFGS_SCALING_DYNAMIC 0
#define VR_BFGS_SCALING_INVHESS 1
#define VR_BFGS_SCALING_HESS 2
#define VR_BLASOPTION_AUTO -1
#define VR_BLASOPTION_VORANO 0
#define VR_BLASOPTION_INTEL 1
#define VR_BLASOPTION_DYNAMIC 2
#define VR_BLASOPTION_BLIS 3
#define VR_BLASOPTION_APPLE 4
#define VR_CG_PRECOND_NONE 0
#define VR_CG_PRECOND_CHOL 1
#define VR_CONCURRENT_EVALS_NO 0
#define VR_CONCURRENT_EVALS_YES 1
#define VR_CONVEX_AUTO -1
#define VR_CONVEX_NO 0
#define VR_CONVEX_YES 1
#define VR_CPUPLATFORM_AUTO -1
#define VR_CPUPLATFORM_COMPATIBLE 1
#define VR_CPUPLATFORM_SSE2 2
#define VR_CPUPLATFORM_AVX 3
#define VR_CPUPLATFORM_AVX2 4
#define VR_CPUPLATFORM_AVX512 5
#define VR_DATACHECK_NO 0
#define VR_DATACHECK_YES 1
#define VR_DEBUG_NONE 0
#define VR_DEBUG_PROBLEM 1
#define VR_DEBUG_EXECUTION 2
#define VR_DERIVCHECK_NONE 0
#define VR_DERIVCHECK_FIRST 1
#define VR_DERIVCHECK_SECOND 2
#define VR_DERIVCHECK_ALL 3
#define VR_DERIVCHECK_STOPERROR 1
#define VR_DERIVCHECK_STOPALWAYS 2
#define VR_DERIVCHECK_FORWARD 1
#define VR_DERIVCHECK_CENTRAL 2
#define VR_EVAL_COST_UNSPECIFIED 0
#define VR_EVAL_COST_INEXPENSIVE 1
#define VR_EVAL_COST_EXPENSIVE 2
#define VR_EVAL_FCGA_NO 0
#define VR_EVAL_FCGA_YES 1
#define VR_FINDIFF_ESTNOISE_NO 0
#define VR_FINDIFF_ESTNOISE_YES 1
#define VR_FINDIFF_ESTNOISE_WITHCURV 2
#define VR_FINDIFF_TERMINATE_NONE 0
#define VR_FINDIFF_TERMINATE_ERREST 1
#define VR_GRADOPT_EXACT 1
#define VR_GRADOPT_FORWARD 2
#define VR_GRADOPT_CENTRAL 3
#define VR_GRADOPT_USER_FORWARD 4
#define VR_GRADOPT_USER_CENTRAL 5
#define VR_HESSIAN_NO_F_FORBID 0
#define VR_HESSIAN_NO_F_ALLOW 1
#define VR_HESSOPT_AUTO 0
#define VR_HESSOPT_EXACT 1
#define VR_HESSOPT_BFGS 2
#define VR_HESSOPT_SR1 3
#define VR_HESSOPT_PRODUCT_FINDIFF 4
#define VR_HESSOPT_PRODUCT 5
#define VR_HESSOPT_LBFGS 6
#define VR_HONORBNDS_AUTO -1
#define VR_HONORBNDS_NO 0
#define VR_HONORBNDS_ALWAYS 1
#define VR_HONORBNDS_INITPT 2
#define VR_INITPT_STRATEGY_AUTO -1
#define VR_INITPT_STRATEGY_BASIC 1
#define VR_INITPT_STRATEGY_ADVANCED 2
#define VR_LINESEARCH_AUTO 0
#define VR_LINESEARCH_BACKTRACK 1
#define VR_LINESEARCH_INTERPOLATE 2
#define VR_LINESEARCH_WEAKWOLFE 3
#define VR_LINSOLVER_AUTO 0
#define VR_LINSOLVER_INTERNAL 1
#define VR_LINSOLVER_HYBRID 2
#define VR_LINSOLVER_DENSEQR 3
#define VR_LINSOLVER_MA27 4
#define VR_LINSOLVER_MA57 5
#define VR_LINSOLVER_MKLPARDISO 6
#define VR_LINSOLVER_MA97 7
#define VR_LINSOLVER_MA86 8
#define VR_LINSOLVER_INEXACT_NO 0
#define VR_LINSOLVER_INEXACT_YES 1
#define VR_LINSOLVER_OOC_NO 0
#define VR_LINSOLVER_OOC_MAYBE 1
#define VR_LINSOLVER_OOC_YES 2
#define VR_LINSOLVER_ORDERING_AUTO -1
#define VR_LINSOLVER_ORDERING_BEST 0
#define VR_LINSOLVER_ORDERING_AMD 1
#define VR_LINSOLVER_ORDERING_METIS 2
#define VR_LINSOLVER_SCALING_NONE 0
#define VR_LINSOLVER_SCALING_ALWAYS 1
#define VR_LINSOLVER_SCALING_DYNAMIC 2
#define VR_MA_OUTSUB_NONE 0
#define VR_MA_OUTSUB_YES 1
#define VR_MA_TERMINATE_ALL 0
#define VR_MA_TERMINATE_OPTIMAL 1
#define VR_MA_TERMINATE_FEASIBLE 2
#define VR_MA_TERMINATE_ANY 3
#define VR_MIP_BRANCH_AUTO 0
#define VR_MIP_BRANCH_MOSTFRAC 1
#define VR_MIP_BRANCH_PSEUDOCOST 2
#define VR_MIP_BRANCH_STRONG 3
#define VR_MIP_BRANCH_LESSFRAC 4
#define VR_MIP_BRANCH_VECTORLENGTH 5
#define VR_MIP_BRANCH_COEFFICIENT 6
#define VR_MIP_BRANCH_GUIDED 7
#define VR_MIP_BRANCH_LINESEARCH 8
#define VR_MIP_CLIQUE_AUTO -1
#define VR_MIP_CLIQUE_NONE 0
#define VR_MIP_CLIQUE_ROOT 1
#define VR_MIP_CLIQUE_TREE 2
#define VR_MIP_CUT_FLOWCOVER_AUTO -1
#define VR_MIP_CUT_FLOWCOVER_NONE 0
#define VR_MIP_CUT_FLOWCOVER_ROOT 1
#define VR_MIP_CUT_FLOWCOVER_TREE 2
#define VR_MIP_CUT_PROBING_AUTO -1
#define VR_MIP_CUT_PROBING_NONE 0
#define VR_MIP_CUT_PROBING_ROOT 1
#define VR_MIP_CUT_PROBING_TREE 2
#define VR_MIP_CUT_STRATEGY_AUTO -1
#define VR_MIP_CUT_STRATEGY_NONE 0
#define VR_MIP_CUT_STRATEGY_ROOT 1
#define VR_MIP_CUT_STRATEGY_TREE 2
#define VR_MIP_CUTTINGPLANE_NONE 0
#define VR_MIP_CUTTINGPLANE_ROOT 1
#define VR_MIP_CUTTINGPLANE_ALL 2
#define VR_MIP_DEBUG_NONE 0
#define VR_MIP_DEBUG_ALL 1
#define VR_MIP_GOMORY_AUTO -1
#define VR_MIP_GOMORY_NONE 0
#define VR_MIP_GOMORY_ROOT 1
#define VR_MIP_GOMORY_TREE 2
#define VR_MIP_GUB_BRANCH_NO 0
#define VR_MIP_GUB_BRANCH_YES 1
#define VR_MIP_HEURISTIC_AUTO -1
#define VR_MIP_HEURISTIC_NONE 0
#define VR_MIP_HEURISTIC_FEASPUMP 2
#define VR_MIP_HEURISTIC_MPEC 3
#define VR_MIP_HEURISTIC_DIVING 4
#define VR_MIP_HEUR_FEASPUMP_AUTO -1
#define VR_MIP_HEUR_FEASPUMP_OFF 0
#define VR_MIP_HEUR_FEASPUMP_ON 1
#define VR_MIP_HEUR_LOCALSEARCH_AUTO -1
#define VR_MIP_HEUR_LOCALSEARCH_OFF 0
#define VR_MIP_HEUR_LOCALSEARCH_ON 1
#define VR_MIP_HEUR_MISQP_AUTO -1
#define VR_MIP_HEUR_MISQP_OFF 0
#define VR_MIP_HEUR_MISQP_ON 1
#define VR_MIP_HEUR_MPEC_AUTO -1
#define VR_MIP_HEUR_MPEC_OFF 0
#define VR_MIP_HEUR_MPEC_ON 1
#define VR_MIP_HEUR_STRATEGY_AUTO -1
#define VR_MIP_HEUR_STRATEGY_NONE 0
#define VR_MIP_HEUR_STRATEGY_BASIC 1
#define VR_MIP_HEUR_STRATEGY_ADVANCED 2
#define VR_MIP_HEUR_STRATEGY_EXTENSIVE 3
#define VR_MIP_HEUR_TERMINATE_FEASIBLE 1
#define VR_MIP_HEUR_TERMINATE_LIMIT 2
#define VR_MIP_IMPLICATNS_NO 0
#define VR_MIP_IMPLICATNS_YES 1
#define VR_MIP_INTVAR_STRATEGY_NONE 0
#define VR_MIP_INTVAR_STRATEGY_RELAX 1
#define VR_MIP_INTVAR_STRATEGY_MPEC 2
#define VR_MIP_KNAPSACK_AUTO -1
#define VR_MIP_KNAPSACK_NO 0
#define VR_MIP_KNAPSACK_ROOT 1
#define VR_MIP_KNAPSACK_TREE 2
#define VR_MIP_LIFTPROJECT_AUTO -1
#define VR_MIP_LIFTPROJECT_NONE 0
#define VR_MIP_LIFTPROJECT_ROOT 1
#define VR_MIP_LPALG_AUTO 0
#define VR_MIP_LPALG_BAR_DIRECT 1
#define VR_MIP_LPALG_BAR_CG 2
#define VR_MIP_LPALG_ACT_CG 3
#define VR_MIP_METHOD_AUTO 0
#define VR_MIP_METHOD_BB 1
#define VR_MIP_METHOD_HQG 2
#define VR_MIP_METHOD_MISQP 3
#define VR_MIP_MIR_AUTO -1
#define VR_MIP_MIR_NONE 0
#define VR_MIP_MIR_ROOT 1
#define VR_MIP_MIR_TREE 2
#define VR_MIP_MULTISTART_OFF 0
#define VR_MIP_MULTISTART_ON 1
#define VR_MIP_NODEALG_AUTO 0
#define VR_MIP_NODEALG_BAR_DIRECT 1
#define VR_MIP_NODEALG_BAR_CG 2
#define VR_MIP_NODEALG_ACT_CG 3
#define VR_MIP_NODEALG_ACT_SQP 4
#define VR_MIP_NODEALG_MULTI 5
#define VR_MIP_OUTLEVEL_NONE 0
#define VR_MIP_OUTLEVEL_ITERS 1
#define VR_MIP_OUTLEVEL_ITERSTIME 2
#define VR_MIP_OUTLEVEL_ROOT 3
#define VR_MIP_OUTSUB_NONE 0
#define VR_MIP_OUTSUB_YES 1
#define VR_MIP_OUTSUB_YESPROB 2
#define VR_MIP_PSEUDOINIT_AUTO 0
#define VR_MIP_PSEUDOINIT_AVE 1
#define VR_MIP_PSEUDOINIT_STRONG 2
#define VR_MIP_RELAXABLE_NONE 0
#define VR_MIP_RELAXABLE_ALL 1
#define VR_MIP_RESTART_OFF 0
#define VR_MIP_RESTART_ON 1
#define VR_MIP_ROOTALG_AUTO 0
#define VR_MIP_ROOTALG_BAR_DIRECT 1
#define VR_MIP_ROOTALG_BAR_CG 2
#define VR_MIP_ROOTALG_ACT_CG 3
#define VR_MIP_ROOTALG_ACT_SQP 4
#define VR_MIP_ROOTALG_MULTI 5
#define VR_MIP_ROUND_AUTO -1
#define VR_MIP_ROUND_NONE 0
#define VR_MIP_ROUND_HEURISTIC 2
#define VR_MIP_ROUND_NLP_SOME 3
#define VR_MIP_ROUND_NLP_ALWAYS 4
#define VR_MIP_SELECTDIR_DOWN 0
#define VR_MIP_SELECTDIR_UP 1
#define VR_MIP_SEL_AUTO 0
#define VR_MIP_SEL_DEPTHFIRST 1
#define VR_MIP_SEL_BESTBOUND 2
#define VR_MIP_SEL_COMBO_1 3
#define VR_MIP_TERMINATE_OPTIMAL 0
#define VR_MIP_TERMINATE_FEASIBLE 1
#define VR_MIP_TERMINATE_HEURISTIC 2
#define VR_MIP_ZEROHALF_AUTO -1
#define VR_MIP_ZEROHALF_NONE 0
#define VR_MIP_ZEROHALF_ROOT 1
#define VR_MIP_ZEROHALF_TREE 2
#define VR_MSDETERMINISTIC_NO 0
#define VR_MSDETERMINISTIC_YES 1
#define VR_MULTISTART_NO 0
#define VR_MULTISTART_YES 1
#define VR_MS_INITPT_CLUSTER_NONE 0
#define VR_MS_INITPT_CLUSTER_SL 1
#define VR_MS_INITPT_CLUSTER_ML 2
#define VR_MS_INITPT_CLUSTER_ALL 3
#define VR_MS_OUTSUB_NONE 0
#define VR_MS_OUTSUB_YES 1
#define VR_MSTERMINATE_MAXSOLVES 0
#define VR_MSTERMINATE_OPTIMAL 1
#define VR_MSTERMINATE_FEASIBLE 2
#define VR_MSTERMINATE_ANY 3
#define VR_MSTERMINATE_RULEBASED 4
#define VR_NCVX_QCQP_INIT_AUTO -1
#define VR_NCVX_QCQP_INIT_NONE 0
#define VR_NCVX_QCQP_INIT_LINEAR 1
#define VR_NCVX_QCQP_INIT_HYBRID 2
#define VR_NCVX_QCQP_INIT_PENALTY 3
#define VR_NCVX_QCQP_INIT_CVXQUAD 4
#define VR_NEWPOINT_NONE 0
#define VR_NEWPOINT_SAVEONE 1
#define VR_NEWPOINT_SAVEALL 2
#define VR_OUT_CSVINFO_NO 0
#define VR_OUT_CSVINFO_YES 1
#define VR_OUT_HINTS_NO 0
#define VR_OUT_HINTS_YES 1
#define VR_OUT_JSONINFO_NO 0
#define VR_OUT_JSONINFO_YES 1
#define VR_OUTAPPEND_NO 0
#define VR_OUTAPPEND_YES 1
#define VR_OUTLEV_NONE 0
#define VR_OUTLEV_SUMMARY 1
#define VR_OUTLEV_ITER_10 2
#define VR_OUTLEV_ITER 3
#define VR_OUTLEV_ITER_VERBOSE 4
#define VR_OUTLEV_ITER_X 5
#define VR_OUTLEV_ALL 6
#define VR_OUTMODE_SCREEN 0
#define VR_OUTMODE_FILE 1
#define VR_OUTMODE_BOTH 2
#define VR_PRESOLVE_NO 0
#define VR_PRESOLVE_YES 1
#define VR_PRESOLVEDBG_NONE 0
#define VR_PRESOLVEDBG_BASIC 1
#define VR_PRESOLVEDBG_VERBOSE 2
#define VR_PRESOLVE_INITPT_AUTO -1
#define VR_PRESOLVE_INITPT_NOSHIFT 0
#define VR_PRESOLVE_INITPT_LINSHIFT 1
#define VR_PRESOLVE_INITPT_ANYSHIFT 2
#define VR_PRESOLVE_LEVEL_AUTO -1
#define VR_PRESOLVE_LEVEL_1 1
#define VR_PRESOLVE_LEVEL_2 2
#define VR_PRESOLVEOP_BIGM_ON 1
#define VR_PRESOLVEOP_BIGM_OFF 0
#define VR_PRESOLVEOP_REDUNDANT_NONE 0
#define VR_PRESOLVEOP_REDUNDANT_DUPCON 1
#define VR_PRESOLVEOP_REDUNDANT_DEPCON 2
#define VR_PRESOLVEOP_SUBSTITUTION_AUTO -1
#define VR_PRESOLVEOP_SUBSTITUTION_NONE 0
#define VR_PRESOLVEOP_SUBSTITUTION_SIMPLE 1
#define VR_PRESOLVEOP_SUBSTITUTION_ALL 2
#define VR_PRESOLVEOP_TIGHTEN_AUTO -1
#define VR_PRESOLVEOP_TIGHTEN_NONE 0
#define VR_PRESOLVEOP_TIGHTEN_VARBND 1
#define VR_PRESOLVEOP_TIGHTEN_COEF 2
#define VR_PRESOLVEOP_TIGHTEN_ALL 3
#define VR_PRESOLVEOP_TIGHTEN_VARBND_MULTIPASS 4
#define VR_PRESOLVEOP_VARBND_DROP_REDUNDANT_NONE 0
#define VR_PRESOLVEOP_VARBND_DROP_REDUNDANT_FINAL 1
#define VR_PRESOLVEOP_VARBND_DROP_REDUNDANT_ALWAYS 2
#define VR_PRESOLVEOP_VARBND_DROP_REDUNDANT_TIGHT 3
#define VR_SCALE_NEVER 0
#define VR_SCALE_USER_INTERNAL 1
#define VR_SCALE_USER_NONE 2
#define VR_SCALE_INTERNAL 3
#define VR_SCALE_VARS_NONE 0
#define VR_SCALE_VARS_BNDS 1
#define VR_SOC_NO 0
#define VR_SOC_MAYBE 1
#define VR_SOC_YES 2
#define VR_STRAT_WARM_START_NO 0
#define VR_STRAT_WARM_START_YES 1
#define VR_TUNER_OFF 0
#define VR_TUNER_ON 1
#define VR_TUNER_OUTSUB_NONE 0
#define VR_TUNER_OUTSUB_SUMMARY 1
#define VR_TUNER_OUTSUB_ALL 2
#define VR_TUNER_TERMINATE_ALL 0
#define VR_TUNER_TERMINATE_OPTIMAL 1
#define VR_TUNER_TERMINATE_FEASIBLE 2
#define VR_TUNER_TERMINATE_ANY 3

#ifdef __cplusplus
}
#endif

#endif /* VORANO_H */
