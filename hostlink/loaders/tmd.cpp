// The model-object member, built from its entry table.
#include "loaders/tmd.h"

#include <iterator>

#include "loaders/member_define.h"

// Sets the three names for entries_define.inc before including it, then builds the description and
// the member on the resulting entry array and generates the tmd operations over that member.
#define HOSTLINK_TABLE "loaders/tmd_entries.def"
#define HOSTLINK_MEMBER hostlink::tmdMember
#define HOSTLINK_ENTRIES ktmdEntries
#include "loaders/entries_define.inc"

namespace hostlink {
// The environment member names the same base library, but each has its own handle, version and
// object count.
const MemberDesc tmdDesc{"tmd",
                         "libtcordclib",
                         27,
                         "tmdXCreate",
                         "CtmdXCreateD",
                         "tmdXFree",
                         "CtmdXCheck",
                         "CtmdXAPIVersion",
                         nullptr,
                         ktmdEntries,
                         static_cast<int>(std::size(ktmdEntries))};
Member tmdMember{tmdDesc};
}  // namespace hostlink

HOSTLINK_DEFINE_MEMBER_OPERATIONS(tmd, hostlink::tmdMember)
HOSTLINK_DEFINE_CREATE_DD(tmd, hostlink::tmdMember)
