// The dictionary member, built from its entry table.
#include "loaders/tlx.h"

#include <iterator>

#include "loaders/member_define.h"

// Sets the three names for entries_define.inc before including it, then builds the description and
// the member on the resulting entry array and generates the tlx operations over that member.
#define HOSTLINK_TABLE "loaders/tlx_entries.def"
#define HOSTLINK_MEMBER hostlink::tlxMember
#define HOSTLINK_ENTRIES ktlxEntries
#include "loaders/entries_define.inc"

namespace hostlink {
const MemberDesc tlxDesc{"tlx",
                         "libtlxmdclib",
                         2,
                         "tlxXCreate",
                         "CtlxXCreateD",
                         "tlxXFree",
                         "CtlxXCheck",
                         "CtlxXAPIVersion",
                         nullptr,
                         ktlxEntries,
                         static_cast<int>(std::size(ktlxEntries))};
// The member keeps a reference to its description, so both need static lifetime.
Member tlxMember{tlxDesc};
}  // namespace hostlink

HOSTLINK_DEFINE_MEMBER_OPERATIONS(tlx, hostlink::tlxMember)
HOSTLINK_DEFINE_CREATE_DD(tlx, hostlink::tlxMember)
