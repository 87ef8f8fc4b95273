// Setting, reading and documenting options by identifier and by name: the
// work of the public option calls. Those run it in their frame (instance
// check, refusal rules, lock, landing of deep failures); the routines here
// check nothing of the instance's state and may unwind.
#pragma once

#include <cstddef>

#include "core/params.h"

// Results of the option calls that have no VR_RC_ name.
constexpr int VRN_OPTION_TEXT_EMPTY = -1;   // string setter: null or blank text
constexpr int VRN_OPTION_NOT_TEXT = -2;     // string setter: unknown or not a string option
constexpr int VRN_OPTION_LINE_REFUSED = 1;  // setter by name: the value was refused (with a message)

// True when vc takes no option settings now: a solve runs on it (and holds
// its mutex). The run instances of the multistart, multi-algorithm and tuner
// drivers take settings from their driver while their solve is marked.
bool vrnOptionsHeldBySolve(const VR_context *vc);

// ---- Stores; the caller holds the instance mutex ----

// Integer or enumeration option; outlev and outmode are held to their ranges
// and (re)open the log file. 0, or VR_RC_BAD_PARAMINPUT with a message.
int vrnStoreIntParam(VR_context *vc, int id, int value);
// Float option. 0, or VR_RC_BAD_VRPTR with a message.
int vrnStoreDoubleParam(VR_context *vc, int id, double value);
// String option, a copy of `text` (which must not be the option's current
// text); the BLAS, output directory and log name options take effect. Sets
// *readTunerFile when the option names a tuner file the caller must read
// once the mutex is released. 0 or VRN_OPTION_NOT_TEXT.
int vrnStoreCharParam(VR_context *vc, int id, const char *text, bool *readTunerFile);
// `name` and `text` (null for none) as one option-file line. 0 when the line
// was accepted, else VRN_OPTION_LINE_REFUSED.
int vrnStoreOptionLine(VR_context *vc, const char *name, const char *text);

// ---- Readers; no lock needed ----

// *out = the option's value. 0, or VR_RC_BAD_PARAMINPUT (unknown or not of
// the type, with a message; or out null).
int vrnReadIntParam(VR_context *vc, int id, int *out);
int vrnReadDoubleParam(VR_context *vc, int id, double *out);
// By name, without message. 0; VR_RC_BAD_PARAMINPUT (integer) or
// VR_RC_BAD_VRPTR (float) for an unknown name, a wrong type or out null.
int vrnReadIntParamByName(VR_context *vc, const char *name, int *out);
int vrnReadDoubleParamByName(VR_context *vc, const char *name, double *out);

// Name, description with a line feed, type (0 integer or enumeration, 1
// float, 2 string), number of documented values, and the text
// "value (keyword): description" of one enumeration value, chosen by value
// (byValue 1) or by position among the documented values (byValue 0).
// 0, or VR_RC_BAD_PARAMINPUT (unknown, null output or too small buffer).
int vrnParamName(VR_context *vc, int id, char *buf, size_t len);
int vrnParamDoc(VR_context *vc, int id, char *buf, size_t len);
int vrnParamType(VR_context *vc, int id, int *type);
int vrnParamValueCount(VR_context *vc, int id, int *count);
int vrnParamValueDoc(VR_context *vc, int id, int key, char *buf, size_t len, int byValue);
// Identifier of the option `name`, or of the one at `index` in name order
// (*id = -1 when out of range). 0 or VR_RC_BAD_PARAMINPUT.
int vrnParamId(VR_context *vc, const char *name, int *id);
int vrnParamIdFromIndex(int *id, int index);
