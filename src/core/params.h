// The option table: one constant ParamSpec record per option, and the
// lookups and defaults that every option routine goes through.
#pragma once

#include <cstdint>

#include "core/context.h"

enum VrnParamType : int32_t {
    VRN_PT_INT = 0,
    VRN_PT_DBL = 1,
    VRN_PT_STR = 2,
    VRN_PT_ENUM = 3,
};

// boundKind bits
constexpr int32_t VRN_BOUND_MIN = 2;
constexpr int32_t VRN_BOUND_MAX = 4;
constexpr int32_t VRN_BOUND_AUTO = 8;

// The serial branch and bound: a mip_method value the option's keyword list
// does not name (users set it by number), beside the public
// VR_MIP_METHOD_AUTO .. VR_MIP_METHOD_MISQP.
constexpr int32_t VRN_MIP_METHOD_SERIAL_BB = 4;

// The mixed-integer method a block of options asks for: mip_method, or for
// auto (VR_MIP_METHOD_AUTO) the branch and bound when the integer variables
// may be relaxed (mip_relaxable), else the mixed-integer SQP method.
inline int32_t vrnMipMethodOf(const VrnParams &o)
{
    if (o.mip_method != VR_MIP_METHOD_AUTO) return o.mip_method;
    return o.mip_relaxable != VR_MIP_RELAXABLE_NONE ? VR_MIP_METHOD_BB : VR_MIP_METHOD_MISQP;
}

// tags bits
enum VrnParamTag : int32_t {
    VRN_TAG_HIDDEN = 1,
    VRN_TAG_ACTIVE_SET = 2,
    VRN_TAG_BARRIER = 4,
    VRN_TAG_DERIVATIVES = 8,
    VRN_TAG_GENERAL = 16,
    VRN_TAG_MIP = 32,
    VRN_TAG_MULTIALG = 64,
    VRN_TAG_MULTISTART = 128,
    VRN_TAG_OUTPUT = 256,
    VRN_TAG_PARALLELISM = 512,
    VRN_TAG_PRESOLVE = 1024,
    VRN_TAG_TERMINATION = 2048,
    VRN_TAG_TUNER = 4096,
    VRN_TAG_DEPRECATED = 8192,
    VRN_TAG_IMPORTANCE1 = 16384,
    VRN_TAG_IMPORTANCE2 = 32768,
    VRN_TAG_IMPORTANCE3 = 65536,
};

struct ParamSpecItem {
    const char *name;         // keyword, e.g. "auto"
    int32_t value;            // number stored in the slot
    const char *apiName;      // public constant, e.g. "VR_OUTLEV_ITER_10"
    const char *description;  // one line
    int32_t hidden;           // 1: accepted but left out of listings and counts
};

struct ParamSpec {
    int32_t id;
    const char *apiName;
    const char *name;
    const char *description;
    int32_t type;  // VrnParamType
    // integer options
    int32_t intDefault;
    int32_t intMin;
    int32_t intMax;
    // float options
    double dblDefault;
    double dblMin;
    double dblMax;
    int32_t boundKind;  // integer and float options
    // string options
    const char *strDefault;
    // enumeration options
    int32_t numItems;
    const ParamSpecItem *items;
    int32_t defaultItem;  // index into items
    int32_t tags;
    int32_t offset;  // byte offset of the slot in VrnParams
};

struct VrnDeprecatedId {
    int32_t oldId;
    int32_t successorId;
    int32_t apply;
};
struct VrnDeprecatedName {
    const char *oldName;
    int32_t successorId;
    int32_t apply;
};

constexpr int VRN_NUM_PARAMS = 216;

const ParamSpec *getVoranoParamSpecifications();
int getNbParamSpecs();
const VrnDeprecatedId *getDeprecatedAPIIds(int *count);
const VrnDeprecatedName *getDeprecatedNames(int *count);

const ParamSpec *getParamSpecsFromAPIId(VR_context *vc, int id);
const ParamSpec *getParamSpecsFromNameBinSearch(VR_context *vc, const char *name);
const ParamSpec *getParamSpecsFromPtr(const VrnParams *block, const void *slot);
const ParamSpec *getIntParamSpecs(const VrnParams *block, const int32_t *slot);
const ParamSpec *getDblParamSpecs(const VrnParams *block, const double *slot);
const ParamSpec *getStrParamSpecs(const VrnParams *block, char *const *slot);

int32_t *getIntParamPtr(VrnParams *block, const ParamSpec *spec);
double *getDblParamPtr(VrnParams *block, const ParamSpec *spec);
char **getStrParamPtr(VrnParams *block, const ParamSpec *spec);

// Frees the slot's text and stores an instance-owned copy (null stays null).
void setStrParamValue(VR_context *vc, VrnParams *block, const ParamSpec *spec, const char *text);

int32_t getIntParamDefaultValue(const VR_context *vc, const ParamSpec *spec);
double getDblParamDefaultValue(const VR_context *vc, const ParamSpec *spec);
int32_t getEnumParamDefaultValue(const ParamSpec *spec);
int32_t getIntDefaultValueFromAPIId(const VR_context *vc, int id);
double getDblDefaultValueFromAPIId(const VR_context *vc, int id);

const char *getVOptTagStr(int bit);
void initStaticOptionMapping();
int assertOptionDefinitionConsistency();

// Sets every option of the block to its default in force for vc, freeing
// string options. Takes no lock.
void vrnResetParamBlock(VR_context *vc, VrnParams *block);
