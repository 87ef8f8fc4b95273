/*
 * vorano: a solver for continuous and mixed-integer nonlinear programs.
 *
 * The one public header of libvorano1410. It compiles as C99 and as C++;
 * everything crosses it as plain C: an opaque instance handle, integers,
 * doubles, strings and function pointers. Most functions return an int
 * status, 0 on success and a negative return code on failure; the
 * constructors return the handle (NULL on failure), and the VRN_get_
 * counters, errors and gaps return the value itself.
 *
 * Two families. Prefer the VR_ functions on an instance made by VR_new: they
 * define, evaluate and solve every kind of problem. The VRN_ functions are
 * the older interface, kept for existing programs: an instance made by
 * VRN_new takes its problem from VRN_init_problem, refuses the VR_
 * definition calls (-515), and its VRN_set_*_callback routines are recorded
 * but never called.
 *
 * Messages, error messages included, go to the VR_set_puts_callback
 * routine when one is set, else to the screen and the log file as the option
 * outmode says. outlev 0 silences all of them, so a silent program must read
 * the return codes.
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

/* Options are named by identifier (the VR_PARAM_ constants below) or by
 * option name. Setters refuse with -515 while a solve runs on the instance.
 * Setting by identifier stores any value of the right type; every solve
 * first resets illegal values to their defaults with a warning. Setting by
 * name or from a file checks integer bounds and enumeration values at once. */

/** Integer or enumeration option by identifier. 0, -515, -516, -521 (unknown
 *  or not an integer/enumeration option). outlev and outmode are held to
 *  their ranges and open the log file. */
VR_API int VRN_set_int_param(VR_context *vc, int id, int value);
/** Float option by identifier. 0, -515, -516 (also unknown or not a float). */
VR_API int VRN_set_double_param(VR_context *vc, int id, double value);
/** String option by identifier: stores a copy of text. 0; -1 null or empty
 *  text; -2 unknown or not a string option; -515; -516; for
 *  VR_PARAM_TUNER_OPTIONSFILE the result of reading that tuner file. */
VR_API int VRN_set_char_param(VR_context *vc, int id, const char *text);
/** Option by name through the option-file line interpreter. 0; 1 value
 *  refused (with a message); -515; -516; for "tuner_optionsfile" the result
 *  of reading the tuner file. */
VR_API int VRN_set_int_param_by_name(VR_context *vc, const char *name, int value);
VR_API int VRN_set_char_param_by_name(VR_context *vc, const char *name, const char *text);
/** Float option by exact name. 0, -515, -516 (also unknown or not a float). */
VR_API int VRN_set_double_param_by_name(VR_context *vc, const char *name, double value);
/** Integer, enumeration (value truncated) or float option by name: the
 *  result of the setter by identifier; -521 for an unknown name or a string
 *  option. */
VR_API int VRN_set_param_by_name(VR_context *vc, const char *name, double value);
/** Getters: 0, -516, -521 (unknown or wrong type). */
VR_API int VRN_get_int_param(VR_context *vc, int id, int *value);
VR_API int VRN_get_double_param(VR_context *vc, int id, double *value);
VR_API int VRN_get_int_param_by_name(VR_context *vc, const char *name, int *value);
/** 0, -516 (also unknown or not a float). */
VR_API int VRN_get_double_param_by_name(VR_context *vc, const char *name, double *value);
/** The option's name; -521 when buf cannot hold it with its terminator. */
VR_API int VRN_get_param_name(VR_context *vc, int id, char *buf, size_t len);
/** The option's description followed by a line feed. */
VR_API int VRN_get_param_doc(VR_context *vc, int id, char *buf, size_t len);
/** 0 integer or enumeration, 1 float, 2 string. */
VR_API int VRN_get_param_type(VR_context *vc, int id, int *type);
/** Number of documented values of an enumeration option; 0 for others. */
VR_API int VRN_get_num_param_values(VR_context *vc, int id, int *count);
/** "value (keyword): description" of one enumeration value. */
VR_API int VRN_get_param_value_doc(VR_context *vc, int id, int value, char *buf, size_t len);
/** As VRN_get_param_value_doc with byValue 1; with byValue 0 `key` is the
 *  position among the documented values. No instance check. */
VR_API int VRN_get_param_value_doc_gen(VR_context *vc, int id, int key, char *buf, size_t len, int byValue);
VR_API int VRN_get_param_id(VR_context *vc, const char *name, int *id);
/** Identifier of the option at `index` (0 to 215, by option name);
 *  otherwise *id = -1 and -521. */
VR_API int VRN_get_param_id_from_index(VR_context *vc, int *id, int index);
/** Reads an option file. 0; -505 file not opened; -515; -516; -521 a line
 *  was refused or the tuner file it named could not be read. */
VR_API int VRN_load_param_file(VR_context *vc, const char *path);
/** Writes every documented option and its value. 0, -505, -516. */
VR_API int VRN_save_param_file(VR_context *vc, const char *path);
/** Reads a tuner option file into the tuner table; the instance's options
 *  are left as they were. 0; -505; -515; -516; -521 a line was refused;
 *  -525 the number of option combinations does not fit in 64 bits. */
VR_API int VRN_load_tuner_file(VR_context *vc, const char *path);

VR_API int VR_load_param_file(VR_context *vc, const char *path);
VR_API int VR_save_param_file(VR_context *vc, const char *path);
VR_API int VR_load_tuner_file(VR_context *vc, const char *path);
VR_API int VR_reset_params_to_defaults(VR_context *vc);
VR_API int VR_set_int_param_by_name(VR_context *vc, const char *name, int value);
VR_API int VR_set_char_param_by_name(VR_context *vc, const char *name, const char *value);
VR_API int VR_set_double_param_by_name(VR_context *vc, const char *name, double value);
VR_API int VR_set_param_by_name(VR_context *vc, const char *name, double value);
VR_API int VR_set_int_param(VR_context *vc, int id, int value);
VR_API int VR_set_char_param(VR_context *vc, int id, const char *value);
VR_API int VR_set_double_param(VR_context *vc, int id, double value);
VR_API int VR_get_int_param_by_name(VR_context *vc, const char *name, int *value);
VR_API int VR_get_double_param_by_name(VR_context *vc, const char *name, double *value);
VR_API int VR_get_int_param(VR_context *vc, int id, int *value);
VR_API int VR_get_double_param(VR_context *vc, int id, double *value);
VR_API int VR_get_param_name(VR_context *vc, int id, char *buf, size_t len);
VR_API int VR_get_param_doc(VR_context *vc, int id, char *buf, size_t len);
VR_API int VR_get_param_type(VR_context *vc, int id, int *type);
VR_API int VR_get_num_param_values(VR_context *vc, int id, int *count);
VR_API int VR_get_param_value_doc(VR_context *vc, int id, int value, char *buf, size_t len);
/** Documentation of the enumeration value at `index` among the documented values. */
VR_API int VR_get_param_value_doc_from_index(VR_context *vc, int id, int index, char *buf, size_t len);
VR_API int VR_get_param_id(VR_context *vc, const char *name, int *id);
VR_API int VR_get_param_id_from_index(VR_context *vc, int *id, int index);
/** Writes the JSON description of every documented option. 0, -505, -516. */
VR_API int VR_write_param_desc_file(VR_context *vc, const char *path);

/* ---- Problem definition: variables, constraints, complementarity, objective,
 *      residuals, mixed-integer settings ---- */
/* (definition functions are declared here) */

/* Objective goals, constraint types and property bits, complementarity types. */
#define VR_OBJGOAL_MINIMIZE 0
#define VR_OBJGOAL_MAXIMIZE 1
#define VR_CONTYPE_GENERAL 0
#define VR_CONTYPE_LINEAR 1
#define VR_CONTYPE_QUADRATIC 2
#define VR_CONTYPE_CONIC 3
#define VR_CON_PROPERTY_CONVEX 1
#define VR_CON_PROPERTY_CONCAVE 2
#define VR_CCTYPE_VAR 0

/* Per-item families come in three forms: _all (one value per item), the
 * index-list form (n, indices, values; value i belongs to item indices[i])
 * and the single form (index, value), which reports under the list form's
 * name. Checks run in one order: count 0 returns 0, a negative count is
 * -526, an absent array -517, then each entry in list order, its index
 * before its value. The first refused entry ends the call; entries before it
 * keep their new values. A refused setter makes the instance refuse every
 * later call with -515; a refused getter does not.
 *
 * Infinite bounds: an absent bound is written -DBL_MAX / DBL_MAX
 * (+-1.7976931348623157e308, the value of every bound not set). Any bound of
 * magnitude at least the option bndrange (default 1e20, so +-1e20 too) also
 * counts as absent; such a bound below DBL_MAX draws a warning when the
 * problem is prepared. IEEE infinity (INFINITY) and NaN are refused as
 * undefined bounds, -514 for a variable and -513 for a constraint, and the
 * instance then refuses every later call: write DBL_MAX, not INFINITY. */

/* Variables. Out-of-range index -528, undefined bound -514, bad type -527. */
VR_API int VR_add_vars(VR_context *vc, int nV, int *indexVars);
VR_API int VR_add_var(VR_context *vc, int *indexVar);
VR_API int VR_get_number_vars(VR_context *vc, int *nV);
VR_API int VR_set_var_lobnds_all(VR_context *vc, const double *xLoBnds);
VR_API int VR_set_var_lobnds(VR_context *vc, int nV, const int *indexVars, const double *xLoBnds);
VR_API int VR_set_var_lobnd(VR_context *vc, int indexVar, double xLoBnd);
VR_API int VR_set_var_upbnds_all(VR_context *vc, const double *xUpBnds);
VR_API int VR_set_var_upbnds(VR_context *vc, int nV, const int *indexVars, const double *xUpBnds);
VR_API int VR_set_var_upbnd(VR_context *vc, int indexVar, double xUpBnd);
VR_API int VR_set_var_fxbnds_all(VR_context *vc, const double *xFxBnds);
VR_API int VR_set_var_fxbnds(VR_context *vc, int nV, const int *indexVars, const double *xFxBnds);
VR_API int VR_set_var_fxbnd(VR_context *vc, int indexVar, double xFxBnd);
/** Types: 0 continuous, 1 integer, 2 binary (also sets the bounds 0 and 1). */
VR_API int VR_set_var_types_all(VR_context *vc, const int *xTypes);
VR_API int VR_set_var_types(VR_context *vc, int nV, const int *indexVars, const int *xTypes);
VR_API int VR_set_var_type(VR_context *vc, int indexVar, int xType);
/** Properties: 0 none, 1 the variable occurs only linearly. Not after a solve. */
VR_API int VR_set_var_properties_all(VR_context *vc, const int *varProperties);
VR_API int VR_set_var_properties(VR_context *vc, int nV, const int *indexVars, const int *varProperties);
VR_API int VR_set_var_property(VR_context *vc, int indexVar, int varProperty);
VR_API int VR_set_var_feastols_all(VR_context *vc, const double *xFeasTols);
VR_API int VR_set_var_feastols(VR_context *vc, int nV, const int *indexVars, const double *xFeasTols);
VR_API int VR_set_var_feastol(VR_context *vc, int indexVar, double xFeasTol);
/** Either array may be null (not both). A non-positive factor becomes 1. */
VR_API int VR_set_var_scalings_all(VR_context *vc, const double *xScaleFactors, const double *xScaleCenters);
VR_API int VR_set_var_scalings(VR_context *vc, int nV, const int *indexVars, const double *xScaleFactors,
                               const double *xScaleCenters);
VR_API int VR_set_var_scaling(VR_context *vc, int indexVar, double xScaleFactor, double xScaleCenter);
VR_API int VR_set_var_names_all(VR_context *vc, const char *const *xNames);
VR_API int VR_set_var_names(VR_context *vc, int nV, const int *indexVars, const char *const *xNames);
VR_API int VR_set_var_name(VR_context *vc, int indexVar, const char *xName);
/** Honour-bounds values: 0 no, 1 always, 2 initial point only. */
VR_API int VR_set_var_honorbnds_all(VR_context *vc, const int *honorBnds);
VR_API int VR_set_var_honorbnds(VR_context *vc, int nV, const int *indexVars, const int *honorBnds);
VR_API int VR_set_var_honorbnd(VR_context *vc, int indexVar, int honorBnd);
VR_API int VR_set_var_primal_init_values_all(VR_context *vc, const double *xInitVals);
VR_API int VR_set_var_primal_init_values(VR_context *vc, int nV, const int *indexVars, const double *xInitVals);
VR_API int VR_set_var_primal_init_value(VR_context *vc, int indexVar, double xInitVal);
VR_API int VR_set_var_dual_init_values_all(VR_context *vc, const double *lambdaInitVals);
VR_API int VR_set_var_dual_init_values(VR_context *vc, int nV, const int *indexVars, const double *lambdaInitVals);
VR_API int VR_set_var_dual_init_value(VR_context *vc, int indexVar, double lambdaInitVal);
VR_API int VR_get_var_lobnds_all(VR_context *vc, double *xLoBnds);
VR_API int VR_get_var_lobnds(VR_context *vc, int nV, const int *indexVars, double *xLoBnds);
VR_API int VR_get_var_lobnd(VR_context *vc, int indexVar, double *xLoBnd);
VR_API int VR_get_var_upbnds_all(VR_context *vc, double *xUpBnds);
VR_API int VR_get_var_upbnds(VR_context *vc, int nV, const int *indexVars, double *xUpBnds);
VR_API int VR_get_var_upbnd(VR_context *vc, int indexVar, double *xUpBnd);
VR_API int VR_get_var_fxbnds_all(VR_context *vc, double *xFxBnds);
VR_API int VR_get_var_fxbnds(VR_context *vc, int nV, const int *indexVars, double *xFxBnds);
VR_API int VR_get_var_fxbnd(VR_context *vc, int indexVar, double *xFxBnd);
VR_API int VR_get_var_types_all(VR_context *vc, int *xTypes);
VR_API int VR_get_var_types(VR_context *vc, int nV, const int *indexVars, int *xTypes);
VR_API int VR_get_var_type(VR_context *vc, int indexVar, int *xType);
/** Names: nothing is written while no variable has a name; an item without
 *  a name reads as the empty name; -526 when a name does not fit its
 *  buffer of nBufferSize bytes (terminator included). */
VR_API int VR_get_var_names_all(VR_context *vc, int nBufferSize, char *const *xNames);
VR_API int VR_get_var_names(VR_context *vc, int nV, const int *indexVars, int nBufferSize, char *const *xNames);
VR_API int VR_get_var_name(VR_context *vc, int indexVar, int nBufferSize, char *xName);

/* Constraints. Out-of-range index -510, undefined bound -513. */
VR_API int VR_add_cons(VR_context *vc, int nC, int *indexCons);
VR_API int VR_add_con(VR_context *vc, int *indexCon);
VR_API int VR_get_number_cons(VR_context *vc, int *nC);
VR_API int VR_set_con_lobnds_all(VR_context *vc, const double *cLoBnds);
VR_API int VR_set_con_lobnds(VR_context *vc, int nC, const int *indexCons, const double *cLoBnds);
VR_API int VR_set_con_lobnd(VR_context *vc, int indexCon, double cLoBnd);
VR_API int VR_set_con_upbnds_all(VR_context *vc, const double *cUpBnds);
VR_API int VR_set_con_upbnds(VR_context *vc, int nC, const int *indexCons, const double *cUpBnds);
VR_API int VR_set_con_upbnd(VR_context *vc, int indexCon, double cUpBnd);
VR_API int VR_set_con_eqbnds_all(VR_context *vc, const double *cEqBnds);
VR_API int VR_set_con_eqbnds(VR_context *vc, int nC, const int *indexCons, const double *cEqBnds);
VR_API int VR_set_con_eqbnd(VR_context *vc, int indexCon, double cEqBnd);
/** Property words 0 .. 127: bit VR_CON_PROPERTY_CONVEX, else bit
 *  VR_CON_PROPERTY_CONCAVE; 0 keeps the earlier declaration. Not after a solve. */
VR_API int VR_set_con_properties_all(VR_context *vc, const int *cProperties);
VR_API int VR_set_con_properties(VR_context *vc, int nC, const int *indexCons, const int *cProperties);
VR_API int VR_set_con_property(VR_context *vc, int indexCon, int cProperty);
/** Constants: added at once before the first solve, pending until the next
 *  solve after it. Deleting and changing only after a first solve. */
VR_API int VR_add_con_constants_all(VR_context *vc, const double *constants);
VR_API int VR_add_con_constants(VR_context *vc, int nC, const int *indexCons, const double *constants);
VR_API int VR_add_con_constant(VR_context *vc, int indexCon, double constant);
VR_API int VR_del_con_constants_all(VR_context *vc);
VR_API int VR_del_con_constants(VR_context *vc, int nC, const int *indexCons);
VR_API int VR_del_con_constant(VR_context *vc, int indexCon);
VR_API int VR_chg_con_constants_all(VR_context *vc, const double *constants);
VR_API int VR_chg_con_constants(VR_context *vc, int nC, const int *indexCons, const double *constants);
VR_API int VR_chg_con_constant(VR_context *vc, int indexCon, double constant);
VR_API int VR_set_con_feastols_all(VR_context *vc, const double *cFeasTols);
VR_API int VR_set_con_feastols(VR_context *vc, int nC, const int *indexCons, const double *cFeasTols);
VR_API int VR_set_con_feastol(VR_context *vc, int indexCon, double cFeasTol);
VR_API int VR_set_con_scalings_all(VR_context *vc, const double *cScaleFactors);
VR_API int VR_set_con_scalings(VR_context *vc, int nC, const int *indexCons, const double *cScaleFactors);
VR_API int VR_set_con_scaling(VR_context *vc, int indexCon, double cScaleFactor);
VR_API int VR_set_con_names_all(VR_context *vc, const char *const *cNames);
VR_API int VR_set_con_names(VR_context *vc, int nC, const int *indexCons, const char *const *cNames);
VR_API int VR_set_con_name(VR_context *vc, int indexCon, const char *cName);
/** Honour-bounds values: 0 no, 1 always. */
VR_API int VR_set_con_honorbnds_all(VR_context *vc, const int *honorBnds);
VR_API int VR_set_con_honorbnds(VR_context *vc, int nC, const int *indexCons, const int *honorBnds);
VR_API int VR_set_con_honorbnd(VR_context *vc, int indexCon, int honorBnd);
VR_API int VR_set_con_dual_init_values_all(VR_context *vc, const double *lambdaInitVals);
VR_API int VR_set_con_dual_init_values(VR_context *vc, int nC, const int *indexCons, const double *lambdaInitVals);
VR_API int VR_set_con_dual_init_value(VR_context *vc, int indexCon, double lambdaInitVal);
VR_API int VR_get_con_lobnds_all(VR_context *vc, double *cLoBnds);
VR_API int VR_get_con_lobnds(VR_context *vc, int nC, const int *indexCons, double *cLoBnds);
VR_API int VR_get_con_lobnd(VR_context *vc, int indexCon, double *cLoBnd);
VR_API int VR_get_con_upbnds_all(VR_context *vc, double *cUpBnds);
VR_API int VR_get_con_upbnds(VR_context *vc, int nC, const int *indexCons, double *cUpBnds);
VR_API int VR_get_con_upbnd(VR_context *vc, int indexCon, double *cUpBnd);
VR_API int VR_get_con_eqbnds_all(VR_context *vc, double *cEqBnds);
VR_API int VR_get_con_eqbnds(VR_context *vc, int nC, const int *indexCons, double *cEqBnds);
VR_API int VR_get_con_eqbnd(VR_context *vc, int indexCon, double *cEqBnd);
/** Types: -1 no structure yet, else a VR_CONTYPE_ value. */
VR_API int VR_get_con_types_all(VR_context *vc, int *cTypes);
VR_API int VR_get_con_types(VR_context *vc, int nC, const int *indexCons, int *cTypes);
VR_API int VR_get_con_type(VR_context *vc, int indexCon, int *cType);
VR_API int VR_get_con_names_all(VR_context *vc, int nBufferSize, char *const *cNames);
VR_API int VR_get_con_names(VR_context *vc, int nC, const int *indexCons, int nBufferSize, char *const *cNames);
VR_API int VR_get_con_name(VR_context *vc, int indexCon, int nBufferSize, char *cName);

/* Complementarity constraints: pairs of non-negative variables whose product
 * is 0, declared by one call. */
VR_API int VR_set_compcons(VR_context *vc, int nCC, const int *ccTypes, const int *indexComps1,
                           const int *indexComps2);
VR_API int VRN_addcompcons(VR_context *vc, int n, const int *indexList1, const int *indexList2);
VR_API int VRN_set_compcons(VR_context *vc, int n, const int *indexList1, const int *indexList2);
VR_API int VR_get_number_compcons(VR_context *vc, int *nCC);
VR_API int VR_set_compcon_feastols_all(VR_context *vc, const double *ccFeasTols);
VR_API int VR_set_compcon_feastols(VR_context *vc, int nCC, const int *indexCompCons, const double *ccFeasTols);
VR_API int VR_set_compcon_feastol(VR_context *vc, int indexCompCon, double ccFeasTol);
VR_API int VR_set_compcon_scalings_all(VR_context *vc, const double *ccScaleFactors);
VR_API int VR_set_compcon_scalings(VR_context *vc, int nCC, const int *indexCompCons, const double *ccScaleFactors);
VR_API int VR_set_compcon_scaling(VR_context *vc, int indexCompCon, double ccScaleFactor);
VR_API int VR_set_compcon_names_all(VR_context *vc, const char *const *ccNames);
VR_API int VR_set_compcon_names(VR_context *vc, int nCC, const int *indexCompCons, const char *const *ccNames);
VR_API int VR_set_compcon_name(VR_context *vc, int indexCompCon, const char *ccName);

/* Objective settings. Bad values -529. */
VR_API int VR_set_obj_goal(VR_context *vc, int objGoal);
VR_API int VR_set_obj_property(VR_context *vc, int objProperty);
VR_API int VR_add_obj_constant(VR_context *vc, double constant);
VR_API int VR_del_obj_constant(VR_context *vc);
VR_API int VR_chg_obj_constant(VR_context *vc, double constant);
VR_API int VR_set_obj_scaling(VR_context *vc, double objScaleFactor);
VR_API int VR_set_obj_name(VR_context *vc, const char *objName);

/* Residuals of a least-squares problem. Out-of-range index -532, undefined
 * constant -531. */
VR_API int VR_add_rsds(VR_context *vc, int nR, int *indexRsds);
VR_API int VR_add_rsd(VR_context *vc, int *indexRsd);
VR_API int VR_get_number_rsds(VR_context *vc, int *nR);
VR_API int VR_add_rsd_constants_all(VR_context *vc, const double *constants);
VR_API int VR_add_rsd_constants(VR_context *vc, int nR, const int *indexRsds, const double *constants);
VR_API int VR_add_rsd_constant(VR_context *vc, int indexRsd, double constant);

/* Mixed-integer settings of integer and binary variables. */
VR_API int VR_set_mip_branching_priorities_all(VR_context *vc, const int *xPriorities);
VR_API int VR_set_mip_branching_priorities(VR_context *vc, int nV, const int *indexVars, const int *xPriorities);
VR_API int VR_set_mip_branching_priority(VR_context *vc, int indexVar, int xPriority);
/** Strategies: 0 none, 1 relax the integrality, 2 binary as complementarity. */
VR_API int VR_set_mip_intvar_strategies_all(VR_context *vc, const int *xStrategies);
VR_API int VR_set_mip_intvar_strategies(VR_context *vc, int nV, const int *indexVars, const int *xStrategies);
VR_API int VR_set_mip_intvar_strategy(VR_context *vc, int indexVar, int xStrategy);
VR_API int VR_set_mip_var_primal_init_values_all(VR_context *vc, const double *xInitVals);
VR_API int VR_set_mip_var_primal_init_values(VR_context *vc, int nV, const int *indexVars, const double *xInitVals);
VR_API int VR_set_mip_var_primal_init_value(VR_context *vc, int indexVar, double xInitVal);

/* ---- Problem structure: linear, quadratic and conic terms, evaluation
 *      callbacks ---- */
/* (structure functions and callback types are declared here) */

/* Request kinds of an evaluation callback (EvalRequest.type). */
#define EVALFC 1       /* objective and constraints */
#define EVALGA 2       /* objective gradient and Jacobian */
#define EVALH 3        /* Hessian of the Lagrangian */
#define EVALHV 7       /* Hessian-vector product */
#define EVALH_NO_F 8   /* Hessian without the objective part */
#define EVALHV_NO_F 9  /* Hessian-vector product without the objective part */
#define EVALRSD 10     /* residuals */
#define EVALRSDJAC 11  /* residual Jacobian */
#define EVALFCGRAD 12  /* EVALFC and EVALGA in one call (option eval_fcga) */

/* Dense sparsity patterns: VR_DENSE as nV of VR_set_cb_grad (every
 * variable in index order); VR_DENSE_ROWMAJOR / VR_DENSE_COLMAJOR as the
 * Jacobian, residual-Jacobian or Hessian count (all entries of the record's
 * constraints or residuals, in the order of its list, ordered by constraint
 * or residual / by variable; the Hessian's upper triangle row by row /
 * column by column). A record without VR_set_cb_grad gets the dense
 * patterns when the problem is prepared, and a record without gradient
 * routine finite-difference derivatives (unless eval_fcga has its routine
 * serve EVALFCGRAD). */
#define VR_DENSE (-1)
#define VR_DENSE_ROWMAJOR (-2)
#define VR_DENSE_COLMAJOR (-3)

/** A callback record: the handle returned by VR_add_eval_callback and
 *  VR_add_lsq_eval_callback. Owned by the instance; valid until VR_free. */
typedef struct VRCB VRCB;

/** What the solver asks of an evaluation callback. lambda and sigma are set
 *  for the Hessian kinds, vec for the product kinds; the rest is null.
 *  The Hessian kinds mean the Lagrangian  sigma f(x) + sum_i lambda[i] c_i(x):
 *  EVALH wants  sigma Hess f + sum_i lambda[i] Hess c_i  at the record's
 *  pattern entries, EVALHV that matrix times vec (one entry per variable);
 *  the _NO_F kinds come with sigma 0. lambda[i] is the multiplier of
 *  constraint i (the instance's index, not the position in the record), in
 *  the sign convention of the results, with f as written also when it is
 *  maximised. A routine covers only the objective (when its record
 *  evaluates it) and the record's constraints; the parts of several records
 *  and of the linear and quadratic structure are added by the solver.
 *  Which kinds come (option hessopt): exact (1), or auto (0) when every
 *  record has a Hessian routine, asks for EVALH; product (5) for EVALHV;
 *  EVALH_NO_F and EVALHV_NO_F only with the option hessian_no_f set to
 *  allow (1). With hessopt auto or exact and a record without Hessian
 *  routine the solver switches to BFGS (L-BFGS above 1000 variables); the
 *  quasi-Newton and finite-difference options (2, 3, 4, 6) call no Hessian
 *  routine. */
typedef struct EvalRequest {
    int type;              /* EVALFC ... EVALFCGRAD */
    int threadID;          /* thread number in the current parallel team */
    const double *x;       /* the point, one entry per variable */
    const double *lambda;  /* multipliers: constraints, then variables */
    const double *sigma;   /* objective factor of the Lagrangian */
    const double *vec;     /* vector to multiply (EVALHV, EVALHV_NO_F) */
} EvalRequest;

/** Where an evaluation callback writes. Each array that the request kind
 *  needs is zero-filled and sized by the record's patterns; the others are
 *  null. Entries follow the order of the record's lists and patterns. */
typedef struct EvalResult {
    double *obj;      /* 1 (EVALFC, EVALFCGRAD; read when the record evaluates the objective) */
    double *c;        /* the record's constraints */
    double *objGrad;  /* objective-gradient pattern */
    double *jac;      /* Jacobian pattern */
    double *hess;     /* Hessian pattern (EVALH, EVALH_NO_F) */
    double *hessVec;  /* one entry per variable (EVALHV, EVALHV_NO_F) */
    double *rsd;      /* the record's residuals */
    double *rsdJac;   /* residual-Jacobian pattern */
} EvalResult;

/** An evaluation routine. userParams is the record's pointer
 *  (VR_set_cb_user_params). A C++ routine must not let an exception escape
 *  (one that does counts as a failure). 0 or more is success; what another
 *  result leads to depends on the routine:
 *  - functions and residuals (funcCallback, rsdCallback): -502, "not
 *    defined at this point" (so is a NaN or an infinity among the values
 *    written), makes the solve try another point (a shorter step; at the
 *    start point up to ten perturbed points) and it ends with -502 only when
 *    none can be evaluated. -504 stops the solve, which returns -504. Any
 *    other negative value ends the solve with -500, except at the first
 *    evaluation of the start point, which is made once more.
 *  - first derivatives (VR_set_cb_grad, VR_set_cb_rsd_jac): the evaluation
 *    at the start point made for the presolve only turns the presolve off
 *    when it fails. Later, -502 or a NaN or an infinity among the values
 *    ends the solve with -502 (at the start point perturbed points are tried
 *    first); any other negative value, -504 included, ends it with -500.
 *  - Hessian (VR_set_cb_hess): -502 ends the solve with -502; any other
 *    negative value, -504 included, ends it with -500. A NaN or an infinity
 *    in a Hessian entry is taken as 0 and the solve goes on; in a
 *    Hessian-vector product it ends the solve with -502.
 *  Only the function routines and the new-point routine can stop a solve
 *  at the user's request. */
typedef int VR_eval_callback(VR_context *vc, VRCB *cb, const EvalRequest *evalRequest,
                             const EvalResult *evalResult, void *userParams);

/* Linear terms. A constraint term with coefficient 0 is not stored; every
 * objective and residual term is. Deletions and changes act on the terms
 * present at the last solve and are only allowed after a first solve;
 * residual terms can only be added before it. */
VR_API int VR_add_con_linear_struct(VR_context *vc, int64_t nnz, const int *indexCons,
                                    const int *indexVars, const double *coefs);
VR_API int VR_add_con_linear_struct_one(VR_context *vc, int64_t nnz, int indexCon,
                                        const int *indexVars, const double *coefs);
VR_API int VR_add_con_linear_term(VR_context *vc, int indexCon, int indexVar, double coef);
VR_API int VR_del_con_linear_struct(VR_context *vc, int64_t nnz, const int *indexCons,
                                    const int *indexVars);
VR_API int VR_del_con_linear_struct_one(VR_context *vc, int64_t nnz, int indexCon,
                                        const int *indexVars);
VR_API int VR_del_con_linear_term(VR_context *vc, int indexCon, int indexVar);
VR_API int VR_chg_con_linear_struct(VR_context *vc, int64_t nnz, const int *indexCons,
                                    const int *indexVars, const double *coefs);
VR_API int VR_chg_con_linear_struct_one(VR_context *vc, int64_t nnz, int indexCon,
                                        const int *indexVars, const double *coefs);
VR_API int VR_chg_con_linear_term(VR_context *vc, int indexCon, int indexVar, double coef);
VR_API int VR_add_obj_linear_struct(VR_context *vc, int nnz, const int *indexVars,
                                    const double *coefs);
VR_API int VR_add_obj_linear_term(VR_context *vc, int indexVar, double coef);
VR_API int VR_del_obj_linear_struct(VR_context *vc, int nnz, const int *indexVars);
VR_API int VR_del_obj_linear_term(VR_context *vc, int indexVar);
VR_API int VR_chg_obj_linear_struct(VR_context *vc, int nnz, const int *indexVars,
                                    const double *coefs);
VR_API int VR_chg_obj_linear_term(VR_context *vc, int indexVar, double coef);
VR_API int VR_add_rsd_linear_struct(VR_context *vc, int64_t nnz, const int *indexRsds,
                                    const int *indexVars, const double *coefs);
VR_API int VR_add_rsd_linear_struct_one(VR_context *vc, int64_t nnz, int indexRsd,
                                        const int *indexVars, const double *coefs);
VR_API int VR_add_rsd_linear_term(VR_context *vc, int indexRsd, int indexVar, double coef);

/* Quadratic terms: coefs[k] multiplies x[indexVars1[k]]*x[indexVars2[k]]
 * (x_i^2 for a repeated index); a negative second index makes a linear term.
 * Only before a first solve. */
VR_API int VR_add_con_quadratic_struct(VR_context *vc, int64_t nnz, const int *indexCons,
                                       const int *indexVars1, const int *indexVars2,
                                       const double *coefs);
VR_API int VR_add_con_quadratic_struct_one(VR_context *vc, int64_t nnz, int indexCon,
                                           const int *indexVars1, const int *indexVars2,
                                           const double *coefs);
VR_API int VR_add_con_quadratic_term(VR_context *vc, int indexCon, int indexVar1, int indexVar2,
                                     double coef);
VR_API int VR_add_obj_quadratic_struct(VR_context *vc, int64_t nnz, const int *indexVars1,
                                       const int *indexVars2, const double *coefs);
VR_API int VR_add_obj_quadratic_term(VR_context *vc, int indexVar1, int indexVar2, double coef);

/* Adds ||A x + b||_2 to the body of constraint indexCon: A has nCoords rows
 * given by its nnz nonzeros (indexCoords, indexVars, coefs), b is constants
 * (zeros when null). Only before a first solve. */
VR_API int VR_add_con_L2norm(VR_context *vc, int indexCon, int nCoords, int64_t nnz,
                             const int *indexCoords, const int *indexVars, const double *coefs,
                             const double *constants);

/* Evaluation callbacks. A record is one routine for the objective (evalObj
 * nonzero) and the constraints indexCons; the _all form takes the objective
 * and every constraint in index order, the _one form one constraint (index
 * -1: the objective alone). Patterns are set once per record, before the
 * first solve:
 * - VR_set_cb_grad: the objective-gradient variables, then the Jacobian as
 *   pairs (jacIndexCons[k], jacIndexVars[k]), constraint first (the older
 *   VRN_init_problem takes them the other way round, variable first).
 * - VR_set_cb_hess: pairs (hessIndexVars1[k], hessIndexVars2[k]) from either
 *   triangle; (i, j) and (j, i) name the same entry, so give each entry
 *   once: a pair listed twice, in either order, receives the sum of both
 *   values. The results report the upper triangle (first index <= second).
 * Entries of EvalResult follow the order of these lists. */
VR_API int VR_add_eval_callback(VR_context *vc, int evalObj, int nC, const int *indexCons,
                                VR_eval_callback *funcCallback, VRCB **cb);
VR_API int VR_add_eval_callback_all(VR_context *vc, VR_eval_callback *funcCallback, VRCB **cb);
VR_API int VR_add_eval_callback_one(VR_context *vc, int index, VR_eval_callback *funcCallback,
                                    VRCB **cb);
VR_API int VR_add_lsq_eval_callback(VR_context *vc, int nR, const int *indexRsds,
                                    VR_eval_callback *rsdCallback, VRCB **cb);
VR_API int VR_add_lsq_eval_callback_all(VR_context *vc, VR_eval_callback *rsdCallback, VRCB **cb);
VR_API int VR_add_lsq_eval_callback_one(VR_context *vc, int index, VR_eval_callback *rsdCallback,
                                        VRCB **cb);
VR_API int VR_set_cb_grad(VR_context *vc, VRCB *cb, int nV, const int *objGradIndexVars,
                          int64_t nnzJ, const int *jacIndexCons, const int *jacIndexVars,
                          VR_eval_callback *gradCallback);
VR_API int VR_set_cb_hess(VR_context *vc, VRCB *cb, int64_t nnzH, const int *hessIndexVars1,
                          const int *hessIndexVars2, VR_eval_callback *hessCallback);
VR_API int VR_set_cb_rsd_jac(VR_context *vc, VRCB *cb, int64_t nnzJ, const int *jacIndexRsds,
                             const int *jacIndexVars, VR_eval_callback *rsdJacCallback);
VR_API int VR_set_cb_user_params(VR_context *vc, VRCB *cb, void *userParams);
VR_API int VR_set_cb_gradopt(VR_context *vc, VRCB *cb, int gradopt);
VR_API int VR_set_cb_relstepsizes(VR_context *vc, VRCB *cb, int nV, const int *indexVars,
                                  const double *xRelStepSizes);
VR_API int VR_set_cb_relstepsizes_all(VR_context *vc, VRCB *cb, const double *xRelStepSizes);
VR_API int VR_set_cb_relstepsize(VR_context *vc, VRCB *cb, int indexVar, double xRelStepSize);
VR_API int VR_get_cb_number_cons(VR_context *vc, const VRCB *cb, int *nC);
VR_API int VR_get_cb_number_rsds(VR_context *vc, const VRCB *cb, int *nR);
VR_API int VR_get_cb_objgrad_nnz(VR_context *vc, const VRCB *cb, int *nnz);
VR_API int VR_get_cb_jacobian_nnz(VR_context *vc, const VRCB *cb, int64_t *nnz);
VR_API int VR_get_cb_rsd_jacobian_nnz(VR_context *vc, const VRCB *cb, int64_t *nnz);
VR_API int VR_get_cb_hessian_nnz(VR_context *vc, const VRCB *cb, int64_t *nnz);

/* ---- Solve, results, return codes, other callbacks ---- */
/* (solve and result functions are declared here) */

/* Return codes. 0 success; -100s feasible but the desired accuracy was not
 * reached; -200s infeasible; -300s unbounded; -400s a limit was reached;
 * -500s errors of the callbacks, the environment and the input; -600 an
 * internal error. */
#define VR_RC_OPTIMAL                0
#define VR_RC_NEAR_OPT            -100
#define VR_RC_FEAS_XTOL           -101
#define VR_RC_FEAS_NO_IMPROVE     -102
#define VR_RC_FEAS_FTOL           -103
#define VR_RC_INFEASIBLE          -200
#define VR_RC_INFEAS_XTOL         -201
#define VR_RC_INFEAS_NO_IMPROVE   -202
#define VR_RC_INFEAS_MULTISTART   -203
#define VR_RC_INFEAS_CON_BOUNDS   -204
#define VR_RC_INFEAS_VAR_BOUNDS   -205
#define VR_RC_UNBOUNDED           -300
#define VR_RC_UNBOUNDED_OR_INFEAS -301
#define VR_RC_ITER_LIMIT_FEAS     -400
#define VR_RC_TIME_LIMIT_FEAS     -401
#define VR_RC_FEVAL_LIMIT_FEAS    -402
#define VR_RC_MIP_EXH_FEAS        -403
#define VR_RC_MIP_TERM_FEAS       -404
#define VR_RC_MIP_SOLVE_LIMIT_FEAS -405
#define VR_RC_MIP_NODE_LIMIT_FEAS -406
#define VR_RC_ITER_LIMIT_INFEAS   -410
#define VR_RC_TIME_LIMIT_INFEAS   -411
#define VR_RC_FEVAL_LIMIT_INFEAS  -412
#define VR_RC_MIP_EXH_INFEAS      -413
#define VR_RC_MIP_SOLVE_LIMIT_INFEAS -415
#define VR_RC_MIP_NODE_LIMIT_INFEAS -416
#define VR_RC_CALLBACK_ERR        -500
#define VR_RC_LP_SOLVER_ERR       -501
#define VR_RC_EVAL_ERR            -502
#define VR_RC_OUT_OF_MEMORY       -503
#define VR_RC_USER_TERMINATION    -504
#define VR_RC_OPEN_FILE_ERR       -505
#define VR_RC_BAD_N_OR_F          -506
#define VR_RC_BAD_CONSTRAINT      -507
#define VR_RC_BAD_JACOBIAN        -508
#define VR_RC_BAD_HESSIAN         -509
#define VR_RC_BAD_CON_INDEX       -510
#define VR_RC_BAD_JAC_INDEX       -511
#define VR_RC_BAD_HESS_INDEX      -512
#define VR_RC_BAD_CON_BOUNDS      -513
#define VR_RC_BAD_VAR_BOUNDS      -514
#define VR_RC_ILLEGAL_CALL        -515
#define VR_RC_BAD_VRPTR           -516
#define VR_RC_NULL_POINTER        -517
#define VR_RC_BAD_PARAMINPUT      -521
#define VR_RC_LINEAR_SOLVER_ERR   -522
#define VR_RC_DERIV_CHECK_FAILED  -523
#define VR_RC_DERIV_CHECK_TERMINATE -524
#define VR_RC_TUNER_COMBINATIONS  -525
#define VR_RC_BAD_SIZE            -526
#define VR_RC_BAD_VAR_TYPE        -527
#define VR_RC_BAD_VAR_INDEX       -528
#define VR_RC_BAD_OBJECTIVE       -529
#define VR_RC_BAD_RSD             -531
#define VR_RC_BAD_RSD_INDEX       -532
#define VR_RC_INTERNAL_ERROR      -600

/* Other user callbacks. Each setter stores the routine and its user pointer
 * (a null routine clears the hook); they may be called at any time, also
 * between solves. 0, -516 for an invalid instance, -515 after an earlier
 * input error. x holds the variables, lambda the constraint multipliers and
 * then the variable multipliers. */

/** New point, MIP node, user cuts, lazy constraints, multistart process:
 *  0 or more goes on; -504 stops the solve at the user's request; another
 *  negative value is a failure (-500). The cut routines add constraints to
 *  the node instance they are given; their result is not read. */
typedef int VR_user_callback(VR_context *vc, const double *x, const double *lambda, void *userParams);
/** Multistart start point: solve number (1 for the first); the routine may
 *  overwrite x; a negative result keeps the generated point. */
typedef int VR_ms_initpt_callback(VR_context *vc, int nSolveNumber, double *x, double *lambda,
                                  void *userParams);

/* Linear-solver callback phases and the fall-back request. */
#define VR_LINSYS_PHASE_INIT 0
#define VR_LINSYS_PHASE_ANALYZE 1
#define VR_LINSYS_PHASE_FACTOR 2
#define VR_LINSYS_PHASE_SOLVE 3
#define VR_LINSYS_PHASE_FREE 4

/** What the interior-point method asks of a user linear solver. The matrix
 *  is symmetric, one triangle in compressed rows with zero-based indices;
 *  rowStart[n] is the number of entries. */
typedef struct LinsysRequest {
    int phase;       /* VR_LINSYS_PHASE_* */
    int linsysID;    /* 0 the augmented system, 1 the full KKT system */
    int threadID;    /* calling thread in the current parallel team */
    int n;           /* dimension */
    int numPrimal;   /* size of the leading (primal) block */
    double *rhs;     /* [n], solve phase only */
    double *values;  /* entries, factor and solve phases */
    int *indexCols;  /* column of each entry, analyse, factor and solve phases */
    int64_t *rowStart; /* [n + 1], analyse, factor and solve phases */
} LinsysRequest;

/** What the user linear solver hands back. */
typedef struct LinsysResult {
    double *solution; /* [n], solve phase: fill with the solution */
    int negeig;       /* factor phase: number of negative eigenvalues */
    int reserved;
    int n;
} LinsysResult;

/** Returns 0 or more on success; -522 in the analyse phase hands the system
 *  to the built-in linear solver; any other negative value is a failure. */
typedef int VR_linsolver_callback(VR_context *vc, const LinsysRequest *request, LinsysResult *result,
                                  void *userParams);

VR_API int VR_set_newpt_callback(VR_context *vc, VR_user_callback *fnPtr, void *userParams);
VR_API int VR_set_mip_node_callback(VR_context *vc, VR_user_callback *fnPtr, void *userParams);
VR_API int VR_set_mip_usercuts_callback(VR_context *vc, VR_user_callback *fnPtr, void *userParams);
VR_API int VR_set_mip_lazyconstraints_callback(VR_context *vc, VR_user_callback *fnPtr, void *userParams);
VR_API int VR_set_ms_process_callback(VR_context *vc, VR_user_callback *fnPtr, void *userParams);
VR_API int VR_set_ms_initpt_callback(VR_context *vc, VR_ms_initpt_callback *fnPtr, void *userParams);
/** The output routine receives every printed message (at most 1024
 *  characters) in place of the screen and the log file. */
VR_API int VR_set_puts_callback(VR_context *vc, VR_puts *fnPtr, void *userParams);
VR_API int VR_set_linsolver_callback(VR_context *vc, VR_linsolver_callback *fnPtr, void *userParams);

/* Solve. VR_solve checks the model, builds the internal problem arrays and
 * runs the continuous solve, or the mixed-integer solve when a variable is
 * integer or binary; it returns 0 or a return code (VR_RC_*). VR_update
 * runs the same preparation without solving (0 when it succeeded), so that
 * the structure and the linear derivative values can be read back. */
VR_API int VR_solve(VR_context *vc);
VR_API int VR_update(VR_context *vc);

/* Results. The index-list form reads the listed items, the single form one
 * item, the _all form every item. 0, or -515 (earlier input error or call
 * order), -516, -517 (absent array), -526 (bad count), -528 / -510 / -532
 * (bad variable, constraint, residual index); entries before a bad index
 * are written. Arrays the instance does not hold yet are not written.
 *
 * Multipliers: one array of num_cons + num_vars values, the constraint
 * multipliers lambda[i] first, then one bound multiplier z[j] =
 * lambda[num_cons + j] per variable, such that at a solution
 *     grad f(x) + sum_i lambda[i] grad c_i(x) + z = 0.
 * Minimising, a multiplier is >= 0 at an active upper bound (a <= row, or a
 * variable at its upper bound), <= 0 at an active lower bound (a >= row, or
 * a variable at its lower bound), 0 within the tolerances when inactive,
 * of either sign for an equality. Maximising, the same formula holds with f
 * as written, so both signs are reversed. */
VR_API int VR_get_var_primal_values(VR_context *vc, int nV, const int *indexVars, double *xValues);
VR_API int VR_get_var_primal_value(VR_context *vc, int indexVar, double *xValue);
VR_API int VR_get_var_primal_values_all(VR_context *vc, double *xValues);
/** Bound multipliers of the variables (signs: see Multipliers above). */
VR_API int VR_get_var_dual_values(VR_context *vc, int nV, const int *indexVars, double *lambdaValues);
VR_API int VR_get_var_dual_value(VR_context *vc, int indexVar, double *lambdaValue);
VR_API int VR_get_var_dual_values_all(VR_context *vc, double *lambdaValues);
VR_API int VR_get_con_values(VR_context *vc, int nC, const int *indexCons, double *cValues);
VR_API int VR_get_con_value(VR_context *vc, int indexCon, double *cValue);
VR_API int VR_get_con_values_all(VR_context *vc, double *cValues);
VR_API int VR_get_con_dual_values(VR_context *vc, int nC, const int *indexCons, double *lambdaValues);
VR_API int VR_get_con_dual_value(VR_context *vc, int indexCon, double *lambdaValue);
VR_API int VR_get_con_dual_values_all(VR_context *vc, double *lambdaValues);
VR_API int VR_get_rsd_values(VR_context *vc, int nR, const int *indexRsds, double *rValues);
VR_API int VR_get_rsd_value(VR_context *vc, int indexRsd, double *rValue);
VR_API int VR_get_rsd_values_all(VR_context *vc, double *rValues);

/** Violations of the bounds (and, for integer variables, of integrality):
 *  bndInfeas -1 below the lower bound, 1 above the upper bound, 0 within
 *  the feasibility tolerance; intInfeas -1 nearer the lower integer, 1 the
 *  upper, 0 integral within mip_integer_tol; viol the largest violation.
 *  Any output array may be null. */
VR_API int VR_get_var_viols(VR_context *vc, int nV, const int *indexVars, int *bndInfeas, int *intInfeas,
                            double *viols);
VR_API int VR_get_var_viol(VR_context *vc, int indexVar, int *bndInfeas, int *intInfeas, double *viol);
VR_API int VR_get_var_viols_all(VR_context *vc, int *bndInfeas, int *intInfeas, double *viols);
VR_API int VR_get_con_viols(VR_context *vc, int nC, const int *indexCons, int *infeas, double *viols);
VR_API int VR_get_con_viol(VR_context *vc, int indexCon, int *infeas, double *viol);
VR_API int VR_get_con_viols_all(VR_context *vc, int *infeas, double *viols);

/** Derivatives at the last point (after VR_update: the linear parts). The
 *  objective gradient is reported for the variables it depends on, the
 *  Jacobian and residual Jacobian as (row, variable, value) lists sorted by
 *  row, the Hessian as its upper triangle. */
VR_API int VR_get_objgrad_nnz(VR_context *vc, int *nnz);
VR_API int VR_get_objgrad_values(VR_context *vc, int *indexVars, double *objGrad);
VR_API int VR_get_objgrad_values_all(VR_context *vc, double *objGrad);
VR_API int VR_get_jacobian_nnz(VR_context *vc, int64_t *nnz);
VR_API int VR_get_jacobian_values(VR_context *vc, int *indexCons, int *indexVars, double *jac);
VR_API int VR_get_jacobian_nnz_one(VR_context *vc, int indexCon, int *nnz);
VR_API int VR_get_jacobian_values_one(VR_context *vc, int indexCon, int *indexVars, double *jac);
VR_API int VR_get_rsd_jacobian_nnz(VR_context *vc, int64_t *nnz);
VR_API int VR_get_rsd_jacobian_values(VR_context *vc, int *indexRsds, int *indexVars, double *rsdJac);
/** The number of entries VR_get_hessian_values writes (0 when the Hessian
 *  cannot be reported). */
VR_API int VR_get_hessian_nnz(VR_context *vc, int64_t *nnz);
/** 1 without output when the Hessian option keeps no Hessian to report. */
VR_API int VR_get_hessian_values(VR_context *vc, int *indexVars1, int *indexVars2, double *hess);

/** status: the return code of the last solve; x [num_vars] and lambda
 *  [num_cons + num_vars] (constraints first, signs as above) may be null. */
VR_API int VR_get_solution(VR_context *vc, int *status, double *obj, double *x, double *lambda);
VR_API int VR_get_obj_value(VR_context *vc, double *obj);
VR_API int VR_get_obj_type(VR_context *vc, int *objType);
VR_API int VR_get_number_FC_evals(VR_context *vc, int *numFCevals);
VR_API int VR_get_number_GA_evals(VR_context *vc, int *numGAevals);
VR_API int VR_get_number_H_evals(VR_context *vc, int *numHevals);
VR_API int VR_get_number_HV_evals(VR_context *vc, int *numHVevals);
VR_API int VR_get_number_iters(VR_context *vc, int *numIters);
VR_API int VR_get_number_cg_iters(VR_context *vc, int *numCGiters);
/** Seconds of the last solve (of the mixed-integer search for a
 *  mixed-integer problem). */
VR_API int VR_get_solve_time_cpu(VR_context *vc, double *time);
VR_API int VR_get_solve_time_real(VR_context *vc, double *time);
VR_API int VR_get_rel_opt_error(VR_context *vc, double *error);
VR_API int VR_get_abs_opt_error(VR_context *vc, double *error);
VR_API int VR_get_rel_feas_error(VR_context *vc, double *error);
VR_API int VR_get_abs_feas_error(VR_context *vc, double *error);
VR_API int VR_get_mip_number_nodes(VR_context *vc, int *numNodes);
VR_API int VR_get_mip_number_solves(VR_context *vc, int *numSolves);
VR_API int VR_get_mip_abs_gap(VR_context *vc, double *absGap);
VR_API int VR_get_mip_rel_gap(VR_context *vc, double *relGap);
/** 1 when there is no incumbent yet (the incumbent getters then write
 *  nothing but the objective). */
VR_API int VR_get_mip_incumbent_obj(VR_context *vc, double *obj);
VR_API int VR_get_mip_relaxation_bnd(VR_context *vc, double *relaxBound);
VR_API int VR_get_mip_lastnode_obj(VR_context *vc, double *obj);
VR_API int VR_get_mip_incumbent_x(VR_context *vc, double *x);
/** The item that made the presolve fail: 1 when the presolve proved the
 *  problem infeasible or unbounded, else 0 (with 0, -1, 0, 0.0 when the
 *  solve ran no presolve). */
VR_API int VR_get_presolve_error(VR_context *vc, int *component, int *index, int *error, double *viol);
/** "Vorano <version>" cut to length - 1 characters; -521 for length <= 0. */
VR_API int VR_get_release(int length, char *release);

/* Results, older interface: the value itself, -516 (-516.0) for an invalid
 * instance. */
VR_API int VRN_get_number_FC_evals(VR_context *vc);
VR_API int VRN_get_number_GA_evals(VR_context *vc);
VR_API int VRN_get_number_H_evals(VR_context *vc);
VR_API int VRN_get_number_HV_evals(VR_context *vc);
VR_API int VRN_get_number_iters(VR_context *vc);
VR_API int VRN_get_number_major_iters(VR_context *vc);
VR_API int VRN_get_number_minor_iters(VR_context *vc);
VR_API int VRN_get_number_cg_iters(VR_context *vc);
VR_API double VRN_get_rel_opt_error(VR_context *vc);
VR_API double VRN_get_abs_opt_error(VR_context *vc);
VR_API double VRN_get_rel_feas_error(VR_context *vc);
VR_API double VRN_get_abs_feas_error(VR_context *vc);
VR_API int VRN_get_mip_num_nodes(VR_context *vc);
VR_API int VRN_get_mip_num_solves(VR_context *vc);
VR_API double VRN_get_mip_abs_gap(VR_context *vc);
VR_API double VRN_get_mip_rel_gap(VR_context *vc);
VR_API double VRN_get_mip_incumbent_obj(VR_context *vc);
VR_API double VRN_get_mip_relaxation_bnd(VR_context *vc);
VR_API double VRN_get_mip_lastnode_obj(VR_context *vc);
/** 1 with the incumbent of the last mixed-integer solve copied into x
 *  (num_vars values), 0 when there is none, -517 for an absent x, -516 for
 *  an invalid instance. */
VR_API int VRN_get_mip_incumbent_x(VR_context *vc, double *x);
/* Arrays of the last solve: 0, -516, -517 for an absent output; the
 * Hessian getter returns 1 when there is no Hessian to report. */
VR_API int VRN_get_solution(VR_context *vc, int *status, double *obj, double *x, double *lambda);
VR_API int VRN_get_constraint_values(VR_context *vc, double *c);
VR_API int VRN_get_objgrad_values(VR_context *vc, double *objGrad);
VR_API int VRN_get_jacobian_values(VR_context *vc, double *jac);
VR_API int VRN_lsq_get_jacobian_values(VR_context *vc, double *jac);
VR_API int VRN_get_hessian_values(VR_context *vc, double *hess);
/** Sets the output routine; its user pointer is left as it is. */
VR_API int VRN_set_puts_callback(VR_context *vc, VR_puts *fnPtr);

/* ---- Sub-instances, whole-problem loaders, MPS files ---- */

/* Whole-problem loaders: build a complete problem in a newly created
 * instance in one call,
 *   minimise linObjCoefs^T x + sum_k hessCoefs[k] x[hessIndexVars1[k]] x[hessIndexVars2[k]]
 *   subject to cLoBnds <= A x + (quadratic constraint terms) <= cUpBnds,
 *              xLoBnds <= x <= xUpBnds,
 * with A given by its nnzJ coordinate triples and every quadratic
 * coefficient that of the product x_i x_j (x_i^2 for a repeated index).
 * Bound arrays may be null (the bounds stay infinite); with m >= 1 at least
 * one constraint bound array is needed (-507). Each loader is the sequence
 * of the definition calls (VR_add_vars, VR_add_cons, VR_set_obj_goal, the
 * bound setters, VR_add_obj_linear_struct with one term per variable,
 * VR_add_con_linear_struct, VR_add_obj_quadratic_struct,
 * VR_add_con_quadratic_struct) and returns the first failure's code with
 * that call's message; what was loaded before it stays. An instance that
 * already has variables, constraints or residuals is refused with -515 (it
 * stays usable); so is one that was solved. */
VR_API int VR_load_lp(VR_context *vc, int n, const double *linObjCoefs, const double *xLoBnds,
                      const double *xUpBnds, int m, const double *cLoBnds, const double *cUpBnds,
                      int64_t nnzJ, const int *jacIndexCons, const int *jacIndexVars,
                      const double *jacCoefs);
VR_API int VR_load_qp(VR_context *vc, int n, const double *linObjCoefs, const double *xLoBnds,
                      const double *xUpBnds, int m, const double *cLoBnds, const double *cUpBnds,
                      int64_t nnzJ, const int *jacIndexCons, const int *jacIndexVars,
                      const double *jacCoefs, int64_t nnzH, const int *hessIndexVars1,
                      const int *hessIndexVars2, const double *hessCoefs);
VR_API int VR_load_qcqp(VR_context *vc, int n, const double *linObjCoefs, const double *xLoBnds,
                        const double *xUpBnds, int m, const double *cLoBnds, const double *cUpBnds,
                        int64_t nnzJ, const int *jacIndexCons, const int *jacIndexVars,
                        const double *jacCoefs, int64_t nnzH, const int *hessIndexVars1,
                        const int *hessIndexVars2, const double *hessCoefs, int64_t nnzQ,
                        const int *quadIndexCons, const int *quadIndexVars1,
                        const int *quadIndexVars2, const double *quadCoefs);

/* MPS files. The reader takes free-format MPS (sections NAME, OBJSENSE,
 * ROWS, COLUMNS with 'INTORG'/'INTEND' markers, RHS, RANGES, BOUNDS,
 * QUADOBJ or QMATRIX, QCMATRIX, ENDATA) into an instance that has no
 * variables, constraints or residuals yet, through the definition calls.
 * Results of VR_load_mps_file (not return codes):
 *   0  the problem was read and built;
 *   8  the instance is not empty (nothing is read);
 *   16 a definition call failed (its own message was printed);
 *   32 the file cannot be opened, or it has a syntax error (reported with
 *      its line number); nothing has been built then. */
#define VR_MPS_OK 0
#define VR_MPS_NOT_EMPTY 8
#define VR_MPS_BUILD_FAILED 16
#define VR_MPS_SYNTAX_ERROR 32
VR_API int VR_load_mps_file(VR_context *vc, const char *filename);
/** Writes the linear, quadratic-objective and quadratic-constraint
 *  structure with bounds, types, constants and names (evaluation callbacks
 *  and L2-norm terms are not part of the file) as an MPS file that
 *  VR_load_mps_file reads back exactly. The file lands in the directory of
 *  the option outdir and is appended to when outappend is on. 0; -505 when
 *  the file cannot be opened or written; -503 out of memory; -516 for an
 *  invalid instance. */
VR_API int VR_write_mps_file(VR_context *vc, const char *filename);

/* ---- Older interface ---- */
/* (older-interface functions are declared here) */

/* A problem handed over in one call. Indices are zero-based; the Jacobian is
 * a list of nonzeros (variable, constraint), the Hessian of the Lagrangian a
 * list of upper-triangle nonzeros (row, column) with row <= column (under
 * hessopt auto or exact a pair below the diagonal is refused, -512). An absent
 * bound array means no bounds (-1e20 / 1e20); absent initial values mean none.
 * A negative nnzJ asks for a dense Jacobian (not with exact gradients).
 * lambdaInitial holds m + n multipliers, constraints first. The
 * initialisation runs once per instance. 0 or a negative return code. */
VR_API int VRN_init_problem(VR_context *vc, int n, int objGoal, int objType, const double *xLoBnds,
                            const double *xUpBnds, int m, const int *cType, const double *cLoBnds,
                            const double *cUpBnds, int nnzJ, const int *jacIndexVars, const int *jacIndexCons,
                            int nnzH, const int *hessIndexRows, const int *hessIndexCols, const double *xInitial,
                            const double *lambdaInitial);
VR_API int VRN_init_problem64(VR_context *vc, int n, int objGoal, int objType, const double *xLoBnds,
                              const double *xUpBnds, int m, const int *cType, const double *cLoBnds,
                              const double *cUpBnds, int64_t nnzJ, const int *jacIndexVars,
                              const int *jacIndexCons, int64_t nnzH, const int *hessIndexRows,
                              const int *hessIndexCols, const double *xInitial, const double *lambdaInitial);
/* A mixed-integer problem handed over in one call: the arguments of
 * VRN_init_problem with the objective's function type objFnType, the variable
 * types xType (0 continuous, 1 integer, 2 binary) and the constraints'
 * function types cFnType (0, 1 or 2). Without an integer or binary variable
 * (or with xType absent) the problem is defined as a continuous one, and the
 * call says so. 0 or the codes of VRN_init_problem; -515 on an instance with
 * a sticky error. */
VR_API int VRN_mip_init_problem(VR_context *vc, int n, int objGoal, int objType, int objFnType, const int *xType,
                                const double *xLoBnds, const double *xUpBnds, int m, const int *cType,
                                const int *cFnType, const double *cLoBnds, const double *cUpBnds, int nnzJ,
                                const int *jacIndexVars, const int *jacIndexCons, int nnzH, const int *hessIndexRows,
                                const int *hessIndexCols, const double *xInitial, const double *lambdaInitial);
VR_API int VRN_mip_init_problem64(VR_context *vc, int n, int objGoal, int objType, int objFnType, const int *xType,
                                  const double *xLoBnds, const double *xUpBnds, int m, const int *cType,
                                  const int *cFnType, const double *cLoBnds, const double *cUpBnds, int64_t nnzJ,
                                  const int *jacIndexVars, const int *jacIndexCons, int64_t nnzH,
                                  const int *hessIndexRows, const int *hessIndexCols, const double *xInitial,
                                  const double *lambdaInitial);
/* Branching priorities of the problem's variables (num_vars values; those
 * >= 1 of integer and binary variables are kept, the others read as 0); an
 * absent array clears them. 0; -515 before the problem is defined, during a
 * solve or on an instance with a sticky error; -516 invalid instance. */
VR_API int VRN_mip_set_branching_priorities(VR_context *vc, const int *xPriorities);
/* The strategy of one integer or binary variable (0 none, 1 relax, 2 mpec);
 * a continuous variable is ignored with a warning. 0; -515 for a bad index
 * or strategy, before the problem is defined, during a solve or on an
 * instance with a sticky error; -516 invalid instance. */
VR_API int VRN_mip_set_intvar_strategy(VR_context *vc, int xIndex, int xStrategy);

/* A least-squares problem of r residuals over n variables. jacIndexCons holds
 * the residual of each residual-Jacobian nonzero; nnzJ 0 (or absent lists)
 * asks for a dense residual Jacobian. `reserved` is not read. lambdaInitial
 * holds n multipliers. */
VR_API int VRN_lsq_init_problem(VR_context *vc, int n, const double *xLoBnds, const double *xUpBnds, int r,
                                const int *reserved, int nnzJ, const int *jacIndexVars, const int *jacIndexCons,
                                const double *xInitial, const double *lambdaInitial);
VR_API int VRN_lsq_init_problem64(VR_context *vc, int n, const double *xLoBnds, const double *xUpBnds, int r,
                                  const int *reserved, int64_t nnzJ, const int *jacIndexVars,
                                  const int *jacIndexCons, const double *xInitial, const double *lambdaInitial);

/* User routines of the older interface. The solver records them and calls
 * none of them (evaluation goes through the callback records of
 * VR_add_eval_callback), so they cross as one opaque routine type: cast the
 * routine to it. Each setter returns 0, or -516 for an invalid instance. The
 * function, gradient, Hessian and least-squares setters store an absent
 * routine (clearing the hook); the others ignore it. */
typedef void VRN_user_routine(void);
VR_API int VRN_set_func_callback(VR_context *vc, VRN_user_routine *fnPtr);
VR_API int VRN_set_func_callback64(VR_context *vc, VRN_user_routine *fnPtr);
VR_API int VRN_set_grad_callback(VR_context *vc, VRN_user_routine *fnPtr);
VR_API int VRN_set_grad_callback64(VR_context *vc, VRN_user_routine *fnPtr);
VR_API int VRN_set_hess_callback(VR_context *vc, VRN_user_routine *fnPtr);
VR_API int VRN_set_hess_callback64(VR_context *vc, VRN_user_routine *fnPtr);
VR_API int VRN_set_newpoint_callback(VR_context *vc, VRN_user_routine *fnPtr);
VR_API int VRN_set_newpt_callback(VR_context *vc, VRN_user_routine *fnPtr);
VR_API int VRN_set_newpt_callback64(VR_context *vc, VRN_user_routine *fnPtr);
VR_API int VRN_set_mip_node_callback(VR_context *vc, VRN_user_routine *fnPtr);
VR_API int VRN_set_mip_node_callback64(VR_context *vc, VRN_user_routine *fnPtr);
VR_API int VRN_set_ms_process_callback(VR_context *vc, VRN_user_routine *fnPtr);
VR_API int VRN_set_ms_process_callback64(VR_context *vc, VRN_user_routine *fnPtr);
VR_API int VRN_set_ms_initpt_callback(VR_context *vc, VRN_user_routine *fnPtr);
VR_API int VRN_lsq_set_res_callback_nvec(VR_context *vc, VRN_user_routine *fnPtr);
VR_API int VRN_lsq_set_jac_callback_nvec(VR_context *vc, VRN_user_routine *fnPtr);
VR_API int VRN_lsq_set_res_callback(VR_context *vc, VRN_user_routine *fnPtr);
VR_API int VRN_lsq_set_jac_callback(VR_context *vc, VRN_user_routine *fnPtr);
VR_API int VRN_lsq_set_res_callback64(VR_context *vc, VRN_user_routine *fnPtr);
VR_API int VRN_lsq_set_jac_callback64(VR_context *vc, VRN_user_routine *fnPtr);

/* Checks the first derivatives against finite differences (finiteDiffMethod
 * 1 forward, 2 central) and prints each element whose difference exceeds
 * absThreshold or relThreshold relative to max(1, |value|). With the
 * function and gradient routines registered as a pair the check runs in
 * this call. Otherwise by reverse communication: on 1 evaluate the
 * functions (obj, c) at x, on 2 the gradients (objGrad, jac) at x, and call
 * again with the results (evalStatus nonzero when the evaluation failed);
 * the checker changes x in place and puts it back. Results: 0 finished
 * (disagreements are only printed), 1 or 2 as above, -500 partial
 * routines, -502 the caller's evaluation failed, -515 refused (call
 * order, bad argument, a running solve), -516 invalid instance, -517 a
 * needed array is absent. */
VR_API int VRN_check_first_ders(VR_context *vc, double *x, int finiteDiffMethod, double absThreshold,
                                double relThreshold, int evalStatus, const double *obj, const double *c,
                                const double *objGrad, const double *jac, void *userParams);
/* Relative finite-difference steps per variable (num_vars values), kept
 * with the problem; an absent array clears them. 0, -515 (no initialised
 * problem, a running solve) or -516. */
VR_API int VRN_set_findiff_relstepsizes(VR_context *vc, const double *relstepsizes);

/* Warm-start mode of the next solve: 0 none, 1 after a change of bounds,
 * 2 keeping the presolve data and the LP models. */
VR_API void VRN_setWarmStart(VR_context *vc, int mode);
/* Bounds that finite-difference points stay inside (num_vars each; an absent
 * array leaves its side alone). Needs an initialised problem. */
VR_API void VRN_setFinDiffBnds(VR_context *vc, const double *xLoBnds, const double *xUpBnds);
/* Marks a continuous variable as an MPEC slack (isSlack nonzero) or not;
 * integer variables and indices out of range are left alone. */
VR_API void VRN_set_mpecslackvar(VR_context *vc, int index, int isSlack);

/* Settings of an initialised problem, refused with -515 before the
 * initialisation and while a solve runs. Array lengths: num_vars (x...),
 * num_cons (c...), num_compcons (cc...). A non-positive or undefined scale
 * factor is replaced by 1 with a warning. */
/* New variable bounds for a re-solve (absent arrays: no bounds); -205 when a
 * lower bound is above its upper bound (the bounds are stored anyway). */
VR_API int VRN_chgvarbnds(VR_context *vc, const double *xLoBnds, const double *xUpBnds);
VR_API int VRN_set_feastols(VR_context *vc, const double *cFeasTols, const double *xFeasTols,
                            const double *ccFeasTols);
VR_API int VRN_set_var_scalings(VR_context *vc, const double *xScaleFactors, const double *xScaleCenters);
VR_API int VRN_set_con_scalings(VR_context *vc, const double *cScaleFactors, const double *ccScaleFactors);
VR_API int VRN_set_obj_scaling(VR_context *vc, double objScaleFactor);
VR_API int VRN_set_names(VR_context *vc, const char *objName, const char *const *xNames,
                         const char *const *cNames);
/* 1: the variable occurs only linearly, 0 not known; other values become 0. */
VR_API int VRN_set_linearvars(VR_context *vc, const int *linearVars);
/* -1 automatic, 0 no, 1 always, 2 initial point only; other values become 0. */
VR_API int VRN_set_honorbnds(VR_context *vc, const int *honorBnds);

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
