// The dictionary member: operations and entry pointers.
#pragma once

#include "loaders/member.h"

namespace hostlink {
extern HOSTLINK_HIDDEN Member tlxMember;
extern HOSTLINK_HIDDEN const MemberDesc tlxDesc;
}  // namespace hostlink

HOSTLINK_MEMBER_OPERATIONS(tlx)
HOSTLINK_HIDDEN int tlxCreateDD(void **handle, const char *dir, char *msg, int len);

#define EN HOSTLINK_DECLARE_ENTRY
#define EC HOSTLINK_DECLARE_ENTRY
#include "loaders/tlx_entries.def"
#undef EN
#undef EC
