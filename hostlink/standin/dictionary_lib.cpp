// The stand-in dictionary library ("libtlxmdclib64.dylib", interface
// version 2): the boot symbols and the counts of a model's names. A
// dictionary handle is the one the model object hands out (tmdDict).
#include <iterator>

#include "standin/model.h"
#include "standin/protocol.h"

namespace {

constexpr int kVersion = 2;

const standin::EntrySig kEntries[] = {
    {"tlxNRows", {3}},
    {"tlxNCols", {3}},
};

const standin::Dictionary &dict(void *h) { return *static_cast<const standin::Dictionary *>(h); }

}  // namespace

STANDIN_BOOT(standin::Dictionary, tlxXCreate, tlxXFree, CtlxXCheck, CtlxXAPIVersion, kEntries, "dictionary", kVersion)
STANDIN_CREATE_D(standin::Dictionary, CtlxXCreateD)

STANDIN_EXPORT int tlxNRows(void *h) { return static_cast<int>(dict(h).rowNames.size()); }
STANDIN_EXPORT int tlxNCols(void *h) { return static_cast<int>(dict(h).colNames.size()); }
