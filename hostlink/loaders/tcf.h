// The option-object member: operations and entry pointers.
#pragma once

#include "loaders/member.h"

namespace hostlink {
extern HOSTLINK_HIDDEN Member tcfMember;
extern HOSTLINK_HIDDEN const MemberDesc tcfDesc;
}  // namespace hostlink

HOSTLINK_MEMBER_OPERATIONS(tcf)

#define EN HOSTLINK_DECLARE_ENTRY
#define EC HOSTLINK_DECLARE_ENTRY
#include "loaders/tcf_entries.def"
#undef EN
#undef EC
