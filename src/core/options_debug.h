// Developer settings read from the JSON file named by the hidden option
// debugoptionsname. Settings are addressed by one, two or three nested keys,
// compared without regard to ASCII case; a missing key gives the default.
#pragma once

#include <cjson/cJSON.h>

#include "core/context.h"

// Reads and parses the file named by debugoptionsname into
// debug_options_json (null when the option is unset, or the file cannot be
// read or parsed; a read error writes "Error reading file" to standard error).
// Any tree held before is released first. Allocation failure unwinds (-503).
void vrnLoadDebugOptions(VR_context *vc);
// Releases debug_options_json.
void vrnReleaseDebugOptions(VR_context *vc);

// The item under the keys, or null when the tree is absent or a key is missing.
cJSON *getJsonSection1(VR_context *vc, const char *k1);
cJSON *getJsonSection2(VR_context *vc, const char *k1, const char *k2);
cJSON *getJsonSection3(VR_context *vc, const char *k1, const char *k2, const char *k3);

// The item's integer value, or `def` when it is not found.
int getDebugOptionIntValue1(VR_context *vc, const char *k1, int def);
int getDebugOptionIntValue2(VR_context *vc, const char *k1, const char *k2, int def);
int getDebugOptionIntValue3(VR_context *vc, const char *k1, const char *k2, const char *k3, int def);
// The item's double value, or `def`.
double getDebugOptionDoubleValue1(VR_context *vc, const char *k1, double def);
double getDebugOptionDoubleValue2(VR_context *vc, const char *k1, const char *k2, double def);
double getDebugOptionDoubleValue3(VR_context *vc, const char *k1, const char *k2, const char *k3, double def);
// The item's text (null for an item that is not a string), or `def`. The text
// stays owned by the tree.
const char *getDebugOptionStringValue1(VR_context *vc, const char *k1, const char *def);
const char *getDebugOptionStringValue2(VR_context *vc, const char *k1, const char *k2, const char *def);
const char *getDebugOptionStringValue3(VR_context *vc, const char *k1, const char *k2, const char *k3,
                                       const char *def);
