// The option table: every option's identifier, names, description, type,
// default, bounds or values, tags and slot. Identifiers and value constants
// are taken from the public header by token, so the two cannot disagree, and
// each slot offset comes from the option block struct.
#include <cfloat>
#include <cstddef>

#include "core/params.h"

// #constant takes the argument as written, before macro expansion, so an item holds both the
// constant and its name: VRN_ITEM("no", VR_SOC_NO, "Off.", 0) gives {"no", VR_SOC_NO, "VR_SOC_NO",
// "Off.", 0}. Pass the constant directly: coming through another macro that expands it first, the
// text could end up holding the expanded value. The last argument is 1 for a hidden value and 0
// for a public one.
#define VRN_ITEM(kw, constant, desc, hidden) {kw, constant, #constant, desc, hidden}

#define VRN_HEAD(constant, name, desc, tags) constant, #constant, name, desc, tags

// Builds one ParamSpec initializer and is the one place that knows the order of its fields, so a
// change of that struct is followed here and not in the rows. The tags arrive early, with the
// head, but are stored next to last. The nullptr is the same for all rows. offsetof yields a
// size_t, which the cast brings to 32 bits; a slot that is not a member of VrnParams does not
// compile.
#define VRN_SPEC(id, api, name, desc, tags, type, idef, imin, imax, ddef, dmin, dmax, bk, \
                 nitems, items, defitem, slot)                                          \
    {id, api, name, desc, type, idef, imin, imax, ddef, dmin, dmax, bk,                  \
     nullptr, nitems, items, defitem, tags, static_cast<int32_t>(offsetof(VrnParams, slot))}

// Integer row. The caller gives default, bk, lo and hi in that order, while VRN_SPEC takes
// default, lo, hi and, later, bk: lmsize passes 10, 6, 1, 100 and gets idef 10, imin 1, imax 100
// and bk 6. Swapping bk and lo would still compile. Read hi together with bk: cg_pmem has hi 0
// although its default is 10.
#define VRN_INT_OPT_(id, api, name, desc, tags, slot, def, bk, lo, hi) \
    VRN_SPEC(id, api, name, desc, tags, VRN_PT_INT, def, lo, hi, 0.0, 0.0, 0.0, bk, 0, nullptr, 0, slot)
// This extra step exists for the commas in VRN_HEAD. Here head is one argument; it is expanded
// first, and on the rescan VRN_INT_OPT_ sees its five fields as id, api, name, desc and tags.
// Writing VRN_INT_OPT_(VRN_HEAD(...), ...) in a row would count the head as a single argument and
// be rejected for having too few.
#define VRN_INT_OPT(head, ...) VRN_INT_OPT_(head, __VA_ARGS__)

// Real-valued row: the integer default and bounds stay 0 and the double fields are filled, again
// from the order default, bk, lo, hi. linsolver_pivottol passes 1e-8, 6, 0.0, 0.5 and so gets ddef
// 1e-8, dmin 0.0 and dmax 0.5. A hi of 0.0 need not be a ceiling: feastol has one beside its
// default of 1e-6.
#define VRN_DBL_OPT_(id, api, name, desc, tags, slot, def, bk, lo, hi) \
    VRN_SPEC(id, api, name, desc, tags, VRN_PT_DBL, 0, 0, 0, def, lo, hi, bk, 0, nullptr, 0, slot)
// Same two-step expansion as for integer rows. The variadic part carries slot, def, bk, lo and hi,
// so a row with a number too many or too few stops the build instead of shifting the fields.
#define VRN_DBL_OPT(head, ...) VRN_DBL_OPT_(head, __VA_ARGS__)

// Text row: it has neither a default nor bounds, so the numeric fields are 0. The nine text slots
// are freed one by one, by name, in vrnReleaseCoreWork and vrnDestroyRecord; a new text option
// needs its own vrn_free_char in one of them, or its text leaks when the instance goes.
#define VRN_STR_OPT_(id, api, name, desc, tags, slot) \
    VRN_SPEC(id, api, name, desc, tags, VRN_PT_STR, 0, 0, 0, 0.0, 0.0, 0.0, 0, 0, nullptr, 0, slot)
// Only the slot name follows the head, so a text row ends there, without trailing numbers.
#define VRN_STR_OPT(head, ...) VRN_STR_OPT_(head, __VA_ARGS__)

// Enumerated row. The slot name does two jobs: it names the member of VrnParams and, pasted after
// items_, the value table, so both must be spelled alike or the row does not compile. The number
// of values comes from the array size and needs no upkeep. defitem is a zero-based position in
// that table, not a value constant: algorithm passes 2 and so starts at its third entry, "auto".
// Adding or removing an entry ahead of the default moves the default, and nothing here checks that
// defitem is below the count.
#define VRN_ENUM_OPT_(id, api, name, desc, tags, slot, defitem)                             \
    VRN_SPEC(id, api, name, desc, tags, VRN_PT_ENUM, 0, 0, 0, 0.0, 0.0, 0.0, 0,             \
             static_cast<int32_t>(sizeof(items_##slot) / sizeof(items_##slot[0])), items_##slot, \
             defitem, slot)
// The slot goes through one ordinary expansion on its way to VRN_ENUM_OPT_, before it is pasted to
// items_. A macro with the same name as a slot would therefore change the table and the member
// that are looked up.
#define VRN_ENUM_OPT(head, ...) VRN_ENUM_OPT_(head, __VA_ARGS__)

namespace {

// The array bears the name of the VrnParams member, as the row macro requires. The row passes 0,
// so an untouched act_lpalg is "default", an entry of its own beside the three named algorithms.
static const ParamSpecItem items_act_lpalg[] = {
    VRN_ITEM("default", VR_ACT_LPALG_DEFAULT, "Set act_lpalg to default.", 0),
    VRN_ITEM("primal", VR_ACT_LPALG_PRIMAL, "Set act_lpalg to primal.", 0),
    VRN_ITEM("dual", VR_ACT_LPALG_DUAL, "Set act_lpalg to dual.", 0),
    VRN_ITEM("barrier", VR_ACT_LPALG_BARRIER, "Set act_lpalg to barrier.", 0),
};
// Position 0 is "no", so dumping has to be asked for. The row carries tags 0: unlike its act_
// neighbours it has neither the active-set tag nor an importance tag, which matters to code that
// selects options by tag.
static const ParamSpecItem items_act_lpdumpmps[] = {
    VRN_ITEM("no", VR_ACT_LPDUMPMPS_NO, "Off.", 0),
    VRN_ITEM("yes", VR_ACT_LPDUMPMPS_YES, "On.", 0),
};
// Unlike act_qppenalty, this table has no "auto" entry. The row's 0 picks "all", so a new entry
// must not be put in front of it unless the row's number is raised as well.
static const ParamSpecItem items_act_lppenalty[] = {
    VRN_ITEM("all", VR_ACT_LPPENALTY_ALL, "Set act_lppenalty to all.", 0),
    VRN_ITEM("nonlinear", VR_ACT_LPPENALTY_NONLINEAR, "Set act_lppenalty to nonlinear.", 0),
    VRN_ITEM("dynamic", VR_ACT_LPPENALTY_DYNAMIC, "Set act_lppenalty to dynamic.", 0),
};
// Uses the words off and on where act_lpdumpmps uses no and yes. Keywords belong to each table, so
// do not assume one spelling for all switches. The row starts at "off".
static const ParamSpecItem items_act_lppresolve[] = {
    VRN_ITEM("off", VR_ACT_LPPRESOLVE_OFF, "Off.", 0),
    VRN_ITEM("on", VR_ACT_LPPRESOLVE_ON, "On.", 0),
};
// The last two entries name outside LP libraries, and each has a companion text option in the
// table below, cplexlibname and xpresslibname, for the name of the library. The row's 0 keeps
// "internal", for which neither text is needed.
static const ParamSpecItem items_act_lpsolver[] = {
    VRN_ITEM("internal", VR_ACT_LPSOLVER_INTERNAL, "Set act_lpsolver to internal.", 0),
    VRN_ITEM("cplex", VR_ACT_LPSOLVER_CPLEX, "Set act_lpsolver to cplex.", 0),
    VRN_ITEM("xpress", VR_ACT_LPSOLVER_XPRESS, "Set act_lpsolver to xpress.", 0),
};
// A three-way switch whose default is the middle entry: the row passes 1, "maybe". Reordering it
// as no, yes, maybe would silently make "yes" the default.
static const ParamSpecItem items_act_parametric[] = {
    VRN_ITEM("no", VR_ACT_PARAMETRIC_NO, "Off.", 0),
    VRN_ITEM("maybe", VR_ACT_PARAMETRIC_MAYBE, "Set act_parametric to maybe.", 0),
    VRN_ITEM("yes", VR_ACT_PARAMETRIC_YES, "On.", 0),
};
// Keywords and constants differ in form: "direct" and "cg" stand for constants with BAR in their
// names and "active" for VR_ACT_QPALG_ACT_CG. The item keeps both spellings, the constant's as
// text through VRN_ITEM. The default is "auto".
static const ParamSpecItem items_act_qpalg[] = {
    VRN_ITEM("auto", VR_ACT_QPALG_AUTO, "Let the solver choose.", 0),
    VRN_ITEM("direct", VR_ACT_QPALG_BAR_DIRECT, "Set act_qpalg to direct.", 0),
    VRN_ITEM("cg", VR_ACT_QPALG_BAR_CG, "Set act_qpalg to cg.", 0),
    VRN_ITEM("active", VR_ACT_QPALG_ACT_CG, "Set act_qpalg to active.", 0),
};
// Here position 0 is "auto" and "all" comes last, whereas act_lppenalty begins with "all". The
// same 0 in the two rows therefore means two different defaults.
static const ParamSpecItem items_act_qppenalty[] = {
    VRN_ITEM("auto", VR_ACT_QPPENALTY_AUTO, "Let the solver choose.", 0),
    VRN_ITEM("none", VR_ACT_QPPENALTY_NONE, "None.", 0),
    VRN_ITEM("all", VR_ACT_QPPENALTY_ALL, "Set act_qppenalty to all.", 0),
};
// Two hidden entries come first, so the default "auto" is at position 2; with 0 in the row an
// untouched instance would start on "initpt". "multi" is the value that the ma_ options refer to.
// The context also has a separate word, algorithm_used, which reset_nonuser_params_to_defaults
// sets to VR_ALG_AUTOMATIC, the constant of the default entry.
static const ParamSpecItem items_algorithm[] = {
    VRN_ITEM("initpt", VR_ALG_INITPT, "Set algorithm to initpt.", 1),
    VRN_ITEM("presolve", VR_ALG_PRESOLVE, "Set algorithm to presolve.", 1),
    VRN_ITEM("auto", VR_ALG_AUTOMATIC, "Let the solver choose.", 0),
    VRN_ITEM("direct", VR_ALG_BAR_DIRECT, "Set algorithm to direct.", 0),
    VRN_ITEM("cg", VR_ALG_BAR_CG, "Set algorithm to cg.", 0),
    VRN_ITEM("active", VR_ALG_ACT_CG, "Set algorithm to active.", 0),
    VRN_ITEM("sqp", VR_ALG_ACT_SQP, "Set algorithm to sqp.", 0),
    VRN_ITEM("multi", VR_ALG_MULTI, "Set algorithm to multi.", 0),
};
// "none" is a value in its own right, distinct from "auto": one rules the conic algorithm out, the
// other leaves the decision to the solver. The row starts at "auto".
static const ParamSpecItem items_bar_conic_enable[] = {
    VRN_ITEM("auto", VR_BAR_CONIC_ENABLE_AUTO, "Let the solver choose.", 0),
    VRN_ITEM("none", VR_BAR_CONIC_ENABLE_NONE, "None.", 0),
    VRN_ITEM("soc", VR_BAR_CONIC_ENABLE_SOC, "Set bar_conic_enable to soc.", 0),
};
// "stay" and "get_stay" are the two values for which bar_feasmodetol counts, by the text of that
// row. With the default "no", or with "get", its 0.0001 plays no part.
static const ParamSpecItem items_bar_feasible[] = {
    VRN_ITEM("no", VR_BAR_FEASIBLE_NO, "Off.", 0),
    VRN_ITEM("stay", VR_BAR_FEASIBLE_STAY, "Set bar_feasible to stay.", 0),
    VRN_ITEM("get", VR_BAR_FEASIBLE_GET, "Set bar_feasible to get.", 0),
    VRN_ITEM("get_stay", VR_BAR_FEASIBLE_GET_STAY, "Set bar_feasible to get_stay.", 0),
};
// The default is the last entry: the row passes 2, "filter". A strategy appended after it leaves
// the default alone; one put in front needs the row's number raised to 3.
static const ParamSpecItem items_bar_globalize[] = {
    VRN_ITEM("none", VR_BAR_GLOBALIZE_NONE, "None.", 0),
    VRN_ITEM("kkt", VR_BAR_GLOBALIZE_KKT, "Set bar_globalize to kkt.", 0),
    VRN_ITEM("filter", VR_BAR_GLOBALIZE_FILTER, "Set bar_globalize to filter.", 0),
};
// Covers x, the multipliers and the slacks, but by the row's text the x part counts only when the
// user gives no starting x. The word bar_initpt_used in the context starts at VR_BAR_INITPT_AUTO,
// the constant of the default entry here.
static const ParamSpecItem items_bar_initpt[] = {
    VRN_ITEM("auto", VR_BAR_INITPT_AUTO, "Let the solver choose.", 0),
    VRN_ITEM("convex", VR_BAR_INITPT_CONVEX, "Set bar_initpt to convex.", 0),
    VRN_ITEM("nearbnd", VR_BAR_INITPT_NEARBND, "Set bar_initpt to nearbnd.", 0),
    VRN_ITEM("central", VR_BAR_INITPT_CENTRAL, "Set bar_initpt to central.", 0),
};
// The keywords do not match the constants: "slacks" is VR_BAR_LINSYS_COMPACT1, "bounds" is
// VR_BAR_LINSYS_COMPACT2 and "ineqs" is VR_BAR_LINSYS_ELIMINATE_INEQS. Search for both spellings
// when tracing a value.
static const ParamSpecItem items_bar_linsys[] = {
    VRN_ITEM("auto", VR_BAR_LINSYS_AUTO, "Let the solver choose.", 0),
    VRN_ITEM("full", VR_BAR_LINSYS_FULL, "Set bar_linsys to full.", 0),
    VRN_ITEM("slacks", VR_BAR_LINSYS_COMPACT1, "Set bar_linsys to slacks.", 0),
    VRN_ITEM("bounds", VR_BAR_LINSYS_COMPACT2, "Set bar_linsys to bounds.", 0),
    VRN_ITEM("ineqs", VR_BAR_LINSYS_ELIMINATE_INEQS, "Set bar_linsys to ineqs.", 0),
};
// Separate from items_bar_linsys although the names share a prefix: the row pastes the full slot
// name, so the form of the system and its storage are two options, each with its own default of
// "auto".
static const ParamSpecItem items_bar_linsys_storage[] = {
    VRN_ITEM("auto", VR_BAR_LINSYS_STORAGE_AUTO, "Let the solver choose.", 0),
    VRN_ITEM("lowmem", VR_BAR_LINSYS_STORAGE_LOWMEM, "Set bar_linsys_storage to lowmem.", 0),
    VRN_ITEM("normal", VR_BAR_LINSYS_STORAGE_NORMAL, "Set bar_linsys_storage to normal.", 0),
};
// Off unless asked for: the row passes 0, "no". The starting value of the MPEC penalty is an
// option of its own, bar_initpi_mpec.
static const ParamSpecItem items_bar_mpec_heuristic[] = {
    VRN_ITEM("no", VR_BAR_MPEC_HEURISTIC_NO, "Off.", 0),
    VRN_ITEM("yes", VR_BAR_MPEC_HEURISTIC_YES, "On.", 0),
};
// "qualityfc" is marked hidden but still counts, so the row's number of values is 8. The word
// bar_murule_used is reset to VR_BAR_MURULE_AUTOMATIC, the constant of the default entry. Two more
// rows deal with the barrier parameter itself: bar_initmu, where a non-positive value such as its
// default -1.0 means automatic, and bar_maxmu, with 3e-16 and 1e16 as its bounds.
static const ParamSpecItem items_bar_murule[] = {
    VRN_ITEM("auto", VR_BAR_MURULE_AUTOMATIC, "Let the solver choose.", 0),
    VRN_ITEM("monotone", VR_BAR_MURULE_MONOTONE, "Set bar_murule to monotone.", 0),
    VRN_ITEM("adaptive", VR_BAR_MURULE_ADAPTIVE, "Set bar_murule to adaptive.", 0),
    VRN_ITEM("probing", VR_BAR_MURULE_PROBING, "Set bar_murule to probing.", 0),
    VRN_ITEM("dampmpc", VR_BAR_MURULE_DAMPMPC, "Set bar_murule to dampmpc.", 0),
    VRN_ITEM("fullmpc", VR_BAR_MURULE_FULLMPC, "Set bar_murule to fullmpc.", 0),
    VRN_ITEM("quality", VR_BAR_MURULE_QUALITY, "Set bar_murule to quality.", 0),
    VRN_ITEM("qualityfc", VR_BAR_MURULE_QUALITYFC, "Set bar_murule to qualityfc.", 1),
};
// The array takes its name from the member bar_penaltycons, not from the identifier
// VR_PARAM_BAR_PENCONS, because the row macro pastes the slot name. "auto" and "none" differ: the
// default leaves the choice open instead of ruling penalties out.
static const ParamSpecItem items_bar_penaltycons[] = {
    VRN_ITEM("auto", VR_BAR_PENCONS_AUTO, "Let the solver choose.", 0),
    VRN_ITEM("none", VR_BAR_PENCONS_NONE, "None.", 0),
    VRN_ITEM("all", VR_BAR_PENCONS_ALL, "Set bar_penaltycons to all.", 0),
    VRN_ITEM("equalities", VR_BAR_PENCONS_EQUALITIES, "Set bar_penaltycons to equalities.", 0),
};
// Goes with bar_penaltycons: that option says which constraints are penalized, this one how the
// penalty parameter is updated. Both start at "auto", position 0.
static const ParamSpecItem items_bar_penaltyrule[] = {
    VRN_ITEM("auto", VR_BAR_PENRULE_AUTO, "Let the solver choose.", 0),
    VRN_ITEM("single", VR_BAR_PENRULE_SINGLE, "Set bar_penaltyrule to single.", 0),
    VRN_ITEM("flex", VR_BAR_PENRULE_FLEX, "Set bar_penaltyrule to flex.", 0),
};
// A plain switch, off by default. "no" must stay first as long as the row passes 0; the values of
// the constants play no part in picking the default.
static const ParamSpecItem items_bar_refinement[] = {
    VRN_ITEM("no", VR_BAR_REFINEMENT_NO, "Off.", 0),
    VRN_ITEM("yes", VR_BAR_REFINEMENT_YES, "On.", 0),
};
// The default is neither end of the list: the row passes 2, "ineqs", so inequalities are relaxed
// and equalities are not until the user says otherwise. "all" covers both kinds.
static const ParamSpecItem items_bar_relaxcons[] = {
    VRN_ITEM("none", VR_BAR_RELAXCONS_NONE, "None.", 0),
    VRN_ITEM("eqs", VR_BAR_RELAXCONS_EQS, "Set bar_relaxcons to eqs.", 0),
    VRN_ITEM("ineqs", VR_BAR_RELAXCONS_INEQS, "Set bar_relaxcons to ineqs.", 0),
    VRN_ITEM("all", VR_BAR_RELAXCONS_ALL, "Set bar_relaxcons to all.", 0),
};
// The row passes 1, so "scalarprox" is the default and "none" must be asked for. The chosen form
// is used in the feasibility phase, and whether the solver goes there is governed by
// bar_switchrule.
static const ParamSpecItem items_bar_switchobj[] = {
    VRN_ITEM("none", VR_BAR_SWITCHOBJ_NONE, "None.", 0),
    VRN_ITEM("scalarprox", VR_BAR_SWITCHOBJ_SCALARPROX, "Set bar_switchobj to scalarprox.", 0),
    VRN_ITEM("diagprox", VR_BAR_SWITCHOBJ_DIAGPROX, "Set bar_switchobj to diagprox.", 0),
};
// There is no plain yes: the entries rise from "never" over "moderate" to "aggressive", with the
// default "auto" ahead of them. Going by the texts of the two rows, "never" leaves the form picked
// in bar_switchobj without a phase to act in.
static const ParamSpecItem items_bar_switchrule[] = {
    VRN_ITEM("auto", VR_BAR_SWITCHRULE_AUTO, "Let the solver choose.", 0),
    VRN_ITEM("never", VR_BAR_SWITCHRULE_NEVER, "Set bar_switchrule to never.", 0),
    VRN_ITEM("moderate", VR_BAR_SWITCHRULE_MODERATE, "Set bar_switchrule to moderate.", 0),
    VRN_ITEM("aggressive", VR_BAR_SWITCHRULE_AGGRESSIVE, "Set bar_switchrule to aggressive.", 0),
};
// Off by default, position 0. The entries look like those of bar_refinement, but the array cannot
// be shared, because each item also stores the name of its own constant as text.
static const ParamSpecItem items_bar_watchdog[] = {
    VRN_ITEM("no", VR_BAR_WATCHDOG_NO, "Off.", 0),
    VRN_ITEM("yes", VR_BAR_WATCHDOG_YES, "On.", 0),
};
// Three entries and no "auto"; the row's 0 selects "dynamic". By the row's text it bears on the
// quasi-Newton choices "bfgs" and "lbfgs" of hessopt, so it is idle with an exact Hessian.
static const ParamSpecItem items_bfgs_scaling[] = {
    VRN_ITEM("dynamic", VR_BFGS_SCALING_DYNAMIC, "Set bfgs_scaling to dynamic.", 0),
    VRN_ITEM("invhess", VR_BFGS_SCALING_INVHESS, "Set bfgs_scaling to invhess.", 0),
    VRN_ITEM("hess", VR_BFGS_SCALING_HESS, "Set bfgs_scaling to hess.", 0),
};
// Shows that a position and a value are two things: the blasoptionlib row speaks of blasoption=2
// for the dynamic library, while "dynamic" is at position 3 in this list. Only defitem counts
// entries. The row passes 0, "auto".
static const ParamSpecItem items_blasoption[] = {
    VRN_ITEM("auto", VR_BLASOPTION_AUTO, "Let the solver choose.", 0),
    VRN_ITEM("vorano", VR_BLASOPTION_VORANO, "Set blasoption to vorano.", 0),
    VRN_ITEM("intel", VR_BLASOPTION_INTEL, "Set blasoption to intel.", 0),
    VRN_ITEM("dynamic", VR_BLASOPTION_DYNAMIC, "Set blasoption to dynamic.", 0),
    VRN_ITEM("blis", VR_BLASOPTION_BLIS, "Set blasoption to blis.", 0),
    VRN_ITEM("apple", VR_BLASOPTION_APPLE, "Set blasoption to apple.", 0),
};
// The keyword for off is "no", but its constant ends in NONE. "chol" brings in the incomplete
// Cholesky preconditioner, whose memory is set by cg_pmem, 10 by default; while this stays at "no"
// that number has nothing to limit.
static const ParamSpecItem items_cg_precond[] = {
    VRN_ITEM("no", VR_CG_PRECOND_NONE, "Off.", 0),
    VRN_ITEM("chol", VR_CG_PRECOND_CHOL, "Set cg_precond to chol.", 0),
};
// On by default: the row passes 1. User callbacks may then run at the same time, so callbacks that
// share state without locking need "no".
static const ParamSpecItem items_concurrent_evals[] = {
    VRN_ITEM("no", VR_CONCURRENT_EVALS_NO, "Off.", 0),
    VRN_ITEM("yes", VR_CONCURRENT_EVALS_YES, "On.", 0),
};
// "auto" is not the same as "no": with the first the user declares nothing, with the second the
// user gives an answer. A wrong "yes" can cost correctness, since methods for convex problems rely
// on each local minimum being global. The default is "auto".
static const ParamSpecItem items_convex[] = {
    VRN_ITEM("auto", VR_CONVEX_AUTO, "Let the solver choose.", 0),
    VRN_ITEM("no", VR_CONVEX_NO, "Off.", 0),
    VRN_ITEM("yes", VR_CONVEX_YES, "On.", 0),
};
// The entries after "compatible" go up in instruction set, from sse2 to avx512. A processor faults
// on instructions it does not support, so a fixed level suits a known machine, and the default
// "auto" suits the rest.
static const ParamSpecItem items_cpuplatform[] = {
    VRN_ITEM("auto", VR_CPUPLATFORM_AUTO, "Let the solver choose.", 0),
    VRN_ITEM("compatible", VR_CPUPLATFORM_COMPATIBLE, "Set cpuplatform to compatible.", 0),
    VRN_ITEM("sse2", VR_CPUPLATFORM_SSE2, "Set cpuplatform to sse2.", 0),
    VRN_ITEM("avx", VR_CPUPLATFORM_AVX, "Set cpuplatform to avx.", 0),
    VRN_ITEM("avx2", VR_CPUPLATFORM_AVX2, "Set cpuplatform to avx2.", 0),
    VRN_ITEM("avx512", VR_CPUPLATFORM_AVX512, "Set cpuplatform to avx512.", 0),
};
// On by default: the row passes 1, so the extra checks of the model data are made until the user
// gives them up to save their cost.
static const ParamSpecItem items_datacheck[] = {
    VRN_ITEM("no", VR_DATACHECK_NO, "Off.", 0),
    VRN_ITEM("yes", VR_DATACHECK_YES, "On.", 0),
};
// "execution" is the value that vrn_magic_check compares with: each call it checks then prints an
// entry line and, once solve_called is 1, sums the bytes of the context and compares them with the
// stored checksum. That costs time on every such call. "problem" does not trigger it.
static const ParamSpecItem items_debug[] = {
    VRN_ITEM("none", VR_DEBUG_NONE, "None.", 0),
    VRN_ITEM("problem", VR_DEBUG_PROBLEM, "Set debug to problem.", 0),
    VRN_ITEM("execution", VR_DEBUG_EXECUTION, "Set debug to execution.", 0),
};
// "all" joins the first and second derivatives. The default is "none"; once a check is on,
// derivcheck_tol (1e-6), derivcheck_type and derivcheck_terminate shape it.
static const ParamSpecItem items_derivcheck[] = {
    VRN_ITEM("none", VR_DERIVCHECK_NONE, "None.", 0),
    VRN_ITEM("first", VR_DERIVCHECK_FIRST, "Set derivcheck to first.", 0),
    VRN_ITEM("second", VR_DERIVCHECK_SECOND, "Set derivcheck to second.", 0),
    VRN_ITEM("all", VR_DERIVCHECK_ALL, "Set derivcheck to all.", 0),
};
// Neither keyword means carrying on after an error: the choice is between stopping when the check
// finds one, the default, and stopping in any case, even after a check that found nothing.
static const ParamSpecItem items_derivcheck_terminate[] = {
    VRN_ITEM("error", VR_DERIVCHECK_STOPERROR, "Set derivcheck_terminate to error.", 0),
    VRN_ITEM("always", VR_DERIVCHECK_STOPALWAYS, "Set derivcheck_terminate to always.", 0),
};
// Central differences need two extra evaluations per direction where forward ones reuse the base
// point, but their error shrinks with the square of the step instead of the step itself. The
// default is the cheaper "forward".
static const ParamSpecItem items_derivcheck_type[] = {
    VRN_ITEM("forward", VR_DERIVCHECK_FORWARD, "Set derivcheck_type to forward.", 0),
    VRN_ITEM("central", VR_DERIVCHECK_CENTRAL, "Set derivcheck_type to central.", 0),
};
// A hint about the user's callbacks and not a switch, which is why the default at position 0 is
// "unspecified": it states that nothing is known about the cost.
static const ParamSpecItem items_eval_cost[] = {
    VRN_ITEM("unspecified", VR_EVAL_COST_UNSPECIFIED, "Set eval_cost to unspecified.", 0),
    VRN_ITEM("inexpensive", VR_EVAL_COST_INEXPENSIVE, "Set eval_cost to inexpensive.", 0),
    VRN_ITEM("expensive", VR_EVAL_COST_EXPENSIVE, "Set eval_cost to expensive.", 0),
};
// Off by default, so functions and gradients come from separate callbacks. Choose "yes" only when
// the function callback fills in the gradient as well.
static const ParamSpecItem items_eval_fcga[] = {
    VRN_ITEM("no", VR_EVAL_FCGA_NO, "Off.", 0),
    VRN_ITEM("yes", VR_EVAL_FCGA_YES, "On.", 0),
};
// Three entries, so the option cannot be handled as a yes/no flag: "withcurv" is a third state.
// The default is "no". The step size has a row of its own, findiff_relstepsize, with default 0.0.
static const ParamSpecItem items_findiff_estnoise[] = {
    VRN_ITEM("no", VR_FINDIFF_ESTNOISE_NO, "Off.", 0),
    VRN_ITEM("yes", VR_FINDIFF_ESTNOISE_YES, "On.", 0),
    VRN_ITEM("withcurv", VR_FINDIFF_ESTNOISE_WITHCURV, "Set findiff_estnoise to withcurv.", 0),
};
// The row passes 1, so "errest" is the default and "none" has to be asked for. By the row's text
// it concerns runs with finite-difference gradients, so it has no bearing on gradopt=exact.
static const ParamSpecItem items_findiff_terminate[] = {
    VRN_ITEM("none", VR_FINDIFF_TERMINATE_NONE, "None.", 0),
    VRN_ITEM("errest", VR_FINDIFF_TERMINATE_ERREST, "Set findiff_terminate to errest.", 0),
};
// Forward and central occur twice, plain and with the user_ prefix, and the four have separate
// constants, so a test for finite differences must cover them all. The default "exact" expects
// gradient values from the user.
static const ParamSpecItem items_gradopt[] = {
    VRN_ITEM("exact", VR_GRADOPT_EXACT, "Set gradopt to exact.", 0),
    VRN_ITEM("forward", VR_GRADOPT_FORWARD, "Set gradopt to forward.", 0),
    VRN_ITEM("central", VR_GRADOPT_CENTRAL, "Set gradopt to central.", 0),
    VRN_ITEM("user_forward", VR_GRADOPT_USER_FORWARD, "Set gradopt to user_forward.", 0),
    VRN_ITEM("user_central", VR_GRADOPT_USER_CENTRAL, "Set gradopt to user_central.", 0),
};
// "forbid" is the default and the cautious side: a Hessian callback that always includes the
// objective part keeps giving right results. "allow" is for callbacks that can leave it out.
static const ParamSpecItem items_hessian_no_f[] = {
    VRN_ITEM("forbid", VR_HESSIAN_NO_F_FORBID, "Set hessian_no_f to forbid.", 0),
    VRN_ITEM("allow", VR_HESSIAN_NO_F_ALLOW, "Set hessian_no_f to allow.", 0),
};
// By its row, lmsize (10 pairs, bounds 1 and 100) belongs to "lbfgs". BFGS updates keep the
// approximation positive definite, while SR1 updates may turn it indefinite. These need no Hessian
// from the user, whereas "exact" does. The default is "auto".
static const ParamSpecItem items_hessopt[] = {
    VRN_ITEM("auto", VR_HESSOPT_AUTO, "Let the solver choose.", 0),
    VRN_ITEM("exact", VR_HESSOPT_EXACT, "Set hessopt to exact.", 0),
    VRN_ITEM("bfgs", VR_HESSOPT_BFGS, "Set hessopt to bfgs.", 0),
    VRN_ITEM("sr1", VR_HESSOPT_SR1, "Set hessopt to sr1.", 0),
    VRN_ITEM("product_findiff", VR_HESSOPT_PRODUCT_FINDIFF, "Set hessopt to product_findiff.", 0),
    VRN_ITEM("product", VR_HESSOPT_PRODUCT, "Set hessopt to product.", 0),
    VRN_ITEM("lbfgs", VR_HESSOPT_LBFGS, "Set hessopt to lbfgs.", 0),
};
// "initpt" limits the demand to the starting point, while "always" extends it to the iterations.
// This matters where a function is undefined outside the bounds, such as the logarithm of a
// variable bounded below by 0. The default is "auto".
static const ParamSpecItem items_honorbnds[] = {
    VRN_ITEM("auto", VR_HONORBNDS_AUTO, "Let the solver choose.", 0),
    VRN_ITEM("no", VR_HONORBNDS_NO, "Off.", 0),
    VRN_ITEM("always", VR_HONORBNDS_ALWAYS, "Set honorbnds to always.", 0),
    VRN_ITEM("initpt", VR_HONORBNDS_INITPT, "Set honorbnds to initpt.", 0),
};
// Not to be confused with bar_initpt: this row carries the general tag and speaks of the
// continuous algorithms, that one of the barrier algorithms. Both default to "auto", but with
// different constants.
static const ParamSpecItem items_initpt_strategy[] = {
    VRN_ITEM("auto", VR_INITPT_STRATEGY_AUTO, "Let the solver choose.", 0),
    VRN_ITEM("basic", VR_INITPT_STRATEGY_BASIC, "Set initpt_strategy to basic.", 0),
    VRN_ITEM("advanced", VR_INITPT_STRATEGY_ADVANCED, "Set initpt_strategy to advanced.", 0),
};
// linesearch_maxtrials, 3 by default, caps the number of trial values. Backtracking only shortens
// the step until the merit is good enough; the weak Wolfe conditions also test the slope and so
// need gradient information at the trial point. The default is "auto".
static const ParamSpecItem items_linesearch[] = {
    VRN_ITEM("auto", VR_LINESEARCH_AUTO, "Let the solver choose.", 0),
    VRN_ITEM("backtrack", VR_LINESEARCH_BACKTRACK, "Set linesearch to backtrack.", 0),
    VRN_ITEM("interpolate", VR_LINESEARCH_INTERPOLATE, "Set linesearch to interpolate.", 0),
    VRN_ITEM("weakwolfe", VR_LINESEARCH_WEAKWOLFE, "Set linesearch to weakwolfe.", 0),
};
// Other rows depend on the choice: linsolver_ooc belongs to "mklpardiso", and linsolver_nodeamalg
// names MA57, MA86 and MA97. The keyword "qr" stands for VR_LINSOLVER_DENSEQR, a dense
// factorization, whose work grows with the cube of the system size. The default is "auto".
static const ParamSpecItem items_linsolver[] = {
    VRN_ITEM("auto", VR_LINSOLVER_AUTO, "Let the solver choose.", 0),
    VRN_ITEM("internal", VR_LINSOLVER_INTERNAL, "Set linsolver to internal.", 0),
    VRN_ITEM("hybrid", VR_LINSOLVER_HYBRID, "Set linsolver to hybrid.", 0),
    VRN_ITEM("qr", VR_LINSOLVER_DENSEQR, "Set linsolver to qr.", 0),
    VRN_ITEM("ma27", VR_LINSOLVER_MA27, "Set linsolver to ma27.", 0),
    VRN_ITEM("ma57", VR_LINSOLVER_MA57, "Set linsolver to ma57.", 0),
    VRN_ITEM("mklpardiso", VR_LINSOLVER_MKLPARDISO, "Set linsolver to mklpardiso.", 0),
    VRN_ITEM("ma97", VR_LINSOLVER_MA97, "Set linsolver to ma97.", 0),
    VRN_ITEM("ma86", VR_LINSOLVER_MA86, "Set linsolver to ma86.", 0),
};
// The row is tagged hidden while both entries have hidden 0: the tag marks the whole option, the
// item flag a single value. The matching tolerance, linsolver_inexacttol, starts at 0.001 with
// bounds 0 and 1.
static const ParamSpecItem items_linsolver_inexact[] = {
    VRN_ITEM("no", VR_LINSOLVER_INEXACT_NO, "Off.", 0),
    VRN_ITEM("yes", VR_LINSOLVER_INEXACT_YES, "On.", 0),
};
// Out-of-core factorization keeps factors on disk, saving memory at the price of speed. "maybe" is
// a third state between the two, so this is no yes/no flag. The default is "no", and the row ties
// the option to linsolver=mklpardiso.
static const ParamSpecItem items_linsolver_ooc[] = {
    VRN_ITEM("no", VR_LINSOLVER_OOC_NO, "Off.", 0),
    VRN_ITEM("maybe", VR_LINSOLVER_OOC_MAYBE, "Set linsolver_ooc to maybe.", 0),
    VRN_ITEM("yes", VR_LINSOLVER_OOC_YES, "On.", 0),
};
// The ordering decides how much fill-in the sparse factors get. AMD is an approximate
// minimum-degree method and METIS works by nested dissection, which often pays on large systems.
// The default is "auto"; "best" is a separate entry.
static const ParamSpecItem items_linsolver_ordering[] = {
    VRN_ITEM("auto", VR_LINSOLVER_ORDERING_AUTO, "Let the solver choose.", 0),
    VRN_ITEM("best", VR_LINSOLVER_ORDERING_BEST, "Set linsolver_ordering to best.", 0),
    VRN_ITEM("amd", VR_LINSOLVER_ORDERING_AMD, "Set linsolver_ordering to amd.", 0),
    VRN_ITEM("metis", VR_LINSOLVER_ORDERING_METIS, "Set linsolver_ordering to metis.", 0),
};
// The default is "none", position 0, so scaling of the linear systems is by request. It is
// separate from the option scale, which concerns the problem itself and does not start at "no".
static const ParamSpecItem items_linsolver_scaling[] = {
    VRN_ITEM("none", VR_LINSOLVER_SCALING_NONE, "None.", 0),
    VRN_ITEM("always", VR_LINSOLVER_SCALING_ALWAYS, "Set linsolver_scaling to always.", 0),
    VRN_ITEM("dynamic", VR_LINSOLVER_SCALING_DYNAMIC, "Set linsolver_scaling to dynamic.", 0),
};
// The default is "none". With "yes" the subproblem output goes to files named after the pattern
// vorano_ma_*.log. The keywords pair none with yes, not no with yes.
static const ParamSpecItem items_ma_outsub[] = {
    VRN_ITEM("none", VR_MA_OUTSUB_NONE, "None.", 0),
    VRN_ITEM("yes", VR_MA_OUTSUB_YES, "On.", 0),
};
// The row passes 1, so the default is "optimal" and not the first entry, "all". tuner_terminate
// has the same four keywords in the same order but passes 0, so the two options start out
// differently.
static const ParamSpecItem items_ma_terminate[] = {
    VRN_ITEM("all", VR_MA_TERMINATE_ALL, "Set ma_terminate to all.", 0),
    VRN_ITEM("optimal", VR_MA_TERMINATE_OPTIMAL, "Set ma_terminate to optimal.", 0),
    VRN_ITEM("feasible", VR_MA_TERMINATE_FEASIBLE, "Set ma_terminate to feasible.", 0),
    VRN_ITEM("any", VR_MA_TERMINATE_ANY, "Set ma_terminate to any.", 0),
};
// Nine entries, of which the last five are hidden; keeping them at the end leaves the public ones
// at positions 0 to 3. Strong branching has three rows of limits: mip_strong_candlim (128),
// mip_strong_level (10) and mip_strong_maxit (1000). The option is listed in kVrnMipAskedOffsets,
// so code that resolves "auto" in place can rely on the user's value being kept.
static const ParamSpecItem items_mip_branchrule[] = {
    VRN_ITEM("auto", VR_MIP_BRANCH_AUTO, "Let the solver choose.", 0),
    VRN_ITEM("most_frac", VR_MIP_BRANCH_MOSTFRAC, "Set mip_branchrule to most_frac.", 0),
    VRN_ITEM("pseudocost", VR_MIP_BRANCH_PSEUDOCOST, "Set mip_branchrule to pseudocost.", 0),
    VRN_ITEM("strong", VR_MIP_BRANCH_STRONG, "Set mip_branchrule to strong.", 0),
    VRN_ITEM("less_frac", VR_MIP_BRANCH_LESSFRAC, "Set mip_branchrule to less_frac.", 1),
    VRN_ITEM("vectorlength", VR_MIP_BRANCH_VECTORLENGTH, "Set mip_branchrule to vectorlength.", 1),
    VRN_ITEM("coefficient", VR_MIP_BRANCH_COEFFICIENT, "Set mip_branchrule to coefficient.", 1),
    VRN_ITEM("guided", VR_MIP_BRANCH_GUIDED, "Set mip_branchrule to guided.", 1),
    VRN_ITEM("linesearch", VR_MIP_BRANCH_LINESEARCH, "Set mip_branchrule to linesearch.", 1),
};
// The entries auto, none, root and tree recur for most cut families: "root" confines the cuts to
// the root node, "tree" allows them below it too. A clique cut says that of some binaries that
// exclude each other in pairs at most one can be 1. The default is "auto".
static const ParamSpecItem items_mip_clique[] = {
    VRN_ITEM("auto", VR_MIP_CLIQUE_AUTO, "Let the solver choose.", 0),
    VRN_ITEM("none", VR_MIP_CLIQUE_NONE, "None.", 0),
    VRN_ITEM("root", VR_MIP_CLIQUE_ROOT, "Set mip_clique to root.", 0),
    VRN_ITEM("tree", VR_MIP_CLIQUE_TREE, "Set mip_clique to tree.", 0),
};
// This member has cut in its name, unlike mip_clique or mip_mir, and the array must follow it. Its
// "auto" is resolved in place, so the option is one of the last three entries of
// kVrnMipAskedOffsets.
static const ParamSpecItem items_mip_cut_flowcover[] = {
    VRN_ITEM("auto", VR_MIP_CUT_FLOWCOVER_AUTO, "Let the solver choose.", 0),
    VRN_ITEM("none", VR_MIP_CUT_FLOWCOVER_NONE, "None.", 0),
    VRN_ITEM("root", VR_MIP_CUT_FLOWCOVER_ROOT, "Set mip_cut_flowcover to root.", 0),
    VRN_ITEM("tree", VR_MIP_CUT_FLOWCOVER_TREE, "Set mip_cut_flowcover to tree.", 0),
};
// Probing sets a binary to 0 and to 1 in turn and uses what follows in both cases, which costs
// time for each variable tried. "root" keeps that cost to one node and "none" avoids it. The
// default is "auto".
static const ParamSpecItem items_mip_cut_probing[] = {
    VRN_ITEM("auto", VR_MIP_CUT_PROBING_AUTO, "Let the solver choose.", 0),
    VRN_ITEM("none", VR_MIP_CUT_PROBING_NONE, "None.", 0),
    VRN_ITEM("root", VR_MIP_CUT_PROBING_ROOT, "Set mip_cut_probing to root.", 0),
    VRN_ITEM("tree", VR_MIP_CUT_PROBING_TREE, "Set mip_cut_probing to tree.", 0),
};
// The option is tagged hidden as a whole, although none of its entries is. Unlike the options of
// the cut families it is not in kVrnMipAskedOffsets, so a rule that overwrote it during a solve
// would not get the user's value back from there.
static const ParamSpecItem items_mip_cut_strategy[] = {
    VRN_ITEM("auto", VR_MIP_CUT_STRATEGY_AUTO, "Let the solver choose.", 0),
    VRN_ITEM("none", VR_MIP_CUT_STRATEGY_NONE, "None.", 0),
    VRN_ITEM("root", VR_MIP_CUT_STRATEGY_ROOT, "Set mip_cut_strategy to root.", 0),
    VRN_ITEM("tree", VR_MIP_CUT_STRATEGY_TREE, "Set mip_cut_strategy to tree.", 0),
};
// "none" is first and there is no "auto", so the row passes 1 to start at "root". The third entry
// is hidden and is called "all", not "tree". A companion row, mip_cutting_plane_reltol, sets the
// smallest relative bound change for going on, 0.001.
static const ParamSpecItem items_mip_cutting_plane[] = {
    VRN_ITEM("none", VR_MIP_CUTTINGPLANE_NONE, "None.", 0),
    VRN_ITEM("root", VR_MIP_CUTTINGPLANE_ROOT, "Set mip_cutting_plane to root.", 0),
    VRN_ITEM("all", VR_MIP_CUTTINGPLANE_ALL, "Set mip_cutting_plane to all.", 1),
};
// There is nothing between off and everything, and the row passes 0. It is independent of the
// option debug, which is the one vrn_magic_check looks at.
static const ParamSpecItem items_mip_debug[] = {
    VRN_ITEM("none", VR_MIP_DEBUG_NONE, "None.", 0),
    VRN_ITEM("all", VR_MIP_DEBUG_ALL, "Set mip_debug to all.", 0),
};
// Has the same four keywords as mip_clique, but its row carries VRN_TAG_IMPORTANCE1 where the rows
// of the other cut families carry VRN_TAG_IMPORTANCE2. The default is "auto", resolved in place
// and kept in kVrnMipAskedOffsets.
static const ParamSpecItem items_mip_gomory[] = {
    VRN_ITEM("auto", VR_MIP_GOMORY_AUTO, "Let the solver choose.", 0),
    VRN_ITEM("none", VR_MIP_GOMORY_NONE, "None.", 0),
    VRN_ITEM("root", VR_MIP_GOMORY_ROOT, "Set mip_gomory to root.", 0),
    VRN_ITEM("tree", VR_MIP_GOMORY_TREE, "Set mip_gomory to tree.", 0),
};
// A generalized upper bound is a constraint that lets at most one of a group of binaries be 1.
// Branching on it splits the group in two instead of fixing a single variable, which gives more
// even subtrees. Off by default.
static const ParamSpecItem items_mip_gub_branch[] = {
    VRN_ITEM("no", VR_MIP_GUB_BRANCH_NO, "Off.", 0),
    VRN_ITEM("yes", VR_MIP_GUB_BRANCH_YES, "On.", 0),
};
// The row is tagged deprecated, and its three methods have options of their own:
// mip_heuristic_feaspump, mip_heuristic_mpec and mip_heuristic_diving. It still has to stay here,
// because kVrnMipAskedOffsets lists its member and its value is kept and put back like theirs.
static const ParamSpecItem items_mip_heuristic[] = {
    VRN_ITEM("auto", VR_MIP_HEURISTIC_AUTO, "Let the solver choose.", 0),
    VRN_ITEM("none", VR_MIP_HEURISTIC_NONE, "None.", 0),
    VRN_ITEM("feaspump", VR_MIP_HEURISTIC_FEASPUMP, "Set mip_heuristic to feaspump.", 0),
    VRN_ITEM("mpec", VR_MIP_HEURISTIC_MPEC, "Set mip_heuristic to mpec.", 0),
    VRN_ITEM("diving", VR_MIP_HEURISTIC_DIVING, "Set mip_heuristic to diving.", 0),
};
// A switch with "auto" first, the pattern of the heuristic switches that follow. The feasibility
// pump alternates between rounding a relaxed point and finding the nearest point that meets the
// constraints. The constants begin with VR_MIP_HEUR_, shorter than the member name.
static const ParamSpecItem items_mip_heuristic_feaspump[] = {
    VRN_ITEM("auto", VR_MIP_HEUR_FEASPUMP_AUTO, "Let the solver choose.", 0),
    VRN_ITEM("off", VR_MIP_HEUR_FEASPUMP_OFF, "Off.", 0),
    VRN_ITEM("on", VR_MIP_HEUR_FEASPUMP_ON, "On.", 0),
};
// The last entry of kVrnMipAskedOffsets. Its "auto" is resolved in place like that of the other
// heuristics, so "off" and "on" found during a solve may come from the solver and not from the
// user.
static const ParamSpecItem items_mip_heuristic_localsearch[] = {
    VRN_ITEM("auto", VR_MIP_HEUR_LOCALSEARCH_AUTO, "Let the solver choose.", 0),
    VRN_ITEM("off", VR_MIP_HEUR_LOCALSEARCH_OFF, "Off.", 0),
    VRN_ITEM("on", VR_MIP_HEUR_LOCALSEARCH_ON, "On.", 0),
};
// Its row has the lowest importance of the heuristic switches, VRN_TAG_IMPORTANCE3. It is not the
// same as mip_method=MISQP: that picks the method of the whole solve, this a heuristic within it.
static const ParamSpecItem items_mip_heuristic_misqp[] = {
    VRN_ITEM("auto", VR_MIP_HEUR_MISQP_AUTO, "Let the solver choose.", 0),
    VRN_ITEM("off", VR_MIP_HEUR_MISQP_OFF, "Off.", 0),
    VRN_ITEM("on", VR_MIP_HEUR_MISQP_ON, "On.", 0),
};
// A binary x can be written as x >= 0, 1 - x >= 0 and x(1 - x) = 0, a complementarity condition,
// which turns the problem into a continuous one. bar_mpec_heuristic is a different option, a
// barrier heuristic for models that are MPECs themselves.
static const ParamSpecItem items_mip_heuristic_mpec[] = {
    VRN_ITEM("auto", VR_MIP_HEUR_MPEC_AUTO, "Let the solver choose.", 0),
    VRN_ITEM("off", VR_MIP_HEUR_MPEC_OFF, "Off.", 0),
    VRN_ITEM("on", VR_MIP_HEUR_MPEC_ON, "On.", 0),
};
// An overall effort level beside the single heuristic switches, rising from "none" to "extensive".
// A new level belongs in its place by effort, after the default "auto" at position 0. The user's
// value is kept through kVrnMipAskedOffsets.
static const ParamSpecItem items_mip_heuristic_strategy[] = {
    VRN_ITEM("auto", VR_MIP_HEUR_STRATEGY_AUTO, "Let the solver choose.", 0),
    VRN_ITEM("none", VR_MIP_HEUR_STRATEGY_NONE, "None.", 0),
    VRN_ITEM("basic", VR_MIP_HEUR_STRATEGY_BASIC, "Set mip_heuristic_strategy to basic.", 0),
    VRN_ITEM("advanced", VR_MIP_HEUR_STRATEGY_ADVANCED, "Set mip_heuristic_strategy to advanced.", 0),
    VRN_ITEM("extensive", VR_MIP_HEUR_STRATEGY_EXTENSIVE, "Set mip_heuristic_strategy to extensive.", 0),
};
// No "auto": the row's 0 picks "feasible", which lets a heuristic end at an integer-feasible
// point. With "limit" it goes on until a limit such as mip_heuristic_maxit, 100 by default, is
// met.
static const ParamSpecItem items_mip_heuristic_terminate[] = {
    VRN_ITEM("feasible", VR_MIP_HEUR_TERMINATE_FEASIBLE, "Set mip_heuristic_terminate to feasible.", 0),
    VRN_ITEM("limit", VR_MIP_HEUR_TERMINATE_LIMIT, "Set mip_heuristic_terminate to limit.", 0),
};
// On by default, the row passing 1. The array follows the member mip_implications, while the
// identifier and the constants use the shortened IMPLICATNS, so a text search for one does not
// find the other.
static const ParamSpecItem items_mip_implications[] = {
    VRN_ITEM("no", VR_MIP_IMPLICATNS_NO, "Off.", 0),
    VRN_ITEM("yes", VR_MIP_IMPLICATNS_YES, "On.", 0),
};
// Sets how integer variables are treated by default. "relax" gives up integrality, so a result may
// be fractional, and "mpec" uses complementarity conditions instead. The row starts at "none",
// which asks for neither.
static const ParamSpecItem items_mip_intvar_strategy[] = {
    VRN_ITEM("none", VR_MIP_INTVAR_STRATEGY_NONE, "None.", 0),
    VRN_ITEM("relax", VR_MIP_INTVAR_STRATEGY_RELAX, "Set mip_intvar_strategy to relax.", 0),
    VRN_ITEM("mpec", VR_MIP_INTVAR_STRATEGY_MPEC, "Set mip_intvar_strategy to mpec.", 0),
};
// The constant for "none" ends in NO, unlike VR_MIP_CLIQUE_NONE. A cover cut comes from binaries
// that cannot all be 1: with 3a + 4b + 5c <= 7 the pair b and c weighs 9, so b + c <= 1 holds.
static const ParamSpecItem items_mip_knapsack[] = {
    VRN_ITEM("auto", VR_MIP_KNAPSACK_AUTO, "Let the solver choose.", 0),
    VRN_ITEM("none", VR_MIP_KNAPSACK_NO, "None.", 0),
    VRN_ITEM("root", VR_MIP_KNAPSACK_ROOT, "Set mip_knapsack to root.", 0),
    VRN_ITEM("tree", VR_MIP_KNAPSACK_TREE, "Set mip_knapsack to tree.", 0),
};
// Three entries only: there is no "tree", so these cuts can be asked for at the root and not below
// it. A default position of 3, valid for the cut tables with four entries, would run past the end
// of this one.
static const ParamSpecItem items_mip_liftproject[] = {
    VRN_ITEM("auto", VR_MIP_LIFTPROJECT_AUTO, "Let the solver choose.", 0),
    VRN_ITEM("none", VR_MIP_LIFTPROJECT_NONE, "None.", 0),
    VRN_ITEM("root", VR_MIP_LIFTPROJECT_ROOT, "Set mip_liftproject to root.", 0),
};
// Has neither "sqp" nor "multi", which mip_nodealg and mip_rootalg do offer, so the three tables
// cannot be merged. It governs the LP subproblems only. The default is "auto".
static const ParamSpecItem items_mip_lpalg[] = {
    VRN_ITEM("auto", VR_MIP_LPALG_AUTO, "Let the solver choose.", 0),
    VRN_ITEM("direct", VR_MIP_LPALG_BAR_DIRECT, "Set mip_lpalg to direct.", 0),
    VRN_ITEM("cg", VR_MIP_LPALG_BAR_CG, "Set mip_lpalg to cg.", 0),
    VRN_ITEM("active", VR_MIP_LPALG_ACT_CG, "Set mip_lpalg to active.", 0),
};
// Its method names are the keywords in capitals. vrnNewSubproblem copies a further word,
// mip_method_internal, to a child on its own, since a method outside this list cannot travel as an
// option value. The option is the first entry of kVrnMipAskedOffsets.
static const ParamSpecItem items_mip_method[] = {
    VRN_ITEM("auto", VR_MIP_METHOD_AUTO, "Let the solver choose.", 0),
    VRN_ITEM("BB", VR_MIP_METHOD_BB, "Set mip_method to BB.", 0),
    VRN_ITEM("HQG", VR_MIP_METHOD_HQG, "Set mip_method to HQG.", 0),
    VRN_ITEM("MISQP", VR_MIP_METHOD_MISQP, "Set mip_method to MISQP.", 0),
};
// Rounding strengthens a row by using that its variables are integer: 2x <= 5 gives x <= 2.5,
// hence x <= 2. Mixed-integer rounding extends this to rows that also contain continuous
// variables. The default is "auto".
static const ParamSpecItem items_mip_mir[] = {
    VRN_ITEM("auto", VR_MIP_MIR_AUTO, "Let the solver choose.", 0),
    VRN_ITEM("none", VR_MIP_MIR_NONE, "None.", 0),
    VRN_ITEM("root", VR_MIP_MIR_ROOT, "Set mip_mir to root.", 0),
    VRN_ITEM("tree", VR_MIP_MIR_TREE, "Set mip_mir to tree.", 0),
};
// Off by default, and a switch of its own beside ms_enable. The keywords differ as well: off and
// on here, no and yes there, so a setting copied from one to the other is not found.
static const ParamSpecItem items_mip_multistart[] = {
    VRN_ITEM("off", VR_MIP_MULTISTART_OFF, "Off.", 0),
    VRN_ITEM("on", VR_MIP_MULTISTART_ON, "On.", 0),
};
// Governs the standard node subproblems; the root has mip_rootalg, with the same six keywords but
// constants of its own. "multi" is costly here, since several algorithms per subproblem add up
// over the nodes. The default "auto" is resolved in place and the user's value kept.
static const ParamSpecItem items_mip_nodealg[] = {
    VRN_ITEM("auto", VR_MIP_NODEALG_AUTO, "Let the solver choose.", 0),
    VRN_ITEM("direct", VR_MIP_NODEALG_BAR_DIRECT, "Set mip_nodealg to direct.", 0),
    VRN_ITEM("cg", VR_MIP_NODEALG_BAR_CG, "Set mip_nodealg to cg.", 0),
    VRN_ITEM("active", VR_MIP_NODEALG_ACT_CG, "Set mip_nodealg to active.", 0),
    VRN_ITEM("sqp", VR_MIP_NODEALG_ACT_SQP, "Set mip_nodealg to sqp.", 0),
    VRN_ITEM("multi", VR_MIP_NODEALG_MULTI, "Set mip_nodealg to multi.", 0),
};
// The row passes 2, so "iterstime" is the default. How often a line is printed is set by
// mip_outinterval; that option is in kVrnMipAskedOffsets, so the user's number is kept while a
// solve puts its own in place.
static const ParamSpecItem items_mip_outlevel[] = {
    VRN_ITEM("none", VR_MIP_OUTLEVEL_NONE, "None.", 0),
    VRN_ITEM("iters", VR_MIP_OUTLEVEL_ITERS, "Set mip_outlevel to iters.", 0),
    VRN_ITEM("iterstime", VR_MIP_OUTLEVEL_ITERSTIME, "Set mip_outlevel to iterstime.", 0),
    VRN_ITEM("root", VR_MIP_OUTLEVEL_ROOT, "Set mip_outlevel to root.", 0),
};
// "yesprob" is a state beyond plain on, so a test for "yes" alone misses it. The default is
// "none", as output for each subproblem grows with the number of nodes.
static const ParamSpecItem items_mip_outsub[] = {
    VRN_ITEM("none", VR_MIP_OUTSUB_NONE, "None.", 0),
    VRN_ITEM("yes", VR_MIP_OUTSUB_YES, "On.", 0),
    VRN_ITEM("yesprob", VR_MIP_OUTSUB_YESPROB, "Set mip_outsub to yesprob.", 0),
};
// A pseudo-cost estimates the change of the bound per unit of branching, and a variable not yet
// branched on has none of its own. "ave" fills the gap with averages, "strong" with
// strong-branching solves, which cost more but say more. The default is "auto".
static const ParamSpecItem items_mip_pseudoinit[] = {
    VRN_ITEM("auto", VR_MIP_PSEUDOINIT_AUTO, "Let the solver choose.", 0),
    VRN_ITEM("ave", VR_MIP_PSEUDOINIT_AVE, "Set mip_pseudoinit to ave.", 0),
    VRN_ITEM("strong", VR_MIP_PSEUDOINIT_STRONG, "Set mip_pseudoinit to strong.", 0),
};
// The row passes 1, "all", so integer variables may take fractional values in relaxations. "none"
// is for models whose functions cannot be evaluated between integers.
static const ParamSpecItem items_mip_relaxable[] = {
    VRN_ITEM("none", VR_MIP_RELAXABLE_NONE, "None.", 0),
    VRN_ITEM("all", VR_MIP_RELAXABLE_ALL, "Set mip_relaxable to all.", 0),
};
// On by default, the row passing 1. It is separate from the option restarts, which holds a number
// of internal restarts and has no entries.
static const ParamSpecItem items_mip_restart[] = {
    VRN_ITEM("off", VR_MIP_RESTART_OFF, "Off.", 0),
    VRN_ITEM("on", VR_MIP_RESTART_ON, "On.", 0),
};
// Same keywords in the same order as mip_nodealg, but with constants of its own. The root is
// solved without a parent's solution to start from, so another algorithm may suit it better than
// the nodes. The default is "auto".
static const ParamSpecItem items_mip_rootalg[] = {
    VRN_ITEM("auto", VR_MIP_ROOTALG_AUTO, "Let the solver choose.", 0),
    VRN_ITEM("direct", VR_MIP_ROOTALG_BAR_DIRECT, "Set mip_rootalg to direct.", 0),
    VRN_ITEM("cg", VR_MIP_ROOTALG_BAR_CG, "Set mip_rootalg to cg.", 0),
    VRN_ITEM("active", VR_MIP_ROOTALG_ACT_CG, "Set mip_rootalg to active.", 0),
    VRN_ITEM("sqp", VR_MIP_ROOTALG_ACT_SQP, "Set mip_rootalg to sqp.", 0),
    VRN_ITEM("multi", VR_MIP_ROOTALG_MULTI, "Set mip_rootalg to multi.", 0),
};
// Ordered by effort: no rounding, rounding by a heuristic alone, an NLP solve some of the time, an
// NLP solve each time. "heur_only" maps to VR_MIP_ROUND_HEURISTIC and "nlp_sometimes" to
// VR_MIP_ROUND_NLP_SOME. The default is "auto".
static const ParamSpecItem items_mip_rounding[] = {
    VRN_ITEM("auto", VR_MIP_ROUND_AUTO, "Let the solver choose.", 0),
    VRN_ITEM("none", VR_MIP_ROUND_NONE, "None.", 0),
    VRN_ITEM("heur_only", VR_MIP_ROUND_HEURISTIC, "Set mip_rounding to heur_only.", 0),
    VRN_ITEM("nlp_sometimes", VR_MIP_ROUND_NLP_SOME, "Set mip_rounding to nlp_sometimes.", 0),
    VRN_ITEM("nlp_always", VR_MIP_ROUND_NLP_ALWAYS, "Set mip_rounding to nlp_always.", 0),
};
// There is no "auto" to resolve, and unlike mip_selectrule the option is not in
// kVrnMipAskedOffsets. Branching on x = 2.4 gives the down child x <= 2 and the up child x >= 3.
// The default is "down".
static const ParamSpecItem items_mip_selectdir[] = {
    VRN_ITEM("down", VR_MIP_SELECTDIR_DOWN, "Set mip_selectdir to down.", 0),
    VRN_ITEM("up", VR_MIP_SELECTDIR_UP, "Set mip_selectdir to up.", 0),
};
// Depth first tends to reach feasible points early and holds few open nodes; best bound moves the
// proven bound fastest but keeps more nodes in memory. The default "auto" is resolved in place, so
// the user's choice is kept in vc->mip_asked.
static const ParamSpecItem items_mip_selectrule[] = {
    VRN_ITEM("auto", VR_MIP_SEL_AUTO, "Let the solver choose.", 0),
    VRN_ITEM("depth_first", VR_MIP_SEL_DEPTHFIRST, "Set mip_selectrule to depth_first.", 0),
    VRN_ITEM("best_bound", VR_MIP_SEL_BESTBOUND, "Set mip_selectrule to best_bound.", 0),
    VRN_ITEM("combo_1", VR_MIP_SEL_COMBO_1, "Set mip_selectrule to combo_1.", 0),
};
// "heuristic" is hidden and comes last, so the public entries keep positions 0 and 1. With the
// default "optimal", the rows mip_opt_gap_abs (1e-6) and mip_opt_gap_rel (0.0001) say how small a
// gap is small enough.
static const ParamSpecItem items_mip_terminate[] = {
    VRN_ITEM("optimal", VR_MIP_TERMINATE_OPTIMAL, "Set mip_terminate to optimal.", 0),
    VRN_ITEM("feasible", VR_MIP_TERMINATE_FEASIBLE, "Set mip_terminate to feasible.", 0),
    VRN_ITEM("heuristic", VR_MIP_TERMINATE_HEURISTIC, "Set mip_terminate to heuristic.", 1),
};
// Such a cut adds rows with weights of one half and rounds down: x + y <= 1, y + z <= 1 and x + z
// <= 1 together give x + y + z <= 1.5, hence x + y + z <= 1 for integers. The default is "auto".
static const ParamSpecItem items_mip_zerohalf[] = {
    VRN_ITEM("auto", VR_MIP_ZEROHALF_AUTO, "Let the solver choose.", 0),
    VRN_ITEM("none", VR_MIP_ZEROHALF_NONE, "None.", 0),
    VRN_ITEM("root", VR_MIP_ZEROHALF_ROOT, "Set mip_zerohalf to root.", 0),
    VRN_ITEM("tree", VR_MIP_ZEROHALF_TREE, "Set mip_zerohalf to tree.", 0),
};
// On by default: the row passes 1, so results are meant to be repeatable with several threads.
// "no" gives that up, and with it the ordering of work that repeatability needs.
static const ParamSpecItem items_ms_deterministic[] = {
    VRN_ITEM("no", VR_MSDETERMINISTIC_NO, "Off.", 0),
    VRN_ITEM("yes", VR_MSDETERMINISTIC_YES, "On.", 0),
};
// Array and member are called ms_enable while the identifier and the constants say MULTISTART; the
// row macro needs only the member name to match. Off by default, as solving from many starting
// points costs many times one solve.
static const ParamSpecItem items_ms_enable[] = {
    VRN_ITEM("no", VR_MULTISTART_NO, "Off.", 0),
    VRN_ITEM("yes", VR_MULTISTART_YES, "On.", 0),
};
// "sl" is the only public entry beside "none"; the other two carry hidden 1 but still count toward
// the row's four values. The row has the multistart tag alone, without an importance tag.
static const ParamSpecItem items_ms_initpt_cluster[] = {
    VRN_ITEM("none", VR_MS_INITPT_CLUSTER_NONE, "None.", 0),
    VRN_ITEM("sl", VR_MS_INITPT_CLUSTER_SL, "Set ms_initpt_cluster to sl.", 0),
    VRN_ITEM("ml", VR_MS_INITPT_CLUSTER_ML, "Set ms_initpt_cluster to ml.", 1),
    VRN_ITEM("all", VR_MS_INITPT_CLUSTER_ALL, "Set ms_initpt_cluster to all.", 1),
};
// The default is "none". With "yes" the parallel solves write to files named after the pattern
// vorano_ms_*.log, which keeps lines of different threads from mixing in one output.
static const ParamSpecItem items_ms_outsub[] = {
    VRN_ITEM("none", VR_MS_OUTSUB_NONE, "None.", 0),
    VRN_ITEM("yes", VR_MS_OUTSUB_YES, "On.", 0),
};
// The row passes 4, the last entry "rulebased", which has a tolerance of its own in
// ms_terminaterule_tol. An entry may be appended freely, but one put in front needs the 4 raised.
// "maxsolves" goes with ms_maxsolves, where 0 lets the solver set the number.
static const ParamSpecItem items_ms_terminate[] = {
    VRN_ITEM("maxsolves", VR_MSTERMINATE_MAXSOLVES, "Set ms_terminate to maxsolves.", 0),
    VRN_ITEM("optimal", VR_MSTERMINATE_OPTIMAL, "Set ms_terminate to optimal.", 0),
    VRN_ITEM("feasible", VR_MSTERMINATE_FEASIBLE, "Set ms_terminate to feasible.", 0),
    VRN_ITEM("any", VR_MSTERMINATE_ANY, "Set ms_terminate to any.", 0),
    VRN_ITEM("rulebased", VR_MSTERMINATE_RULEBASED, "Set ms_terminate to rulebased.", 0),
};
// Concerns problems with quadratic objective and constraints that are not convex, where the
// starting point can decide which local solution is reached. "none" rules out a special start,
// while the default "auto" leaves the choice to the solver.
static const ParamSpecItem items_ncvx_qcqp_init[] = {
    VRN_ITEM("auto", VR_NCVX_QCQP_INIT_AUTO, "Let the solver choose.", 0),
    VRN_ITEM("none", VR_NCVX_QCQP_INIT_NONE, "None.", 0),
    VRN_ITEM("linear", VR_NCVX_QCQP_INIT_LINEAR, "Set ncvx_qcqp_init to linear.", 0),
    VRN_ITEM("hybrid", VR_NCVX_QCQP_INIT_HYBRID, "Set ncvx_qcqp_init to hybrid.", 0),
    VRN_ITEM("penalty", VR_NCVX_QCQP_INIT_PENALTY, "Set ncvx_qcqp_init to penalty.", 0),
    VRN_ITEM("cvxquad", VR_NCVX_QCQP_INIT_CVXQUAD, "Set ncvx_qcqp_init to cvxquad.", 0),
};
// writeNewPoint reads this option as plain numbers: it returns at once unless the value is 1 or 2,
// and asks for appending only on 2. The constants of saveone and saveall must therefore keep the
// values 1 and 2. With the default "none" it opens no file.
static const ParamSpecItem items_newpoint[] = {
    VRN_ITEM("none", VR_NEWPOINT_NONE, "None.", 0),
    VRN_ITEM("saveone", VR_NEWPOINT_SAVEONE, "Set newpoint to saveone.", 0),
    VRN_ITEM("saveall", VR_NEWPOINT_SAVEALL, "Set newpoint to saveall.", 0),
};
// Off by default. This switch, not the name, says whether the file is wanted; the name comes from
// out_csvname, whose row gives vorano_solve.csv as the fallback.
static const ParamSpecItem items_out_csvinfo[] = {
    VRN_ITEM("no", VR_OUT_CSVINFO_NO, "Off.", 0),
    VRN_ITEM("yes", VR_OUT_CSVINFO_YES, "On.", 0),
};
// Of the no/yes output switches this is the one that starts on: the row passes 1. Taking the
// entries in another order would silence the hints.
static const ParamSpecItem items_out_hints[] = {
    VRN_ITEM("no", VR_OUT_HINTS_NO, "Off.", 0),
    VRN_ITEM("yes", VR_OUT_HINTS_YES, "On.", 0),
};
// This option and its companion out_jsonname are both tagged hidden, unlike the csv pair, which
// carries the output tag and an importance. Off by default.
static const ParamSpecItem items_out_jsoninfo[] = {
    VRN_ITEM("no", VR_OUT_JSONINFO_NO, "Off.", 0),
    VRN_ITEM("yes", VR_OUT_JSONINFO_YES, "On.", 0),
};
// With the default "no", output files start afresh; "yes" keeps what earlier runs wrote.
// writeNewPoint picks its append argument from newpoint and not from this option.
static const ParamSpecItem items_outappend[] = {
    VRN_ITEM("no", VR_OUTAPPEND_NO, "Off.", 0),
    VRN_ITEM("yes", VR_OUTAPPEND_YES, "On.", 0),
};
// Ordered from silent to everything; the row passes 2, "iter_10". A level added ahead of that
// needs the row's number raised, or the default output becomes quieter.
static const ParamSpecItem items_outlev[] = {
    VRN_ITEM("none", VR_OUTLEV_NONE, "None.", 0),
    VRN_ITEM("summary", VR_OUTLEV_SUMMARY, "Set outlev to summary.", 0),
    VRN_ITEM("iter_10", VR_OUTLEV_ITER_10, "Set outlev to iter_10.", 0),
    VRN_ITEM("iter", VR_OUTLEV_ITER, "Set outlev to iter.", 0),
    VRN_ITEM("iter_verbose", VR_OUTLEV_ITER_VERBOSE, "Set outlev to iter_verbose.", 0),
    VRN_ITEM("iter_x", VR_OUTLEV_ITER_X, "Set outlev to iter_x.", 0),
    VRN_ITEM("all", VR_OUTLEV_ALL, "Set outlev to all.", 0),
};
// "file" and "both" need a log file, which outname names and outdir places; the default "screen"
// needs neither. "both" is an entry of its own, so a test for "file" alone misses one of the two
// cases that write a file.
static const ParamSpecItem items_outmode[] = {
    VRN_ITEM("screen", VR_OUTMODE_SCREEN, "Set outmode to screen.", 0),
    VRN_ITEM("file", VR_OUTMODE_FILE, "Set outmode to file.", 0),
    VRN_ITEM("both", VR_OUTMODE_BOTH, "Set outmode to both.", 0),
};
// On by default, the row passing 1. With "no" the finer settings for presolve, such as
// presolve_passes (10) or presolve_tol (1e-6), have nothing to act on.
static const ParamSpecItem items_presolve[] = {
    VRN_ITEM("no", VR_PRESOLVE_NO, "Off.", 0),
    VRN_ITEM("yes", VR_PRESOLVE_YES, "On.", 0),
};
// One option in three spellings: the member is presolve_dbg, the identifier
// VR_PARAM_PRESOLVEDEBUG, and the constants begin with VR_PRESOLVEDBG_. The whole row is tagged
// hidden, so its entries need no flag of their own.
static const ParamSpecItem items_presolve_dbg[] = {
    VRN_ITEM("none", VR_PRESOLVEDBG_NONE, "None.", 0),
    VRN_ITEM("basic", VR_PRESOLVEDBG_BASIC, "Set presolve_dbg to basic.", 0),
    VRN_ITEM("verbose", VR_PRESOLVEDBG_VERBOSE, "Set presolve_dbg to verbose.", 0),
};
// Presolve can change bounds so that a starting point given by the user no longer lies within
// them. The entries rise from not moving it to moving it freely, after the default "auto".
static const ParamSpecItem items_presolve_initpt[] = {
    VRN_ITEM("auto", VR_PRESOLVE_INITPT_AUTO, "Let the solver choose.", 0),
    VRN_ITEM("noshift", VR_PRESOLVE_INITPT_NOSHIFT, "Set presolve_initpt to noshift.", 0),
    VRN_ITEM("linshift", VR_PRESOLVE_INITPT_LINSHIFT, "Set presolve_initpt to linshift.", 0),
    VRN_ITEM("anyshift", VR_PRESOLVE_INITPT_ANYSHIFT, "Set presolve_initpt to anyshift.", 0),
};
// Position 1 is level 1 and position 2 is level 2 only because "auto" comes first; the row's 0
// means "auto" and not a level 0.
static const ParamSpecItem items_presolve_level[] = {
    VRN_ITEM("auto", VR_PRESOLVE_LEVEL_AUTO, "Let the solver choose.", 0),
    VRN_ITEM("level1", VR_PRESOLVE_LEVEL_1, "Set presolve_level to level1.", 0),
    VRN_ITEM("level2", VR_PRESOLVE_LEVEL_2, "Set presolve_level to level2.", 0),
};
static const ParamSpecItem items_presolveop_bigm[] = {
    VRN_ITEM("no", VR_PRESOLVEOP_BIGM_ON, "Off.", 0),
    VRN_ITEM("yes", VR_PRESOLVEOP_BIGM_OFF, "On.", 0),
};
// The row passes 1, so "dupcon" is the default. Duplicates can be found by comparing rows, while
// dependent constraints, such as one that is the sum of two others, take a rank test and must be
// asked for with "depcon".
static const ParamSpecItem items_presolveop_redundant[] = {
    VRN_ITEM("none", VR_PRESOLVEOP_REDUNDANT_NONE, "None.", 0),
    VRN_ITEM("dupcon", VR_PRESOLVEOP_REDUNDANT_DUPCON, "Set presolveop_redundant to dupcon.", 0),
    VRN_ITEM("depcon", VR_PRESOLVEOP_REDUNDANT_DEPCON, "Set presolveop_redundant to depcon.", 0),
};
// Using x + y = 3 to replace y by 3 - x saves a variable and a row but can add non-zeros to other
// rows. Companion rows set the limits: 10 new non-zeros per substitution, a relative coefficient
// tolerance of 0.01, and 1e-11 for rounding to zero. The default is "auto".
static const ParamSpecItem items_presolveop_substitution[] = {
    VRN_ITEM("auto", VR_PRESOLVEOP_SUBSTITUTION_AUTO, "Let the solver choose.", 0),
    VRN_ITEM("none", VR_PRESOLVEOP_SUBSTITUTION_NONE, "None.", 0),
    VRN_ITEM("simple", VR_PRESOLVEOP_SUBSTITUTION_SIMPLE, "Set presolveop_substitution to simple.", 0),
    VRN_ITEM("all", VR_PRESOLVEOP_SUBSTITUTION_ALL, "Set presolveop_substitution to all.", 0),
};
// Six entries, the hidden "multipass" last; its constant has VARBND in its name, tying it to
// "varbnd". The row presolveop_varbnd_rel_min_change says which bound changes are worth making:
// 1000 times a feasibility tolerance of 1e-6 asks for a change above 0.001.
static const ParamSpecItem items_presolveop_tighten[] = {
    VRN_ITEM("auto", VR_PRESOLVEOP_TIGHTEN_AUTO, "Let the solver choose.", 0),
    VRN_ITEM("none", VR_PRESOLVEOP_TIGHTEN_NONE, "None.", 0),
    VRN_ITEM("varbnd", VR_PRESOLVEOP_TIGHTEN_VARBND, "Set presolveop_tighten to varbnd.", 0),
    VRN_ITEM("coef", VR_PRESOLVEOP_TIGHTEN_COEF, "Set presolveop_tighten to coef.", 0),
    VRN_ITEM("all", VR_PRESOLVEOP_TIGHTEN_ALL, "Set presolveop_tighten to all.", 0),
    VRN_ITEM("multipass", VR_PRESOLVEOP_TIGHTEN_VARBND_MULTIPASS, "Set presolveop_tighten to multipass.", 1),
};
// The row passes 1, "final", so "none" must be asked for. A bound deduced from a constraint says
// nothing new while that constraint stays, so it can be dropped again without changing the
// feasible set.
static const ParamSpecItem items_presolveop_varbnd_drop_redundant[] = {
    VRN_ITEM("none", VR_PRESOLVEOP_VARBND_DROP_REDUNDANT_NONE, "None.", 0),
    VRN_ITEM("final", VR_PRESOLVEOP_VARBND_DROP_REDUNDANT_FINAL, "Set presolveop_varbnd_drop_redundant to final.", 0),
    VRN_ITEM("always", VR_PRESOLVEOP_VARBND_DROP_REDUNDANT_ALWAYS, "Set presolveop_varbnd_drop_redundant to always.", 0),
    VRN_ITEM("tight", VR_PRESOLVEOP_VARBND_DROP_REDUNDANT_TIGHT, "Set presolveop_varbnd_drop_redundant to tight.", 0),
};
// The keyword "no" maps to VR_SCALE_NEVER. The row passes 1, "user_internal"; going by the
// keywords, it differs from "user_none" in what happens when the user gives no factors: internal
// scaling in one case, none in the other.
static const ParamSpecItem items_scale[] = {
    VRN_ITEM("no", VR_SCALE_NEVER, "Off.", 0),
    VRN_ITEM("user_internal", VR_SCALE_USER_INTERNAL, "Set scale to user_internal.", 0),
    VRN_ITEM("user_none", VR_SCALE_USER_NONE, "Set scale to user_none.", 0),
    VRN_ITEM("internal", VR_SCALE_INTERNAL, "Set scale to internal.", 0),
};
// The default is "none", while the row of scale starts at "user_internal", so scaling of the
// variables has to be asked for by itself. "bnds" is the one method offered.
static const ParamSpecItem items_scale_vars[] = {
    VRN_ITEM("none", VR_SCALE_VARS_NONE, "None.", 0),
    VRN_ITEM("bnds", VR_SCALE_VARS_BNDS, "Set scale_vars to bnds.", 0),
};
// The row passes 1, "maybe", the middle state. A second-order correction computes a further step
// from the constraint values at the trial point, so that curvature does not get good steps
// rejected. It costs extra evaluations, which "no" avoids.
static const ParamSpecItem items_soc[] = {
    VRN_ITEM("no", VR_SOC_NO, "Off.", 0),
    VRN_ITEM("maybe", VR_SOC_MAYBE, "Set soc to maybe.", 0),
    VRN_ITEM("yes", VR_SOC_YES, "On.", 0),
};
// Off by default. A warm start pays when a problem is close to the one solved before it; for
// unrelated problems the old solution is of little use.
static const ParamSpecItem items_strat_warm_start[] = {
    VRN_ITEM("no", VR_STRAT_WARM_START_NO, "Off.", 0),
    VRN_ITEM("yes", VR_STRAT_WARM_START_YES, "On.", 0),
};
// Off by default, since tuning means many solves. With "on", tuner_maxtime_cpu and
// tuner_maxtime_real, 1e8 seconds each by default, limit the whole procedure, and maxtime_cpu and
// maxtime_real a single solve.
static const ParamSpecItem items_tuner[] = {
    VRN_ITEM("off", VR_TUNER_OFF, "Off.", 0),
    VRN_ITEM("on", VR_TUNER_ON, "On.", 0),
};
// Three levels where ma_outsub and ms_outsub have two, with "summary" between silence and
// everything. The files follow the pattern vorano_tuner_*.log. The default is "none".
static const ParamSpecItem items_tuner_outsub[] = {
    VRN_ITEM("none", VR_TUNER_OUTSUB_NONE, "None.", 0),
    VRN_ITEM("summary", VR_TUNER_OUTSUB_SUMMARY, "Set tuner_outsub to summary.", 0),
    VRN_ITEM("all", VR_TUNER_OUTSUB_ALL, "Set tuner_outsub to all.", 0),
};
// The row passes 0, "all", so the tuner is not told to stop at a first success. ma_terminate has
// these keywords too, but starts at "optimal" and uses constants of its own.
static const ParamSpecItem items_tuner_terminate[] = {
    VRN_ITEM("all", VR_TUNER_TERMINATE_ALL, "Set tuner_terminate to all.", 0),
    VRN_ITEM("optimal", VR_TUNER_TERMINATE_OPTIMAL, "Set tuner_terminate to optimal.", 0),
    VRN_ITEM("feasible", VR_TUNER_TERMINATE_FEASIBLE, "Set tuner_terminate to feasible.", 0),
    VRN_ITEM("any", VR_TUNER_TERMINATE_ANY, "Set tuner_terminate to any.", 0),
};

}  // namespace

// A const object at namespace scope has internal linkage in C++ unless it is declared extern. This
// declaration gives the array external linkage, so that other files can refer to it whether or not
// an included header has already declared it.
extern const ParamSpec voranospecs[VRN_NUM_PARAMS];
// One row per option, in ASCII order of the names, where the underscore sorts before the letters:
// blas_numthreads stands ahead of blasoption. A new row belongs in its place in that order. The
// size VRN_NUM_PARAMS rejects a row too many, but with a row too few the table still compiles and
// ends in a zero-filled entry with null texts, so change the count along with the rows. Two rows
// naming the same slot also compile, and would then share one member of VrnParams.
const ParamSpec voranospecs[VRN_NUM_PARAMS] = {
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_ACT_LPALG, "act_lpalg", "LP algorithm for subproblems in active-set/SQP algorithms.", VRN_TAG_ACTIVE_SET | VRN_TAG_IMPORTANCE3), act_lpalg, 0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_ACT_LPDUMPMPS, "act_lpdumpmps", "Dump LP subproblems to MPS files in active-set algorithm.", 0), act_lpdumpmps, 0),
    VRN_DBL_OPT(VRN_HEAD(VR_PARAM_ACT_LPFEASTOL, "act_lpfeastol", "Feasibility tolerance for LP subproblems in Active or SQP algorithms.", VRN_TAG_ACTIVE_SET | VRN_TAG_IMPORTANCE3), act_lpfeastol, 1e-8, 2, 0.0, 0.0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_ACT_LPPENALTY, "act_lppenalty", "Constraint penalization for LP subproblems.", VRN_TAG_ACTIVE_SET | VRN_TAG_IMPORTANCE1), act_lppenalty, 0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_ACT_LPPRESOLVE, "act_lppresolve", "Controls LP presolve for subproblems in active-set/SQP algorithms.", VRN_TAG_ACTIVE_SET | VRN_TAG_IMPORTANCE3), act_lppresolve, 0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_ACT_LPSOLVER, "act_lpsolver", "Which LP solver to use in the Active or SQP algorithm.", VRN_TAG_ACTIVE_SET | VRN_TAG_IMPORTANCE1), act_lpsolver, 0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_ACT_PARAMETRIC, "act_parametric", "Use parametric approach in active-set algorithm.", VRN_TAG_ACTIVE_SET | VRN_TAG_IMPORTANCE2), act_parametric, 1),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_ACT_QPALG, "act_qpalg", "Which algorithm to use for QP subproblem solves in Active or SQP algorithms.", VRN_TAG_ACTIVE_SET | VRN_TAG_IMPORTANCE1), act_qpalg, 0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_ACT_QPPENALTY, "act_qppenalty", "Constraint penalization for QP subproblems.", VRN_TAG_ACTIVE_SET | VRN_TAG_IMPORTANCE2), act_qppenalty, 0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_ALGORITHM, "algorithm", "Which algorithm to use.", VRN_TAG_GENERAL | VRN_TAG_IMPORTANCE1), algorithm, 2),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_BAR_CONIC_ENABLE, "bar_conic_enable", "Enable specialized algorithm for conic constraints.", VRN_TAG_BARRIER | VRN_TAG_IMPORTANCE1), bar_conic_enable, 0),
    VRN_INT_OPT(VRN_HEAD(VR_PARAM_BAR_DIRECTINTERVAL, "bar_directinterval", "When using the Interior/Direct algorithm, this parameter controls the maximum number of consecutive CG steps before trying to force the algorithm to take a direct step again. (negative implies auto; only used for alg=1).", VRN_TAG_BARRIER | VRN_TAG_IMPORTANCE1), bar_directinterval, -1, 2, -1, 0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_BAR_FEASIBLE, "bar_feasible", "Whether feasibility is given special emphasis.", VRN_TAG_BARRIER | VRN_TAG_IMPORTANCE1), bar_feasible, 0),
    VRN_DBL_OPT(VRN_HEAD(VR_PARAM_BAR_FEASMODETOL, "bar_feasmodetol", "Specifies the tolerance for entering the stay feasible mode (only valid when bar_feasible = stay or bar_feasible = get_stay).", VRN_TAG_BARRIER | VRN_TAG_IMPORTANCE3), bar_feasmodetol, 0.0001, 2, 0.0, 0.0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_BAR_GLOBALIZE, "bar_globalize", "The globalization strategy used for the interior-point algorithm.", VRN_TAG_BARRIER | VRN_TAG_IMPORTANCE2), bar_globalize, 2),
    VRN_DBL_OPT(VRN_HEAD(VR_PARAM_BAR_INITMU, "bar_initmu", "Initial value for the barrier parameter (non-positive implies auto).", VRN_TAG_BARRIER | VRN_TAG_IMPORTANCE2), bar_initmu, -1.0, 0, 0.0, 0.0),
    VRN_DBL_OPT(VRN_HEAD(VR_PARAM_BAR_INITPI_MPEC, "bar_initpi_mpec", "Initial value for the barrier MPEC penalty parameter.", VRN_TAG_BARRIER | VRN_TAG_IMPORTANCE3), bar_initpi_mpec, 0.0, 2, 0.0, 0.0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_BAR_INITPT, "bar_initpt", "Strategy for setting initial x, lambda and slacks with barrier algorithms. This option only affects the initial x value when not provided by user.", VRN_TAG_BARRIER | VRN_TAG_IMPORTANCE2), bar_initpt, 0),
    VRN_DBL_OPT(VRN_HEAD(VR_PARAM_BAR_INITSHIFTTOL, "bar_initshifttol", "Tolerance for enabling shifting of the initial point.", 0), bar_initshifttol, 0.0001, 2, 0.0, 0.0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_BAR_LINSYS, "bar_linsys", "Linear system form for barrier algorithms.", VRN_TAG_BARRIER | VRN_TAG_IMPORTANCE2), bar_linsys, 0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_BAR_LINSYS_STORAGE, "bar_linsys_storage", "Linear system storage for barrier algorithms.", VRN_TAG_BARRIER | VRN_TAG_IMPORTANCE2), bar_linsys_storage, 0),
    VRN_INT_OPT(VRN_HEAD(VR_PARAM_BAR_MAXCORRECTORS, "bar_maxcorrectors", "Maximum number of correctors allowed when computing primal-dual barrier step (negative implies auto).", VRN_TAG_BARRIER | VRN_TAG_IMPORTANCE2), bar_maxcorrectors, -1, 2, -1, 0),
    VRN_INT_OPT(VRN_HEAD(VR_PARAM_BAR_MAXCROSSIT, "bar_maxcrossit", "Maximum number of crossover iterations to allow for barrier algorithms.", VRN_TAG_BARRIER | VRN_TAG_IMPORTANCE3), bar_maxcrossit, 0, 2, 0, 0),
    VRN_DBL_OPT(VRN_HEAD(VR_PARAM_BAR_MAXMU, "bar_maxmu", "Maximum allowed barrier parameter value for the interior-point algorithm.", VRN_TAG_BARRIER | VRN_TAG_IMPORTANCE3), bar_maxmu, 1e16, 6, 3e-16, 1e16),
    VRN_INT_OPT(VRN_HEAD(VR_PARAM_BAR_MAXREFACTOR, "bar_maxrefactor", "Maximum number of refactorizations of the KKT system per iteration of the Interior Direct algorithm before reverting to a CG step. (negative implies auto; only used for alg=1).", VRN_TAG_BARRIER | VRN_TAG_IMPORTANCE3), bar_maxrefactor, -1, 2, -1, 0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_BAR_MPEC_HEURISTIC, "bar_mpec_heuristic", "Barrier heuristic for MPEC models.", VRN_TAG_BARRIER | VRN_TAG_IMPORTANCE3), bar_mpec_heuristic, 0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_BAR_MURULE, "bar_murule", "Which barrier parameter update strategy.", VRN_TAG_BARRIER | VRN_TAG_IMPORTANCE1), bar_murule, 0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_BAR_PENCONS, "bar_penaltycons", "Whether or not to penalize constraints in the barrier algorithms.", VRN_TAG_BARRIER | VRN_TAG_IMPORTANCE2), bar_penaltycons, 0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_BAR_PENRULE, "bar_penaltyrule", "Which penalty parameter update strategy for barrier algorithms.", VRN_TAG_BARRIER | VRN_TAG_IMPORTANCE3), bar_penaltyrule, 0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_BAR_REFINEMENT, "bar_refinement", "Whether to try to refine the barrier solution for better precision.", VRN_TAG_BARRIER | VRN_TAG_IMPORTANCE3), bar_refinement, 0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_BAR_RELAXCONS, "bar_relaxcons", "Whether to relax the general constraints for barrier algorithms.", VRN_TAG_BARRIER | VRN_TAG_IMPORTANCE2), bar_relaxcons, 2),
    VRN_DBL_OPT(VRN_HEAD(VR_PARAM_BAR_SLACKBOUNDPUSH, "bar_slackboundpush", "Amount by which barrier slacks are initially pushed interior (non-positive implies auto).", VRN_TAG_BARRIER | VRN_TAG_IMPORTANCE3), bar_slackboundpush, -1.0, 0, 0.0, 0.0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_BAR_SWITCHOBJ, "bar_switchobj", "Objective form when switching to feasibility phase.", VRN_TAG_BARRIER | VRN_TAG_IMPORTANCE3), bar_switchobj, 1),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_BAR_SWITCHRULE, "bar_switchrule", "Switching rule strategy for barrier algorithms that controls switching between optimality and feasibility phases.", VRN_TAG_BARRIER | VRN_TAG_IMPORTANCE3), bar_switchrule, 0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_BAR_WATCHDOG, "bar_watchdog", "Whether to activate watchdog heuristic for barrier algorithms.", VRN_TAG_BARRIER | VRN_TAG_IMPORTANCE3), bar_watchdog, 0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_BFGS_SCALING, "bfgs_scaling", "Initial scaling used for BFGS/L-BFGS Hessian.", VRN_TAG_DERIVATIVES | VRN_TAG_IMPORTANCE2), bfgs_scaling, 0),
    VRN_INT_OPT(VRN_HEAD(VR_PARAM_BLAS_NUMTHREADS, "blas_numthreads", "Number of threads to use in parallel BLAS. choose any positive integer, or 0 = determine automatically based on numthreads", VRN_TAG_PARALLELISM | VRN_TAG_IMPORTANCE2), blas_numthreads, 0, 2, 0, 0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_BLASOPTION, "blasoption", "Which BLAS/LAPACK library to use.  Intel MKL library is only available on some platforms; see the User Manual for details.", VRN_TAG_GENERAL | VRN_TAG_IMPORTANCE2), blasoption, 0),
    VRN_STR_OPT(VRN_HEAD(VR_PARAM_BLASOPTIONLIB, "blasoptionlib", "Name of the dynamic BLAS/LAPACK function library if using blasoption=2.", VRN_TAG_GENERAL | VRN_TAG_IMPORTANCE3), blasoptionlib),
    VRN_DBL_OPT(VRN_HEAD(VR_PARAM_BNDRANGE, "bndrange", "Valid range for constraint or variable bounds.", VRN_TAG_GENERAL | VRN_TAG_IMPORTANCE3), bndrange, 1e20, 2, 0.0, 0.0),
    VRN_INT_OPT(VRN_HEAD(VR_PARAM_CG_MAXIT, "cg_maxit", "Maximum allowable CG iterations per trial step (-1: auto; 0: max limit based on problem size).", VRN_TAG_GENERAL | VRN_TAG_IMPORTANCE2), cg_maxit, -1, 2, -1, 0),
    VRN_INT_OPT(VRN_HEAD(VR_PARAM_CG_PMEM, "cg_pmem", "Amount of memory used by incomplete Choleski preconditioner.", VRN_TAG_GENERAL | VRN_TAG_IMPORTANCE3), cg_pmem, 10, 2, 0, 0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_CG_PRECOND, "cg_precond", "Whether or not to use incomplete Choleski preconditioner.", VRN_TAG_GENERAL | VRN_TAG_IMPORTANCE2), cg_precond, 0),
    VRN_DBL_OPT(VRN_HEAD(VR_PARAM_CG_STOPTOL, "cg_stoptol", "Stopping tolerance for CG subproblems.", VRN_TAG_GENERAL | VRN_TAG_IMPORTANCE3), cg_stoptol, 0.01, 2, 0.0, 0.0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_CONCURRENT_EVALS, "concurrent_evals", "Whether to allow simultaneous evaluations in parallel.", VRN_TAG_PARALLELISM | VRN_TAG_IMPORTANCE1), concurrent_evals, 1),
    VRN_INT_OPT(VRN_HEAD(VR_PARAM_CONIC_NUMTHREADS, "conic_numthreads", "Number of threads to do conic operations in parallel. choose any positive integer, or 0 = determine automatically based on numthreads", VRN_TAG_PARALLELISM | VRN_TAG_IMPORTANCE2), conic_numthreads, 0, 0, 0, 0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_CONVEX, "convex", "Declare the problem as convex.", VRN_TAG_GENERAL | VRN_TAG_IMPORTANCE1), convex, 0),
    VRN_STR_OPT(VRN_HEAD(VR_PARAM_CPLEXLIB, "cplexlibname", "Name of the CPLEX library if using act_lpsolver=cplex", VRN_TAG_ACTIVE_SET | VRN_TAG_IMPORTANCE3), cplexlibname),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_CPUPLATFORM, "cpuplatform", "target CPU platform/architecture.", VRN_TAG_GENERAL | VRN_TAG_IMPORTANCE2), cpuplatform, 0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_DATACHECK, "datacheck", "Whether to perform extra data checks on the model.", VRN_TAG_GENERAL | VRN_TAG_IMPORTANCE2), datacheck, 1),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_DEBUG, "debug", "Specifies debugging level of output.  Debugging output is intended for Pelmora developers.  Debugging mode may impact performance and is NOT recommended for production operation.", VRN_TAG_OUTPUT | VRN_TAG_IMPORTANCE2), debug, 0),
    VRN_STR_OPT(VRN_HEAD(VR_PARAM_DEBUGOPTIONSNAME, "debugoptionsname", "Internal additional debug option file", VRN_TAG_HIDDEN), debugoptionsname),
    VRN_DBL_OPT(VRN_HEAD(VR_PARAM_DELTA, "delta", "Initial trust region radius scaling factor, used to determine the initial trust region size.", VRN_TAG_GENERAL | VRN_TAG_IMPORTANCE3), delta, 1.0, 2, 1e-14, 0.0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_DERIVCHECK, "derivcheck", "Whether to perform a derivative check on the model.", VRN_TAG_DERIVATIVES | VRN_TAG_IMPORTANCE1), derivcheck, 0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_DERIVCHECK_TERMINATE, "derivcheck_terminate", "Termination for derivative check.", VRN_TAG_DERIVATIVES | VRN_TAG_IMPORTANCE3), derivcheck_terminate, 0),
    VRN_DBL_OPT(VRN_HEAD(VR_PARAM_DERIVCHECK_TOL, "derivcheck_tol", "Specifies the relative tolerance used for the derivative check.", VRN_TAG_DERIVATIVES | VRN_TAG_IMPORTANCE3), derivcheck_tol, 1e-6, 2, 0.0, 0.0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_DERIVCHECK_TYPE, "derivcheck_type", "Type of derivative check.", VRN_TAG_DERIVATIVES | VRN_TAG_IMPORTANCE3), derivcheck_type, 0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_EVAL_COST, "eval_cost", "Specifies the relative cost of performing callback evaluations.", VRN_TAG_GENERAL | VRN_TAG_IMPORTANCE1), eval_cost, 0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_EVAL_FCGA, "eval_fcga", "Enable evaluating gradients with functions in one callback.", VRN_TAG_GENERAL | VRN_TAG_IMPORTANCE3), eval_fcga, 0),
    VRN_DBL_OPT(VRN_HEAD(VR_PARAM_FEASTOL, "feastol", "Specifies the final relative stopping tolerance for the feasibility error. Smaller values of feastol result in a higher degree of accuracy in the solution with respect to feasibility.", VRN_TAG_TERMINATION | VRN_TAG_IMPORTANCE1), feastol, 1e-6, 2, 0.0, 0.0),
    VRN_DBL_OPT(VRN_HEAD(VR_PARAM_FEASTOLABS, "feastol_abs", "Specifies the final absolute stopping tolerance for the feasibility error. Smaller values of feastol_abs result in a higher degree of accuracy in the solution with respect to feasibility. Default value is  1e-3 for NLP, 1e-6 for MINLP.", VRN_TAG_TERMINATION | VRN_TAG_IMPORTANCE1), feastol_abs, 0.0, 10, 0.0, 0.0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_FINDIFF_ESTNOISE, "findiff_estnoise", "Noise estimation when using finite-difference gradients.", VRN_TAG_DERIVATIVES | VRN_TAG_IMPORTANCE2), findiff_estnoise, 0),
    VRN_INT_OPT(VRN_HEAD(VR_PARAM_FINDIFF_NUMTHREADS, "findiff_numthreads", "Number of threads to use in finite-differencing. choose any positive integer, or 0 = determine automatically based on numthreads", VRN_TAG_PARALLELISM | VRN_TAG_IMPORTANCE2), findiff_numthreads, 0, 2, 0, 0),
    VRN_DBL_OPT(VRN_HEAD(VR_PARAM_FINDIFF_RELSTEPSIZE, "findiff_relstepsize", "Relative stepsize for finite-difference gradients.", VRN_TAG_DERIVATIVES | VRN_TAG_IMPORTANCE2), findiff_relstepsize, 0.0, 0, 0.0, 0.0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_FINDIFF_TERMINATE, "findiff_terminate", "Termination method when using finite-difference gradients.", VRN_TAG_TERMINATION | VRN_TAG_IMPORTANCE2), findiff_terminate, 1),
    VRN_DBL_OPT(VRN_HEAD(VR_PARAM_FSTOPVAL, "fstopval", "Value used for objective function value based termination.", VRN_TAG_TERMINATION | VRN_TAG_IMPORTANCE2), fstopval, DBL_MAX, 0, 0.0, 0.0),
    VRN_DBL_OPT(VRN_HEAD(VR_PARAM_FTOL, "ftol", "Tolerance for stopping on small changes to the objective.", VRN_TAG_TERMINATION | VRN_TAG_IMPORTANCE2), ftol, 1e-15, 2, 0.0, 0.0),
    VRN_INT_OPT(VRN_HEAD(VR_PARAM_FTOL_ITERS, "ftol_iters", "Consecutive iterations for stopping on small changes to the objective.", VRN_TAG_TERMINATION | VRN_TAG_IMPORTANCE3), ftol_iters, 5, 2, 1, 0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_GRADOPT, "gradopt", "How to compute/approximate the gradient of the objective and constraint functions.", VRN_TAG_DERIVATIVES | VRN_TAG_IMPORTANCE1), gradopt, 0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_HESSIAN_NO_F, "hessian_no_f", "Whether to allow computing the Hessian of the Lagrangian without objective component.", VRN_TAG_DERIVATIVES | VRN_TAG_IMPORTANCE3), hessian_no_f, 0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_HESSOPT, "hessopt", "How to compute/approximate the Hessian of the Lagrangian.", VRN_TAG_DERIVATIVES | VRN_TAG_IMPORTANCE1), hessopt, 0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_HONORBNDS, "honorbnds", "Whether to enforce satisfaction of simple bounds at all iterations.", VRN_TAG_GENERAL | VRN_TAG_IMPORTANCE1), honorbnds, 0),
    VRN_DBL_OPT(VRN_HEAD(VR_PARAM_INFEASTOL, "infeastol", "Specifies relative stopping tolerance used to declare infeasibility.", VRN_TAG_TERMINATION | VRN_TAG_IMPORTANCE2), infeastol, 1e-8, 2, 0.0, 0.0),
    VRN_INT_OPT(VRN_HEAD(VR_PARAM_INFEASTOL_ITERS, "infeastol_iters", "Consecutive iterations for stopping on small changes to the feasibility error.", VRN_TAG_TERMINATION | VRN_TAG_IMPORTANCE3), infeastol_iters, 50, 2, 1, 0),
    VRN_DBL_OPT(VRN_HEAD(VR_PARAM_INITPENALTY, "initpenalty", "Initial value for the merit function penalty parameter.", VRN_TAG_GENERAL | VRN_TAG_IMPORTANCE3), initpenalty, 10.0, 2, 0.0, 0.0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_INITPT_STRATEGY, "initpt_strategy", "Specifies the initial point strategy used for the continuous algorithms.", VRN_TAG_GENERAL | VRN_TAG_IMPORTANCE1), initpt_strategy, 0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_LINESEARCH, "linesearch", "Which linesearch method to use.", VRN_TAG_GENERAL | VRN_TAG_IMPORTANCE2), linesearch, 0),
    VRN_INT_OPT(VRN_HEAD(VR_PARAM_LINESEARCH_MAXTRIALS, "linesearch_maxtrials", "Maximum allowable number of trial values during the linesearch of the Interior Direct or SQP algorithm.", VRN_TAG_GENERAL | VRN_TAG_IMPORTANCE3), linesearch_maxtrials, 3, 2, 0, 0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_LINSOLVER, "linsolver", "Which linear system solver to use.", VRN_TAG_GENERAL | VRN_TAG_IMPORTANCE1), linsolver, 0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_LINSOLVER_INEXACT, "linsolver_inexact", "Use inexact solver (experimental option)", VRN_TAG_HIDDEN | VRN_TAG_GENERAL | VRN_TAG_IMPORTANCE3), linsolver_inexact, 0),
    VRN_DBL_OPT(VRN_HEAD(VR_PARAM_LINSOLVER_INEXACTTOL, "linsolver_inexacttol", "Inexact solver tolerance (experimental option)", VRN_TAG_HIDDEN | VRN_TAG_GENERAL | VRN_TAG_IMPORTANCE3), linsolver_inexacttol, 0.001, 6, 0.0, 1.0),
    VRN_INT_OPT(VRN_HEAD(VR_PARAM_LINSOLVER_MAXITREF, "linsolver_maxitref", "Maximum number of iterative refinement steps for the linear solver.", VRN_TAG_GENERAL | VRN_TAG_IMPORTANCE3), linsolver_maxitref, 2, 2, 0, 0),
    VRN_INT_OPT(VRN_HEAD(VR_PARAM_LINSOLVER_NODEAMALG, "linsolver_nodeamalg", "Controls node amalgamation for MA57, MA86 and MA97 linear solvers.", VRN_TAG_GENERAL | VRN_TAG_IMPORTANCE3), linsolver_nodeamalg, 0, 2, 0, 0),
    VRN_INT_OPT(VRN_HEAD(VR_PARAM_LINSOLVER_NUMTHREADS, "linsolver_numthreads", "Number of threads to use in parallel linear solver. choose any positive integer, or 0 = determine automatically based on numthreads", VRN_TAG_PARALLELISM | VRN_TAG_IMPORTANCE2), linsolver_numthreads, 0, 2, 0, 0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_LINSOLVER_OOC, "linsolver_ooc", "Whether to use out-of-core version of linsolver=mklpardiso.", VRN_TAG_GENERAL | VRN_TAG_IMPORTANCE3), linsolver_ooc, 0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_LINSOLVER_ORDERING, "linsolver_ordering", "Controls ordering method for linear solvers.", VRN_TAG_GENERAL | VRN_TAG_IMPORTANCE2), linsolver_ordering, 0),
    VRN_DBL_OPT(VRN_HEAD(VR_PARAM_LINSOLVER_PIVOTTOL, "linsolver_pivottol", "Specifies the initial pivot threshold used in the factorization routine. The value must be in the range [0 0.5] with higher values resulting in more pivoting (more stable factorization). Values less than 0 will be set to 0 and values larger than 0.5 will be set to 0.5. If pivot is non-positive initially no pivoting will be performed. Smaller values may improve the speed of the code but higher values are recommended for more stability.", VRN_TAG_GENERAL | VRN_TAG_IMPORTANCE3), linsolver_pivottol, 1e-8, 6, 0.0, 0.5),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_LINSOLVER_SCALING, "linsolver_scaling", "Controls scaling method for linear solvers.", VRN_TAG_GENERAL | VRN_TAG_IMPORTANCE2), linsolver_scaling, 0),
    VRN_INT_OPT(VRN_HEAD(VR_PARAM_LMSIZE, "lmsize", "Number of limited memory pairs to store when Hessian choice is lbfgs.", VRN_TAG_DERIVATIVES | VRN_TAG_IMPORTANCE2), lmsize, 10, 6, 1, 100),
    VRN_DBL_OPT(VRN_HEAD(VR_PARAM_MA_MAXTIMECPU, "ma_maxtime_cpu", "Maximum allowable CPU time in seconds for the complete multi algorithm solution when 'alg=multi'.  Use maxtime_cpu to additionally limit time spent per each algorithm.", VRN_TAG_MULTIALG | VRN_TAG_IMPORTANCE3), ma_maxtime_cpu, 1e8, 2, 0.0, 0.0),
    VRN_DBL_OPT(VRN_HEAD(VR_PARAM_MA_MAXTIMEREAL, "ma_maxtime_real", "Maximum allowable real time in seconds for the complete multi algorithm solution when 'alg=multi'.  Use maxtime_real to additionally limit time spent per each algorithm.", VRN_TAG_MULTIALG | VRN_TAG_IMPORTANCE2), ma_maxtime_real, 1e8, 2, 0.0, 0.0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_MA_OUTSUB, "ma_outsub", "Specifies multi algorithm subproblem solve output control. Output is directed to a file 'vorano_ma_*.log'.", VRN_TAG_MULTIALG | VRN_TAG_IMPORTANCE1), ma_outsub, 0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_MA_TERMINATE, "ma_terminate", "Specifies conditions for terminating when 'algorithm=multi'.", VRN_TAG_MULTIALG | VRN_TAG_IMPORTANCE1), ma_terminate, 1),
    VRN_INT_OPT(VRN_HEAD(VR_PARAM_MAXFEVALS, "maxfevals", "Maximum number of function evaluations to allow (a negative number implies no limit is imposed).", VRN_TAG_TERMINATION | VRN_TAG_IMPORTANCE2), maxfevals, -1, 0, 0, 0),
    VRN_INT_OPT(VRN_HEAD(VR_PARAM_MAXIT, "maxit", "Maximum number of iterations to allow (if 0 then Vorano determines the best value). Default values are 10000 for NLP and 3000 for MIP.", VRN_TAG_TERMINATION | VRN_TAG_IMPORTANCE1), maxit, 0, 2, 0, 0),
    VRN_DBL_OPT(VRN_HEAD(VR_PARAM_MAXTIMECPU, "maxtime_cpu", "Maximum allowable CPU time in seconds for one algorithm solve. If multistart, multi algorithm or MIP is active, this limits time spent on just one subproblem solve.", VRN_TAG_TERMINATION | VRN_TAG_IMPORTANCE2), maxtime_cpu, 1e8, 2, 0.0, 0.0),
    VRN_DBL_OPT(VRN_HEAD(VR_PARAM_MAXTIMEREAL, "maxtime_real", "Maximum allowable real time in seconds for one algorithm solve. If multistart, multi algorithm or MIP is active, this limits time spent on just one subproblem solve.", VRN_TAG_TERMINATION | VRN_TAG_IMPORTANCE1), maxtime_real, 1e8, 2, 0.0, 0.0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_MIP_BRANCHRULE, "mip_branchrule", "Specifies the MIP branching rule for choosing a variable.", VRN_TAG_MIP | VRN_TAG_IMPORTANCE1), mip_branchrule, 0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_MIP_CLIQUE, "mip_clique", "Specifies rules for adding MIP Clique cuts.", VRN_TAG_MIP | VRN_TAG_IMPORTANCE2), mip_clique, 0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_MIP_CUT_FLOWCOVER, "mip_cut_flowcover", "Specifies rules for adding MIP flow cover cuts.", VRN_TAG_MIP | VRN_TAG_IMPORTANCE2), mip_cut_flowcover, 0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_MIP_CUT_PROBING, "mip_cut_probing", "Specifies rules for adding MIP probing cuts.", VRN_TAG_MIP | VRN_TAG_IMPORTANCE2), mip_cut_probing, 0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_MIP_CUT_STRATEGY, "mip_cut_strategy", "Global MIP cut strategy", VRN_TAG_HIDDEN), mip_cut_strategy, 0),
    VRN_DBL_OPT(VRN_HEAD(VR_PARAM_MIP_CUTFACTOR, "mip_cutfactor", "Limit on the number of cuts added to node NLP; if nonnegative, a maximum of mip_cutfactor times number of constraints cuts is possibly appended.", VRN_TAG_MIP | VRN_TAG_IMPORTANCE2), mip_cutfactor, 1.0, 2, 0.0, 0.0),
    VRN_DBL_OPT(VRN_HEAD(VR_PARAM_MIP_CUTOFF, "mip_cutoff", "MIP objective cutoff value.", VRN_TAG_MIP | VRN_TAG_IMPORTANCE3), mip_cutoff, DBL_MAX, 0, 0.0, 0.0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_MIP_CUTTINGPLANE, "mip_cutting_plane", "Specifies where to perform the cutting plane routine.", VRN_TAG_MIP | VRN_TAG_IMPORTANCE2), mip_cutting_plane, 1),
    VRN_DBL_OPT(VRN_HEAD(VR_PARAM_MIP_CUTTINGPLANE_RELTOL, "mip_cutting_plane_reltol", "Minimum relative bound change to continue cutting plan iterations.", VRN_TAG_HIDDEN), mip_cutting_plane_reltol, 0.001, 0, 0.0, 0.0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_MIP_DEBUG, "mip_debug", "Specifies debugging level for MIP solution.", VRN_TAG_MIP | VRN_TAG_IMPORTANCE2), mip_debug, 0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_MIP_GOMORY, "mip_gomory", "Specifies rules for adding MIP Gomory cuts.", VRN_TAG_MIP | VRN_TAG_IMPORTANCE1), mip_gomory, 0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_MIP_GUB_BRANCH, "mip_gub_branch", "Whether to branch on generalized upper bounds (GUBs).", VRN_TAG_MIP | VRN_TAG_IMPORTANCE3), mip_gub_branch, 0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_MIP_HEURISTIC, "mip_heuristic", "Specifies which MIP heuristic search approach to apply (deprecated) to try to find an initial integer feasible point.", VRN_TAG_DEPRECATED), mip_heuristic, 0),
    VRN_INT_OPT(VRN_HEAD(VR_PARAM_MIP_HEUR_DIVING, "mip_heuristic_diving", "Controls use of the diving MIP heuristic.", VRN_TAG_MIP | VRN_TAG_IMPORTANCE1), mip_heuristic_diving, -1, 6, -1, 31),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_MIP_HEUR_FEASPUMP, "mip_heuristic_feaspump", "Whether to use the feasibility pump MIP heuristic.", VRN_TAG_MIP | VRN_TAG_IMPORTANCE1), mip_heuristic_feaspump, 0),
    VRN_INT_OPT(VRN_HEAD(VR_PARAM_MIP_HEUR_LNS, "mip_heuristic_lns", "Controls use of the Large Neighborhood Search (LNS) MIP heuristic.", VRN_TAG_MIP | VRN_TAG_IMPORTANCE2), mip_heuristic_lns, -1, 6, -1, 31),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_MIP_HEUR_LOCALSEARCH, "mip_heuristic_localsearch", "Whether to use the MIP local search heuristic.", VRN_TAG_MIP | VRN_TAG_IMPORTANCE1), mip_heuristic_localsearch, 0),
    VRN_INT_OPT(VRN_HEAD(VR_PARAM_MIP_HEUR_MAXIT, "mip_heuristic_maxit", "Maximum number of iterations to allow for MIP heuristic.", VRN_TAG_MIP | VRN_TAG_IMPORTANCE2), mip_heuristic_maxit, 100, 2, 0, 0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_MIP_HEUR_MISQP, "mip_heuristic_misqp", "Whether to use the MISQP MIP heuristic.", VRN_TAG_MIP | VRN_TAG_IMPORTANCE3), mip_heuristic_misqp, 0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_MIP_HEUR_MPEC, "mip_heuristic_mpec", "Whether to use the MPEC MIP heuristic.", VRN_TAG_MIP | VRN_TAG_IMPORTANCE1), mip_heuristic_mpec, 0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_MIP_HEUR_STRATEGY, "mip_heuristic_strategy", "Specifies the strategy used for the MIP heuristics.", VRN_TAG_MIP | VRN_TAG_IMPORTANCE1), mip_heuristic_strategy, 0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_MIP_HEUR_TERMINATE, "mip_heuristic_terminate", "Specifies conditions for terminating the MIP heuristic.", VRN_TAG_MIP | VRN_TAG_IMPORTANCE2), mip_heuristic_terminate, 0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_MIP_IMPLICATNS, "mip_implications", "Whether to add logical implications deduced from branching decisions at a MIP node.", VRN_TAG_MIP | VRN_TAG_IMPORTANCE2), mip_implications, 1),
    VRN_DBL_OPT(VRN_HEAD(VR_PARAM_MIP_INTEGERTOL, "mip_integer_tol", "Threshold for deciding if a variable value is integral.", VRN_TAG_MIP | VRN_TAG_IMPORTANCE3), mip_integer_tol, 1e-8, 6, 0.0, 1.0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_MIP_INTVAR_STRATEGY, "mip_intvar_strategy", "How to handle integer variables by default.", VRN_TAG_MIP | VRN_TAG_IMPORTANCE2), mip_intvar_strategy, 0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_MIP_KNAPSACK, "mip_knapsack", "Specifies rules for adding MIP knapsack cuts.", VRN_TAG_MIP | VRN_TAG_IMPORTANCE2), mip_knapsack, 0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_MIP_LIFTPROJECT, "mip_liftproject", "Specifies rules for adding MIP Lift and Project cuts.", VRN_TAG_MIP | VRN_TAG_IMPORTANCE2), mip_liftproject, 0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_MIP_LPALG, "mip_lpalg", "Specifies which algorithm to use for LP subproblem solves in MIP.", VRN_TAG_MIP | VRN_TAG_IMPORTANCE2), mip_lpalg, 0),
    VRN_INT_OPT(VRN_HEAD(VR_PARAM_MIP_MAXNODES, "mip_maxnodes", "Maximum number of nodes explored (0 means no limit).", VRN_TAG_MIP | VRN_TAG_IMPORTANCE2), mip_maxnodes, 0, 2, 0, 0),
    VRN_INT_OPT(VRN_HEAD(VR_PARAM_MIP_MAX_SEPCONS, "mip_maxsepcons", "Maximum number of constraint to consider in the separation of cuts.", VRN_TAG_HIDDEN | VRN_TAG_MIP | VRN_TAG_IMPORTANCE3), mip_maxsepcons, 10000, 2, 0, 0),
    VRN_INT_OPT(VRN_HEAD(VR_PARAM_MIP_MAXSOLVES, "mip_maxsolves", "Maximum number of subproblem solves allowed (0 means no limit).", VRN_TAG_MIP | VRN_TAG_IMPORTANCE3), mip_maxsolves, 0, 2, 0, 0),
    VRN_DBL_OPT(VRN_HEAD(VR_PARAM_MIP_MAXTIMECPU, "mip_maxtime_cpu", "Maximum allowable CPU time in seconds for the complete MIP solution. Use maxtime_cpu to additionally limit time spent per subproblem solve.", VRN_TAG_MIP | VRN_TAG_IMPORTANCE2), mip_maxtime_cpu, 1e8, 2, 0.0, 0.0),
    VRN_DBL_OPT(VRN_HEAD(VR_PARAM_MIP_MAXTIMEREAL, "mip_maxtime_real", "Maximum allowable real time in seconds for the complete MIP solution. Use maxtime_real to additionally limit time spent per subproblem solve.", VRN_TAG_MIP | VRN_TAG_IMPORTANCE1), mip_maxtime_real, 1e8, 2, 0.0, 0.0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_MIP_METHOD, "mip_method", "Which MIP method to use.", VRN_TAG_MIP | VRN_TAG_IMPORTANCE1), mip_method, 0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_MIP_MIR, "mip_mir", "Specifies rules for adding MIP Mixed Integer Rounding cuts.", VRN_TAG_MIP | VRN_TAG_IMPORTANCE2), mip_mir, 0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_MIP_MULTISTART, "mip_multistart", "Enables the MIP multistart procedure.", VRN_TAG_MIP | VRN_TAG_IMPORTANCE3), mip_multistart, 0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_MIP_NODEALG, "mip_nodealg", "Specifies which algorithm to use for standard node subproblem solves in MIP", VRN_TAG_MIP | VRN_TAG_IMPORTANCE1), mip_nodealg, 0),
    VRN_INT_OPT(VRN_HEAD(VR_PARAM_MIP_NUMTHREADS, "mip_numthreads", "Number of threads to use for MIP solvers. choose any positive integer, or 0 = determine automatically", VRN_TAG_MIP | VRN_TAG_PARALLELISM | VRN_TAG_IMPORTANCE1), mip_numthreads, 0, 2, 0, 0),
    VRN_DBL_OPT(VRN_HEAD(VR_PARAM_MIP_OPTGAPABS, "mip_opt_gap_abs", "Specifies absolute stop tolerance for sufficiently small optimality gap.", VRN_TAG_MIP | VRN_TAG_IMPORTANCE1), mip_opt_gap_abs, 1e-6, 2, -1.0, 0.0),
    VRN_DBL_OPT(VRN_HEAD(VR_PARAM_MIP_OPTGAPREL, "mip_opt_gap_rel", "Specifies relative stop tolerance for sufficiently small optimality gap.", VRN_TAG_MIP | VRN_TAG_IMPORTANCE1), mip_opt_gap_rel, 0.0001, 2, -1.0, 0.0),
    VRN_INT_OPT(VRN_HEAD(VR_PARAM_MIP_OUTINTERVAL, "mip_outinterval", "Specifies printing interval for mip_outlevel. 1 = print every node 2 = print every 2nd node N = print every Nth node", VRN_TAG_MIP | VRN_TAG_IMPORTANCE1), mip_outinterval, 0, 2, 0, 0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_MIP_OUTLEVEL, "mip_outlevel", "How much MIP information to print.", VRN_TAG_MIP | VRN_TAG_IMPORTANCE1), mip_outlevel, 2),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_MIP_OUTSUB, "mip_outsub", "Specifies MIP subproblem solve output control.", VRN_TAG_MIP | VRN_TAG_IMPORTANCE3), mip_outsub, 0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_MIP_PSEUDOINIT, "mip_pseudoinit", "How to initialize pseudo-costs.", VRN_TAG_MIP | VRN_TAG_IMPORTANCE3), mip_pseudoinit, 0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_MIP_RELAXABLE, "mip_relaxable", "Whether integer variables are relaxable.", VRN_TAG_MIP | VRN_TAG_IMPORTANCE2), mip_relaxable, 1),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_MIP_RESTART, "mip_restart", "Enables the MIP restart procedure.", VRN_TAG_MIP | VRN_TAG_IMPORTANCE2), mip_restart, 1),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_MIP_ROOTALG, "mip_rootalg", "Specifies which algorithm to use for the root node solve in MIP", VRN_TAG_MIP | VRN_TAG_IMPORTANCE2), mip_rootalg, 0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_MIP_ROUNDING, "mip_rounding", "Specifies the MIP rounding rule to apply.", VRN_TAG_MIP | VRN_TAG_IMPORTANCE2), mip_rounding, 0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_MIP_SELECTDIR, "mip_selectdir", "Specifies the MIP select direction for choosing a node.", VRN_TAG_MIP | VRN_TAG_IMPORTANCE2), mip_selectdir, 0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_MIP_SELECTRULE, "mip_selectrule", "Specifies the MIP select rule for choosing a node.", VRN_TAG_MIP | VRN_TAG_IMPORTANCE1), mip_selectrule, 0),
    VRN_INT_OPT(VRN_HEAD(VR_PARAM_MIP_SKIPFACTOR, "mip_skipfactor", "MIP number of nodes to skip for the next cut separation round.", VRN_TAG_HIDDEN | VRN_TAG_MIP | VRN_TAG_IMPORTANCE3), mip_skipfactor, -1, 0, 0, 0),
    VRN_INT_OPT(VRN_HEAD(VR_PARAM_MIP_STRONG_CANDLIM, "mip_strong_candlim", "Maximum number of candidates to explore for MIP strong branching.", VRN_TAG_MIP | VRN_TAG_IMPORTANCE3), mip_strong_candlim, 128, 2, 0, 0),
    VRN_INT_OPT(VRN_HEAD(VR_PARAM_MIP_STRONG_LEVEL, "mip_strong_level", "Maximum number of levels on which to perform MIP strong branching.", VRN_TAG_MIP | VRN_TAG_IMPORTANCE3), mip_strong_level, 10, 2, 0, 0),
    VRN_INT_OPT(VRN_HEAD(VR_PARAM_MIP_STRONG_MAXIT, "mip_strong_maxit", "Maximum number of iterations to allow for MIP strong branching solves.", VRN_TAG_MIP | VRN_TAG_IMPORTANCE3), mip_strong_maxit, 1000, 2, 0, 0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_MIP_TERMINATE, "mip_terminate", "Specifies conditions for terminating the MIP algorithm.", VRN_TAG_MIP | VRN_TAG_IMPORTANCE1), mip_terminate, 0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_MIP_ZEROHALF, "mip_zerohalf", "Specifies rules for adding MIP zero-half cuts.", VRN_TAG_MIP | VRN_TAG_IMPORTANCE2), mip_zerohalf, 0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_MSDETERMINISTIC, "ms_deterministic", "Whether to use a deterministic version of multistart.", VRN_TAG_MULTISTART | VRN_TAG_IMPORTANCE2), ms_deterministic, 1),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_MULTISTART, "ms_enable", "Whether to enable multistart to find a better local minimum.", VRN_TAG_MULTISTART | VRN_TAG_IMPORTANCE1), ms_enable, 0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_MS_INITPT_CLUSTER, "ms_initpt_cluster", "The strategy for clustering initial points in multistart.", VRN_TAG_MULTISTART), ms_initpt_cluster, 0),
    VRN_DBL_OPT(VRN_HEAD(VR_PARAM_MSMAXBNDRANGE, "ms_maxbndrange", "Specifies the maximum range that an unbounded variable can vary over when multistart computes new start points.", VRN_TAG_MULTISTART | VRN_TAG_IMPORTANCE2), ms_maxbndrange, 1000.0, 2, 0.0, 0.0),
    VRN_INT_OPT(VRN_HEAD(VR_PARAM_MSMAXSOLVES, "ms_maxsolves", "How many Vorano solutions to compute if multistart is enabled. choose any positive integer, or 0 = Vorano sets a default value depending on context", VRN_TAG_MULTISTART | VRN_TAG_IMPORTANCE1), ms_maxsolves, 0, 2, 0, 0),
    VRN_DBL_OPT(VRN_HEAD(VR_PARAM_MSMAXTIMECPU, "ms_maxtime_cpu", "Maximum allowable CPU time in seconds for the complete multistart solution.  Use maxtime_cpu to additionally limit time spent per start point.", VRN_TAG_MULTISTART | VRN_TAG_IMPORTANCE3), ms_maxtime_cpu, 1e8, 2, 0.0, 0.0),
    VRN_DBL_OPT(VRN_HEAD(VR_PARAM_MSMAXTIMEREAL, "ms_maxtime_real", "Maximum allowable real time in seconds for the complete multistart solution.  Use maxtime_real to additionally limit time spent per start point.", VRN_TAG_MULTISTART | VRN_TAG_IMPORTANCE2), ms_maxtime_real, 1e8, 2, 0.0, 0.0),
    VRN_INT_OPT(VRN_HEAD(VR_PARAM_MSNUMTOSAVE, "ms_num_to_save", "How many feasible multistart points to save in file vorano_mspoints.log. choose any positive integer, or 0 = save none", VRN_TAG_MULTISTART | VRN_TAG_IMPORTANCE2), ms_num_to_save, 0, 2, 0, 0),
    VRN_INT_OPT(VRN_HEAD(VR_PARAM_MS_NUMTHREADS, "ms_numthreads", "Number of threads to use in parallel multistart. choose any positive integer, or 0 = determine automatically based on numthreads", VRN_TAG_MULTISTART | VRN_TAG_IMPORTANCE1), ms_numthreads, 0, 2, 0, 0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_MS_OUTSUB, "ms_outsub", "Specifies parallel multistart subproblem solve output control. Output is directed to a file 'vorano_ms_*.log'.", VRN_TAG_MULTISTART | VRN_TAG_IMPORTANCE2), ms_outsub, 0),
    VRN_DBL_OPT(VRN_HEAD(VR_PARAM_MSSAVETOL, "ms_savetol", "Specifies the tolerance for deciding two feasible points are the same.", VRN_TAG_MULTISTART | VRN_TAG_IMPORTANCE2), ms_savetol, 1e-6, 2, 0.0, 0.0),
    VRN_INT_OPT(VRN_HEAD(VR_PARAM_MS_SEED, "ms_seed", "Specifies the seed for random initialization of the multistart procedure. Seed value should an integer >= 0.  Negative values will be reset to 0.", VRN_TAG_MULTISTART | VRN_TAG_IMPORTANCE2), ms_seed, 0, 2, 0, 0),
    VRN_DBL_OPT(VRN_HEAD(VR_PARAM_MSSTARTPTRANGE, "ms_startptrange", "Specifies the maximum range that any variable can vary over when multistart computes new start points.", VRN_TAG_MULTISTART | VRN_TAG_IMPORTANCE1), ms_startptrange, 1e20, 2, 0.0, 0.0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_MSTERMINATE, "ms_terminate", "Specifies conditions for terminating the multistart procedure.", VRN_TAG_MULTISTART | VRN_TAG_IMPORTANCE1), ms_terminate, 4),
    VRN_DBL_OPT(VRN_HEAD(VR_PARAM_MS_TERMINATERULE_TOL, "ms_terminaterule_tol", "The tolerance in (0,1] for the rule-based termination of multistart.", VRN_TAG_MULTISTART | VRN_TAG_IMPORTANCE1), ms_terminaterule_tol, 0.0, 6, 0.0, 1.0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_NCVX_QCQP_INIT, "ncvx_qcqp_init", "Initialization strategy for non-convex QCQPs.", VRN_TAG_GENERAL | VRN_TAG_IMPORTANCE2), ncvx_qcqp_init, 0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_NEWPOINT, "newpoint", "Specifies additional action to take after every iteration. Iterations result in a new solution estimate.", VRN_TAG_OUTPUT | VRN_TAG_IMPORTANCE2), newpoint, 0),
    VRN_INT_OPT(VRN_HEAD(VR_PARAM_NUMTHREADS, "numthreads", "Number of threads to use in parallel features. choose any positive integer, or -1 = let Vorano automatically choose the number of threads to use 0 = value determined by OMP_NUM_THREADS environment variable", VRN_TAG_PARALLELISM | VRN_TAG_IMPORTANCE1), numthreads, -1, 2, -1, 0),
    VRN_DBL_OPT(VRN_HEAD(VR_PARAM_OBJRANGE, "objrange", "Valid range of objective values.", VRN_TAG_GENERAL | VRN_TAG_IMPORTANCE3), objrange, 1e20, 2, 0.0, 0.0),
    VRN_DBL_OPT(VRN_HEAD(VR_PARAM_OPTTOL, "opttol", "Specifies the final relative stopping tolerance for the KKT (optimality) error. Smaller values of opttol result in a higher degree of accuracy in the solution with respect to optimality.", VRN_TAG_TERMINATION | VRN_TAG_IMPORTANCE1), opttol, 1e-6, 2, 0.0, 0.0),
    VRN_DBL_OPT(VRN_HEAD(VR_PARAM_OPTTOLABS, "opttol_abs", "Specifies the final absolute stopping tolerance for the KKT (optimality) error. Smaller values of opttol_abs result in a higher degree of accuracy in the solution with respect to optimality.", VRN_TAG_TERMINATION | VRN_TAG_IMPORTANCE1), opttol_abs, 0.001, 2, 0.0, 0.0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_OUT_CSVINFO, "out_csvinfo", "Whether to generate a csv solution file.", VRN_TAG_OUTPUT | VRN_TAG_IMPORTANCE3), out_csvinfo, 0),
    VRN_STR_OPT(VRN_HEAD(VR_PARAM_OUT_CSVNAME, "out_csvname", "Name for the csv file generated by 'out_csvinfo' (default 'vorano_solve.csv').", VRN_TAG_OUTPUT | VRN_TAG_IMPORTANCE3), out_csvname),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_OUT_HINTS, "out_hints", "Enable output printing of hints for setting parameters.", VRN_TAG_OUTPUT | VRN_TAG_IMPORTANCE2), out_hints, 1),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_OUT_JSONINFO, "out_jsoninfo", "Activate JSON info file writing.", VRN_TAG_HIDDEN), out_jsoninfo, 0),
    VRN_STR_OPT(VRN_HEAD(VR_PARAM_OUT_JSONNAME, "out_jsonname", "Output file path for JSON info file", VRN_TAG_HIDDEN), out_jsonname),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_OUTAPPEND, "outappend", "Specifies whether to append to output files.", VRN_TAG_OUTPUT | VRN_TAG_IMPORTANCE2), outappend, 0),
    VRN_STR_OPT(VRN_HEAD(VR_PARAM_OUTDIR, "outdir", "Directory for all output files.", VRN_TAG_OUTPUT | VRN_TAG_IMPORTANCE2), outdir),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_OUTLEV, "outlev", "Specifies the verbosity of output.", VRN_TAG_OUTPUT | VRN_TAG_IMPORTANCE1), outlev, 2),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_OUTMODE, "outmode", "Where to direct the output.", VRN_TAG_OUTPUT | VRN_TAG_IMPORTANCE1), outmode, 0),
    VRN_STR_OPT(VRN_HEAD(VR_PARAM_OUTNAME, "outname", "Name for the standard log file generated by Vorano (default 'vorano.log').", VRN_TAG_OUTPUT | VRN_TAG_IMPORTANCE2), outname),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_PRESOLVE, "presolve", "Whether to apply any presolve operations to the model.", VRN_TAG_PRESOLVE | VRN_TAG_IMPORTANCE1), presolve, 1),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_PRESOLVEDEBUG, "presolve_dbg", "Logging for presolve debugging.", VRN_TAG_HIDDEN | VRN_TAG_PRESOLVE), presolve_dbg, 0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_PRESOLVE_INITPT, "presolve_initpt", "Presolve handling of user-specified initial point.", VRN_TAG_PRESOLVE | VRN_TAG_IMPORTANCE2), presolve_initpt, 0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_PRESOLVE_LEVEL, "presolve_level", "Presolve level.", VRN_TAG_PRESOLVE | VRN_TAG_IMPORTANCE2), presolve_level, 0),
    VRN_INT_OPT(VRN_HEAD(VR_PARAM_PRESOLVE_PASSES, "presolve_passes", "Maximum number of presolve passes allowed.", VRN_TAG_PRESOLVE | VRN_TAG_IMPORTANCE2), presolve_passes, 10, 2, 0, 0),
    VRN_DBL_OPT(VRN_HEAD(VR_PARAM_PRESOLVE_TOL, "presolve_tol", "Specifies the tolerance used to determine whether or not deduced bounds from the presolve operation are infeasible.", VRN_TAG_PRESOLVE | VRN_TAG_IMPORTANCE3), presolve_tol, 1e-6, 2, 0.0, 0.0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_PRESOLVEOP_BIGM, "presolveop_bigm", "Presolve operation that strenghten bigM-type coefficients for constraints including binary variables.", VRN_TAG_HIDDEN | VRN_TAG_PRESOLVE), presolveop_bigm, 0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_PRESOLVEOP_REDUNDANT, "presolveop_redundant", "Detection/removal degree of redundant constraints", VRN_TAG_PRESOLVE | VRN_TAG_IMPORTANCE2), presolveop_redundant, 1),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_PRESOLVEOP_SUBSTITUTION, "presolveop_substitution", "Substitution of variable involved in an equality constraint", VRN_TAG_PRESOLVE | VRN_TAG_IMPORTANCE2), presolveop_substitution, 0),
    VRN_INT_OPT(VRN_HEAD(VR_PARAM_PRESOLVEOP_SUBSTITUTION_FILLIN, "presolveop_substitution_fillin", "Maximum allowed total fill-in (non-zero insertions) when performing one substitution in presolve.", VRN_TAG_HIDDEN | VRN_TAG_PRESOLVE), presolveop_substitution_fillin, 10, 2, 0, 0),
    VRN_DBL_OPT(VRN_HEAD(VR_PARAM_PRESOLVEOP_SUBSTITUTION_TOL, "presolveop_substitution_tol", "Tolerance for applying a substitution. This is a relative tolerance on coefficients involved with the substituted variable. Higher values mean that less reductions will be applied (potentially improving numerical focus). Zero value means all possible substitutions are applied.", VRN_TAG_PRESOLVE | VRN_TAG_IMPORTANCE3), presolveop_substitution_tol, 0.01, 2, 0.0, 0.0),
    VRN_DBL_OPT(VRN_HEAD(VR_PARAM_PRESOLVEOP_SUBSTITUTION_ZERO_TOL, "presolveop_substitution_zero_tol", "Tolerance for rounding to zero coefficients when applying a substitution. Higher values mean that more reductions will be applied. Zero value means no rounding is done (can lead to infeasibilities).", VRN_TAG_HIDDEN | VRN_TAG_PRESOLVE), presolveop_substitution_zero_tol, 1e-11, 2, 0.0, 0.0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_PRESOLVEOP_TIGHTEN, "presolveop_tighten", "Presolve tightening operations.", VRN_TAG_PRESOLVE | VRN_TAG_IMPORTANCE2), presolveop_tighten, 0),
    VRN_DBL_OPT(VRN_HEAD(VR_PARAM_PRESOLVEOP_VARBND_ABS_MAX_VAL, "presolveop_varbnd_abs_max_val", "Tolerance for tightening variable bound. Tightening will only be applied if deduced bound is lower than this parameter value.", VRN_TAG_HIDDEN), presolveop_varbnd_abs_max_val, 1e8, 2, 0.0, 0.0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_PRESOLVEOP_VARBND_DROP_REDUNDANT, "presolveop_varbnd_drop_redundant", "Strategy for removing detected redundant variable bound.", VRN_TAG_HIDDEN), presolveop_varbnd_drop_redundant, 1),
    VRN_DBL_OPT(VRN_HEAD(VR_PARAM_PRESOLVEOP_VARBND_REL_MIN_CHANGE, "presolveop_varbnd_rel_min_change", "Tolerance for tightening variable bound. Tightening will only be applied if bound change is greater than this tolerance multiplied by the feasibility tolerance. Higher values mean less bound tightening, lower values mean more tightening operations.", VRN_TAG_HIDDEN), presolveop_varbnd_rel_min_change, 1000.0, 2, 0.0, 0.0),
    VRN_INT_OPT(VRN_HEAD(VR_PARAM_RESTARTS, "restarts", "Maximum number of internal restarts to allow.", VRN_TAG_GENERAL | VRN_TAG_IMPORTANCE2), restarts, -1, 2, -1, 0),
    VRN_INT_OPT(VRN_HEAD(VR_PARAM_RESTARTS_MAXIT, "restarts_maxit", "Maximum number of iterations before invoking restart heuristic.", VRN_TAG_GENERAL | VRN_TAG_IMPORTANCE3), restarts_maxit, 0, 2, 0, 0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_SCALE, "scale", "Whether to perform scaling of the problem.", VRN_TAG_GENERAL | VRN_TAG_IMPORTANCE1), scale, 1),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_SCALE_VARS, "scale_vars", "The strategy for scaling variables.", VRN_TAG_GENERAL | VRN_TAG_IMPORTANCE2), scale_vars, 0),
    VRN_INT_OPT(VRN_HEAD(VR_PARAM_SIMPLEX_MAXIT, "simplex_maxit", "Maximum number of simplex iterations for LPs. If less or equal to zero, automatically determined.", VRN_TAG_HIDDEN), simplex_maxit, 0, 0, 0, 0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_SOC, "soc", "Whether to use the Second Order Correction (SOC) option.", VRN_TAG_GENERAL | VRN_TAG_IMPORTANCE3), soc, 1),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_STRAT_WARM_START, "strat_warm_start", "Enable a warm-start strategy.", VRN_TAG_GENERAL | VRN_TAG_IMPORTANCE2), strat_warm_start, 0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_TUNER, "tuner", "Whether to use the Vorano Tuner.", VRN_TAG_TUNER | VRN_TAG_IMPORTANCE1), tuner, 0),
    VRN_DBL_OPT(VRN_HEAD(VR_PARAM_TUNER_MAXTIMECPU, "tuner_maxtime_cpu", "Maximum allowable CPU time in seconds for the complete Tuner procedure when 'tuner=on'.  Use maxtime_cpu to additionally limit time spent per each individual solve.", VRN_TAG_TUNER | VRN_TAG_IMPORTANCE2), tuner_maxtime_cpu, 1e8, 2, 0.0, 0.0),
    VRN_DBL_OPT(VRN_HEAD(VR_PARAM_TUNER_MAXTIMEREAL, "tuner_maxtime_real", "Maximum allowable real time in seconds for the complete Tuner procedure when 'tuner=on'.  Use maxtime_real to additionally limit time spent per each individual solve.", VRN_TAG_TUNER | VRN_TAG_IMPORTANCE1), tuner_maxtime_real, 1e8, 2, 0.0, 0.0),
    VRN_STR_OPT(VRN_HEAD(VR_PARAM_TUNER_OPTIONSFILE, "tuner_optionsfile", "Can be used to specify the location of a tuner options file", VRN_TAG_TUNER | VRN_TAG_IMPORTANCE1), tuner_optionsfile),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_TUNER_OUTSUB, "tuner_outsub", "Specifies Tuner subproblem solve output control. Output is directed to a file 'vorano_tuner_*.log'", VRN_TAG_TUNER | VRN_TAG_IMPORTANCE2), tuner_outsub, 0),
    VRN_ENUM_OPT(VRN_HEAD(VR_PARAM_TUNER_TERMINATE, "tuner_terminate", "Specifies conditions for terminating Tuner procedure.", VRN_TAG_TUNER | VRN_TAG_IMPORTANCE1), tuner_terminate, 0),
    VRN_STR_OPT(VRN_HEAD(VR_PARAM_XPRESSLIB, "xpresslibname", "Name of the XPRESS library if using act_lpsolver=xpress", VRN_TAG_ACTIVE_SET | VRN_TAG_IMPORTANCE3), xpresslibname),
    VRN_DBL_OPT(VRN_HEAD(VR_PARAM_XTOL, "xtol", "Step size tolerance used for terminating the optimization.", VRN_TAG_TERMINATION | VRN_TAG_IMPORTANCE1), xtol, 1e-12, 2, 0.0, 0.0),
    VRN_INT_OPT(VRN_HEAD(VR_PARAM_XTOL_ITERS, "xtol_iters", "Consecutive iterations for stopping on small changes in the solution estimate.", VRN_TAG_TERMINATION | VRN_TAG_IMPORTANCE3), xtol_iters, 0, 2, 0, 0),
};
