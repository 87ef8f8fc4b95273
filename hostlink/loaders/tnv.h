// The environment member: operations and entry pointers.
#pragma once

#include "loaders/member.h"

namespace hostlink {
extern HOSTLINK_HIDDEN Member tnvMember;
extern HOSTLINK_HIDDEN const MemberDesc tnvDesc;
}  // namespace hostlink

HOSTLINK_MEMBER_OPERATIONS(tnv)
HOSTLINK_HIDDEN int tnvCreateDD(void **handle, const char *dir, char *msg, int len);

#define EN HOSTLINK_DECLARE_ENTRY
#define EC HOSTLINK_DECLARE_ENTRY
#include "loaders/tnv_entries.def"
#undef EN
#undef EC
