// The model-object member: operations and entry pointers.
#pragma once

#include "loaders/member.h"

namespace hostlink {
extern HOSTLINK_HIDDEN Member tmdMember;
extern HOSTLINK_HIDDEN const MemberDesc tmdDesc;
}  // namespace hostlink

HOSTLINK_MEMBER_OPERATIONS(tmd)
HOSTLINK_HIDDEN int tmdCreateDD(void **handle, const char *dir, char *msg, int len);

#define EN HOSTLINK_DECLARE_ENTRY
#define EC HOSTLINK_DECLARE_ENTRY
#include "loaders/tmd_entries.def"
#undef EN
#undef EC
