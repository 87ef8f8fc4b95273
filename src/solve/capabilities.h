// What this build can do, kept as one list: the option values whose method
// is not built yet. The solve consults it when it checks the options, before
// any work: a value the user set that has a row here ends the solve at once
// with VR_RC_BAD_PARAMINPUT and one message naming the option, the value and
// what is missing, instead of a run that fails oddly later. The automatic
// option rules consult it too: where they would resolve a default onto a row
// of this list, the solve goes on with the nearest built method and says so
// (vrnNoteUnbuilt).
//
// A row whose method is an entry of the algorithm table (solve/algorithms.h)
// stops counting as soon as that entry is installed; every other row stays
// until the issue that builds its method removes it.
#pragma once

#include <cstdint>
#include <span>

struct VR_context;

struct VrnUnbuiltValue {
    int32_t paramId;     // VR_PARAM_* of the option
    int32_t low, high;   // the option values, inclusive, that name the method
    const char *method;  // what is missing, completing "... is not built yet"
    int32_t algorithm;   // the algorithm entry that provides it, or 0
    int32_t integerOnly;  // 1: the option matters only for a model with integer variables
};

// Tests of the refusal itself: while the object lives, its row counts as one
// more method that is not built, checked after the list (rows of objects
// alive at once all count, the newest first). It lets those tests keep a
// refused value when every real method is built. Not thread-safe: make it
// before the solve it concerns, on the thread that solves.
class VrnUnbuiltForTest {
public:
    explicit VrnUnbuiltForTest(const VrnUnbuiltValue &row);
    ~VrnUnbuiltForTest();
    VrnUnbuiltForTest(const VrnUnbuiltForTest &) = delete;
    VrnUnbuiltForTest &operator=(const VrnUnbuiltForTest &) = delete;

    const VrnUnbuiltValue &row() const { return row_; }
    const VrnUnbuiltForTest *outer() const { return outer_; }

private:
    VrnUnbuiltValue row_;
    const VrnUnbuiltForTest *outer_;
};

// Every row, in the order the solve checks them (the test row not included).
std::span<const VrnUnbuiltValue> vrnUnbuiltValues();

// The row of (paramId, value) whose method is missing now; null when the
// method is built (or its algorithm entry installed).
const VrnUnbuiltValue *vrnFindUnbuilt(int32_t paramId, int32_t value);
inline bool vrnIsBuilt(int32_t paramId, int32_t value) { return vrnFindUnbuilt(paramId, value) == nullptr; }

// Checks the instance's option block against the list, leaving out the rows
// of options that matter only for integer models (the continuous solve
// ignores those). The first option whose value names a missing method prints
//   "ERROR: Option <name>=<value> (<keyword>) is not available: <method> is not built yet.\n"
//   "       Choose another value, or leave '<name>' at its default.\n"
// (integer options without the keyword) and the result is
// VR_RC_BAD_PARAMINPUT; otherwise 0. Writes nothing else: the error is not
// sticky, and the same instance solves once the option is changed.
int vrnRefuseUnbuiltOptions(VR_context *vc);

// The check of an integer model, before any work of its solve: the method
// vrnMipMethodOf (core/params.h) names first, then every other row as
// vrnRefuseUnbuiltOptions does, the rows of options that matter only for
// integer models included. A method set by the user that is missing
// prints the message of vrnRefuseUnbuiltOptions; an automatic value that
// resolves onto a missing method prints
//   "ERROR: Option <name>=<value> (<keyword>) resolves to <method value>
//    (<keyword>) for this model: <method> is not built yet.\n"
//   "       Choose a value of '<name>' whose method is built.\n"
// VR_RC_BAD_PARAMINPUT then, else 0; writes nothing else.
int vrnRefuseUnbuiltForIntegerModel(VR_context *vc);

// The notice of an automatic rule that met a missing method and stays on a
// built one instead, printed at outlev >= 1:
//   "WARNING: Option <name> resolved to <value> (<method>), which is not built yet;\n"
//   "         <instead>.\n"
// Nothing is printed for a value whose method is built.
void vrnNoteUnbuilt(VR_context *vc, int32_t paramId, int32_t value, const char *instead);
