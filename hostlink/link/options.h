// The plug-in's options: the definition file in the host's system
// directory, the user's option file, the job limits copied from the
// environment, the Hessian flags, and the pass of every option with a
// reference number above 1000 to the solver parameter of that number.
#pragma once

#include "link/link.h"

inline constexpr const char *kVrlDefinitionFile = "tcfvorano.def";
// Reference numbers up to this one belong to the plug-in itself.
inline constexpr int kVrlOwnRefMax = 1000;
// Caps applied to the job limits.
inline constexpr double kVrlTimeCap = 1e8;
inline constexpr int kVrlIterCap = 2147483636;
// The solver's old identifier of its thread count.
inline constexpr int kVrlThreadsParam = 3001;

// Reads the definition file into the option object: 0, or 9 (kind TCF)
// after printing "Can't read '<file>'".
VRL_HIDDEN int optionInit(void *environment, void *options, const char *file);
VRL_HIDDEN int optionRead(void *environment, void *options, const char *file);
VRL_HIDDEN int optionReadStr(void *environment, void *options, const char *text);
// Both answer the pending error kind.
VRL_HIDDEN int vrlOptionRead(vrlLink *link);
VRL_HIDDEN int vrlOptionApply(vrlLink *link);

// The Hessian flags for a value of "hessopt"; false for an unsupported value.
VRL_HIDDEN bool vrlHessianFlags(int hessopt, bool *useHessVecProducts, bool *useFullHessian);
