// The option-object member, built from its entry table.
#include "loaders/tcf.h"

#include <iterator>

#include "loaders/member_define.h"

// Sets the three names for entries_define.inc before including it, then builds the description and
// the member on the resulting entry array and generates the tcf operations over that member.
#define HOSTLINK_TABLE "loaders/tcf_entries.def"
#define HOSTLINK_MEMBER hostlink::tcfMember
#define HOSTLINK_ENTRIES ktcfEntries
#include "loaders/entries_define.inc"

namespace hostlink {
// The null after XCreate means there is no creation with a directory, so no CreateDD is generated
// here.
const MemberDesc tcfDesc{"tcf",
                         "libtcfdclib",
                         4,
                         "XCreate",
                         nullptr,
                         "XFree",
                         "CXCheck",
                         "CXAPIVersion",
                         "CtcfSetLoadPath",
                         ktcfEntries,
                         static_cast<int>(std::size(ktcfEntries))};
Member tcfMember{tcfDesc};
}  // namespace hostlink

HOSTLINK_DEFINE_MEMBER_OPERATIONS(tcf, hostlink::tcfMember)
