// The environment member, built from its entry table.
#include "loaders/tnv.h"

#include <iterator>

#include "loaders/member_define.h"

// Sets the three names for entries_define.inc before including it, then builds the description and
// the member on the resulting entry array and generates the tnv operations over that member.
#define HOSTLINK_TABLE "loaders/tnv_entries.def"
#define HOSTLINK_MEMBER hostlink::tnvMember
#define HOSTLINK_ENTRIES ktnvEntries
#include "loaders/entries_define.inc"

namespace hostlink {
// The model member names the same base library, yet asks for version 27 of its own interface
// through its own symbols.
const MemberDesc tnvDesc{"tnv",
                         "libtcordclib",
                         8,
                         "tnvXCreate",
                         "CtnvXCreateD",
                         "tnvXFree",
                         "CtnvXCheck",
                         "CtnvXAPIVersion",
                         nullptr,
                         ktnvEntries,
                         static_cast<int>(std::size(ktnvEntries))};
Member tnvMember{tnvDesc};
}  // namespace hostlink

HOSTLINK_DEFINE_MEMBER_OPERATIONS(tnv, hostlink::tnvMember)
HOSTLINK_DEFINE_CREATE_DD(tnv, hostlink::tnvMember)
